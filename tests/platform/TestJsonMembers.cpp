// Records that list their members once: decoding reads exactly as the same
// record written out with JsonReader calls, and encoding writes back what
// decoding reads.

#include "platform/JsonMembers.h"

#include <QJsonDocument>
#include <QtTest>

namespace testjsonmembers {

namespace {

// Nested record used as an element of Sample's lists, as its optional main and as a grid cell; a
// missing or null size decodes to nullopt and is left out when written.
struct Part
{
    QString name;
    std::optional<qint64> size;

    // Defaulted equality lets QCOMPARE check a decoded record member by member.
    bool operator==(const Part &) const = default;
    static Part fromJson(const JsonReader &json);
    QJsonObject toJson() const;
};

// One tuple ties each JSON name to a member pointer and a rule, and drives both decoding and
// encoding.
constexpr auto partMembers = std::tuple{
    requiredMember("name", &Part::name),
    optionalMember("size", &Part::size),
};

Part Part::fromJson(const JsonReader &json)
{
    return decodeMembers<Part>(json, partMembers);
}

QJsonObject Part::toJson() const
{
    return encodeMembers(*this, partMembers);
}

// Covers each member rule: required, optional, defaulted and lenient, nested records, lists of
// records and a list of lists.
struct Sample
{
    QString id;
    QList<Part> parts;
    std::optional<Part> main;
    // The initial 7 is what decoding gives for an absent or null count; byHand passes the same 7
    // to defaulted.
    int count = 7;
    std::optional<QString> note;
    std::optional<QStringList> tags;
    std::optional<QList<QList<Part>>> grid;
    bool done = false;

    bool operator==(const Sample &) const = default;
    static Sample fromJson(const JsonReader &json);
    QJsonObject toJson() const;

    // The same record read with one JsonReader call per member, as records
    // without a member list are written.
    static Sample byHand(const JsonReader &json)
    {
        Sample s;
        s.id = json.required<QString>("id");
        s.parts = json.required<QList<Part>>("parts");
        s.main = json.optional<Part>("main");
        s.count = json.defaulted<int>("count", 7);
        // Lenient: a value of the wrong type reads as absent instead of failing, as the row with a
        // note of 3 shows.
        s.note = json.lenient<QString>("note");
        s.tags = json.optional<QStringList>("tags");
        s.grid = json.optional<QList<QList<Part>>>("grid");
        s.done = json.required<bool>("done");
        return s;
    }
};

// Listed in the same order as byHand reads them, so both report the same first failing member.
constexpr auto sampleMembers = std::tuple{
    requiredMember("id", &Sample::id),
    requiredMember("parts", &Sample::parts),
    optionalMember("main", &Sample::main),
    defaultedMember("count", &Sample::count),
    lenientMember("note", &Sample::note),
    optionalMember("tags", &Sample::tags),
    optionalMember("grid", &Sample::grid),
    requiredMember("done", &Sample::done),
};

Sample Sample::fromJson(const JsonReader &json)
{
    return decodeMembers<Sample>(json, sampleMembers);
}

QJsonObject Sample::toJson() const
{
    return encodeMembers(*this, sampleMembers);
}

// Either the decoded record as JSON text or "error <path>: <reason>".
template <class Decode>
QString outcome(Decode decode)
{
    try {
        // Encoding the decoded record back lets every row compare one string; QJsonObject keeps
        // its keys sorted, so the expected texts list members alphabetically.
        return QString::fromUtf8(QJsonDocument(decode().toJson()).toJson(QJsonDocument::Compact));
    } catch (const DecodingError &error) {
        // what() is "<path>: <reason>", such as "parts[1].name: missing".
        return QStringLiteral("error ") + QString::fromUtf8(error.what());
    }
}

// wide and narrow test the ranges of qint64 and int; both stay 0 when absent.
struct Counter
{
    qint64 wide = 0;
    int narrow = 0;
    static Counter fromJson(const JsonReader &json)
    {
        return decodeMembers<Counter>(json, std::tuple{defaultedMember("wide", &Counter::wide),
                                                       defaultedMember("narrow", &Counter::narrow)});
    }
};

} // namespace

class TestJsonMembers : public QObject
{
    Q_OBJECT

private slots:
    void decodesAsTheReaderDoes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // the outcome, written out
        const QByteArray head = R"("id":"a","done":true)";
        // Wraps the rest of a row in an object that already holds the required id and done.
        auto with = [&](const QByteArray &rest) { return "{" + head + "," + rest + "}"; };
        QTest::newRow("everything")
            << with(R"("parts":[{"name":"x","size":3}],"main":{"name":"m"},"count":2,"note":"n",)"
                    R"("tags":["t"],"grid":[[{"name":"g"}]])")
            << R"({"count":2,"done":true,"grid":[[{"name":"g"}]],"id":"a","main":{"name":"m"},"note":"n",)"
               R"("parts":[{"name":"x","size":3}],"tags":["t"]})";
        QTest::newRow("only the required")
            << with(R"("parts":[])") << R"({"count":7,"done":true,"id":"a","parts":[]})";
        // Null in an optional, defaulted or lenient member reads as if absent, so size, main, note
        // and tags vanish and count falls back to 7.
        QTest::newRow("null reads as absent")
            << with(R"("parts":[{"name":"x","size":null}],"main":null,"count":null,"note":null,"tags":null)")
            << R"({"count":7,"done":true,"id":"a","parts":[{"name":"x"}]})";
        QTest::newRow("empty is present")
            << with(R"("parts":[],"note":"","tags":[],"grid":[])")
            << R"({"count":7,"done":true,"grid":[],"id":"a","note":"","parts":[],"tags":[]})";
        QTest::newRow("lenient member of the wrong type")
            << with(R"("parts":[],"note":3)") << R"({"count":7,"done":true,"id":"a","parts":[]})";
        QTest::newRow("unknown members are not carried")
            << with(R"("parts":[],"extra":1)") << R"({"count":7,"done":true,"id":"a","parts":[]})";
        QTest::newRow("required missing") << QByteArray(R"({"parts":[],"done":true})") << "error id: missing";
        QTest::newRow("required null")
            << QByteArray(R"({"id":null,"parts":[],"done":true})") << "error id: expected string, found null";
        // done is a number and parts an object, yet the error names id, the first member in list
        // order, which is missing.
        QTest::newRow("first failing member in list order")
            << QByteArray(R"({"done":1,"parts":{}})") << "error id: missing";
        QTest::newRow("list not a list")
            << with(R"("parts":{})") << "error parts: expected array, found object";
        QTest::newRow("element not a record")
            << with(R"("parts":[{"name":"x"},7])") << "error parts[1]: expected object, found number";
        QTest::newRow("member of an element")
            << with(R"("parts":[{"name":"x"},{"size":1}])") << "error parts[1].name: missing";
        QTest::newRow("member of a nested record")
            << with(R"("parts":[],"main":{"name":4})") << "error main.name: expected string, found number";
        QTest::newRow("element of a list of texts")
            << with(R"("parts":[],"tags":["a",2])") << "error tags[1]: expected string, found number";
        QTest::newRow("list in list")
            << with(R"("parts":[],"grid":[[{"name":"x"}],[{"name":"y"},{"name":"z","size":"9"}]])")
            << "error grid[1][1].size: expected integer, found string";
        // 1.5 is a number but not whole, and the error shows the value found.
        QTest::newRow("fraction is no integer")
            << with(R"("parts":[{"name":"x","size":1.5}])")
            << "error parts[0].size: expected integer, found 1.5";
        QTest::newRow("optional of the wrong type fails")
            << with(R"("parts":[],"main":"x")") << "error main: expected object, found string";
        QTest::newRow("defaulted of the wrong type fails")
            << with(R"("parts":[],"count":"2")") << "error count: expected integer, found string";
    }
    void decodesAsTheReaderDoes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // Decoding through the member list and reading by hand must give the same text, or the
        // same error.
        QCOMPARE(outcome([&] { return decodeJson<Sample>(json); }), expected);
        QCOMPARE(outcome([&] { return Sample::byHand(JsonReader::parse(json)); }), expected);
    }

    void errorsUnderAnOuterPath_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::newRow("member") << QByteArray(R"({"parts":[],"done":true})") << "outer[2].id";
        QTest::newRow("element's member")
            << QByteArray(R"({"id":"a","done":true,"parts":[{"size":1}]})") << "outer[2].parts[0].name";
        QTest::newRow("nested record")
            << QByteArray(R"({"id":"a","done":true,"parts":[],"main":{}})") << "outer[2].main.name";
    }
    void errorsUnderAnOuterPath()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        // As a value decoded under a path of its own, and as a member of an
        // outer record: the whole path either way.
        try {
            // The path passed in prefixes every error path, giving outer[2] before the member's
            // own path.
            JsonDecode<Sample>::decode(JsonReader::parseValue(json), QStringLiteral("outer[2]"));
            QFAIL("decoded");
        } catch (const DecodingError &error) {
            QCOMPARE(error.path(), path);
        }
        const QByteArray fine = R"({"id":"b","done":false,"parts":[]})";
        // Two good records come first so that the row's text is the element at index 2, matching
        // the path above.
        const QByteArray outer = R"({"outer":[)" + fine + "," + fine + "," + json + "]}";
        try {
            JsonReader::parse(outer).required<QList<Sample>>("outer");
            QFAIL("decoded");
        } catch (const DecodingError &error) {
            QCOMPARE(error.path(), path);
        }
    }

    void roundTrip()
    {
        Sample s;
        s.id = QStringLiteral("a");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the round trip also proves
        // integers are not passed through double.
        s.parts = {Part{QStringLiteral("x"), 9007199254740993LL}, Part{QString(), std::nullopt}};
        s.main = Part{QStringLiteral("m"), 0};
        s.count = 0;
        s.tags = QStringList();
        // The first grid row is an empty list, which must survive the round trip as empty rather
        // than vanish.
        s.grid = QList<QList<Part>>{{}, {Part{QStringLiteral("g"), -1}}};
        const QByteArray bytes = QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact);
        // Writing to compact bytes and decoding them must give back a record equal to s.
        QCOMPARE(decodeJson<Sample>(bytes), s);
        // Absent optionals are left out, never written as null; the
        // defaulted member is written even at the value it starts with.
        const QJsonObject written = s.toJson();
        QVERIFY(!written.contains(QStringLiteral("note")));
        QCOMPARE(written.value(QStringLiteral("count")), QJsonValue(0));
        QCOMPARE(written.value(QStringLiteral("tags")), QJsonValue(QJsonArray()));
        const QJsonObject unsized = written.value(QStringLiteral("parts")).toArray().at(1).toObject();
        QVERIFY(!unsized.contains(QStringLiteral("size")));
    }

    void wholeNumbers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // "<wide> <narrow>" or the error
        QTest::newRow("beyond double precision")
            << QByteArray(R"({"wide":9007199254740993})") << "9007199254740993 0";
        QTest::newRow("smallest")
            << QByteArray(R"({"wide":-9223372036854775808,"narrow":-2147483648})")
            << "-9223372036854775808 -2147483648";
        // 1e3 and 2.0 are whole values, so they are accepted as integers.
        QTest::newRow("written with an exponent") << QByteArray(R"({"wide":1e3,"narrow":2.0})") << "1000 2";
        QTest::newRow("just past the wide range")
            << QByteArray(R"({"wide":9223372036854775808})") << "wide: expected integer, found 9.22337e+18";
        QTest::newRow("just past the narrow range")
            << QByteArray(R"({"narrow":2147483648})") << "narrow: expected integer, found 2.14748e+09";
        QTest::newRow("fraction")
            << QByteArray(R"({"narrow":-0.5})") << "narrow: expected integer, found -0.5";
    }
    void wholeNumbers()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QString got;
        try {
            const Counter c = decodeJson<Counter>(json);
            // Success is written as "<wide> <narrow>" so it compares with the same column as an
            // error text.
            got = QString::number(c.wide) + u' ' + QString::number(c.narrow);
        } catch (const DecodingError &error) {
            got = QString::fromUtf8(error.what());
        }
        QCOMPARE(got, expected);
    }
};

} // namespace testjsonmembers

QTEST_GUILESS_MAIN(testjsonmembers::TestJsonMembers)
#include "TestJsonMembers.moc"

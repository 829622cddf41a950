/*
 * Unit tests for the platform layer's building blocks, each a private Qt Test slot with no state
 * shared between slots. JSON decoding is checked through two small record types whose fromJson
 * functions use required, optional, defaulted and lenient reads and nested lists, with every
 * failure reported as a path into the body. Other slots check ordering of digit runs by value, the
 * file-backed Defaults store and its change signal, the move of former preference keys to today's
 * names, the file and memory keychains, SHA-256 and random bytes, and a manual clock that resumes
 * sleeping coroutines in deadline order.
 */
#include "ExpectThrow.h"
#include "SharedDefaults.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/Defaults.h"
#include "platform/JsonReader.h"
#include "platform/Keychain.h"
#include "platform/NumericOrder.h"
#include "platform/PreferenceMigration.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace testplatform {

namespace {
// A list element for the decoding tests: name must be present and a string, while size may be
// absent or null, both giving nullopt, as the "optional null" row shows. The defaulted equality
// lets whole lists of items compare.
struct Item
{
    QString name;
    std::optional<qint64> size;
    bool operator==(const Item &) const = default;
    static Item fromJson(const JsonReader &json)
    {
        return Item{json.required<QString>("name"), json.optional<qint64>("size")};
    }
};

// The top-level record. Its fields cover each kind of read the decoder offers, so one JSON body
// per data row can reach any of them.
struct Holder
{
    QString id;
    QList<Item> items;
    std::optional<Item> main;
    int count = 0;
    std::optional<QString> note;
    std::optional<QList<QList<Item>>> grid;
    static Holder fromJson(const JsonReader &json)
    {
        Holder h;
        // Read before id. When a body has several faults, which one it reports follows the order
        // of these reads.
        h.grid = json.optional<QList<QList<Item>>>("grid");
        h.id = json.required<QString>("id");
        h.items = json.required<QList<Item>>("items");
        h.main = json.optional<Item>("main");
        // An absent count falls back to 7, as jsonDefaultsAndAbsence checks; the "valid" row sets
        // it to 2.
        h.count = json.defaulted<int>("count", 7);
        // Lenient: a note of the wrong type gives no value instead of an error ("lenient wrong
        // type is no value"), unlike optional, where a wrong type fails ("optional wrong type
        // fails").
        h.note = json.lenient<QString>("note");
        return h;
    }
};
// Coroutine lambdas must not capture: the frame would outlive the lambda.
QCoro::Task<> sleeper(ManualClock &clock, QList<int> &order, double seconds, int id)
{
    // Suspends until the manual clock passes the deadline, then records id, so order lists the
    // resume order. A zero-second sleep resumes at once: order is already {3} before any advance.
    co_await clock.sleep(seconds);
    order.append(id);
}
} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void jsonDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("errorPath"); // empty: decodes
        QTest::newRow("valid") << QByteArray(R"({"id":"a","items":[{"name":"x","size":3}],"count":2})") << "";
        QTest::newRow("optional null")
            << QByteArray(R"({"id":"a","items":[{"name":"x","size":null}]})") << "";
        QTest::newRow("unknown keys ignored") << QByteArray(R"({"id":"a","items":[],"zzz":1})") << "";
        QTest::newRow("required missing") << QByteArray(R"({"items":[]})") << "id";
        QTest::newRow("required null") << QByteArray(R"({"id":null,"items":[]})") << "id";
        QTest::newRow("wrong type") << QByteArray(R"({"id":5,"items":[]})") << "id";
        // The first item lacks only the optional size, which is fine; the second lacks name, so
        // the path names index 1 and then the field.
        QTest::newRow("nested path") << QByteArray(R"({"id":"a","items":[{"name":"x"},{"size":1}]})")
                                     << "items[1].name";
        QTest::newRow("record in record")
            << QByteArray(R"({"id":"a","items":[],"main":{"name":4}})") << "main.name";
        // The path runs through both list levels: outer index 1, inner index 1, then size, whose
        // value is the string "9". A quoted number is not taken as an integer.
        QTest::newRow("list in list")
            << QByteArray(
                   R"({"id":"a","items":[],"grid":[[{"name":"x"}],[{"name":"y"},{"name":"z","size":"9"}]]})")
            << "grid[1][1].size";
        // A fraction is refused for a qint64 field rather than truncated.
        QTest::newRow("fraction is no integer")
            << QByteArray(R"({"id":"a","items":[{"name":"x","size":1.5}]})") << "items[0].size";
        QTest::newRow("optional wrong type fails")
            << QByteArray(R"({"id":"a","items":[],"main":"x"})") << "main";
        QTest::newRow("lenient wrong type is no value")
            << QByteArray(R"({"id":"a","items":[],"note":3})") << "";
        // These bodies fail before any field is read, with an empty path; the test shows an empty
        // path as "<root>".
        QTest::newRow("not an object") << QByteArray(R"([1,2])") << "<root>";
        QTest::newRow("not json") << QByteArray("{\"id\":") << "<root>";
        QTest::newRow("empty body") << QByteArray() << "<root>";
    }
    void jsonDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, errorPath);
        // Either the body decodes, and the row must then have no error path, or DecodingError is
        // thrown, and its path must match while its message starts with "path: ".
        try {
            const Holder h = decodeJson<Holder>(json);
            QVERIFY2(errorPath.isEmpty(), "expected a decoding error");
            QCOMPARE(h.id, QStringLiteral("a"));
        } catch (const DecodingError &e) {
            QVERIFY2(!errorPath.isEmpty(), e.what());
            QCOMPARE(e.path().isEmpty() ? QStringLiteral("<root>") : e.path(), errorPath);
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(errorPath + QStringLiteral(": ")), e.what());
        }
        // A value decoded under a path of its own reports the whole path.
        if (!errorPath.isEmpty() && errorPath != u"<root>") {
            EXPECT_THROW(
                DecodingError, e,
                JsonDecode<Holder>::decode(JsonReader::parseValue(json), QStringLiteral("outer[2]")));
            QCOMPARE(e->path(), QStringLiteral("outer[2].") + errorPath);
        }
    }
    void numericOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // The digit runs 9 and 10 compare as numbers, so the result is -1 even though '9' sorts
        // after '1' as a character.
        QTest::newRow("digit runs by value") << "Task 9"
                                             << "Task 10" << -1;
        // The first digit run decides: 18 is greater than 9, so the later runs never count.
        QTest::newRow("versions") << "18.20.4"
                                  << "9.11.2" << 1;
        // 007 and 7 have the same value, so with equal prefixes the whole strings compare as 0.
        QTest::newRow("leading zeros do not count") << "v007"
                                                    << "v7" << 0;
        QTest::newRow("equal") << "a1b2"
                               << "a1b2" << 0;
        QTest::newRow("prefix first") << "a1"
                                      << "a1b" << -1;
        QTest::newRow("characters decide") << "b1"
                                           << "a2" << 1;
        QTest::newRow("digits against letters") << "1"
                                                << "a" << -1;
    }
    void numericOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // Compares code units with no case folding. Each row is checked in both directions, so the
        // comparison must be antisymmetric.
        const auto exact = [](QChar x, QChar y) { return x == y ? 0 : (x < y ? -1 : 1); };
        QCOMPARE(compareNumerically(a, b, exact), order);
        QCOMPARE(compareNumerically(b, a, exact), -order);
    }

    void jsonDefaultsAndAbsence()
    {
        // The key count is absent, so it takes its default; the first item has no size; main is
        // absent and has no value; note is present and is kept.
        const Holder h = decodeJson<Holder>(R"({"id":"a","items":[{"name":"x"}],"note":"n"})");
        QCOMPARE(h.count, 7);
        QCOMPARE(h.items.first().size, std::nullopt);
        QCOMPARE(h.note, std::optional<QString>(QStringLiteral("n")));
        QVERIFY(!h.main);
    }

    void defaultsStoreAndNotify()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/d.ini");
        {
            Defaults d(file);
            QSignalSpy spy(&d, &Defaults::changed);
            // A set emits changed only when the stored value differs: three sets here give two
            // signals, and removing a missing key gives none.
            d.set(QStringLiteral("app.language"), QStringLiteral("en"));
            d.set(QStringLiteral("app.language"), QStringLiteral("en")); // unchanged: no signal
            d.set(QStringLiteral("desktop.columns.sidebarShare"), 0.25);
            QCOMPARE(spy.count(), 2);
            d.remove(QStringLiteral("missing.key"));
            QCOMPARE(spy.count(), 2);
        }
        // The inner block has ended the first instance, so this second one reads what the first
        // left in the file.
        Defaults again(file);
        QCOMPARE(again.string(QStringLiteral("app.language")),
                 std::optional<QString>(QStringLiteral("en")));
        QCOMPARE(again.number(QStringLiteral("desktop.columns.sidebarShare")), std::optional<double>(0.25));
        QVERIFY(!again.string(QStringLiteral("nothing.here")));
    }

    // Preferences an earlier version stored under other keys are read under
    // today's keys: moved once, a value stored since under the new key wins,
    // and the former key is gone either way.
    void formerPreferenceKeysMove_data()
    {
        QTest::addColumn<QString>("former");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QVariant>("formerValue"); // invalid: not stored
        QTest::addColumn<QVariant>("todayValue");  // invalid: not stored
        QTest::addColumn<QVariant>("expected");    // invalid: absent after the move
        const QVariant none;
        QTest::newRow("former only") << u"relay.language"_s << u"app.language"_s << QVariant(u"zh-Hant"_s)
                                     << none << QVariant(u"zh-Hant"_s);
        QTest::newRow("both: today's wins")
            << u"relay.appearance"_s << u"app.appearance"_s << QVariant(u"dark"_s) << QVariant(u"warm"_s)
            << QVariant(u"warm"_s);
        QTest::newRow("neither") << u"relay.brand"_s << u"app.brand"_s << none << none << none;
        QTest::newRow("today's only") << u"relay.typeface"_s << u"app.typeface"_s << none
                                      << QVariant(u"serif"_s) << QVariant(u"serif"_s);
        QTest::newRow("a flag") << u"relay.host.updateRequested"_s << u"app.host.updateRequested"_s
                                << QVariant(true) << none << QVariant(true);
        // The names differ beyond the prefix, so the move maps each key by itself rather than
        // swapping prefixes.
        QTest::newRow("a number, renamed")
            << u"relay.unionChainBarSeconds"_s << u"app.handoffChainBarSeconds"_s << QVariant(2.5) << none
            << QVariant(2.5);
        QTest::newRow("a list of closed bars")
            << u"relay.unionChainBar.closed"_s << u"app.handoffChainBar.closed"_s
            << QVariant(QStringList{u"a/1"_s, u"b/2"_s}) << none << QVariant(QStringList{u"a/1"_s, u"b/2"_s});
        // Only the key is renamed; the stored payload is kept byte for byte, even though it names
        // a key itself.
        QTest::newRow("an edit waiting for the backup")
            << u"pending.edit.relay.fontSize"_s << u"pending.edit.app.fontSize"_s
            << QVariant(QByteArray(R"({"key":"app.relay.fontSize"})")) << none
            << QVariant(QByteArray(R"({"key":"app.relay.fontSize"})"));
    }

    void formerPreferenceKeysMove()
    {
        QFETCH(QString, former);
        QFETCH(QString, today);
        QFETCH(QVariant, formerValue);
        QFETCH(QVariant, todayValue);
        QFETCH(QVariant, expected);
        const auto defaults = Defaults::inMemory();
        const QString unrelated = u"desktop.columns.sidebarShare"_s;
        defaults->set(unrelated, 0.25);
        if (formerValue.isValid())
            defaults->set(former, formerValue);
        if (todayValue.isValid())
            defaults->set(today, todayValue);

        // moveFormerKeys takes no argument and works on the store made shared here, so shared must
        // stay in scope during the call.
        SharedDefaults shared(*defaults);
        preferencemigration::moveFormerKeys();
        QVERIFY(!defaults->contains(former));
        QCOMPARE(defaults->contains(today), expected.isValid());
        QCOMPARE(defaults->value(today), expected);
        // A key with no former name is left untouched.
        QCOMPARE(defaults->value(unrelated), QVariant(0.25));

        // A second start finds nothing to move and changes nothing.
        QSignalSpy changes(defaults.get(), &Defaults::changed);
        preferencemigration::moveFormerKeys();
        QCOMPARE(changes.count(), 0);
        QCOMPARE(defaults->value(today), expected);
    }

    // Moved in the file itself: the next start reads the new keys from disk.
    void formerPreferenceKeysMoveOnDisk()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + u"/d.ini"_s;
        {
            Defaults d(file);
            d.set(u"relay.language"_s, u"zh-Hant"_s);
            d.set(u"relay.fontSize"_s, u"large"_s);
            d.set(u"app.fontSize"_s, u"small"_s);
            d.set(u"relay.routes.v1"_s, QByteArray("[]")); // the relay's own, not a former key
        }
        {
            Defaults d(file);
            SharedDefaults shared(d);
            // The move runs in its own block, so that Defaults instance is gone before again reads
            // the file.
            preferencemigration::moveFormerKeys();
        }
        Defaults again(file);
        QCOMPARE(again.string(u"app.language"_s), std::optional<QString>(u"zh-Hant"_s));
        // Today's "small" was already stored, so it wins over the former "large", and the former
        // key is still removed.
        QCOMPARE(again.string(u"app.fontSize"_s), std::optional<QString>(u"small"_s));
        QVERIFY(!again.contains(u"relay.language"_s));
        QVERIFY(!again.contains(u"relay.fontSize"_s));
        QCOMPARE(again.data(u"relay.routes.v1"_s), std::optional<QByteArray>(QByteArray("[]")));
    }

    void keychainBackends()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/keys");
        auto files = Keychain::privateFiles(folder);
        auto memory = Keychain::inMemory();
        // The same sequence runs against both backends through the Keychain interface, so they
        // must agree on set, replace and remove.
        for (Keychain *k : {files.get(), memory.get()}) {
            QVERIFY(!k->get(QStringLiteral("svc"), QStringLiteral("acct")));
            k->set(QStringLiteral("svc"), QStringLiteral("acct"), "secret");
            k->set(QStringLiteral("svc"), QStringLiteral("other"), "two");
            QCOMPARE(k->get(QStringLiteral("svc"), QStringLiteral("acct")),
                     std::optional<QByteArray>("secret"));
            k->set(QStringLiteral("svc"), QStringLiteral("acct"), "replaced");
            QCOMPARE(k->get(QStringLiteral("svc"), QStringLiteral("acct")),
                     std::optional<QByteArray>("replaced"));
            k->remove(QStringLiteral("svc"), QStringLiteral("acct"));
            k->remove(QStringLiteral("svc"), QStringLiteral("acct")); // missing: not an error
            QVERIFY(!k->get(QStringLiteral("svc"), QStringLiteral("acct")));
            QCOMPARE(k->get(QStringLiteral("svc"), QStringLiteral("other")),
                     std::optional<QByteArray>("two"));
        }
        // Private modes: folder 0700, items 0600, and no item name derived
        // from the service text (a "../" in it cannot escape the folder).
        files->set(QStringLiteral("../../escape"), QStringLiteral("a/b"), "x");
        QCOMPARE(QFileInfo(folder).permissions() & 0x7077,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QStringList entries = QDir(folder).entryList(QDir::Files);
        // After the remove, svc/other and the escaping item remain, and the folder holds exactly
        // two files for them.
        QCOMPARE(entries.size(), 2);
        for (const QString &entry : entries) {
            const auto perms = QFileInfo(folder + u'/' + entry).permissions();
            QCOMPARE(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                     QFileDevice::Permissions());
        }
        // The parent folder stays empty, so the "../../escape" service wrote nothing outside the
        // keys folder.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void cryptoPrimitives()
    {
        // Checked against the expected digest of "abc"; feeding the input in two parts must give
        // the same bytes as hashing it at once.
        QCOMPARE(Crypto::sha256("abc").toHex(),
                 QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        Crypto::Sha256 incremental;
        incremental.add("a");
        incremental.add("bc");
        QCOMPARE(incremental.finish(), Crypto::sha256("abc"));
        // Short and long data take different implementations; both sides of
        // the line hash as the incremental form does.
        for (const qsizetype size : {qsizetype(0), qsizetype(4096), qsizetype(4097), qsizetype(1 << 20)}) {
            QByteArray data(size, Qt::Uninitialized);
            for (qsizetype i = 0; i < size; ++i)
                data[i] = char(i * 7 + i / 251);
            Crypto::Sha256 whole;
            whole.add(data);
            QCOMPARE(Crypto::sha256(data), whole.finish());
        }
        // The empty input has a fixed digest too, and size 0 in the loop above ties the
        // incremental form to it.
        QCOMPARE(Crypto::sha256(QByteArray()).toHex(),
                 QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        QCOMPARE(Crypto::randomBytes(32).size(), 32);
        // Two draws of 16 bytes differing shows the bytes are not fixed; an equal pair by chance
        // is vanishingly rare.
        QVERIFY(Crypto::randomBytes(16) != Crypto::randomBytes(16));
        QVERIFY(Crypto::constantTimeEquals("abc", "abc"));
        QVERIFY(!Crypto::constantTimeEquals("abc", "abd"));
        // Inputs of different lengths compare unequal rather than being compared only over their
        // common prefix.
        QVERIFY(!Crypto::constantTimeEquals("abc", "abcd"));
    }

    void manualClockResumesInDeadlineOrder()
    {
        ManualClock clock;
        QList<int> order;
        // The sleepers are started with deadlines 2, 1 and 0 seconds. Advancing 1.5 s passes the 1
        // s deadline, so 2 resumes; a further 0.5 s reaches 2.0 exactly, so 1 resumes at an equal
        // deadline.
        auto a = sleeper(clock, order, 2.0, 1);
        auto b = sleeper(clock, order, 1.0, 2);
        auto c = sleeper(clock, order, 0.0, 3);
        QCOMPARE(order, QList<int>{3});
        clock.advance(1.5);
        QCOMPARE(order, (QList<int>{3, 2}));
        QCOMPARE(clock.uptime(), 1.5);
        clock.advance(0.5);
        QCOMPARE(order, (QList<int>{3, 2, 1}));
        // Sleeps are recorded in the order they were requested, not the order they resumed.
        QCOMPARE(clock.requestedSleeps(), (QList<double>{2.0, 1.0, 0.0}));
    }

    // Waiting "until a moment" is done by sleeping the milliseconds between
    // now and that moment; after the clock moves by that sleep, now must
    // have reached the moment exactly, whatever the doubles summed to.
    void manualClockReachesAMomentItSleptTowards_data()
    {
        QTest::addColumn<QList<qint64>>("steps");
        QTest::newRow("one second then 999 ms") << QList<qint64>{1000, 999};
        QTest::newRow("tenths") << QList<qint64>{100, 200, 300, 700, 100};
        QTest::newRow("jittered back-off") << QList<qint64>{1113, 1874, 3289, 7013, 14021};
        QTest::newRow("one millisecond at a time") << QList<qint64>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    }
    void manualClockReachesAMomentItSleptTowards()
    {
        QFETCH(QList<qint64>, steps);
        ManualClock clock;
        const QDateTime start = clock.now();
        qint64 total = 0;
        for (const qint64 step : steps) {
            // Each step aims at now plus step milliseconds and advances by the gap in seconds.
            // After "1000, 999" the clock must read exactly 1999 ms from start, not 1998 from a
            // rounded double sum.
            const QDateTime moment = clock.now().addMSecs(step);
            clock.advance(double(clock.now().msecsTo(moment)) / 1000.0);
            total += step;
            QVERIFY2(clock.now() >= moment,
                     qPrintable(QStringLiteral("short of the moment after %1 ms").arg(total)));
            QCOMPARE(start.msecsTo(clock.now()), total);
        }
    }
};

} // namespace testplatform

// Runs the slots under a non-GUI application object, which the signal spies and coroutines need.
QTEST_GUILESS_MAIN(testplatform::TestPlatform)
#include "TestPlatform.moc"

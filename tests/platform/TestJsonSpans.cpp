// Finding members and array elements of a JSON text by its structure.

#include "platform/JsonSpans.h"

#include <QtTest>

namespace testjsonspans {

using jsonspans::Span;

namespace {
// JSON written with single quotes, which the tests read more easily.
QByteArray j(const char *json)
{
    // A backslash followed by a single quote becomes an escaped double quote inside a JSON string.
    return QByteArray(json).replace('\'', '"');
}

QByteArray text(QByteArrayView json, const std::optional<Span> &span)
{
    return span ? json.sliced(span->begin, span->end - span->begin).toByteArray() : QByteArray("<none>");
}
} // namespace

class TestJsonSpans : public QObject
{
    Q_OBJECT
private slots:
    void member_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("value"); // "<none>": not found
        // A bracket inside a string must not close the array.
        QTest::newRow("array") << j("{'a':1,'sessions':[{'x':']'}],'b':2}") << j("[{'x':']'}]");
        QTest::newRow("spaces") << QByteArray(" {\n \"sessions\" :\t[ ] , \"z\":null }\n") << QByteArray("[ ]");
        QTest::newRow("string with escapes")
            << j("{'k':'a\\'}b','sessions':'q\\\\'}") << j("'q\\\\'");
        // Three backslashes: an escaped backslash, then an escaped quote.
        QTest::newRow("odd run of backslashes") << j("{'k':'a\\\\\\'}','sessions':7}") << QByteArray("7");
        // Two: an escaped backslash, then the string's end.
        QTest::newRow("even run of backslashes") << j("{'k':'a\\\\','sessions':8}") << QByteArray("8");
        QTest::newRow("nested member is not it")
            << j("{'a':{'sessions':[1]},'sessions':[2]}") << QByteArray("[2]");
        QTest::newRow("only nested") << j("{'a':{'sessions':[1]}}") << QByteArray("<none>");
        // A name that occurs twice gives no span rather than either value.
        QTest::newRow("repeated") << j("{'sessions':[1],'sessions':[2]}") << QByteArray("<none>");
        // Names are matched by their bytes as written, so an escaped spelling of the same name is
        // not found.
        QTest::newRow("escaped name") << j("{'sess\\u0069ons':[1]}") << QByteArray("<none>");
        QTest::newRow("number") << j("{'sessions':-1.5e3}") << QByteArray("-1.5e3");
        QTest::newRow("not an object") << j("[{'sessions':[1]}]") << QByteArray("<none>");
        // Text that ends inside a string or value gives no span even though the name was seen.
        QTest::newRow("cut short") << j("{'sessions':[1,{'a':'}") << QByteArray("<none>");
        QTest::newRow("trailing text") << j("{'sessions':[1]} x") << QByteArray("<none>");
        QTest::newRow("missing colon") << j("{'sessions' [1]}") << QByteArray("<none>");
        QTest::newRow("empty object") << QByteArray("{}") << QByteArray("<none>");
        QTest::newRow("empty text") << QByteArray() << QByteArray("<none>");
    }
    void member()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, value);
        QCOMPARE(text(json, jsonspans::member(json, "sessions")), value);
    }

    void elements_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<QByteArray>>("items"); // {"<none>"}: not an array
        QTest::newRow("mixed") << j("[1, 'a,]' ,{'b':[2,3]},[ ],null,true]")
                               << QList<QByteArray>{"1", j("'a,]'"), j("{'b':[2,3]}"), "[ ]", "null", "true"};
        QTest::newRow("empty") << QByteArray("[ ]") << QList<QByteArray>{};
        QTest::newRow("one") << QByteArray("[\n{}\n]") << QList<QByteArray>{"{}"};
        QTest::newRow("two values without a comma") << QByteArray("[1 2]") << QList<QByteArray>{"<none>"};
        QTest::newRow("trailing comma") << QByteArray("[1,]") << QList<QByteArray>{"<none>"};
        QTest::newRow("not an array") << j("{'a':1}") << QList<QByteArray>{"<none>"};
        QTest::newRow("unclosed") << QByteArray("[1,2") << QList<QByteArray>{"<none>"};
    }
    void elements()
    {
        QFETCH(QByteArray, json);
        QFETCH(QList<QByteArray>, items);
        // The span is the whole text, so the whole text must be the array.
        const auto found = jsonspans::elements(json, Span{0, json.size()});
        if (items == QList<QByteArray>{"<none>"}) {
            QVERIFY(!found);
            return;
        }
        QVERIFY(found);
        QList<QByteArray> texts;
        for (const Span &span : *found)
            texts.append(text(json, span));
        QCOMPARE(texts, items);
    }

    // The elements of a member found inside a larger text.
    void elementsOfAMember()
    {
        const QByteArray json = j("{'sessions':[{'id':'a'},{'id':'b'}],'after':[9]}");
        const auto sessions = jsonspans::member(json, "sessions");
        QVERIFY(sessions);
        const auto found = jsonspans::elements(json, *sessions);
        QVERIFY(found);
        QCOMPARE(found->size(), 2);
        QCOMPARE(text(json, found->at(1)), j("{'id':'b'}"));
        // A span starting after the opening bracket is no array, and one that runs past the end of
        // the text gives nothing.
        QVERIFY(!jsonspans::elements(json, Span{1, 5}));
        QVERIFY(!jsonspans::elements(json, Span{0, json.size() + 3}));
    }
};

} // namespace testjsonspans

QTEST_APPLESS_MAIN(testjsonspans::TestJsonSpans)
#include "TestJsonSpans.moc"

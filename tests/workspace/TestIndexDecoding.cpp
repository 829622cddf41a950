// A long session list decoded in pieces gives what one document gives:
// the same conversations in the same order, and the same error.

#include "platform/JsonReader.h"
#include "workspace/detail/IndexDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <functional>

namespace testindexdecoding {

namespace {
// Titles and previews hold quotes, brackets, commas, braces, a newline and a backslash, so a
// decoder that cuts the list into pieces meets characters that look like structure inside strings.
// The optional members appear on different multiples of i, giving conversations of differing
// shapes; at i = 0 all four appear.
QJsonObject conversation(int i)
{
    QJsonObject c{{"id", QStringLiteral("s%1").arg(i)},
                  {"accountId", "acct"},
                  {"title", QStringLiteral("会话 %1 \"quoted\" ] , }").arg(i)},
                  {"preview", "line\nbreak \\ slash"},
                  {"projectKey", QStringLiteral("/p/%1").arg(i % 7)},
                  {"userTurns", i % 5}};
    if (i % 3 == 0)
        c.insert("updatedAt", "2026-01-02T03:04:05Z");
    if (i % 11 == 0)
        c.insert("parentId", QStringLiteral("s%1").arg(i - 1));
    if (i % 13 == 0)
        c.insert("editor", QJsonObject{{"status", "open"}, {"inline", true}});
    if (i % 17 == 0)
        c.insert("resumable", QJsonObject{{"ok", false}, {"reason", "gone"}});
    return c;
}

// A full index around count conversations, with every other member holding one known entry so the
// piecewise decoder must handle them as well.
QJsonObject index(int count)
{
    QJsonArray sessions;
    for (int i = 0; i < count; ++i)
        sessions.append(conversation(i));
    return QJsonObject{{"attentionCount", 2},
                       {"archivedSessions", QJsonArray{conversation(9000)}},
                       {"removedProjects", QJsonArray{"/gone"}},
                       {"sessions", sessions},
                       {"activity", QJsonArray{QJsonObject{
                                        {"sessionId", "s1"}, {"status", "running"}, {"cwd", "/p"}, {"startedAt", "t"}}}},
                       {"warnings", QJsonArray{QJsonObject{{"message", "careful"}}}}};
}

QByteArray bytes(const QJsonObject &object, QJsonDocument::JsonFormat format = QJsonDocument::Compact)
{
    return QJsonDocument(object).toJson(format);
}

// The error path of a decoder, or "" when it decodes.
QString errorOf(const std::function<void()> &decode)
{
    try {
        decode();
        return QString();
    } catch (const DecodingError &error) {
        // An empty path, as a parse error gives, is reported as <root> so it stays distinguishable
        // from the empty string that means success.
        return error.path().isEmpty() ? QStringLiteral("<root>") : error.path();
    }
}

// Works on a copy of object; at must lie inside the list, which the rows keep below its 1000
// entries.
QJsonObject withSession(QJsonObject object, int at, const QJsonValue &value)
{
    QJsonArray sessions = object.value("sessions").toArray();
    sessions[at] = value;
    object.insert("sessions", sessions);
    return object;
}
} // namespace

class TestIndexDecoding : public QObject
{
    Q_OBJECT
private slots:
    void piecesGiveTheWholeIndex_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("format");
        QTest::newRow("short list, one document") << 40 << int(QJsonDocument::Compact);
        QTest::newRow("long list") << 1234 << int(QJsonDocument::Compact);
        QTest::newRow("long list, indented") << 777 << int(QJsonDocument::Indented);
    }
    // decodeJson decodes the body as one document and decodeSessionIndex decodes it in pieces; the
    // list must match entry for entry and in order, and the other members must match too. The
    // indented row adds whitespace and line breaks between tokens.
    void piecesGiveTheWholeIndex()
    {
        QFETCH(int, count);
        QFETCH(int, format);
        const QByteArray body = bytes(index(count), QJsonDocument::JsonFormat(format));
        const SessionIndex whole = decodeJson<SessionIndex>(body);
        const SessionIndex pieces = decodeSessionIndex(body);
        QCOMPARE(pieces.sessions.size(), count);
        QVERIFY(pieces.sessions == whole.sessions);
        QCOMPARE(pieces.attentionCount, whole.attentionCount);
        QVERIFY(pieces.archivedSessions == whole.archivedSessions);
        QCOMPARE(pieces.removedProjects, whole.removedProjects);
        QCOMPARE(pieces.activity.size(), 1);
        QCOMPARE(pieces.activity.first().sessionId, QStringLiteral("s1"));
        QCOMPARE(pieces.warnings.size(), 1);
        QCOMPARE(pieces.warnings.first().message, QStringLiteral("careful"));
    }

    void piecesFailLikeTheWholeIndex_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("path");
        const QJsonObject good = index(1000);
        QTest::newRow("a conversation's member")
            << bytes(withSession(good, 777, QJsonObject{{"id", "x"}})) << QStringLiteral("sessions[777].accountId");
        QTest::newRow("a conversation that is no object") << bytes(withSession(good, 999, 5)) << "sessions[999]";
        QJsonObject nested = conversation(3);
        nested.insert("editor", QJsonObject{{"status", 4}});
        QTest::newRow("a member of a member") << bytes(withSession(good, 251, nested))
                                              << QStringLiteral("sessions[251].editor.status");
        // Both this row and the next break sessions[600] and differ in which other member is also
        // broken; the expected paths show the decoding order, attentionCount before the list and
        // warnings after it.
        QJsonObject early = withSession(good, 600, 1);
        early.insert("attentionCount", "many");
        QTest::newRow("a member decoded before the list wins") << bytes(early) << "attentionCount";
        QJsonObject late = withSession(good, 600, 1);
        late.insert("warnings", QJsonArray{3});
        QTest::newRow("the list wins over a member decoded after it") << bytes(late) << "sessions[600]";
        // The list is intact here, so the broken activity, decoded after the list, is what gets
        // reported.
        QJsonObject onlyLate = good;
        onlyLate.insert("activity", 7);
        QTest::newRow("a member decoded after the list") << bytes(onlyLate) << "activity";
        // The replacement relies on compact output, which writes no space after the colon;
        // dropping the quotes leaves text that is not JSON, reported with an empty path.
        QByteArray broken = bytes(good);
        broken.replace("\"id\":\"s500\"", "\"id\":s500");
        QTest::newRow("a conversation that is no JSON") << broken << "<root>";
        // The object has no sessions member at all, so the list itself is the reported path.
        QTest::newRow("no list") << bytes(QJsonObject{{"activity", QJsonArray()}, {"warnings", QJsonArray()}})
                                 << "sessions";
    }
    // Both decoders must fail on the same body with the same path, not merely both fail.
    void piecesFailLikeTheWholeIndex()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, path);
        QCOMPARE(errorOf([&] { decodeJson<SessionIndex>(body); }), path);
        QCOMPARE(errorOf([&] { decodeSessionIndex(body); }), path);
    }
};

} // namespace testindexdecoding

QTEST_GUILESS_MAIN(testindexdecoding::TestIndexDecoding)
#include "TestIndexDecoding.moc"

/*
 * Tests how the handoff records decode host replies and what they derive from them. Strict records
 * (candidates, submit replies, export bundles, failures) must reject any reply that lacks a
 * required member or mistypes an optional one. Lenient records (source sessions, empty projects)
 * fill in defaults instead. The rest checks derived values: badge text, participant names, the
 * exported bundle's JSON text, failure cards, and the haptics played when a handoff is ready. The
 * test environment is set to Chinese, so every expected display string is the Chinese one.
 */
#include "SharedHaptics.h"
#include "TestEnvironment.h"
#include "handoff/core/HandoffRecords.h"
#include "model/EngineStyle.h"
#include "model/SavedHost.h"
#include "outbox/HapticOperation.h"
#include "platform/Haptics.h"
#include "platform/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace testhandoffrecords {

namespace {
// Text that is not a JSON object comes back as an empty object rather than failing here, so any
// decoding error a test expects comes from the record's own reader.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Every record under test decodes through its static fromJson over a JsonReader, so this one
// template serves all record types below.
template <class T> T decode(const QJsonObject &object)
{
    return T::fromJson(JsonReader(object));
}

// A complete strict candidate. Its score and recommended members are the ones the strict test
// drops, and the badges test starts from it.
QJsonObject candidate()
{
    return parse(
        R"({"accountId":"a","label":"Work","engine":"codex","signedIn":true,"recommended":false,"score":3})");
}

// A fixed pairing gives the host a stable contextID, which the expected haptic id in
// handoffReadyFeedback is built from.
SavedHost someHost()
{
    SavedHost host;
    host.pairing = Pairing(QUrl(QStringLiteral("http://127.0.0.1:43117")), QStringLiteral("t"));
    return host;
}
} // namespace

class TestHandoffRecords final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    void strictRecordsFailWithoutARequiredMember_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("drop");
        QTest::newRow("candidate score") << "candidate"
                                         << "score";
        QTest::newRow("candidate recommended") << "candidate"
                                               << "recommended";
        QTest::newRow("submit targetAccountId") << "submit"
                                                << "targetAccountId";
        QTest::newRow("export turnsCount") << "export"
                                           << "turnsCount";
        QTest::newRow("failure message") << "failure"
                                         << "message";
    }
    // Each row first decodes the whole object, so an unexpected throw there fails the row instead
    // of passing it. Only then is one member dropped and a DecodingError required. Any record name
    // not matched in the chains is treated as "failure".
    void strictRecordsFailWithoutARequiredMember()
    {
        QFETCH(QString, record);
        QFETCH(QString, drop);
        const QJsonObject source{{"accountId", "a"},
                                 {"accountLabel", "A"},
                                 {"engine", "claude"},
                                 {"sessionId", "s"},
                                 {"title", "T"}};
        // The nested checkpoint is complete, so removing turnsCount is the only thing that can
        // make the export bundle fail.
        const QJsonObject checkpoint{
            {"version", "1"}, {"createdAt", "now"}, {"source", source}, {"handoffMarkdown", "brief"}};
        QJsonObject object;
        if (record == u"candidate")
            object = candidate();
        else if (record == u"submit")
            object = QJsonObject{{"state", "ready"}, {"targetAccountId", "b"}};
        else if (record == u"export")
            object =
                QJsonObject{{"version", "1"},         {"exportedAt", "now"},       {"checkpoint", checkpoint},
                            {"handoffMarkdown", "b"}, {"transcriptMarkdown", "t"}, {"turnsCount", 2}};
        else
            object = QJsonObject{{"code", "quota"}, {"message", "m"}};
        // Whole, each decodes.
        if (record == u"candidate")
            decode<HandoffCandidateAccount>(object);
        else if (record == u"submit")
            decode<HandoffSubmitResponse>(object);
        else if (record == u"export")
            decode<HandoffExportBundleResponse>(object);
        else
            decode<HandoffFailure>(object);
        object.remove(drop);
        if (record == u"candidate")
            QVERIFY_THROWS_EXCEPTION(DecodingError, decode<HandoffCandidateAccount>(object));
        else if (record == u"submit")
            QVERIFY_THROWS_EXCEPTION(DecodingError, decode<HandoffSubmitResponse>(object));
        else if (record == u"export")
            QVERIFY_THROWS_EXCEPTION(DecodingError, decode<HandoffExportBundleResponse>(object));
        else
            QVERIFY_THROWS_EXCEPTION(DecodingError, decode<HandoffFailure>(object));
    }

    // Strict records reject a present member of the wrong type, even an optional one such as
    // email. Source sessions, tested next, instead read such a member as missing.
    void aMistypedOptionalMemberFailsTheReply()
    {
        QJsonObject object = candidate();
        object.insert("email", 5);
        QVERIFY_THROWS_EXCEPTION(DecodingError, decode<HandoffCandidateAccount>(object));
    }

    // From only a folder: the account falls back to "default" and the engine to "claude". The
    // account label copies the engine. The project key is the last folder name, with the trailing
    // slash ignored ("/work/app/" gives "app"). The title is the Chinese default.
    void sourceSessionsFillEveryMissingMember()
    {
        const auto onlyFolder = decode<HandoffSourceSession>(parse(R"({"cwd":"/work/app/"})"));
        QCOMPARE(onlyFolder.accountId, QStringLiteral("default"));
        QCOMPARE(onlyFolder.engine, QStringLiteral("claude"));
        QCOMPARE(onlyFolder.accountLabel, QStringLiteral("claude"));
        QCOMPARE(onlyFolder.projectKey, QStringLiteral("app"));
        QCOMPARE(onlyFolder.title, QStringLiteral("新对话"));
        QVERIFY(!onlyFolder.id.isEmpty());
        // A generated id is upper-case, as checked here by comparing it with its own upper-cased
        // form.
        QCOMPARE(onlyFolder.id, onlyFolder.id.toUpper());
        // No id: a fresh one each time it is decoded.
        QVERIFY(decode<HandoffSourceSession>(QJsonObject()).id !=
                decode<HandoffSourceSession>(QJsonObject()).id);

        // Wrong types read as missing; empty texts stay, except the project key.
        const auto mistyped = decode<HandoffSourceSession>(parse(
            R"({"id":7,"engine":"codex","title":"","accountLabel":"","projectKey":"","userTurns":"3"})"));
        QCOMPARE(mistyped.title, QString());
        QCOMPARE(mistyped.accountLabel, QString());
        // An empty project key does not stay empty: it falls back to the engine, so "codex" here.
        // Other empty texts, such as the title and label, stay empty.
        QCOMPARE(mistyped.projectKey, QStringLiteral("codex"));
        QVERIFY(!mistyped.userTurns);
        QCOMPARE(decode<HandoffSourceSession>(parse(R"({"userTurns":21})")).userTurns, 21);
    }

    // The turn count of a source conversation is read leniently, but by the
    // strict reader's rule: a number that is no whole 64-bit integer reads
    // as no count, and a whole one is held exactly.
    void sourceSessionTurnCounts_data()
    {
        QTest::addColumn<QByteArray>("json");
        // An invalid QVariant stands for "no count", which is matched against the optional's
        // has_value below.
        QTest::addColumn<QVariant>("expected"); // a qint64, or none
        QTest::newRow("small") << QByteArray(R"({"userTurns":21})") << QVariant(qint64(21));
        QTest::newRow("zero") << QByteArray(R"({"userTurns":0})") << QVariant(qint64(0));
        QTest::newRow("written with exponent") << QByteArray(R"({"userTurns":2e1})") << QVariant(qint64(20));
        // This value lies beyond what a double holds exactly, so the row passes only if the digits
        // are kept as an exact integer.
        QTest::newRow("past 53 bits, exact") << QByteArray(R"({"userTurns":9007199254740993})")
                                             << QVariant(qint64(9007199254740993LL));
        QTest::newRow("fraction") << QByteArray(R"({"userTurns":2.5})") << QVariant();
        QTest::newRow("huge") << QByteArray(R"({"userTurns":1e300})") << QVariant();
        QTest::newRow("huge negative") << QByteArray(R"({"userTurns":-1e300})") << QVariant();
        // One past the largest qint64, so it must read as no count rather than wrap or clamp.
        QTest::newRow("just past the range") << QByteArray(R"({"userTurns":9223372036854775808})")
                                             << QVariant();
        QTest::newRow("text") << QByteArray(R"({"userTurns":"3"})") << QVariant();
        QTest::newRow("null") << QByteArray(R"({"userTurns":null})") << QVariant();
        QTest::newRow("missing") << QByteArray(R"({})") << QVariant();
    }

    void sourceSessionTurnCounts()
    {
        QFETCH(QByteArray, json);
        QFETCH(QVariant, expected);
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        // Counts are compared as qint64 through toLongLong, so the large exact row is checked
        // without rounding.
        const std::optional<qint64> count = decode<HandoffSourceSession>(object).userTurns;
        QCOMPARE(count.has_value(), expected.isValid());
        if (count)
            QCOMPARE(*count, expected.toLongLong());
    }

    // The id is the account, a colon, then the folder, with "default" when there is no account.
    // The title is the folder's last name, the root folder keeps "/" as its title, and no folder
    // gives an empty title.
    void emptyProjectsTakeTheirNamesFromTheFolder()
    {
        const auto project = decode<HandoffEmptyProject>(parse(R"({"cwd":"/srv/site"})"));
        QCOMPARE(project.id, QStringLiteral("default:/srv/site"));
        QCOMPARE(project.title, QStringLiteral("site"));
        QCOMPARE(project.engine, QStringLiteral("claude"));
        QCOMPARE(project.accountLabel, QStringLiteral("claude"));
        const auto root = decode<HandoffEmptyProject>(parse(R"({"cwd":"/","accountId":"x"})"));
        QCOMPARE(root.title, QStringLiteral("/"));
        QCOMPARE(root.id, QStringLiteral("x:/"));
        QCOMPARE(decode<HandoffEmptyProject>(QJsonObject()).title, QString());
    }

    // A single candidate missing its score fails the whole sources reply. A null sessions member
    // and absent lists all decode as no list, which is distinct from an empty one.
    void aSourcesListWithABadCandidateFails()
    {
        QJsonObject bad = candidate();
        bad.remove("score");
        QVERIFY_THROWS_EXCEPTION(
            DecodingError, decode<HandoffSourcesResponse>(QJsonObject{{"candidates", QJsonArray{bad}}}));
        const auto none = decode<HandoffSourcesResponse>(parse(R"({"sessions":null})"));
        QVERIFY(!none.candidates && !none.sessions && !none.emptyProjects);
    }

    // A fire badge whose first standalone number, even with a plus sign, is turned into the
    // localized "minutes until reset, spend first" line. A fire badge with no number, or with its
    // number glued to a word as in "42min", is shown unchanged, and so is any other badge.
    void badges_data()
    {
        QTest::addColumn<std::optional<QString>>("badge");
        QTest::addColumn<std::optional<QString>>("shown");
        using O = std::optional<QString>;
        QTest::newRow("none") << O() << O();
        QTest::newRow("fire with minutes")
            << O(QStringLiteral("🔥 reset in 42 min 7")) << O(QStringLiteral("🔥 42 分钟后重置 · 优先消耗"));
        QTest::newRow("fire with signed number")
            << O(QStringLiteral("🔥 +5 x")) << O(QStringLiteral("🔥 5 分钟后重置 · 优先消耗"));
        QTest::newRow("fire without number") << O(QStringLiteral("🔥 soon")) << O(QStringLiteral("🔥 soon"));
        QTest::newRow("number glued to words")
            << O(QStringLiteral("🔥 42min")) << O(QStringLiteral("🔥 42min"));
        QTest::newRow("plain badge") << O(QStringLiteral("推荐")) << O(QStringLiteral("推荐"));
    }
    void badges()
    {
        QFETCH(std::optional<QString>, badge);
        QFETCH(std::optional<QString>, shown);
        HandoffCandidateAccount account = decode<HandoffCandidateAccount>(candidate());
        // Only the badge is replaced on a fully decoded candidate, so localizedBadge is the only
        // thing varying between rows.
        account.recommendationBadge = badge;
        QCOMPARE(account.localizedBadge(), shown);
    }

    void participantsAndLongConversations()
    {
        // A label that already names its engine, as "my claude box" does for claude, is used as
        // is. Otherwise the engine's display name is appended in parentheses.
        QCOMPARE(handoffParticipant(QStringLiteral("my claude box"), QStringLiteral("claude")),
                 QStringLiteral("my claude box"));
        const QString name = EngineStyle(QStringLiteral("codex")).name;
        QCOMPARE(handoffParticipant(QStringLiteral("Work"), QStringLiteral("codex")),
                 QStringLiteral("Work (") + name + u')');
        // The long-conversation cut is 20 turns: 19 is not long, 20 is, and an unknown count never
        // is.
        QVERIFY(!handoffLooksLong(std::nullopt));
        QVERIFY(!handoffLooksLong(19));
        QVERIFY(handoffLooksLong(20));
    }

    void theBundleSortsKeysEscapesSlashesAndKeepsNulls()
    {
        const auto reply = decode<HandoffExportBundleResponse>(parse(R"({
            "version": "2", "exportedAt": "2026-01-01T00:00:00Z", "turnsCount": 4,
            "handoffMarkdown": "top brief", "transcriptMarkdown": "never in the bundle",
            "checkpoint": {"version": "1", "createdAt": "c", "handoffMarkdown": "inner brief",
                "source": {"accountId": "a", "accountLabel": "工作", "engine": "claude",
                           "sessionId": "s/1", "title": "T"}}})"));
        // The bundle text leaves out the transcript. It replaces the checkpoint's own brief with
        // the top-level one, escapes "/" as "\/", and keeps non-ASCII text as written.
        const QString text = reply.rawJSONString();
        QVERIFY(text.contains(QStringLiteral("s\\/1")));
        QVERIFY(text.contains(QStringLiteral("工作"))); // not escaped
        QVERIFY(!text.contains(QStringLiteral("never in the bundle")));
        QVERIFY(!text.contains(QStringLiteral("inner brief")));
        const QJsonObject back = QJsonDocument::fromJson(text.toUtf8()).object();
        const QJsonObject source = back.value("checkpoint").toObject().value("source").toObject();
        // Unset optional source members are written as explicit nulls rather than left out, so the
        // keys are present with null values.
        QVERIFY(source.contains("cwd") && source.value("cwd").isNull());
        QVERIFY(source.contains("gitBranch") && source.value("gitBranch").isNull());
        QCOMPARE(source.value("sessionId").toString(), QStringLiteral("s/1"));
        QCOMPARE(back.value("checkpoint").toObject().value("handoffMarkdown").toString(),
                 QStringLiteral("top brief"));
        QCOMPARE(back.value("turnsCount").toInt(), 4);
        // Sorted at every level: each key comes after the one before it.
        const qsizetype checkpointAt = text.indexOf(QStringLiteral("\"checkpoint\""));
        QVERIFY(checkpointAt < text.indexOf(QStringLiteral("\"exportedAt\"")));
        QVERIFY(text.indexOf(QStringLiteral("\"exportedAt\"")) <
                text.indexOf(QStringLiteral("\"turnsCount\"")));
        QVERIFY(text.indexOf(QStringLiteral("\"accountId\"")) < text.indexOf(QStringLiteral("\"cwd\"")));
    }

    void aHandoffErrorBecomesTheFailureCardOfItsCode()
    {
        const HandoffError error(
            HandoffFailure{QStringLiteral("quota"), QStringLiteral("m"), QStringLiteral("d")});
        // The card keeps the failure's code and message with the engine name passed in, drops the
        // detail, and takes its title from the code: "quota" gives the quota-used-up title naming
        // Codex.
        const RunFailure card = error.card(QStringLiteral("Codex"));
        QCOMPARE(card, RunFailure(QStringLiteral("quota"), QStringLiteral("m"), QStringLiteral("Codex")));
        QCOMPARE(card.title, QStringLiteral("Codex 的额度暂时用完了"));
    }

    void handoffReadyFeedback_data()
    {
        QTest::addColumn<QString>("reply");
        // Kinds are stored as ints so the rows can list them in a QList<int> and compare them in
        // play order.
        QTest::addColumn<QList<int>>("kinds"); // HapticKind values played, in order
        const int success = int(HapticKind::success), attention = int(HapticKind::attention),
                  error = int(HapticKind::error);
        QTest::newRow("failed with job and target")
            << R"({"state":"failed","targetAccountId":"b","targetSessionId":"s","job":{"id":"j","accountId":"b","kind":"prompt","status":"running","log":""}})"
            << QList<int>{attention};
        QTest::newRow("settled target no job")
            << R"({"state":"ready","targetAccountId":"b","targetSessionId":"s"})" << QList<int>{success};
        QTest::newRow("no target, job")
            << R"({"state":"ready","targetAccountId":"b","job":{"id":"j","accountId":"b","kind":"prompt","status":"running","log":""}})"
            << QList<int>{attention};
        // With no state and an errored job that names its session, success plays first and then
        // error. The success id then names the thread by context, target account, session and job.
        QTest::newRow("job names the session")
            << R"({"targetAccountId":"b","job":{"id":"j","accountId":"b","sessionId":"s","kind":"prompt","status":"error","log":""}})"
            << QList<int>{success, error};
        QTest::newRow("empty project")
            << R"({"state":"ready","targetAccountId":"b","emptyProject":true})" << QList<int>{success};
    }
    void handoffReadyFeedback()
    {
        QFETCH(QString, reply);
        QFETCH(QList<int>, kinds);
        SharedHaptics haptics;
        const auto decoded = decode<HandoffSubmitResponse>(QJsonDocument::fromJson(reply.toUtf8()).object());
        // SharedHaptics gives the test its own record of haptics, so played() holds only what this
        // call played.
        handoffReady(HapticOperation(QStringLiteral("op")), decoded, someHost());
        QList<int> played;
        for (const Haptics::Played &p : Haptics::shared().played())
            played.append(int(p.kind));
        QCOMPARE(played, kinds);
        // Only the two-haptic row checks the id of the first one played, the thread of account b,
        // session s and job j.
        if (kinds.size() == 2)
            QCOMPARE(Haptics::shared().played().first().id,
                     QStringLiteral("thread:") + someHost().contextID() + QStringLiteral(":b:s:job:j"));
    }
};

} // namespace testhandoffrecords

QTEST_GUILESS_MAIN(testhandoffrecords::TestHandoffRecords)
#include "TestHandoffRecords.moc"

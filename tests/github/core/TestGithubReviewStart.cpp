/*
 * Drives GithubReviewStart against a scripted transport and checks what one review start sends and
 * emits. Each test builds a GithubPlace from the shared test host, an account id and a working
 * folder, and passes a shared Selection whose current account and host the test can change between
 * starts. The script's answer stands in for the host reply. The tests then read the recorded
 * calls' JSON bodies and a spy on the started signal. The request identifier is read before
 * start() to match it against the body and against the identifier that follows a success.
 */
#include "Await.h"
#include "GithubScript.h"
#include "TestEnvironment.h"
#include "github/core/GithubReviewStart.h"

#include <QSignalSpy>
#include <QTest>

namespace testgithubreviewstart {

namespace {
// Builds a saved host with only the pairing address and token set; it serves both as the place's
// host and as the Selection's default selected host, and a start proceeds only while those two
// agree.
SavedHost testHost()
{
    SavedHost host;
    host.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:9"));
    host.pairing.token = QStringLiteral("t");
    return host;
}

Account account(const QString &id, const QString &engine)
{
    Account a;
    a.id = id;
    a.engine = engine;
    return a;
}

// Who is current, as each test sets it.
class Selection final : public GithubCurrentAccount
{
public:
    // Defaults to the same account id the places use, so starts go ahead until a test reassigns
    // it.
    std::optional<Account> current = testgithubreviewstart::account("acct", "claude");
    std::optional<SavedHost> host = testHost();

    std::optional<Account> account() const override { return current; }
    // A list of zero or one entries that mirrors current, so accounts() and account() never
    // disagree.
    QList<Account> accounts() const override { return current ? QList<Account>{*current} : QList<Account>(); }
    std::optional<SavedHost> selected() const override { return host; }
};
} // namespace

// Starting an AI review: the body sent, the conversation handed on, the
// request identifier kept for a retry and renewed after a success, and a
// control of another account or host doing nothing.
class TestGithubReviewStart final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    // The reply carries a sessionId, so the start succeeds. The conversation id comes from
    // sessionId, the cwd joins the place's folder with the repo name, and the engine comes from
    // the current account.
    void aStartHandsOnTheConversation()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &) {
            return GithubScript::Answer{
                R"({"job":{"id":"j1","accountId":"acct","kind":"prompt","status":"running","log":"",)"
                R"("sessionId":"s9","startedAt":"2026-12-15T01:00:00Z"}})"};
        };
        const auto selection = std::make_shared<Selection>();
        GithubReviewStart start(GithubPlace{testHost(), "acct", "/w/p", QStringLiteral("app")}, 42,
                                GithubRequests(script.transport()), selection);
        QSignalSpy started(&start, &GithubReviewStart::started);
        // Read before starting so the body can be checked against it and a different identifier
        // expected once the start succeeds.
        const QUuid first = start.request();
        await(start.start());
        QCOMPARE(started.size(), 1);
        const auto conversation = started.first().first().value<Conversation>();
        QCOMPARE(conversation.id, "s9");
        QCOMPARE(*conversation.cwd, "/w/p/app");
        QCOMPARE(*conversation.engine, "claude");
        const QJsonObject body = *script.calls.first().json;
        // The body spells the identifier without braces and upper-cased, exactly as
        // QUuid::WithoutBraces followed by toUpper gives it.
        QCOMPARE(body.value("requestId").toString(), first.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(body.value("number").toInteger(), 42);
        QCOMPARE(body.value("repo").toString(), "app");
        // The language follows the test environment, which is set to Chinese and is sent as zh.
        QCOMPARE(body.value("language").toString(), "zh");
        QVERIFY(start.request() != first);
        QVERIFY(!start.busy());
    }

    // Two ways to fail: a job reply without a sessionId fails with the unconfirmed message, and an
    // empty reply makes the script answer with the given error string, which error() then shows.
    void failuresKeepTheRequest_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("no session")
            << QByteArray(
                   R"({"job":{"id":"j1","accountId":"acct","kind":"prompt","status":"running","log":""}})")
            << QStringLiteral("主机未确认消息");
        QTest::newRow("host error") << QByteArray() << QStringLiteral("评审没有启动");
    }
    void failuresKeepTheRequest()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        GithubScript script;
        script.answer = [reply, error](const GithubScript::Call &) {
            return reply.isEmpty() ? GithubScript::Answer{{}, error} : GithubScript::Answer{reply};
        };
        const auto selection = std::make_shared<Selection>();
        GithubReviewStart start(GithubPlace{testHost(), "acct", "/w/p", std::nullopt}, std::nullopt,
                                GithubRequests(script.transport()), selection);
        QSignalSpy started(&start, &GithubReviewStart::started);
        await(start.start());
        QCOMPARE(*start.error(), error);
        QCOMPARE(started.size(), 0);
        // A retry after a failure sends the same requestId instead of a fresh one.
        await(start.start());
        QCOMPARE(script.calls.size(), 2);
        QCOMPARE(script.calls.at(0).item("requestId"), script.calls.at(1).item("requestId"));
        // With neither a repo nor a number in the place, the body holds exactly five keys.
        QCOMPARE(script.calls.at(0).json->keys().size(), 5);
        start.clearError();
        QVERIFY(!start.error());
    }

    // Each start here meets a mismatch: first a different current account, then a selected host
    // that differs only by cliAccountID, then no selected host at all. None of them reaches the
    // transport or sets an error.
    void anotherAccountOrHostStartsNothing()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &) { return GithubScript::Answer{"{}"}; };
        const auto selection = std::make_shared<Selection>();
        GithubReviewStart start(GithubPlace{testHost(), "acct", "/w/p", std::nullopt}, std::nullopt,
                                GithubRequests(script.transport()), selection);
        selection->current = account("other", "codex");
        await(start.start());
        selection->current = account("acct", "claude");
        SavedHost moved = testHost();
        moved.cliAccountID = QStringLiteral("acct");
        selection->host = moved;
        await(start.start());
        selection->host.reset();
        await(start.start());
        QCOMPARE(script.calls.size(), 0);
        QVERIFY(!start.error());
    }

    // The place's account id is looked up in the selection: a match yields that account's engine
    // name, and no match falls back to CLI. A default GithubRequests is enough because nothing is
    // sent.
    void engineNames()
    {
        const auto selection = std::make_shared<Selection>();
        GithubReviewStart known(GithubPlace{testHost(), "acct", "/w/p", std::nullopt}, std::nullopt,
                                GithubRequests(), selection);
        QCOMPARE(known.engineName(), account("acct", "claude").engineName());
        GithubReviewStart unknown(GithubPlace{testHost(), "nobody", "/w/p", std::nullopt}, std::nullopt,
                                  GithubRequests(), selection);
        QCOMPARE(unknown.engineName(), "CLI");
    }
};

} // namespace testgithubreviewstart

// A GUI-less main is enough, since these tests create no widgets.
QTEST_GUILESS_MAIN(testgithubreviewstart::TestGithubReviewStart)
#include "TestGithubReviewStart.moc"

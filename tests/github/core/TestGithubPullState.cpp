/*
 * Exercises GithubPullState, which loads a pull request and its repository overview through the
 * scripted transport and keeps each part separately. Helpers build a place with an optional repo
 * and well-formed pull and overview bodies whose state and login can vary. Tests check the request
 * order, which part survives a failure, the canSubmit gate, and that load() does not overlap
 * itself while loadDiff() may run during a pending load. Held replies and script.open() control
 * when a pull reply arrives.
 */
#include "Await.h"
#include "GithubScript.h"
#include "TestEnvironment.h"
#include "github/core/GithubPullState.h"

#include <QTest>

namespace testgithubpullstate {

namespace {
// The repo defaults to none. When given, it is sent on the overview request.
GithubPlace pullPlace(std::optional<QString> repo = std::nullopt)
{
    SavedHost host;
    host.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:9"));
    host.pairing.token = QStringLiteral("t");
    return GithubPlace{host, "acct", "/w/p", std::move(repo)};
}

// Carries every field the pull decoder requires. The state parameter drives the submission gate
// rows.
QByteArray pullBody(const QString &state = QStringLiteral("OPEN"))
{
    return GithubScript::json(QJsonObject{{"number", 42},
                                          {"title", "Fix"},
                                          {"url", "https://x.test/42"},
                                          {"state", state},
                                          {"headRefName", "feature"},
                                          {"headRefOid", "def"},
                                          {"baseRefName", "main"},
                                          {"isDraft", false}});
}

// The login parameter lets tests vary the gate and tell an overview of one round from another's.
QByteArray overviewBody(const QString &login = QStringLiteral("octo"))
{
    return GithubScript::json(QJsonObject{{"root", "/r"},
                                          {"branch", "main"},
                                          {"head", "abc"},
                                          {"login", login},
                                          {"defaultBranch", "main"},
                                          {"warning", ""},
                                          {"files", QJsonArray()},
                                          {"pulls", QJsonArray()}});
}
} // namespace

// One pull request's screen: the pull request and the overview asked for
// together, kept in that order, failures that keep what was shown, and the
// gate of a review submission.
class TestGithubPullState final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    void bothArriveAndTheRequestsAreInOrder()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &call) {
            // Replies are chosen by action alone, so the order in script.calls is the order the
            // state sends them.
            return GithubScript::Answer{call.action() == u"pull" ? pullBody() : overviewBody()};
        };
        GithubPullState state(pullPlace(QStringLiteral("app")), 42, GithubRequests(script.transport()));
        await(state.load());
        // Exactly two requests: the overview with repo=app first, then the pull with the number
        // sent as the text "42".
        QCOMPARE(script.calls.size(), 2);
        // The overview is sent first, alongside the pull request.
        QCOMPARE(script.calls.at(0).action(), "overview");
        QCOMPARE(script.calls.at(0).item("repo"), "app");
        QCOMPARE(script.calls.at(1).action(), "pull");
        QCOMPARE(script.calls.at(1).item("number"), "42");
        QVERIFY(state.pull() && state.overview());
        // An OPEN pull together with an overview holding a login allows submitting.
        QVERIFY(state.canSubmit());
        QVERIFY(!state.loading());
    }

    // The overview fails while the pull succeeds: the pull is shown, the error holds the
    // overview's message, and submitting is blocked because there is no overview.
    void aFailedOverviewLeavesThePullAndBlocksSubmission()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &call) {
            return call.action() == u"pull" ? GithubScript::Answer{pullBody()}
                                            : GithubScript::Answer{{}, QStringLiteral("读取失败")};
        };
        GithubPullState state(pullPlace(), 42, GithubRequests(script.transport()));
        await(state.load());
        QVERIFY(state.pull());
        QVERIFY(!state.overview());
        QCOMPARE(*state.error(), QStringLiteral("读取失败"));
        QVERIFY(!state.canSubmit());
    }

    void aFailedReloadKeepsWhatWasShown()
    {
        GithubScript script;
        bool fail = false;
        // In the failing round only the pull fails. The overview still answers, but with login
        // "changed" so the test can see whether it was taken.
        script.answer = [&fail](const GithubScript::Call &call) {
            if (fail && call.action() == u"pull")
                return GithubScript::Answer{{}, QStringLiteral("主机暂时不可用")};
            if (call.action() == u"pull")
                return GithubScript::Answer{pullBody()};
            return GithubScript::Answer{
                overviewBody(fail ? QStringLiteral("changed") : QStringLiteral("octo"))};
        };
        GithubPullState state(pullPlace(), 42, GithubRequests(script.transport()));
        await(state.load());
        fail = true;
        await(state.load());
        // The pull's error is shown and the pull from the first round stays.
        QCOMPARE(*state.error(), QStringLiteral("主机暂时不可用"));
        QVERIFY(state.pull());
        // The overview of the failed round is dropped.
        QCOMPARE(state.overview()->login, "octo");
        QVERIFY(!state.loading());
        fail = false;
        // A later successful round clears the error.
        await(state.load());
        QVERIFY(!state.error());
    }

    // A null pull body is no pull and no error, and submitting stays blocked.
    void aNullPullShowsNothing()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &call) {
            return GithubScript::Answer{call.action() == u"pull" ? QByteArray("null") : overviewBody()};
        };
        GithubPullState state(pullPlace(), 42, GithubRequests(script.transport()));
        await(state.load());
        QVERIFY(!state.pull());
        QVERIFY(!state.error());
        QVERIFY(!state.canSubmit());
    }

    // Only the exact text "OPEN" with a non-empty login passes. The lower-case "open" is refused,
    // so the comparison is case-sensitive.
    void submissionGate_data()
    {
        QTest::addColumn<QString>("pullState");
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("open") << "OPEN"
                              << "octo" << true;
        QTest::newRow("open lower case") << "open"
                                         << "octo" << false;
        QTest::newRow("merged") << "MERGED"
                                << "octo" << false;
        QTest::newRow("no login") << "OPEN"
                                  << "" << false;
    }
    void submissionGate()
    {
        QFETCH(QString, pullState);
        QFETCH(QString, login);
        QFETCH(bool, allowed);
        GithubScript script;
        // The row's values are captured by copy, and the pull state and login go into the matching
        // bodies.
        script.answer = [pullState, login](const GithubScript::Call &call) {
            return GithubScript::Answer{call.action() == u"pull" ? pullBody(pullState) : overviewBody(login)};
        };
        GithubPullState state(pullPlace(), 42, GithubRequests(script.transport()));
        await(state.load());
        QCOMPARE(state.canSubmit(), allowed);
    }

    // The pull reply is held, so the first load stays pending. A second load returns at once with
    // no new calls, leaving the overview and pull requests. Each loadDiff still sends its own
    // request, making four calls, and a diff arrives while the pull is held.
    void loadsDoNotOverlapButDiffsDo()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &call) {
            GithubScript::Answer answer{call.action() == u"pull" ? pullBody()
                                        : call.action() == u"pull-diff"
                                            ? QByteArray(R"({"text":"x","untracked":[]})")
                                            : overviewBody()};
            // Only the pull is held; the overview and pull-diff calls answer at once.
            answer.held = call.action() == u"pull";
            return answer;
        };
        GithubPullState state(pullPlace(), 42, GithubRequests(script.transport()));
        QCoro::Task<> first = state.load();
        QVERIFY(state.loading());
        await(state.load()); // returns at once
        QCOMPARE(script.calls.size(), 2);
        await(state.loadDiff());
        await(state.loadDiff());
        QCOMPARE(script.calls.size(), 4);
        QVERIFY(state.diff());
        script.open();
        // Releasing the held pull lets the first load finish with a pull and ends loading.
        await(std::move(first));
        QVERIFY(state.pull() && !state.loading());
        state.clearDiff();
        QVERIFY(!state.diff());
    }
};

} // namespace testgithubpullstate

QTEST_GUILESS_MAIN(testgithubpullstate::TestGithubPullState)
#include "TestGithubPullState.moc"

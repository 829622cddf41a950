/*
 * Drives GithubProjectState through a scripted transport whose answer callback builds each reply
 * from the call it receives and records every call, so tests can count and inspect the requests.
 * The repository memory lives in the test environment's defaults under the key from repoMemoryKey;
 * tests seed it before the first load and read it afterwards. Each test awaits the load or
 * loadDiff coroutine and then checks the sheet's accessors. The held flag and script.open() let a
 * reply be delayed, which is how overlapping loads are tested.
 */
#include "Await.h"
#include "GithubScript.h"
#include "TestEnvironment.h"
#include "github/core/GithubProjectState.h"
#include "platform/Defaults.h"

#include <QSignalSpy>
#include <QTest>

namespace testgithubprojectstate {

namespace {
// The branch parameter lets a test tell the overview of a named repository (branch "dev") from the
// folder's own overview. Empty files and pulls arrays still count as present fields.
QJsonObject overviewJson(const QString &branch = QStringLiteral("main"))
{
    return QJsonObject{{"root", "/r"},          {"branch", branch},        {"head", "abc"},
                       {"login", "octo"},       {"defaultBranch", "main"}, {"warning", ""},
                       {"files", QJsonArray()}, {"pulls", QJsonArray()}};
}

// A choice reply: chooseRepository is true and each name becomes an object with a name key, in the
// given order. An empty list gives an empty repositories array.
QJsonObject choiceJson(const QStringList &names)
{
    QJsonArray repositories;
    for (const QString &name : names)
        repositories.append(QJsonObject{{"name", name}});
    return QJsonObject{{"chooseRepository", true}, {"repositories", repositories}};
}

// key() and sheet() both build their host from here, so the memory key a test reads is the one the
// sheet computes.
SavedHost testHost()
{
    SavedHost host;
    host.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:9"));
    host.pairing.token = QStringLiteral("t");
    return host;
}
} // namespace

// The project sheet's load, pick and diff: which requests go out in which
// order, what the repository memory holds afterwards, and what the sheet
// shows in each state.
class TestGithubProjectState final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

    // Same host, account and folder as sheet(), so this is the key the sheet reads and writes.
    QString key() const { return githubrequests::repoMemoryKey(testHost(), "acct", "/w/p"); }

    // A fresh sheet for each test, wired to the script transport, so every request it makes ends
    // up in script.calls.
    std::unique_ptr<GithubProjectState> sheet(GithubScript &script)
    {
        return std::make_unique<GithubProjectState>(testHost(), "acct", "/w/p",
                                                    GithubRequests(script.transport()));
    }

private slots:
    // Runs after each test, so a repository remembered in one test cannot steer the next test's
    // first load.
    void cleanup() { m_env.defaults().remove(key()); }

    // A first reply that is already an overview: one request without repo, no choices, no repo,
    // and the seeded memory "old" is neither cleared nor overwritten.
    void aRepositoryFolderShowsItsOverviewAndKeepsTheMemory()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &) {
            return GithubScript::Answer{GithubScript::json(overviewJson())};
        };
        m_env.defaults().set(key(), QStringLiteral("old"));
        auto state = sheet(script);
        await(state->load());
        QCOMPARE(script.calls.size(), 1);
        QVERIFY(!script.calls.first().has("repo"));
        QVERIFY(state->overview());
        QVERIFY(!state->choices());
        QVERIFY(!state->repo());
        QVERIFY(!state->loading());
        QCOMPARE(*m_env.defaults().string(key()), QStringLiteral("old"));
    }

    void theRememberedRepositoryOpensWithoutChoosing()
    {
        GithubScript script;
        // Calls without repo get a choice of {api, app}. A call naming a repository gets an
        // overview on branch "dev".
        script.answer = [](const GithubScript::Call &call) {
            return GithubScript::Answer{
                GithubScript::json(call.has("repo") ? overviewJson("dev") : choiceJson({"api", "app"}))};
        };
        m_env.defaults().set(key(), QStringLiteral("app"));
        auto state = sheet(script);
        await(state->load());
        // First request has no repo and gets the choice. The remembered "app" is in that list, so
        // a second request names it. The choices are kept, but showsChoices is false because a
        // repository is open.
        QCOMPARE(script.calls.size(), 2);
        QVERIFY(!script.calls.at(0).has("repo"));
        QCOMPARE(script.calls.at(1).item("repo"), "app");
        QCOMPARE(state->overview()->branch, "dev");
        QCOMPARE(*state->repo(), "app");
        QCOMPARE(*state->choices(), (QStringList{"api", "app"}));
        QVERIFY(!state->showsChoices());
    }

    // The remembered "gone" is not in {"api"}: no second request is sent, the key is removed, the
    // choice list shows and no error is set.
    void aRepositoryNoLongerListedIsForgotten()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &) {
            return GithubScript::Answer{GithubScript::json(choiceJson({"api"}))};
        };
        m_env.defaults().set(key(), QStringLiteral("gone"));
        auto state = sheet(script);
        await(state->load());
        QCOMPARE(script.calls.size(), 1);
        QVERIFY(!state->repo());
        QVERIFY(!state->overview());
        QVERIFY(!m_env.defaults().contains(key()));
        QVERIFY(state->showsChoices());
        QVERIFY(!state->error());
    }

    // A choice with no repositories is still a choice, not an error.
    void anEmptyChoiceShowsAnEmptyList()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &) {
            return GithubScript::Answer{GithubScript::json(choiceJson({}))};
        };
        auto state = sheet(script);
        await(state->load());
        QVERIFY(state->choices() && state->choices()->isEmpty());
        QVERIFY(state->showsChoices());
        QVERIFY(!state->error());
    }

    void pickingStoresLoadsAndGoingBackSendsNothing()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &call) {
            // Any call naming a repository gets a literal null body, which decodes as no overview.
            if (call.has("repo"))
                return GithubScript::Answer{"null"};
            return GithubScript::Answer{GithubScript::json(choiceJson({"api", "app"}))};
        };
        auto state = sheet(script);
        await(state->load());
        QSignalSpy changed(state.get(), &GithubProjectState::changed);
        // pick stores the name at once (checked before any waiting) and loads without returning a
        // task, so the test polls for the outcome.
        state->pick(QStringLiteral("api"));
        QCOMPARE(*m_env.defaults().string(key()), "api");
        // The pick makes two requests: one without repo (index 1) and then one with repo=api
        // (index 2). That gives three calls counting the first load.
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading() && script.calls.size() == 3, 30000);
        QCOMPARE(script.calls.at(1).has("repo"), false);
        QCOMPARE(script.calls.at(2).item("repo"), "api");
        // A null overview of the chosen repository: only the way back shows.
        QVERIFY(!state->overview());
        QVERIFY(state->showsSwitchOnly());
        QVERIFY(!state->error());
        // Going back with nullopt sends nothing (still three calls), removes the key and shows the
        // choice list again.
        state->pick(std::nullopt);
        QCOMPARE(script.calls.size(), 3);
        QVERIFY(!m_env.defaults().contains(key()));
        QVERIFY(state->showsChoices());
    }

    // The second load ignores the newly set "app". The choice reply ends each load after one
    // request, so there are two calls in total.
    void theMemoryIsReadByTheFirstLoadOnly()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &call) {
            return GithubScript::Answer{
                GithubScript::json(call.has("repo") ? overviewJson() : choiceJson({"api", "app"}))};
        };
        auto state = sheet(script);
        await(state->load());
        QVERIFY(!state->repo());
        m_env.defaults().set(key(), QStringLiteral("app"));
        await(state->load());
        QVERIFY(!state->repo());
        QCOMPARE(script.calls.size(), 2);
    }

    void failuresKeepWhatWasShown()
    {
        GithubScript script;
        bool fail = false;
        // fail is captured by reference, so flipping it changes the replies to later calls.
        script.answer = [&fail](const GithubScript::Call &) {
            if (fail)
                return GithubScript::Answer{{}, QStringLiteral("仓库读取失败")};
            return GithubScript::Answer{GithubScript::json(overviewJson())};
        };
        auto state = sheet(script);
        await(state->load());
        fail = true;
        // The failed load sets the error but keeps the overview from the first load, and loading
        // ends.
        await(state->load());
        QCOMPARE(*state->error(), QStringLiteral("仓库读取失败"));
        QVERIFY(state->overview());
        QVERIFY(!state->loading());
        // The diff leaves the error as it is; the next load clears it.
        await(state->loadDiff());
        QCOMPARE(*state->error(), QStringLiteral("仓库读取失败"));
        fail = false;
        await(state->load());
        QVERIFY(!state->error());
    }

    void aBodyThatDecodesAsNothingFails()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &) {
            // chooseRepository false with no overview fields decodes as neither kind. The sheet
            // then shows the same message HostClient::decodeReply gives for a null job.
            return GithubScript::Answer{R"({"chooseRepository":false})"};
        };
        auto state = sheet(script);
        await(state->load());
        QCOMPARE(*state->error(), QStringLiteral("数据正在同步，请稍候再试"));
    }

    // Diff replies are held until script.open(). While the diff is pending, loading() is true and
    // load() returns without sending, so only two calls are made: the first overview and the diff.
    void loadsDoNotOverlap()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &call) {
            GithubScript::Answer answer{GithubScript::json(
                call.action() == u"diff"
                    ? QJsonObject{{"text", "diff --git a/x b/x\n"}, {"untracked", QJsonArray()}}
                    : overviewJson())};
            // Only the diff call is held; the overview call answers at once.
            answer.held = call.action() == u"diff";
            return answer;
        };
        auto state = sheet(script);
        await(state->load());
        QCoro::Task<> diff = state->loadDiff();
        QVERIFY(state->loading());
        // A refresh while the diff loads does nothing.
        await(state->load());
        QCOMPARE(script.calls.size(), 2);
        script.open();
        await(std::move(diff));
        QVERIFY(state->diff());
        QVERIFY(!state->loading());
        // The id of the decoded diff is kept so the test can check it is not null once the diff is
        // cleared.
        const QUuid first = state->diff()->id;
        state->clearDiff();
        QVERIFY(!state->diff());
        // A null diff body leaves no diff and sets no error.
        script.answer = [](const GithubScript::Call &) { return GithubScript::Answer{"null"}; };
        await(state->loadDiff());
        QVERIFY(!state->diff());
        QVERIFY(!state->error());
        QVERIFY(!first.isNull());
    }
};

} // namespace testgithubprojectstate

QTEST_GUILESS_MAIN(testgithubprojectstate::TestGithubProjectState)
#include "TestGithubProjectState.moc"

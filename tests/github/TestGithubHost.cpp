/*
 * Checks GithubRequests against a running StandInHost, using git repositories created in temporary
 * folders. Each slot points a GithubPlace at a folder and awaits the request's result. For pull
 * requests and review jobs, a JSON fixture written into the host's data folder supplies what
 * GitHub would report. The TemporaryHome and TestEnvironment members live as long as the test
 * object, so all slots share one home and Chinese texts.
 */
#include "Await.h"
#include "GitRepositories.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "github/core/GithubRequests.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace testgithubhost {

namespace {
// Only the host's pairing is filled in; the other four fields are left empty.
SavedHost savedHost(const StandInHost &host)
{
    return SavedHost{host.pairing(), QString(), std::nullopt, std::nullopt, std::nullopt};
}

// Returns the HostError message, or an empty string when the call does not throw, so an isEmpty
// check tells failure from success. Exceptions of other types propagate.
QString hostErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const HostError &error) {
        return error.message();
    }
    return QString();
}
} // namespace

// The stand-in host's github answers, read with git from repositories the
// test makes: the overview and diff of a folder, the choice inside a folder
// of several, the paths it refuses, the fixture's pull requests, and posts
// refused against a changed head and answered once per request.
class TestGithubHost final : public QObject
{
    Q_OBJECT
    TemporaryHome m_home;
    TestEnvironment m_env{Language::chinese};

private slots:
    void overviewAndDiffOfARepository()
    {
        StandInHost host;
        QTemporaryDir work;
        const QString repo = work.path() + QStringLiteral("/app");
        const QString head = gitrepositories::create(repo, {{"a.txt", "one\ntwo\n"}, {"gone.txt", "x\n"}});
        gitrepositories::write(repo + QStringLiteral("/a.txt"), "one\nTWO\nthree\n");
        QFile::remove(repo + QStringLiteral("/gone.txt"));
        gitrepositories::write(repo + QStringLiteral("/new.txt"), "fresh\n");
        const GithubRequests requests;
        const GithubPlace place{savedHost(host), host.demoAccount(), repo, std::nullopt};

        const GithubOverviewReply reply = await(requests.overview(place));
        QVERIFY(!reply.isChoice());
        const GithubOverview &overview = *reply.overview();
        // head is the commit id returned by create, so the overview reports the repository's
        // current commit.
        QCOMPARE(overview.head, head);
        QCOMPARE(overview.branch, "main");
        QCOMPARE(overview.defaultBranch, "main");
        QVERIFY(overview.login.isEmpty());
        QVERIFY(!overview.warning.isEmpty()); // no fixture: GitHub is out of reach
        QVERIFY(overview.pulls.isEmpty());
        QStringList files;
        for (const GithubOverview::File &file : overview.files)
            files.append(file.status + u' ' + file.path);
        // The file list is sorted before comparing, so the order the host returns does not matter.
        files.sort();
        QCOMPARE(files, (QStringList{"?? new.txt", "D gone.txt", "M a.txt"}));

        // The diff text covers tracked changes, including the deleted file, while the untracked
        // file is listed on its own.
        const GithubDiff diff = *await(requests.diff(place));
        QVERIFY(diff.text.contains(QStringLiteral("+++ b/a.txt")));
        QVERIFY(diff.text.contains(QStringLiteral("-two")));
        QVERIFY(diff.text.contains(QStringLiteral("--- a/gone.txt")));
        QCOMPARE(diff.untracked, QStringList{"new.txt"});
    }

    void aFolderOfRepositoriesOffersAChoice()
    {
        StandInHost host;
        QTemporaryDir work;
        gitrepositories::create(work.path() + QStringLiteral("/web"), {{"w.txt", "w\n"}});
        gitrepositories::create(work.path() + QStringLiteral("/api"), {{"a.txt", "a\n"}},
                                QStringLiteral("trunk"));
        QDir().mkpath(work.path() + QStringLiteral("/plain"));
        const GithubRequests requests;
        GithubPlace place{savedHost(host), host.demoAccount(), work.path(), std::nullopt};
        const GithubOverviewReply reply = await(requests.overview(place));
        // Only subfolders that are git repositories are offered, sorted by name; "plain" is left
        // out.
        QVERIFY(reply.isChoice());
        QCOMPARE(*reply.choices(), (QStringList{"api", "web"}));
        // chosenOverview reads repo as the name of a subfolder, and api reports the trunk branch
        // it was created on.
        place.repo = QStringLiteral("api");
        QCOMPARE(await(requests.chosenOverview(place))->branch, "trunk");
        // Only listed names: nothing outside the folder, nothing git could
        // read as an option.
        for (const QString &bad : {QStringLiteral("../api"), QStringLiteral("plain"), QStringLiteral("-C"),
                                   QStringLiteral("api/.."), QStringLiteral("/etc")}) {
            place.repo = bad;
            QCOMPARE(hostErrorOf([&] { (void)await(requests.chosenOverview(place)); }),
                     QStringLiteral("这个文件夹里没有这个仓库"));
        }
        // A folder with no repository at all is refused with a text.
        place = GithubPlace{savedHost(host), host.demoAccount(), work.path() + QStringLiteral("/plain"),
                            std::nullopt};
        QCOMPARE(hostErrorOf([&] { (void)await(requests.overview(place)); }),
                 QStringLiteral("这个文件夹不是 Git 仓库"));
        // A relative directory is refused with some non-empty message.
        place.directory = QStringLiteral("relative/path");
        QVERIFY(!hostErrorOf([&] { (void)await(requests.overview(place)); }).isEmpty());
    }

    void pullRequestsAndPostsFromTheFixture()
    {
        StandInHost host;
        QTemporaryDir work;
        const QString repo = work.path() + QStringLiteral("/app");
        const QString head = gitrepositories::create(repo, {{"a.txt", "a\n"}});
        // Puts the work tree on a feature branch before the fixture is written.
        gitrepositories::run(repo, {"checkout", "-q", "-b", "feature"});
        const QJsonObject pull{{"number", 7},
                               {"title", "Feature"},
                               {"url", "https://github.com/octo/app/pull/7"},
                               {"state", "OPEN"},
                               {"headRefName", "feature"},
                               {"headRefOid", "beef"},
                               {"baseRefName", "main"},
                               {"isDraft", false}};
        // The fixture is written under the name app, with one pull request and its diff. It also
        // lists pull-diff under nullActions.
        gitrepositories::writeFixture(host.dataDir(), "app",
                                      QJsonObject{{"login", "octo"},
                                                  {"repository", "octo/app"},
                                                  {"warning", ""},
                                                  {"pulls", QJsonArray{pull}},
                                                  {"pullDiffs", QJsonObject{{"7", "diff --git a/a b/a\n"}}},
                                                  {"nullActions", QJsonArray{"pull-diff"}}});
        const GithubRequests requests;
        const GithubPlace place{savedHost(host), host.demoAccount(), repo, std::nullopt};
        const GithubOverview overview = await(requests.plainOverview(place));
        QCOMPARE(overview.login, "octo");
        QCOMPARE(*overview.repository, "octo/app");
        QCOMPARE(overview.pulls.size(), 1);
        QCOMPARE(await(requests.pull(place, 7))->headRefOid, "beef");
        QVERIFY(!await(requests.pullDiff(place, 7))); // the fixture asks for null
        // Asking for a number the fixture does not list fails with a message.
        QCOMPARE(hostErrorOf([&] { (void)await(requests.pull(place, 8)); }), QStringLiteral("没有这个 PR"));

        // The head field is "stale", which does not match the repository's commit, so the write is
        // refused.
        GithubWriteRequest create{
            QUuid::createUuid(), "feature",   "octo/app", "octo", "stale", "body", "Title", "main",
            "COMMENT",           std::nullopt};
        QCOMPARE(hostErrorOf([&] { (void)await(requests.write(place, create)); }),
                 QStringLiteral("提交已经变了，请重新检查 Diff 后再提交"));
        create.head = head;
        // Writing twice with the same request id returns the same URL, and a fresh id yields a
        // different one.
        const GithubResult first = *await(requests.write(place, create));
        const GithubResult again = *await(requests.write(place, create));
        QCOMPARE(again.url, first.url);
        create.request = QUuid::createUuid();
        QVERIFY(await(requests.write(place, create))->url != first.url);
        // A copy with number 7 and head "beef", which matches the fixture's headRefOid, posts to
        // pull request 7.
        GithubWriteRequest review = create;
        review.number = 7;
        review.branch = QStringLiteral("feature");
        review.head = QStringLiteral("beef");
        review.request = QUuid::createUuid();
        QVERIFY(await(requests.write(place, review))->url.contains(QStringLiteral("/pull/7")));
    }

    void aReviewStartsADemoJob()
    {
        QTemporaryDir work;
        const QString repo = work.path() + QStringLiteral("/app");
        gitrepositories::create(repo, {{"a.txt", "a\n"}});
        StandInHost host;
        const GithubRequests requests;
        const GithubPlace place{savedHost(host), host.demoAccount(), repo, std::nullopt};
        const QUuid request = QUuid::createUuid();
        // A review returns a job that already has a non-empty session id and a start time.
        const Job job = await(requests.aiReview(place, request, std::nullopt));
        QVERIFY(job.sessionId && !job.sessionId->isEmpty());
        QVERIFY(job.startedAt);
        // The same request is the same job.
        QCOMPARE(await(requests.aiReview(place, request, std::nullopt)).id, job.id);
        // With reviewWithoutSession set in the fixture, a new review fails with the host's error
        // text.
        gitrepositories::writeFixture(host.dataDir(), "app", QJsonObject{{"reviewWithoutSession", true}});
        QCOMPARE(hostErrorOf([&] { (void)await(requests.aiReview(place, QUuid::createUuid(), 3)); }),
                 QStringLiteral("主机未确认消息"));
    }
};

} // namespace testgithubhost

QTEST_GUILESS_MAIN(testgithubhost::TestGithubHost)
#include "TestGithubHost.moc"

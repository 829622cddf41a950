/*
 * Exercises HostSignInRun, which starts a login job on a paired host, polls it through the shared
 * Clock and settles on done or failed. SignInWorld awaits restore, pair and sync in that order,
 * then installs a ManualClock as the shared clock. Every 2-second wait the run asks for therefore
 * blocks until the test advances the clock, and the world's destruction puts the earlier clock
 * back. The host's demo step time controls how long a login job lives: the default of 15 ms lets
 * it end during polling, while 1500 ms keeps it running for the cancel, reopen and end cases. The
 * outcome rows check the static signedIn rule with no host involved.
 */
#include "Await.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "accounts/core/HostSignInRun.h"
#include "platform/Clock.h"
#include "workspace/Workspace.h"

#include <QJsonArray>
#include <QTest>

namespace testhostsigninrun {

namespace {
// At 40 steps, 15 ms ends a job after about 600 ms. At 1500 ms a job lasts about 60 s, longer than
// any 30000 ms wait in these tests.
StandInHost::Options signInHostOptions(int stepMs)
{
    StandInHost::Options options;
    // A login job of the demo engine ends by itself after 40 steps.
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_DEMO_STEP_MS"), QString::number(stepMs));
    return options;
}

// The workspace paired with the stand-in host, then the test's clock.
struct SignInWorld
{
    // Members are built in declaration order, so the Chinese TestEnvironment exists before the
    // host and workspace, and the host is started with its options before setUp pairs with it.
    explicit SignInWorld(int stepMs = 15) : host(signInHostOptions(stepMs)) { setUp(); }
    TestEnvironment env{Language::chinese};
    StandInHost host;
    Workspace workspace;
    ManualClock clock;
    Clock *previous = nullptr;

    void setUp()
    {
        // Each step is awaited before the next starts, and all finish before the constructor
        // returns, so tests can dereference workspace.selected() and workspace.account() straight
        // away.
        await(workspace.restore());
        await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace.sync(true));
        // setShared returns the clock it replaces, which the destructor restores before the
        // ManualClock member is destroyed.
        previous = Clock::setShared(&clock);
    }
    ~SignInWorld() { Clock::setShared(previous); }
    Q_DISABLE_COPY_MOVE(SignInWorld)

    Account account()
    {
        // Copied and forced to signed out, so every run starts from a signed-out account whatever
        // the sync reported.
        Account account = *workspace.account();
        account.signedIn = false;
        return account;
    }
    // jobId stays empty until a test copies it from run.job(); until then this counts requests to
    // the bare "GET jobs/" path.
    int polls() { return host.requestCount(QStringLiteral("GET jobs/") + jobId); }

    // Moves the clock past each 2-second wait until the run leaves `waiting`.
    bool pollUntilEnded(HostSignInRun &run)
    {
        // Each round waits up to 30 s of real time for the run either to sleep on the clock or to
        // leave waiting, then advances 2 s to release that sleep. At most 200 rounds allows 400
        // simulated seconds. A real-time timeout returns false at once.
        for (int round = 0; round < 200 && run.phase() == HostSignInRun::Phase::waiting; ++round) {
            if (!QTest::qWaitFor(
                    [&] { return clock.sleepers() == 1 || run.phase() != HostSignInRun::Phase::waiting; },
                    30000))
                return false;
            if (clock.sleepers() == 1)
                clock.advance(2);
        }
        return run.phase() != HostSignInRun::Phase::waiting;
    }
    QString jobId;
};

// Status "exited" plus an exit code is all that signedIn reads from the job in these rows.
Job ended(const QString &status, std::optional<qint64> exitCode)
{
    Job job;
    job.id = QStringLiteral("j");
    job.status = status;
    job.exitCode = exitCode;
    return job;
}

Account listedAccount(const QString &id, bool signedIn)
{
    Account account;
    account.id = id;
    account.signedIn = signedIn;
    return account;
}
} // namespace

class TestHostSignInRun : public QObject
{
    Q_OBJECT

private slots:
    // When the host's list was read and includes "me", that entry's own signedIn wins, even over a
    // job that passed. When the list was not read, or lacks "me", the job decides: exit code 0
    // means signed in. A signed-in "other" account is in every read list, so matching has to go by
    // account id.
    void outcome_data()
    {
        QTest::addColumn<bool>("jobFailed");
        QTest::addColumn<int>("listed"); // -1 not read, 0 not listed, 1 listed signed out, 2 listed signed in
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("listed signed in") << false << 2 << true;
        QTest::newRow("listed signed out though the job passed") << false << 1 << false;
        QTest::newRow("not listed: the job decides") << false << 0 << true;
        QTest::newRow("not read: the job decides") << false << -1 << true;
        QTest::newRow("failed job, not listed") << true << 0 << false;
        QTest::newRow("failed job, host not read") << true << -1 << false;
    }
    void outcome()
    {
        QFETCH(bool, jobFailed);
        QFETCH(int, listed);
        QFETCH(bool, signedIn);
        const Job job = ended(QStringLiteral("exited"), jobFailed ? 1 : 0);
        std::optional<QList<Account>> accounts;
        if (listed >= 0) {
            accounts = QList<Account>{listedAccount(QStringLiteral("other"), true)};
            if (listed > 0)
                accounts->append(listedAccount(QStringLiteral("me"), listed == 2));
        }
        QCOMPARE(HostSignInRun::signedIn(job, QStringLiteral("me"), accounts), signedIn);
    }

    void followsTheJobEveryTwoSecondsToItsEnd()
    {
        SignInWorld world;
        HostSignInRun run(world.workspace, *world.workspace.selected(), world.account());
        run.start();
        // start() moves to starting at once, before any request finishes; waiting comes only after
        // the job exists.
        QCOMPARE(run.phase(), HostSignInRun::Phase::starting);
        QTRY_COMPARE_WITH_TIMEOUT(run.phase(), HostSignInRun::Phase::waiting, 30000);
        QVERIFY(run.job() && run.job()->running());
        world.jobId = run.job()->id;
        QCOMPARE(world.host.lastBody(u"POST jobs"_qs).value(u"kind"_qs).toString(), u"login"_qs);
        // The first poll comes only after 2 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(world.clock.sleepers(), 1, 30000);
        // No poll has been sent while the first sleep is held, so each poll follows its 2-second
        // wait rather than preceding it.
        QCOMPARE(world.polls(), 0);
        QVERIFY(world.pollUntilEnded(run));
        QVERIFY(world.polls() >= 1);
        // Every sleep the run asked for was exactly 2 seconds.
        for (const double asked : world.clock.requestedSleeps())
            QCOMPARE(asked, 2.0);
        QTRY_COMPARE_WITH_TIMEOUT(run.phase(), HostSignInRun::Phase::done, 30000);
        QVERIFY(!run.error());
    }

    void cancelledOnTheHost()
    {
        // A login that outlasts the test unless stopped.
        SignInWorld world(1500);
        HostSignInRun run(world.workspace, *world.workspace.selected(), world.account());
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(run.phase(), HostSignInRun::Phase::waiting, 30000);
        world.jobId = run.job()->id;
        // busy() is true while the DELETE is in flight, and a second cancel in that time sends
        // nothing.
        run.cancel();
        QVERIFY(run.busy());
        // A second press while the first runs sends nothing more.
        run.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!run.busy(), 30000);
        QCOMPARE(world.host.requestCount(u"DELETE jobs/"_qs + world.jobId), 1);
        // The cancel request alone leaves the phase at waiting. The run only fails once a later
        // poll sees the job ended, and it then reports the Chinese cancelled message.
        QCOMPARE(run.phase(), HostSignInRun::Phase::waiting);
        QVERIFY(world.pollUntilEnded(run));
        QCOMPARE(run.phase(), HostSignInRun::Phase::failed);
        QCOMPARE(run.error().value_or(QString()), u"登录已取消。"_qs);

        // A new attempt starts a new job and clears the notice.
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(run.phase(), HostSignInRun::Phase::waiting, 30000);
        QVERIFY(run.job()->id != world.jobId);
        QVERIFY(!run.error());
    }

    void reopenNotesIt()
    {
        // A login that outlasts the test unless stopped.
        SignInWorld world(1500);
        HostSignInRun run(world.workspace, *world.workspace.selected(), world.account());
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(run.phase(), HostSignInRun::Phase::waiting, 30000);
        // Reopening sends one PATCH for the job and, once done, sets a notice rather than an
        // error.
        run.reopen();
        QTRY_VERIFY_WITH_TIMEOUT(!run.busy(), 30000);
        QCOMPARE(run.notice().value_or(QString()), u"已在主机上重新打开授权页。"_qs);
        QCOMPARE(world.host.requestCount(u"PATCH jobs/"_qs + run.job()->id), 1);
    }

    void endingStopsThePollingOnly()
    {
        // A login that outlasts the test unless stopped.
        SignInWorld world(1500);
        HostSignInRun run(world.workspace, *world.workspace.selected(), world.account());
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(run.phase(), HostSignInRun::Phase::waiting, 30000);
        world.jobId = run.job()->id;
        // Waiting for the sleeper first makes end() land while the run is mid-wait.
        QTRY_COMPARE_WITH_TIMEOUT(world.clock.sleepers(), 1, 30000);
        // Two clock advances after end() bring no poll and no DELETE. The host's job keeps
        // running, and the phase stays at waiting.
        run.end();
        world.clock.advance(2);
        world.clock.advance(2);
        QCOMPARE(world.polls(), 0);
        QCOMPARE(world.host.requestCount(u"DELETE jobs/"_qs + world.jobId), 0);
        QCOMPARE(run.phase(), HostSignInRun::Phase::waiting);
    }

    void aRefusedStartFails()
    {
        SignInWorld world;
        world.host.injectFaults(QJsonArray{QJsonObject{{"method", "POST"},
                                                       {"path", "jobs"},
                                                       {"status", 400},
                                                       {"body", "{\"error\":\"这个账号不能登录\"}"}}});
        HostSignInRun run(world.workspace, *world.workspace.selected(), world.account());
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(run.phase(), HostSignInRun::Phase::failed, 30000);
        // The body's error text is shown as it stands, and no job is kept.
        QCOMPARE(run.error().value_or(QString()), u"这个账号不能登录"_qs);
        QVERIFY(!run.job());
    }
};

} // namespace testhostsigninrun

QTEST_MAIN(testhostsigninrun::TestHostSignInRun)
#include "TestHostSignInRun.moc"

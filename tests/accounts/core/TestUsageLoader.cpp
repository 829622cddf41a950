/*
 * Tests UsageLoader against a test host that serves two accounts. A ManualClock is installed as
 * the shared clock, so the one-minute refresh loop only moves when the test advances time. Each
 * test builds a UsageWorld, which restores, pairs and syncs the workspace before swapping the
 * clock, and puts the previous clock back when destroyed. Usage reads are counted as "GET
 * bootstrap" requests, and injected faults delay or break the next such request. The tests cover
 * the first read and the timed loop, showing the kept reply before a fresh one, dropping a late
 * reply for an account no longer selected, and which failures become visible errors.
 */
#include "Await.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "accounts/core/UsageLoader.h"
#include "accounts/core/UsageRules.h"
#include "platform/Clock.h"
#include "workspace/Workspace.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace testusageloader {

namespace {
StandInHost::Options usageLoaderHostOptions()
{
    StandInHost::Options options;
    // This variable gives the host two accounts; the tests expect "demo" to be selected after sync
    // and switch to "demo-b" themselves.
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_ACCOUNTS"), QStringLiteral("demo,demo-b"));
    return options;
}

// The workspace paired with the stand-in host, then the test's clock.
struct UsageWorld
{
    TestEnvironment env{Language::chinese};
    StandInHost host{usageLoaderHostOptions()};
    Workspace workspace;
    ManualClock clock;
    Clock *previous = nullptr;
    // The last replies kept, as the application keeps them.
    usagerules::RecentUsage recent;

    UsageWorld()
    {
        await(workspace.restore());
        await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace.sync(true));
        // setShared returns the clock it replaces. Keeping it lets the destructor restore it, so
        // later code does not go on using this world's ManualClock once it is destroyed.
        previous = Clock::setShared(&clock);
    }
    ~UsageWorld() { Clock::setShared(previous); }
    Q_DISABLE_COPY_MOVE(UsageWorld)

    int usageReads() { return host.requestCount(QStringLiteral("GET bootstrap")); }
    void delayNextRead(int ms)
    {
        // Adds a delay to the next bootstrap request, keeping the loader in its loading state long
        // enough to act in between.
        host.injectFaults(QJsonArray{QJsonObject{{"method", "GET"}, {"path", "bootstrap"}, {"delayMs", ms}}});
    }
};
} // namespace

class TestUsageLoader : public QObject
{
    Q_OBJECT

private slots:
    void readsAtOnceThenEveryMinute()
    {
        UsageWorld world;
        UsageLoader loader(world.workspace, world.recent, *world.workspace.selected(), QStringLiteral("pro"));
        // Before any read, the plan comes from the plan argument, capitalised ("pro" → "Pro").
        QCOMPARE(loader.plan(), u"Pro"_qs);
        const int before = world.usageReads();
        loader.setActive(true);
        QTRY_VERIFY_WITH_TIMEOUT(loader.usage().has_value() && !loader.loading(), 30000);
        // After a reply, the reply's plan name replaces the argument.
        QCOMPARE(loader.plan(), u"Demo"_qs);
        QCOMPARE(loader.usage()->windows.size(), 2);
        QVERIFY(!loader.error());
        QCOMPARE(world.usageReads(), before + 1);
        // After one read the loop parks a single sleeper on the manual clock, asking for 60
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(world.clock.sleepers(), 1, 30000);
        QCOMPARE(world.clock.requestedSleeps().last(), 60.0);
        // The reply is kept for the next opening, under this host and account.
        QVERIFY(world.recent.value(loader.host(), u"demo"_qs));

        // At 59 seconds the sleep is still short of its deadline, so no read happens; the 60th
        // second wakes it.
        world.clock.advance(59);
        QCOMPARE(world.usageReads(), before + 1);
        world.clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(world.usageReads(), before + 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!loader.loading(), 30000);

        // Inactive, the loop ends: time passing reads nothing more.
        loader.setActive(false);
        // The sleeper is still parked after deactivation; advancing the clock wakes it, and it
        // ends instead of reading, leaving no sleepers.
        QTRY_COMPARE_WITH_TIMEOUT(world.clock.sleepers(), 1, 30000);
        world.clock.advance(60);
        QCOMPARE(world.usageReads(), before + 2);
        QCOMPARE(world.clock.sleepers(), 0);
    }

    // The kept reply is shown at once on activation. The 400 ms delay makes sure these checks run
    // before the fresh reply replaces it.
    void reopeningShowsTheCachedReplyFirst()
    {
        UsageWorld world;
        AccountUsage cached;
        cached.planName = QStringLiteral("Cached");
        cached.status = QStringLiteral("ok");
        world.recent.store(*world.workspace.selected(), u"demo"_qs, cached);
        world.delayNextRead(400);
        UsageLoader loader(world.workspace, world.recent, *world.workspace.selected(), std::nullopt);
        loader.setActive(true);
        QVERIFY(loader.usage());
        QCOMPARE(loader.plan(), u"Cached"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(loader.plan(), u"Demo"_qs, 30000);
    }

    void aLateReplyForAnotherAccountIsNotShown()
    {
        UsageWorld world;
        const SavedHost host = *world.workspace.selected();
        // The loader keeps its own copy of the host taken before the account switch.
        UsageLoader loader(world.workspace, world.recent, host, std::nullopt);
        world.delayNextRead(800);
        loader.refreshNow();
        QVERIFY(loader.loading());
        // The account changes while the read is on its way.
        world.workspace.selectAccount(QStringLiteral("demo-b"), host);
        QTRY_VERIFY_WITH_TIMEOUT(!loader.loading(), 30000);
        // The late reply is stored but not shown, because the selected account no longer matches.
        QVERIFY(!loader.usage());
        // It is still kept for the account it was asked for.
        QVERIFY(world.recent.value(host, u"demo"_qs));
        QVERIFY(!world.recent.value(host, u"demo-b"_qs));
    }

    // After the account switch, the loader's host copy no longer matches the workspace's selected
    // context. refreshNow then fails at once with an error and sends no request.
    void anotherSelectedHostContextIsAnError()
    {
        UsageWorld world;
        const SavedHost host = *world.workspace.selected();
        UsageLoader loader(world.workspace, world.recent, host, std::nullopt);
        world.workspace.selectAccount(QStringLiteral("demo-b"), host);
        const int before = world.usageReads();
        loader.refreshNow();
        QCOMPARE(loader.error().value_or(QString()), u"请选择有效的主机账号"_qs);
        QVERIFY(!loader.loading());
        QCOMPARE(world.usageReads(), before);
    }

    // A status error whose body carries an error message shows that message. A malformed reply
    // leaves no error.
    void failures_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<bool>("shown");
        QTest::newRow("refused: shown")
            << QJsonObject{{"status", 404}, {"body", "{\"error\":\"没有这个账号\"}"}} << true;
        // A reply that does not decode counts as transient.
        QTest::newRow("undecodable: kept quiet") << QJsonObject{{"malformed", true}} << false;
    }
    void failures()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(bool, shown);
        UsageWorld world;
        fault.insert("method", "GET");
        fault.insert("path", "bootstrap");
        world.host.injectFaults(QJsonArray{fault});
        UsageLoader loader(world.workspace, world.recent, *world.workspace.selected(), std::nullopt);
        loader.refreshNow();
        QTRY_VERIFY_WITH_TIMEOUT(!loader.loading(), 30000);
        QVERIFY(!loader.usage());
        QCOMPARE(loader.error().has_value(), shown);
        if (shown)
            QCOMPARE(*loader.error(), u"没有这个账号"_qs);

        // While numbers are shown a failure changes nothing visible.
        loader.refreshNow();
        QTRY_VERIFY_WITH_TIMEOUT(!loader.loading() && loader.usage().has_value(), 30000);
        QVERIFY(!loader.error());
        world.host.injectFaults(
            QJsonArray{QJsonObject{{"method", "GET"}, {"path", "bootstrap"}, {"status", 404}}});
        loader.refreshNow();
        QTRY_VERIFY_WITH_TIMEOUT(!loader.loading(), 30000);
        QVERIFY(loader.usage());
        QVERIFY(!loader.error());
    }
};

} // namespace testusageloader

QTEST_MAIN(testusageloader::TestUsageLoader)
#include "TestUsageLoader.moc"

#include "ServiceBench.h"
#include "host-service/HostMonitor.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace testhostmonitor {

using namespace bench;

namespace {

// A manual clock for the loop; what sleeps on it ends before it goes.
struct World
{
    TestEnvironment environment{Language::chinese};
    ManualClock clock;
    Clock *previousClock = Clock::setShared(&clock);
    FakeWorkspace workspace;

    ~World()
    {
        if (!settlework::settle(&clock))
            qFatal("work of the test did not end");
        Clock::setShared(previousClock);
    }
};

// passes is bound by reference, so the counter must outlive every pass the monitor starts; a
// length of zero returns without sleeping.
QCoro::Task<> countPass(int &passes, double seconds)
{
    ++passes;
    if (seconds > 0)
        co_await Clock::shared().sleep(seconds);
}

HostMonitor::Pass counting(int &passes, double seconds = 0)
{
    return [&passes, seconds] { return countPass(passes, seconds); };
}

} // namespace

class TestHostMonitor : public QObject
{
    Q_OBJECT
private slots:
    void passesStartOnceTheWorkspaceIsReady()
    {
        World world;
        // Until the workspace is ready, the loop sleeps 1 s at a time without running a pass. The
        // first sleep plus three advanced ones make four 1 s requests. Once it is ready, the next
        // advance runs a pass, and the wait after it is 4 s.
        world.workspace.isReady = false;
        HostMonitor monitor;
        int passes = 0;
        QVERIFY(monitor.start(&world.workspace, counting(passes)));
        QVERIFY(monitor.started());
        for (int i = 0; i < 3; ++i)
            world.clock.advance(1);
        QCOMPARE(passes, 0);
        QCOMPARE(world.clock.requestedSleeps(), (QList<double>{1, 1, 1, 1}));
        world.workspace.isReady = true;
        world.clock.advance(1);
        QCOMPARE(passes, 1);
        QCOMPARE(world.clock.requestedSleeps().last(), 4.0);

        // Only the first start counts, whatever it is given.
        int others = 0;
        FakeWorkspace other;
        QVERIFY(!monitor.start(&other, counting(others)));
        // Another 4 s brings the first loop's second pass, and still only one sleeper exists.
        world.clock.advance(4);
        QCOMPARE(passes, 2);
        QCOMPARE(others, 0);
        QCOMPARE(world.clock.sleepers(), 1);
    }

    // The 4 s run from the end of a pass, however long it took.
    void theWaitFollowsTheEndOfAPass()
    {
        World world;
        HostMonitor monitor;
        int passes = 0;
        // The pass itself sleeps 10 s, and the 4 s wait is asked for only after that. So the
        // second pass comes at 14 s: nothing has happened at 13.5 s, and the pass runs after the
        // last 0.5 s.
        monitor.start(&world.workspace, counting(passes, 10));
        QCOMPARE(passes, 1);
        world.clock.advance(10);
        QCOMPARE(world.clock.requestedSleeps(), (QList<double>{10, 4}));
        world.clock.advance(3.5);
        QCOMPARE(passes, 1);
        world.clock.advance(0.5);
        QCOMPARE(passes, 2);
    }

    void theLoopEndsWithTheMonitor()
    {
        World world;
        int passes = 0;
        auto monitor = std::make_unique<HostMonitor>();
        monitor->start(&world.workspace, counting(passes));
        QCOMPARE(world.clock.sleepers(), 1);
        // Destroying the monitor while its loop sleeps must end that sleep without another pass,
        // leaving no sleepers.
        monitor.reset();
        world.clock.advance(4);
        QCOMPARE(passes, 1);
        QCOMPARE(world.clock.sleepers(), 0);
    }

    void pathChanges_data()
    {
        QTest::addColumn<QStringList>("signatures"); // successive readings
        QTest::addColumn<int>("reports");
        // Only a change from the previous reading is reported. An empty entry means no path at
        // all; going from none to en0 counts once, and en0, none, en0 give one report in all.
        QTest::newRow("first reading only records") << QStringList{"en0"} << 0;
        QTest::newRow("same interfaces") << QStringList{"en0", "en0", "en0"} << 0;
        QTest::newRow("interface change") << QStringList{"en0", "en0,utun3"} << 1;
        QTest::newRow("each change once") << QStringList{"en0", "wlan0", "wlan0", "en0"} << 2;
        QTest::newRow("lost, then back") << QStringList{"en0", "", "en0"} << 1;
        QTest::newRow("lost at the start") << QStringList{"", "en0"} << 1;
    }
    void pathChanges()
    {
        QFETCH(QStringList, signatures);
        QFETCH(int, reports);
        HostMonitor monitor;
        QSignalSpy changed(&monitor, &HostMonitor::pathChanged);
        for (const QString &signature : std::as_const(signatures))
            monitor.observePath(
                HostMonitor::pathSignature(!signature.isEmpty(), signature.split(u',', Qt::SkipEmptyParts)));
        QCOMPARE(changed.count(), reports);
    }

    void reportsCarryTheProxyAndRememberIt()
    {
        TemporaryHome home; // no proxy set
        World world;
        StandInHost host;
        HostMonitor monitor;
        QVERIFY(!monitor.proxyChanged());
        // Setting the variable alone makes proxyChanged true. Reporting clears it, so the reported
        // value is remembered as the last one sent.
        qputenv("https_proxy", "http://proxy.lan:3128");
        const auto unset = qScopeGuard([] { qunsetenv("https_proxy"); });
        QVERIFY(monitor.proxyChanged());
        monitor.reportNetworkChange(host.pairing());
        QVERIFY(!monitor.proxyChanged());
        // The report goes out asynchronously, so the test spins until the host has counted the
        // POST, then reads back the proxy the host holds.
        QVERIFY(spinUntil([&] { return host.requestCount(QStringLiteral("POST relay")) == 1; }));
        QCOMPARE(host.call("GET", QStringLiteral("relay")).value(QStringLiteral("proxy")).toString(),
                 QStringLiteral("http://proxy.lan:3128"));

        // Removing the variable counts as a change too, and the next report carries a null proxy.
        qunsetenv("https_proxy");
        QVERIFY(monitor.proxyChanged());
        monitor.reportNetworkChange(host.pairing());
        QVERIFY(spinUntil([&] { return host.requestCount(QStringLiteral("POST relay")) == 2; }));
        QVERIFY(host.call("GET", QStringLiteral("relay")).value(QStringLiteral("proxy")).isNull());
    }
};

} // namespace testhostmonitor

QTEST_GUILESS_MAIN(testhostmonitor::TestHostMonitor)
#include "TestHostMonitor.moc"

#include "ServiceBench.h"
#include "host-service/HostUpdates.h"

#include <QTest>

namespace testhostupdates {

using namespace bench;

namespace {

const QString kRequested = QStringLiteral("app.host.updateRequested");

// Its own home, preferences, clock and service manager, and a stand-in host
// on the port the service looks at, whose build is older than the
// application's.
struct World
{
    TemporaryHome home;
    TestEnvironment environment{Language::chinese};
    ManualClock clock;
    FakeServiceManager manager;
    Clock *previousClock = Clock::setShared(&clock);
    UserServices::ServiceManager *previousManager = UserServices::ServiceManager::setShared(&manager);
    StandInHost host;
    // The application, installed, at build 10; its agent starts the real one.
    const HostRuntime::ServiceApplication application{qEnvironmentVariable("VR_APP_EXECUTABLE"), 10, true};

    // A path named in `failing` answers every request with 400.
    explicit World(const QByteArray &failing = QByteArray())
    {
        home.setPort(host.port());
        HostRuntime::installUserAgent(QString::fromLatin1(HostRuntime::hostLabel), application.executable);
        // The first answer that matches a request is given.
        if (!failing.isEmpty())
            host.injectFaults(answerAlways(failing == "diagnostics" ? "POST" : "GET", failing.constData(),
                                           QJsonObject(), 400));
        host.injectFaults(answerAlways(
            "GET", "bootstrap",
            bootstrapReply(2, true, QStringLiteral("me@example.com"), "claude", true, QStringLiteral("5"))));
        host.injectFaults(answerAlways("GET", "jobs", jobsReply(false)));
        host.injectFaults(answerAlways("POST", "diagnostics", QJsonObject{{"ready", true}}));
    }
    ~World()
    {
        if (!settlework::settle(&clock))
            qFatal("work of the test did not end");
        UserServices::ServiceManager::setShared(previousManager);
        Clock::setShared(previousClock);
    }
    void apply() { drive(clock, HostUpdates::applyRequested(host.pairing(), application)); }
    int restarts() const
    {
        return int(manager.calls.count(
            {UserServices::Command::restart, QString::fromLatin1(HostRuntime::hostLabel)}));
    }
};

} // namespace

class TestHostUpdates : public QObject
{
    Q_OBJECT
private slots:
    void nothingIsAskedUntilTheUserRequestsIt()
    {
        World world;
        QVERIFY(!HostUpdates::requested());
        world.apply();
        QCOMPARE(world.host.requestCount(QStringLiteral("GET bootstrap")), 0);
        QCOMPARE(world.restarts(), 0);

        world.environment.defaults().set(kRequested, true);
        QVERIFY(HostUpdates::requested());
        world.apply();
        QCOMPARE(world.restarts(), 1);
        QVERIFY(!HostUpdates::requested());
        // Done once: a later call asks nothing more.
        world.apply();
        QCOMPARE(world.restarts(), 1);
    }

    // A host that cannot be asked keeps the request for the next call.
    void anUnansweredQuestionKeepsTheRequest_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("bootstrap") << QByteArray("bootstrap");
        QTest::newRow("jobs") << QByteArray("jobs");
        QTest::newRow("readiness") << QByteArray("diagnostics");
    }
    void anUnansweredQuestionKeepsTheRequest()
    {
        QFETCH(QByteArray, path);
        World world(path);
        world.environment.defaults().set(kRequested, true);
        world.apply();
        QCOMPARE(world.restarts(), 0);
        QVERIFY(HostUpdates::requested());
    }
};

} // namespace testhostupdates

QTEST_GUILESS_MAIN(testhostupdates::TestHostUpdates)
#include "TestHostUpdates.moc"

/*
 * Tests LocalHostFinder, which looks for a host on the configured local port and decides which
 * pairing token to accept. Each test builds a World: a temporary home whose port the finder reads,
 * a Chinese environment, and a manual clock and service manager made shared for the test's life. A
 * World points the port at a test host, at a reserved port where nothing listens, or at a test's
 * own HTTP server. Work is driven to completion through run on the manual clock, so waits cost no
 * real time and are counted by requestedSleeps. The destructor lets outstanding work settle before
 * it drops the host and restores the shared clock and manager.
 */
#include "ChildProcesses.h"
#include "ServiceBench.h"
#include "host-client/NetworkError.h"
#include "host-service/LocalHostFinder.h"

#include <QTest>

namespace testlocalhostfinder {

using namespace bench;

namespace {

const QString kOwnLabel = QString::fromLatin1(HostRuntime::hostLabel);
const QString kLegacyLabel = QString::fromLatin1(HostRuntime::legacyHost);
// The token the World's host accepts in these tests, whether it is written as the own token or as
// the legacy agent's.
const QByteArray kHostToken = "test-token-0123456789";

// Its own home, clock and service manager, and a port where the finder
// looks: a stand-in host, a server posing as something else, or nothing.
struct World
{
    TemporaryHome home;
    TestEnvironment environment{Language::chinese};
    ManualClock clock;
    FakeServiceManager manager;
    // Member initializers run in declaration order, so these calls come after clock and manager
    // exist; the previous values are restored in the destructor.
    Clock *previousClock = Clock::setShared(&clock);
    UserServices::ServiceManager *previousManager = UserServices::ServiceManager::setShared(&manager);
    std::unique_ptr<StandInHost> host;
    std::unique_ptr<childprocess::ReservedPort> closedPort;

    // settle must come first so that coroutines still waiting on the manual clock end while the
    // host and the shared clock are still there; a test whose work never ends aborts with qFatal.
    ~World()
    {
        if (!settlework::settle(&clock))
            qFatal("work of the test did not end");
        host.reset();
        UserServices::ServiceManager::setShared(previousManager);
        Clock::setShared(previousClock);
    }
    void startHost()
    {
        host = std::make_unique<StandInHost>();
        home.setPort(host->port());
    }
    // The ReservedPort is kept as a member so the port stays held, with nothing listening, for the
    // whole test.
    void nothingOnThePort()
    {
        closedPort = std::make_unique<childprocess::ReservedPort>();
        home.setPort(closedPort->port());
    }
    void ownToken(const QByteArray &token) { writeFile(home.tokenFile(), token); }
    // The legacy token is written under the folder that the legacy agent file names as its working
    // directory; that is how the finder reaches it.
    void legacyAgent(const QByteArray &token)
    {
        const QString folder = home.path() + QStringLiteral("/legacy-host/");
        writeFile(folder + QStringLiteral("data/pairing-token"), token);
        UserServices::AgentFile file;
        file.label = kLegacyLabel;
        file.programArguments = {QStringLiteral("/opt/legacy/host")};
        file.workingDirectory = folder;
        UserServices::writeAgentFile(HostRuntime::userAgentURL(kLegacyLabel), file);
    }
    Pairing localPairing(const QByteArray &token = kHostToken) const
    {
        return Pairing(HostRuntime::local(), QString::fromUtf8(token));
    }
    // Runs the task to its end on the manual clock and returns its result or rethrows its
    // exception.
    template <class T> T run(QCoro::Task<T> task) { return drive(clock, std::move(task)); }
};

} // namespace

class TestLocalHostFinder : public QObject
{
    Q_OBJECT
private slots:
    // Which host a look accepts; the legacy host is reported, never retired,
    // when the own service is installed.
    void looks_data()
    {
        QTest::addColumn<bool>("ownTokenAccepted");
        QTest::addColumn<bool>("ownServiceInstalled");
        QTest::addColumn<bool>("cliInstalled");
        QTest::addColumn<QString>("found"); // the token of the accepted pairing, or "-"
        QTest::addColumn<bool>("legacyReported");
        QTest::newRow("own host") << true << true << true << QString::fromUtf8(kHostToken) << false;
        QTest::newRow("own host, cli missing")
            << true << true << false << QString::fromUtf8(kHostToken) << false;
        QTest::newRow("legacy host, own service not installed")
            << false << false << true << QString::fromUtf8(kHostToken) << false;
        QTest::newRow("legacy host in the way") << false << true << true << "-" << true;
    }
    // The finder tries the own token first, then the legacy agent's, against the one host on the
    // port.
    void looks()
    {
        QFETCH(bool, ownTokenAccepted);
        QFETCH(bool, ownServiceInstalled);
        QFETCH(bool, cliInstalled);
        QFETCH(QString, found);
        QFETCH(bool, legacyReported);
        World world;
        world.startHost();
        // The stand-in accepts kHostToken: either it is the own token, or
        // the own token is refused and the legacy host's is kHostToken.
        world.ownToken(ownTokenAccepted ? kHostToken : QByteArray("own-token-refused"));
        if (!ownTokenAccepted)
            world.legacyAgent(kHostToken);
        // With the own service installed, a host that accepts only the legacy token is reported in
        // look.legacy and not accepted as found.
        if (ownServiceInstalled)
            HostRuntime::installUserAgent(kOwnLabel, qEnvironmentVariable("VR_APP_EXECUTABLE"));
        world.host->injectFaults(
            answerAlways("GET", "bootstrap",
                         bootstrapReply(2, true, QStringLiteral("me@example.com"), "claude", cliInstalled)));
        LocalHostFinder finder;
        const LocalHostFinder::Look look = world.run(finder.look());
        // "-" stands for no accepted host, so both outcomes compare as strings.
        QCOMPARE(look.found ? look.found->pairing.token : QStringLiteral("-"), found);
        if (look.found) {
            QCOMPARE(look.found->pairing.address, HostRuntime::local());
            QCOMPARE(look.found->accountName, QStringLiteral("me@example.com"));
            QCOMPARE(look.found->cliReady, cliInstalled);
        }
        QCOMPARE(look.legacy.has_value(), legacyReported);
        if (look.legacy)
            QCOMPARE(*look.legacy, world.localPairing());
        // A look only reports; it never sends commands to the service manager, so the legacy host
        // is not stopped here.
        QVERIFY(world.manager.calls.isEmpty());
    }

    // Waits for the own host and counts the look-ups through the clock rather than real time.
    void waitingForTheOwnHostGivesUpAfterTwentyLooks()
    {
        World world;
        world.nothingOnThePort();
        LocalHostFinder finder;
        // Without an own token there is nothing to wait for.
        QVERIFY(!world.run(finder.waitForOwnHost()));
        QVERIFY(world.clock.requestedSleeps().isEmpty());
        world.ownToken(kHostToken);
        QVERIFY(!world.run(finder.waitForOwnHost()));
        // Twenty sleeps of 0.5 on the manual clock, 10 s in all, before giving up with nothing
        // found.
        QCOMPARE(world.clock.requestedSleeps(), QList<double>(20, 0.5));
    }

    // A host that accepts the own token at the first look ends the wait before any sleep is
    // requested.
    void waitingForTheOwnHostEndsWhenItAnswers()
    {
        World world;
        world.startHost();
        world.ownToken(kHostToken);
        world.host->injectFaults(answerAlways("GET", "bootstrap", bootstrapReply()));
        LocalHostFinder finder;
        const auto found = world.run(finder.waitForOwnHost());
        QVERIFY(found);
        QCOMPARE(found->pairing, world.localPairing());
        QVERIFY(world.clock.requestedSleeps().isEmpty());
    }

    // status 0 means nothing listens. A port answers only with a 200, and is ours only when the
    // page also carries the marker text, so a 404 with the marker is neither.
    void portAnswers_data()
    {
        QTest::addColumn<int>("status"); // 0: nothing listens
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<bool>("ours");
        QTest::newRow("our page") << 200 << QByteArray("<title>Razedu CLI</title>") << true << true;
        QTest::newRow("another program")
            << 200 << QByteArray("<title>Another program</title>") << true << false;
        QTest::newRow("not found") << 404 << QByteArray("Razedu CLI") << false << false;
        QTest::newRow("nothing listens") << 0 << QByteArray() << false << false;
    }
    void portAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, page);
        QFETCH(bool, answers);
        QFETCH(bool, ours);
        World world;
        FakeHttpServer server;
        // The server answers "/host" with the row's status and page and no extra headers.
        server.answers.insert("/host", {status, page, {}});
        if (status)
            world.home.setPort(server.port());
        else
            world.nothingOnThePort();
        LocalHostFinder finder;
        QCOMPARE(world.run(finder.portAnswers()), answers);
        QCOMPARE(world.run(finder.identityConfirmed()), ours);
        // Neither probe may send a token, whatever answers on the port.
        for (const auto &seen : std::as_const(server.seen))
            QVERIFY(seen.token.isEmpty());
    }

    // Maps the two ways a GET can fail to the NetworkError codes the finder reports.
    void getFailures_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<int>("code");
        QTest::newRow("nothing listens") << false << int(NetworkError::Code::cannotConnectToHost);
        QTest::newRow("no answer in time") << true << int(NetworkError::Code::timedOut);
    }
    void getFailures()
    {
        QFETCH(bool, listening);
        QFETCH(int, code);
        World world;
        FakeHttpServer server;
        // Holds one request to "/host", so the listening server never answers it and the 0.2
        // time-out is what ends the GET.
        server.hold.insert("/host", 1);
        // Reserved but unused, so connecting to it is refused for the row where nothing listens.
        childprocess::ReservedPort closed;
        const int port = listening ? server.port() : closed.port();
        LocalHostFinder finder;
        try {
            world.run(finder.get(QUrl(QStringLiteral("http://127.0.0.1:%1/host").arg(port)), 0.2));
            QFAIL("answered");
        } catch (const NetworkError &e) {
            QCOMPARE(int(e.code()), code);
        }
    }
};

} // namespace testlocalhostfinder

// Runs the tests with a QCoreApplication only.
QTEST_GUILESS_MAIN(testlocalhostfinder::TestLocalHostFinder)
#include "TestLocalHostFinder.moc"

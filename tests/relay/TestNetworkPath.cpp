#include "Await.h"
#include "OnlyRelays.h"
#include "TestEnvironment.h"
#include "platform/Clock.h"
#include "relay/LanRouter.h"
#include "relay/NetworkPath.h"
#include "relay/RelayProbe.h"
#include "relay/RelayRoutes.h"
#include "relay/RelayTransport.h"

#include <QTcpServer>
#include <QTest>

namespace testnetworkpath {

namespace {
const QString kHost = QStringLiteral("host1");
const QUrl kBase(QStringLiteral("https://a.example"));

// A loopback port nothing listens on: pings to it are refused at once.
int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// "offline" stands for a report of no usable path.
void reportAll(NetworkPath &path, const QStringList &reports)
{
    for (const QString &report : reports)
        path.report(report != u"offline", report == u"offline" ? QString() : report);
}
} // namespace

class TestNetworkPath : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ManualClock> m_clock;
    Clock *m_previousClock = nullptr;
    std::unique_ptr<NetworkPath> m_path;
    std::shared_ptr<RelayTransport> m_relay;
    QUrl m_lan;

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_clock = std::make_unique<ManualClock>();
        m_previousClock = Clock::setShared(m_clock.get());
        useOnlyRelays(kBase.toString().toUtf8());
        m_path = std::make_unique<NetworkPath>();
        m_relay = RelayTransport::make(m_path.get());
        const int port = closedPort();
        m_lan = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        // A host with a LAN address confirmed now; its first probe (which
        // finds nothing) is over.
        m_relay->lan().update(kHost, LanCandidates{port, {QStringLiteral("127.0.0.1")}, QStringLiteral("fp")});
        await(m_relay->lan().settle());
        m_relay->lan().use(m_lan, kHost);
        m_relay->routes().record(KnownRelays::address(kBase, kHost), 100, 0.05);
    }

    void cleanup()
    {
        await(m_relay->lan().settle());
        m_relay.reset();
        m_path.reset();
        Clock::setShared(m_previousClock);
        m_clock.reset();
        m_env.reset();
    }

    void reports_data()
    {
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<bool>("lanKept");
        QTest::addColumn<bool>("measuresKept");
        QTest::newRow("the first report is the baseline") << QStringList{"WiFi"} << true << true;
        QTest::newRow("a first report while offline too") << QStringList{"offline"} << true << true;
        QTest::newRow("another transport") << QStringList{"WiFi", "Ethernet"} << false << false;
        // Every usable report after the first one tells the LAN router;
        // relay measures go only when the path itself changed.
        QTest::newRow("the same transport again") << QStringList{"WiFi", "WiFi"} << false << true;
        QTest::newRow("going offline") << QStringList{"WiFi", "offline"} << true << true;
        QTest::newRow("back on the same transport") << QStringList{"WiFi", "offline", "WiFi"} << false << false;
        QTest::newRow("online after starting offline") << QStringList{"offline", "WiFi"} << false << false;
    }

    void reports()
    {
        QFETCH(QStringList, reports);
        QFETCH(bool, lanKept);
        QFETCH(bool, measuresKept);
        reportAll(*m_path, reports);
        QCOMPARE(m_relay->lan().active(kHost).has_value(), lanKept);
        QCOMPARE(!m_relay->routes().measures().isEmpty(), measuresKept);
        // A change sends the router looking for the host at once.
        QCOMPARE(m_relay->lan().probing(kHost), !lanKept);
    }

    void aChangeEndsAFreshConfirmationAndTheProbePause()
    {
        m_path->report(true, QStringLiteral("WiFi"));
        // Confirmed a moment ago: used without asking the network.
        QCOMPARE(await(m_relay->lan().route(kHost)).value_or(QUrl()), m_lan);
        m_clock->advance(2);
        QCOMPARE(await(m_relay->lan().route(kHost)).value_or(QUrl()), m_lan);

        // Dropped after a failure; the last probe started 2 s ago, so none
        // starts before 30 s have passed.
        m_relay->lan().failed(kHost);
        QVERIFY(!await(m_relay->lan().route(kHost)).has_value());
        QVERIFY(!m_relay->lan().probing(kHost));

        // A new network lifts the pause: the host is probed at once.
        m_path->report(true, QStringLiteral("Ethernet"));
        QVERIFY(m_relay->lan().probing(kHost));
        await(m_relay->lan().settle());
        QVERIFY(!m_relay->lan().active(kHost).has_value());
    }

    void listenersHearOfAChangeOnlyAfterTheOldMeasuresAreGone()
    {
        m_path->report(true, QStringLiteral("WiFi"));
        QObject context;
        // Whether the LAN address and the relay measures were still there
        // when the listener was told.
        std::optional<std::pair<bool, bool>> seen;
        QObject::connect(m_path.get(), &NetworkPath::reported, &context, [this, &seen] {
            seen = {m_relay->lan().active(kHost).has_value(), !m_relay->routes().measures().isEmpty()};
        });
        m_path->report(true, QStringLiteral("Ethernet"));
        QVERIFY(seen.has_value());
        QCOMPARE(*seen, std::make_pair(false, false));
    }

    void aChangeDropsAnAddressConfirmedOnTheOldNetwork()
    {
        m_path->report(true, QStringLiteral("WiFi"));
        m_path->report(true, QStringLiteral("Ethernet"));
        // Even within the five seconds of its confirmation.
        QVERIFY(!await(m_relay->lan().route(kHost)).has_value());
    }
};

} // namespace testnetworkpath

QTEST_GUILESS_MAIN(testnetworkpath::TestNetworkPath)
#include "TestNetworkPath.moc"

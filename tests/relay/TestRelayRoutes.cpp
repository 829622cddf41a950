/*
 * Tests RelayRoutes and KnownRelays together: the relay bases read from an environment variable,
 * which base a host's requests are sent to, switching to a clearly faster base, blending and
 * ageing of measurements, pauses after fruitless searches, and state kept in the defaults. Each
 * case starts with a fresh TestEnvironment, a ManualClock installed as the shared clock, cleared
 * breadcrumbs and the bases A, B, C in that order. Switches are observed through the breadcrumbs
 * counted by switches().
 */
#include "TestEnvironment.h"
#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "platform/Clock.h"
#include "relay/RelayRoutes.h"

#include <QTest>

namespace testrelayroutes {

namespace {
const QUrl kA(QStringLiteral("https://a.example"));
const QUrl kB(QStringLiteral("https://b.example"));
// kC carries an explicit port, so an address on c.example without that port must not match it.
const QUrl kC(QStringLiteral("https://c.example:8443"));

// Builds a channel with fixed-length filler for the device ID and keys; only hostID is a
// parameter.
RelayChannel channel(const QString &hostID = QStringLiteral("host1"))
{
    RelayChannel c;
    c.hostID = hostID;
    c.deviceID = QByteArray(16, 'd');
    c.requestKey = QByteArray(32, 'q');
    c.replyKey = QByteArray(32, 'r');
    return c;
}

// Every expected address is built by KnownRelays::address, so the cases never spell out the form
// of a relay address by hand.
QUrl at(const QUrl &base, const QString &hostID = QStringLiteral("host1"))
{
    return KnownRelays::address(base, hostID);
}

// Counts only the relay_switch_faster events in the relay category; each matching crumb adds the
// bool as 1. Since init clears the breadcrumbs, the count covers a single case.
int switches()
{
    int count = 0;
    for (const Breadcrumb &crumb : DiagnosticBreadcrumbs::shared().snapshot())
        count += crumb.category == u"relay" && crumb.event == u"relay_switch_faster";
    return count;
}
} // namespace

class TestRelayRoutes : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ManualClock> m_clock;
    Clock *m_previousClock = nullptr;

    // Writes the variable and then calls reload, in that order, so the bases a case sees come from
    // the value just written.
    void useBases(const QByteArray &value)
    {
        qputenv("VIRUREVOR_KNOWN_RELAYS", value);
        KnownRelays::reload();
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_clock = std::make_unique<ManualClock>();
        // setShared returns the clock it replaces; cleanup puts that clock back before m_clock is
        // destroyed, so the shared clock never points at a freed object.
        m_previousClock = Clock::setShared(m_clock.get());
        DiagnosticBreadcrumbs::shared().clear();
        // The order matters: the first base is the fallback for foreign addresses, and on equal
        // cost the earlier base wins.
        useBases("https://a.example,https://b.example,https://c.example:8443");
    }
    void cleanup()
    {
        Clock::setShared(m_previousClock);
        m_clock.reset();
        m_env.reset();
    }

    void knownRelaysFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QList<QUrl>>("bases");
        // Surrounding spaces and tabs are trimmed, empty pieces are skipped and an explicit port
        // is kept.
        QTest::newRow("spaces, tabs and an empty piece")
            << QByteArray(" https://a.example ,,\thttps://b.example:8443\t") << QList<QUrl>{kA, QUrl("https://b.example:8443")};
        QTest::newRow("order as written") << QByteArray("https://b.example,https://a.example") << QList<QUrl>{kB, kA};
        QTest::newRow("nothing usable") << QByteArray("not a url, ,") << QList<QUrl>{};
        // A variable that is set but empty gives no bases at all.
        QTest::newRow("set but empty") << QByteArray("") << QList<QUrl>{};
    }
    void knownRelaysFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(QList<QUrl>, bases);
        useBases(value);
        QCOMPARE(KnownRelays::bases(), bases);
    }

    // With no known bases there is nothing to route among: the paired address is used as it is and
    // no alternates or other bases exist.
    void withoutKnownBasesRequestsGoToThePairedAddress()
    {
        useBases("");
        RelayRoutes routes;
        const QUrl paired(QStringLiteral("https://elsewhere.example/h/host1"));
        QCOMPARE(routes.address(channel(), paired, 10), paired);
        QVERIFY(routes.alternates(channel(), paired, paired).isEmpty());
        QVERIFY(routes.others(channel(), paired).isEmpty());
    }

    void currentBaseComesFromRoutePairingOrList()
    {
        RelayRoutes routes;
        QCOMPARE(routes.address(channel(), at(kB), 10), at(kB));
        // Matched on scheme, lower-cased host and port; the path is ignored.
        QCOMPARE(routes.current(channel(), QUrl(QStringLiteral("https://B.example/other/path"))), std::optional<QUrl>(kB));
        // A relay no known base covers is the one the pairing named: its own.
        const QUrl unknown(QStringLiteral("https://unknown.example/h/host1"));
        QCOMPARE(routes.address(channel(), unknown, 10), unknown);
        QCOMPARE(routes.current(channel(), unknown),
                 std::optional<QUrl>(QUrl(QStringLiteral("https://unknown.example"))));
        const QUrl otherPort(QStringLiteral("https://c.example/h/host1")); // not kC: its port differs
        QCOMPARE(routes.address(channel(), otherPort, 10), otherPort);
        // An address that is no relay address of this host falls back to the first base.
        QCOMPARE(routes.address(channel(), QUrl(QStringLiteral("https://unknown.example/h/host2")), 10),
                 at(kA));
        // A chosen base overrides the base of the requested address and is recorded under the host
        // ID in routes().
        routes.choose(at(kC), QStringLiteral("host1"));
        QCOMPARE(routes.address(channel(), at(kB), 10), at(kC));
        QVERIFY(routes.routes().contains(QStringLiteral("host1")));
    }

    void switchOnlyWhenClearlyFaster_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("other");
        QTest::addColumn<bool>("switched");
        // A switch needs the other cost to be strictly below 0.7 times the current one; with a
        // current cost of 0.2 that bound is 0.14, so 0.15 and 0.14 stay and 0.1 switches.
        QTest::newRow("0.15 against 0.2 is not enough") << 0.2 << 0.15 << false;
        QTest::newRow("0.14 is exactly the margin, not below") << 0.2 << 0.14 << false;
        QTest::newRow("0.1 against 0.2 switches") << 0.2 << 0.1 << true;
    }
    void switchOnlyWhenClearlyFaster()
    {
        QFETCH(double, current);
        QFETCH(double, other);
        QFETCH(bool, switched);
        RelayRoutes routes;
        routes.record(at(kA), 100, current);
        routes.record(at(kB), 100, other);
        QCOMPARE(routes.address(channel(), at(kA), 100), switched ? at(kB) : at(kA));
        QCOMPARE(switches(), switched ? 1 : 0);
        QCOMPARE(routes.routes().contains(QStringLiteral("host1")), switched);
        if (switched)
            QCOMPARE(RelayRoutes().current(channel(), at(kA)), std::optional<QUrl>(kB)); // stored
    }

    // C costs 1.0 while B and A both cost 0.1; A wins because it comes before B in the base list,
    // even though its sample was recorded last.
    void equalCostKeepsTheEarlierBase()
    {
        RelayRoutes routes;
        routes.record(at(kC), 100, 1.0);
        routes.record(at(kB), 100, 0.1);
        routes.record(at(kA), 100, 0.1);
        QCOMPARE(routes.address(channel(), at(kC), 100), at(kA));
    }

    void bulkCostIsTheLargerTermNotTheSum()
    {
        RelayRoutes routes;
        routes.record(at(kA), 100, 0.45);
        routes.record(at(kB), 100, 0.1);
        // 300000 bytes in 0.3 s gives 1 000 000 bytes per second, and the cost for that size is
        // 0.3.
        routes.record(at(kB), 300000, 0.3); // throughput 1 000 000 bytes per second
        QCOMPARE(*routes.measures().value(kB.toString()).throughput, 1000000.0);
        // max(0.1, 0.3) = 0.3 < 0.7 * 0.45; the sum 0.4 would not switch.
        QCOMPARE(routes.address(channel(), at(kA), 300000), at(kB));
    }

    // A new latency is blended as 0.4 times the new sample plus 0.6 times the old one: 0.4 × 0.1 +
    // 0.6 × 0.2 = 0.16.
    void measuresBlendAndAge()
    {
        RelayRoutes routes;
        routes.record(at(kA), 100, 0.2);
        routes.record(at(kA), 100, 0.1);
        QCOMPARE(*routes.measures().value(kA.toString()).latency, 0.4 * 0.1 + 0.6 * 0.2);
        // A zero duration is not taken as a sample and leaves the latency unchanged.
        routes.record(at(kA), 100, 0);
        QCOMPARE(*routes.measures().value(kA.toString()).latency, 0.4 * 0.1 + 0.6 * 0.2);
        const QDateTime before = routes.measures().value(kA.toString()).at;
        m_clock->advance(10);
        routes.record(at(kA), 100000, 5.0); // between the thresholds: only the stamp moves
        QCOMPARE(*routes.measures().value(kA.toString()).latency, 0.4 * 0.1 + 0.6 * 0.2);
        QVERIFY(!routes.measures().value(kA.toString()).throughput);
        QCOMPARE(routes.measures().value(kA.toString()).at, before.addSecs(10));

        routes.record(at(kB), 100, 0.01);
        // After 901 s both A and B are stale, so the next sample on A replaces the old value
        // instead of blending with it.
        m_clock->advance(901);
        // Both measures are stale: no switch however fast B was.
        routes.record(at(kA), 100, 0.9);
        QCOMPARE(*routes.measures().value(kA.toString()).latency, 0.9); // old value dropped, not blended
        QCOMPARE(routes.address(channel(), at(kA), 100), at(kA));
    }

    void failedBaseStopsMeasuredSwitching()
    {
        RelayRoutes routes;
        routes.record(at(kA), 100, 0.5);
        routes.record(at(kB), 100, 0.1);
        // Once A is marked failed, the measured comparison no longer switches, even though B is
        // five times faster.
        routes.failed(at(kA));
        QCOMPARE(routes.address(channel(), at(kA), 100), at(kA));
        routes.forgetMeasures();
        QVERIFY(routes.measures().isEmpty());
        // forgetMeasures clears the stored key as well as the in-memory measures.
        QVERIFY(!m_env->defaults().contains(QStringLiteral("relay.measures.v1")));
    }

    // When a pairing's own relay fails, the known ones are searched, never
    // the failed one again; a host found there is reached there from then on.
    void anOwnRelayThatFailsIsNotItsOwnAlternate()
    {
        RelayRoutes routes;
        const QUrl own(QStringLiteral("http://127.0.0.1:4100/h/host1"));
        // The own relay is not among the bases, so all three bases are alternates, listed in base
        // order.
        QCOMPARE(routes.alternates(channel(), own, own), (QList<QUrl>{at(kA), at(kB), at(kC)}));
        QCOMPARE(routes.others(channel(), own), (QList<QUrl>{kA, kB, kC}));
        routes.found(at(kB), QStringLiteral("host1"));
        QCOMPARE(routes.address(channel(), own, 10), at(kB));
    }

    void alternatesPauseAfterAFruitlessSearch()
    {
        RelayRoutes routes;
        QCOMPARE(routes.alternates(channel(), at(kA), at(kA)), (QList<QUrl>{at(kB), at(kC)}));
        routes.notFound(QStringLiteral("host1"));
        QVERIFY(routes.alternates(channel(), at(kA), at(kA)).isEmpty());
        // The pause after notFound lasts 15 s on the manual clock: at 14.9 s the list is still
        // empty, and at 15 s both alternates return.
        m_clock->advance(14.9);
        QVERIFY(routes.alternates(channel(), at(kA), at(kA)).isEmpty());
        m_clock->advance(0.1);
        QCOMPARE(routes.alternates(channel(), at(kA), at(kA)).size(), 2);

        routes.notFound(QStringLiteral("host1"));
        // A failure on a base that is not the current one: the current base
        // comes first, pause or not.
        QCOMPARE(routes.alternates(channel(), at(kA), at(kB)), (QList<QUrl>{at(kA), at(kC)}));
        // With C found as the host's route, C is left out of both the alternates and the bare
        // bases that others returns.
        routes.found(at(kC), QStringLiteral("host1"));
        QCOMPARE(routes.alternates(channel(), at(kA), at(kC)), (QList<QUrl>{at(kA), at(kB)}));
        QCOMPARE(routes.others(channel(), at(kA)), (QList<QUrl>{kA, kB}));
    }

    void storedStateSurvivesAndBadStoredStateIsIgnored()
    {
        {
            RelayRoutes routes;
            routes.found(at(kB), QStringLiteral("host1"));
            routes.record(at(kA), 100, 0.25);
        }
        RelayRoutes again;
        QCOMPARE(again.current(channel(), at(kA)), std::optional<QUrl>(kB));
        QCOMPARE(*again.measures().value(kA.toString()).latency, 0.25);
        // The clock has not moved since the record, so the stored timestamp must equal now
        // exactly.
        QCOMPARE(again.measures().value(kA.toString()).at, m_clock->now());

        // Both stored values are unreadable, one as broken JSON and one as a route that is a
        // number, and each is dropped as a whole.
        m_env->defaults().set(QStringLiteral("relay.measures.v1"), QByteArray("{broken"));
        m_env->defaults().set(QStringLiteral("relay.routes.v1"), QVariantMap{{QStringLiteral("host1"), 5}});
        RelayRoutes broken;
        QVERIFY(broken.measures().isEmpty());
        QVERIFY(broken.routes().isEmpty());
    }
};

} // namespace testrelayroutes

QTEST_GUILESS_MAIN(testrelayroutes::TestRelayRoutes)
#include "TestRelayRoutes.moc"

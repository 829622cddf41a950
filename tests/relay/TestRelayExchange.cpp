#include "Await.h"
#include "ExpectThrow.h"
#include "RelayFixture.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "host-client/LineStream.h"
#include "model/HostError.h"
#include "platform/Crypto.h"
#include "relay/LanRouter.h"
#include "relay/NetworkError.h"
#include "relay/NetworkPath.h"
#include "relay/RelayCrypto.h"
#include "relay/RelayExchange.h"
#include "relay/RelayProbe.h"
#include "relay/RelayRoutes.h"
#include "relay/RelayTransport.h"
#include "relay/detail/Transport.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>

namespace testrelayexchange {

namespace {
// What an exchange ended with, for comparing against a table.
QString outcomeOf(const std::function<RelayReply()> &run)
{
    // Runs the exchange and reduces whatever it returns or throws to one string, so table rows can
    // state expected results as plain text.
    try {
        const RelayReply reply = run();
        return QStringLiteral("status %1").arg(reply.status);
    } catch (const RelayError &e) {
        // Each RelayError kind maps to its own name, matching the outcome column used by
        // exchangeDecisions and lanFaults.
        switch (e.kind()) {
        case RelayError::Kind::hostOffline:
            return QStringLiteral("hostOffline");
        case RelayError::Kind::quota:
            return QStringLiteral("quota");
        case RelayError::Kind::rejected:
            return QStringLiteral("rejected");
        case RelayError::Kind::malformed:
            return QStringLiteral("malformed");
        case RelayError::Kind::busy:
            return QStringLiteral("busy");
        case RelayError::Kind::tooLarge:
            return QStringLiteral("tooLarge");
        }
    } catch (const NetworkError &e) {
        // A lost connection gets its own name; any other network code is shown as its integer
        // value after "network ".
        return e.code() == NetworkError::Code::networkConnectionLost
                   ? QStringLiteral("connectionLost")
                   : QStringLiteral("network %1").arg(int(e.code()));
    } catch (const std::exception &e) {
        // Any other std::exception keeps its message behind an "other: " prefix, so an unexpected
        // failure shows up in the compare output.
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    // Reached only when a RelayError's kind matches none of the cases above; the empty string then
    // fails every expected outcome.
    return QString();
}

QJsonObject fault(std::initializer_list<std::pair<QString, QJsonValue>> members)
{
    QJsonObject object;
    for (const auto &[key, value] : members)
        object.insert(key, value);
    return object;
}
} // namespace

// Test cases run in declaration order against one shared fixture. A case that changes shared state
// (devices, routes, the relay transport) leaves it for the cases after it.
class TestRelayExchange : public QObject
{
    Q_OBJECT
private:
    // Test environment whose defaults init hands to the fixture at the start of every case.
    std::unique_ptr<TestEnvironment> m_env;
    // Owns both relays, the host and the relay transport. The raw pointers below borrow from it
    // and stay valid only while it lives.
    std::unique_ptr<TwoRelayPeers> m_peers;
    StandInRelay *m_relayA = nullptr;
    StandInRelay *m_relayB = nullptr;
    StandInHost *m_host = nullptr;
    // Copy of the fixture's pairing taken once, so cases read the same relay channel, address and
    // token.
    Pairing m_pairing;
    // Network manager from HostClient::transport(), passed to every exchange and redemption.
    QNetworkAccessManager *m_transport = nullptr;

    // Dereferences the pairing's relay channel, so the pairing must be relayed. The URL comes from
    // HostClient's own endpoint builder, so it matches what a real client would send.
    RelayRequest requestFor(const QByteArray &method, const QStringList &path, const Query &query = {})
    {
        RelayRequest request;
        request.channel = *m_pairing.relay;
        request.url = HostClient(m_pairing).endpoint(path, query);
        request.pairingAddress = m_pairing.address;
        request.method = method;
        // The device token travels as a header inside the sealed request;
        // hostRefusesReplaysTamperingAndStrangers swaps it to get a 401.
        request.headers = {{"x-vantoro-token", m_pairing.token.toUtf8()}};
        request.timeout = 10;
        return request;
    }

    // Runs one exchange to completion, passing the fixture's current relay state.
    // aNetworkChangeProbesTheOtherRelayAtOnce replaces that state for later cases.
    RelayReply exchange(const RelayRequest &request) { return await(relayExchange(request, m_transport, m_peers->relay)); }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_transport = HostClient::transport();
        // The device name given here is what redeemedDeviceIsListedAndTheInviteIsSpent expects in
        // the host's device list.
        m_peers = std::make_unique<TwoRelayPeers>(m_transport, QStringLiteral("Desk 1+1"));
        m_relayA = m_peers->relayA.get();
        m_relayB = m_peers->relayB.get();
        m_host = m_peers->host.get();
        m_pairing = m_peers->pairing;
    }

    void init() { m_peers->startCase(m_env->defaults()); }

    // Waiting for probes to settle means probe traffic started by one case is finished before the
    // next case reads relay counters.
    void cleanup() { await(m_peers->relay->probe().settle()); }

    void redeemedDeviceIsListedAndTheInviteIsSpent()
    {
        // Exactly one device is expected, the one the fixture paired. Its hex id must decode to
        // the channel's deviceID bytes.
        const QJsonArray devices = m_host->call("GET", QStringLiteral("pair")).value("devices").toArray();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.at(0).toObject().value("name").toString(), QStringLiteral("Desk 1+1"));
        QCOMPARE(QByteArray::fromHex(devices.at(0).toObject().value("id").toString().toLatin1()),
                 m_pairing.relay->deviceID);
        QVERIFY(m_pairing.token.startsWith(u"vdt_"));

        // A fresh invite from the host via relay A: the first redemption succeeds and the same
        // offer cannot be redeemed twice.
        RelayPairingOffer offer = inviteFrom(*m_host, m_relayA->base());
        const RelayRedemption first = await(redeemRelayInvite(offer, QStringLiteral("Phone"), m_transport));
        EXPECT_THROW(HostError, reused,
                     await(redeemRelayInvite(offer, QStringLiteral("Phone"), m_transport)));
        QCOMPARE(reused->message(), L("配对码已使用或过期，请在主机上重新生成"));
        // The newly redeemed device gets its own id, distinct from the fixture's device.
        QVERIFY(first.channel.deviceID != m_pairing.relay->deviceID);

        // An invite the host never made: no sealed answer can come back.
        offer.invite = QStringLiteral("not-an-invite");
        QVERIFY_THROWS_EXCEPTION(HostError,
                                 await(redeemRelayInvite(offer, QStringLiteral("x"), m_transport)));
        // A host key of 31 bytes fails before anything is sent.
        const int before = m_relayA->received(offer.hostID);
        offer.hostPublicKey.chop(1);
        QVERIFY_THROWS_EXCEPTION(Crypto::KeyError,
                                 await(redeemRelayInvite(offer, QStringLiteral("x"), m_transport)));
        QCOMPARE(m_relayA->received(offer.hostID), before);
        // Removes the device added above so the host's device list is back to the fixture's single
        // device.
        m_host->call("DELETE",
                     QStringLiteral("pair?device=") + QString::fromLatin1(first.channel.deviceID.toHex()));
    }

    void invitesExpire()
    {
        // A separate relay and host whose invite lifetime is set to 1 through the host's
        // environment, so the invite lapses almost at once.
        StandInRelay relay;
        StandInHost::Options options = sealedHostOptions(relay.base(), false);
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_INVITE_TTL_MS"), QStringLiteral("1"));
        StandInHost host(options);
        qint64 expiresAt = 0;
        const RelayPairingOffer offer = inviteFrom(host, relay.base(), &expiresAt);
        QVERIFY(expiresAt > 0);
        // The redemption must fail from expiry, so the host has to be registered with the relay
        // before it is attempted.
        awaitRegistration(relay, offer.hostID);
        // The host reads the same wall clock: its invite is over once this
        // clock has passed its end.
        QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > expiresAt);
        QVERIFY_THROWS_EXCEPTION(HostError,
                                 await(redeemRelayInvite(offer, QStringLiteral("late"), m_transport)));
    }

    void requestCoreReachesTheHostThroughTheRelay()
    {
        // Goes through HostClient with the relay state, as an app request would, and reads the
        // host's bootstrap body.
        const HostReply reply =
            await(HostClient(m_pairing, m_peers->relay).request({QStringLiteral("bootstrap")}));
        QCOMPARE(reply.status, 200);
        QCOMPARE(QJsonDocument::fromJson(reply.body).object().value("currentAccountId").toString(),
                 QStringLiteral("demo"));
        // The relay ack and host timing headers show the reply really passed through the relay and
        // the host.
        QVERIFY(reply.header("x-relay-ack-ms").has_value());
        QVERIFY(reply.header("x-host-ms").has_value());
        // Relay A forwarded exactly one request for this host.
        QCOMPARE(m_relayA->forwarded(m_pairing.relay->hostID), 1);
        // The host's own refusal comes back as its status, as if direct.
        EXPECT_THROW(HostError, e,
                     await(HostClient(m_pairing, m_peers->relay).request({QStringLiteral("no-such-endpoint")})));
        QCOMPARE(e->statusCode(), std::optional<int>(404));
    }

    void aRelayedRequestWithoutTheRelayTransportFailsAtOnce()
    {
        // A relayed request handed no relay state reaches no relay, no LAN
        // address and no other route: the exchange, a client's request and
        // a client's stream all fail with the transport's own error.
        const QString hostID = m_pairing.relay->hostID;
        const QString missing = RelayTransport::missing().message();
        QVERIFY(!missing.isEmpty());
        // The LAN route is confirmed first so that even an available LAN address is not used
        // without relay state.
        QVERIFY(confirmLan(*m_host, hostID, m_peers->relay->lan()));
        EXPECT_THROW(HostError, exchanged,
                     await(relayExchange(requestFor("GET", {QStringLiteral("bootstrap")}), m_transport, nullptr)));
        QCOMPARE(exchanged->message(), missing);
        // The missing transport is not reported as a temporary outage, so callers would not retry
        // it.
        QVERIFY(!exchanged->temporarilyUnreachable());
        EXPECT_THROW(HostError, requested, await(HostClient(m_pairing).request({QStringLiteral("bootstrap")})));
        QCOMPARE(requested->message(), missing);
        // A POST fails the same way as the GET, so the missing transport is not method-specific.
        EXPECT_THROW(HostError, posted,
                     await(HostClient(m_pairing).request({QStringLiteral("pair")}, [] {
                         HostRequestOptions options;
                         options.method = QStringLiteral("POST");
                         options.query = {{QStringLiteral("action"), QStringLiteral("create")}};
                         return options;
                     }())));
        QCOMPARE(posted->message(), missing);
        std::unique_ptr<LineStream> stream =
            HostClient(m_pairing).lines({QStringLiteral("sealed-test"), QStringLiteral("lines")});
        // A line stream is created without error and fails on its first read.
        EXPECT_THROW(HostError, streamed, await(stream->next()));
        QCOMPARE(streamed->message(), missing);
        // Neither relay saw anything for the host, which proves the failures happened before any
        // send.
        QCOMPARE(m_relayA->received(hostID), 0);
        QCOMPARE(m_relayB->received(hostID), 0);
        // The same requests with the transport go through.
        QCOMPARE(await(HostClient(m_pairing, m_peers->relay).request({QStringLiteral("bootstrap")})).status, 200);
    }

    void hostRefusesReplaysTamperingAndStrangers()
    {
        const RelayChannel channel = *m_pairing.relay;
        // Seals a request by hand and posts it straight to the host's route target, bypassing
        // relayExchange so the same bytes can be sent again.
        const QByteArray plaintext = RelayCrypto::request(
            "GET", QStringLiteral("/api/bootstrap"), {{"x-vantoro-token", m_pairing.token.toUtf8()}}, {});
        const RelayCrypto::Envelope envelope = RelayCrypto::sealEnvelope(channel, plaintext);
        const QUrl target = relaydetail::routeTarget(m_pairing.address);
        auto send = [&](const QByteArray &bytes) {
            return await(relaydetail::post(m_transport, target, bytes, 10, true, {}));
        };
        // The outer status only reports delivery; the host's own answer is inside the sealed body,
        // opened with the envelope's nonce.
        const auto first = send(envelope.bytes);
        QCOMPARE(first.status, 200);
        QCOMPARE(RelayCrypto::reply(first.body, channel, envelope.nonce).status, 200);
        // Resending identical bytes is still delivered with 200, but the sealed answer inside is
        // 409 with code "replay".
        const auto again = send(envelope.bytes);
        QCOMPARE(again.status, 200);
        const RelayCrypto::Reply replay = RelayCrypto::reply(again.body, channel, envelope.nonce);
        QCOMPARE(replay.status, 409);
        QCOMPARE(QJsonDocument::fromJson(replay.body).object().value("code").toString(),
                 QStringLiteral("replay"));

        // Every altered byte after the kind is refused before anything runs.
        for (qsizetype i : {qsizetype(1), qsizetype(16), qsizetype(17), qsizetype(28), qsizetype(29),
                            envelope.bytes.size() - 17, envelope.bytes.size() - 1}) {
            // Each altered copy starts from a freshly sealed envelope, so the refusal comes from
            // the flipped bit and not from a replay.
            const RelayCrypto::Envelope fresh = RelayCrypto::sealEnvelope(channel, plaintext);
            QByteArray altered = fresh.bytes;
            altered[i] = char(altered[i] ^ 0x08);
            const auto answer = send(altered);
            QCOMPARE(answer.status, 403);
            // The outer 403 and its body map to a rejected RelayError through the same failure
            // path the exchange uses.
            QCOMPARE(RelayCrypto::failure(answer.status, answer.body).kind(), RelayError::Kind::rejected);
        }

        // A device whose request key is not the one the host holds.
        RelayChannel wrong = channel;
        wrong.requestKey = Crypto::randomBytes(32);
        const Pairing stranger = Pairing::relayed(m_pairing.address, m_pairing.token, wrong);
        RelayRequest request = requestFor("GET", {QStringLiteral("bootstrap")});
        request.channel = wrong;
        QCOMPARE(outcomeOf([&] { return exchange(request); }), QStringLiteral("rejected"));
        // The right keys without the device's token.
        RelayRequest noToken = requestFor("GET", {QStringLiteral("bootstrap")});
        noToken.headers = {{"x-vantoro-token", "vdt_guess"}};
        QCOMPARE(exchange(noToken).status, 401);
    }

    void exchangeDecisions_data()
    {
        // Each row sets the method, the faults each relay injects, the expected outcomeOf string
        // and how many requests relay B must receive.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QJsonArray>("faultsA");
        QTest::addColumn<QJsonArray>("faultsB");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("receivedB");

        const QJsonArray none;
        QTest::newRow("GET through the first relay")
            << QByteArray("GET") << none << none << "status 200" << 0;
        QTest::newRow("POST through the first relay")
            << QByteArray("POST") << none << none << "status 200" << 0;
        // For a GET, a 502 from relay A makes the exchange try relay B, which succeeds.
        QTest::newRow("GET: 502 tries the alternate")
            << QByteArray("GET") << QJsonArray{fault({{"status", 502}})} << none << "status 200" << 1;
        // For a POST, a 502 ends the exchange as hostOffline and relay B is never tried.
        QTest::newRow("POST: 502 is final, no alternate")
            << QByteArray("POST") << QJsonArray{fault({{"status", 502}})} << none << "hostOffline" << 0;
        // A host-offline code on a POST means the host never got it, so the same envelope is sent
        // once more through relay B.
        QTest::newRow("POST: host-offline re-sends the same envelope")
            << QByteArray("POST")
            << QJsonArray{fault({{"status", 503}, {"body", "{\"error\":\"host-offline\"}"}})} << none
            << "status 200" << 1;
        // With forward set, relay A delivers to the host before answering 503. The re-sent
        // envelope is then a replay, and the exchange ends as a lost connection.
        QTest::newRow("POST: delivered, answer lost, the re-send is a replay")
            << QByteArray("POST")
            << QJsonArray{fault(
                   {{"status", 503}, {"body", "{\"error\":\"host-unresponsive\"}"}, {"forward", true}})}
            << none << "connectionLost" << 1;
        QTest::newRow("POST: 503 without a code is final")
            << QByteArray("POST") << QJsonArray{fault({{"status", 503}})} << none << "hostOffline" << 0;
        QTest::newRow("quota") << QByteArray("POST")
                               << QJsonArray{fault(
                                      {{"status", 402}, {"body", "{\"error\":\"relay-quota\"}"}})}
                               << none << "quota" << 0;
        QTest::newRow("busy") << QByteArray("GET") << QJsonArray{fault({{"status", 429}})} << none << "busy"
                              << 0;
        QTest::newRow("too large") << QByteArray("POST") << QJsonArray{fault({{"status", 413}})} << none
                                   << "tooLarge" << 0;
        QTest::newRow("404 is a rejection")
            << QByteArray("GET") << QJsonArray{fault({{"status", 404}})} << none << "rejected" << 0;
        // A 200 with no body cannot be opened and counts as a rejection.
        QTest::newRow("200 with an empty body")
            << QByteArray("GET") << QJsonArray{fault({{"emptyOk", true}})} << none << "rejected" << 0;
        QTest::newRow("POST: connection lost re-sends the same envelope")
            << QByteArray("POST") << QJsonArray{fault({{"drop", true}})} << none << "status 200" << 1;
        // Relay A's 504 decides the outcome (hostOffline); relay B's 429 (busy) does not replace
        // it.
        QTest::newRow("GET: every alternate fails, the first error wins")
            << QByteArray("GET") << QJsonArray{fault({{"status", 504}})}
            << QJsonArray{fault({{"status", 429}})} << "hostOffline" << 1;
    }
    // Whatever the row, relay A receives the request exactly once; only the relay B count changes
    // per row.
    void exchangeDecisions()
    {
        QFETCH(QByteArray, method);
        QFETCH(QJsonArray, faultsA);
        QFETCH(QJsonArray, faultsB);
        QFETCH(QString, outcome);
        QFETCH(int, receivedB);
        m_relayA->injectFaults(faultsA);
        m_relayB->injectFaults(faultsB);
        const QString hostID = m_pairing.relay->hostID;
        const RelayRequest request = method == "GET"
                                         ? requestFor("GET", {QStringLiteral("bootstrap")})
                                         : requestFor("POST", {QStringLiteral("pair")},
                                                      {{QStringLiteral("action"), QStringLiteral("create")}});
        QCOMPARE(outcomeOf([&] { return exchange(request); }), outcome);
        QCOMPARE(m_relayA->received(hostID), 1);
        QCOMPARE(m_relayB->received(hostID), receivedB);
    }

    void everyAlternateFailingPausesTheSearch()
    {
        // Both relays fail, so the alternate search finds nothing for the base in use.
        m_relayA->injectFaults({fault({{"status", 502}})});
        m_relayB->injectFaults({fault({{"status", 502}})});
        QCOMPARE(outcomeOf([&] { return exchange(requestFor("GET", {QStringLiteral("bootstrap")})); }),
                 QStringLiteral("hostOffline"));
        // The current base failed and the search just found nothing.
        QVERIFY(m_peers->relay->routes()
                    .alternates(*m_pairing.relay, m_pairing.address,
                                KnownRelays::address(m_relayA->base(), m_pairing.relay->hostID))
                    .isEmpty());
        // An alternate that answers becomes the host's route.
        m_peers->relay->routes().found(KnownRelays::address(m_relayB->base(), m_pairing.relay->hostID),
                                       m_pairing.relay->hostID);
        QCOMPARE(exchange(requestFor("GET", {QStringLiteral("bootstrap")})).status, 200);
        QCOMPARE(m_relayA->received(m_pairing.relay->hostID), 1);
        // Relay A still has only its failed request; relay B has the earlier alternate attempt
        // plus this one.
        QCOMPARE(m_relayB->received(m_pairing.relay->hostID), 2);
    }

    void lanIsUsedOnceConfirmed()
    {
        // Once the host's LAN address is confirmed, the exchange goes there and relay A sees
        // nothing.
        QVERIFY(confirmLan(*m_host, m_pairing.relay->hostID, m_peers->relay->lan()));
        const RelayReply reply = exchange(requestFor("GET", {QStringLiteral("bootstrap")}));
        QCOMPARE(reply.status, 200);
        QCOMPARE(m_relayA->received(m_pairing.relay->hostID), 0);
        // The relay ack header is absent in any letter case, so the reply did not come through a
        // relay.
        for (const auto &[name, value] : reply.headers)
            QVERIFY(name.toLower() != "x-relay-ack-ms");
    }

    void lanFaults_data()
    {
        QTest::addColumn<QByteArray>("method");
        // Mode and status select the fault the host applies to its next LAN answer. throughRelay
        // is how many requests relay A must then receive.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("throughRelay");
        // A GET whose LAN answer is unusable or dropped is sent again through the relay and
        // succeeds.
        QTest::newRow("GET: empty 200 falls back")
            << QByteArray("GET") << "empty" << 200 << "status 200" << 1;
        QTest::newRow("GET: garbled 200 falls back")
            << QByteArray("GET") << "garbled" << 200 << "status 200" << 1;
        QTest::newRow("GET: dropped falls back") << QByteArray("GET") << "drop" << 200 << "status 200" << 1;
        // A POST refused on the LAN with 404 is sent through the relay instead.
        QTest::newRow("POST: 404 goes through the relay")
            << QByteArray("POST") << "status" << 404 << "status 200" << 1;
        // A POST that got a 200 on the LAN, even an unusable one, is not sent through the relay;
        // the exchange fails instead.
        QTest::newRow("POST: garbled 200 is not re-sent")
            << QByteArray("POST") << "garbled" << 200 << "malformed" << 0;
        QTest::newRow("POST: empty 200 is not re-sent")
            << QByteArray("POST") << "empty" << 200 << "rejected" << 0;
    }
    void lanFaults()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, mode);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        QFETCH(int, throughRelay);
        QVERIFY(confirmLan(*m_host, m_pairing.relay->hostID, m_peers->relay->lan()));
        // Asks the host to apply one LAN fault with the row's mode and status.
        m_host->call("POST", QStringLiteral("sealed-test/lan-faults"),
                     QJsonObject{{"faults", QJsonArray{QJsonObject{{"mode", mode}, {"status", status}}}}});
        const RelayRequest request = method == "GET"
                                         ? requestFor("GET", {QStringLiteral("bootstrap")})
                                         : requestFor("POST", {QStringLiteral("pair")},
                                                      {{QStringLiteral("action"), QStringLiteral("create")}});
        QCOMPARE(outcomeOf([&] { return exchange(request); }), outcome);
        QCOMPARE(m_relayA->received(m_pairing.relay->hostID), throughRelay);
        // The address that did not answer as the host is no longer used.
        QVERIFY(!m_peers->relay->lan().active(m_pairing.relay->hostID).has_value());
    }

    void aNetworkChangeProbesTheOtherRelayAtOnce()
    {
        const QString hostID = m_pairing.relay->hostID;
        // A fresh relay transport tied to a local NetworkPath, so the case can report network
        // changes itself. It replaces the fixture's relay state for the cases that follow.
        NetworkPath path;
        m_peers->relay = RelayTransport::make(&path);
        path.report(true, QStringLiteral("WiFi"));
        // A host remembered for the first time: relay B (not in use) is
        // probed once; a pass within the minute sends nothing more.
        m_peers->relay->probe().remember(m_pairing);
        await(m_peers->relay->probe().settle());
        QCOMPARE(m_relayB->received(hostID), 1);
        m_peers->relay->probe().probe(false);
        await(m_peers->relay->probe().settle());
        QCOMPARE(m_relayB->received(hostID), 1);

        // Another network: every other base again at once; never the base
        // in use.
        path.report(true, QStringLiteral("Ethernet"));
        await(m_peers->relay->probe().settle());
        QCOMPARE(m_relayB->received(hostID), 2);
        // Relay A is the base in use and is never probed.
        QCOMPARE(m_relayA->received(hostID), 0);
        // Going offline probes nothing.
        path.report(false, QString());
        await(m_peers->relay->probe().settle());
        QCOMPARE(m_relayB->received(hostID), 2);
    }

    void preconnectWarmsOnlyTheRelayInUse()
    {
        // A direct pairing has no relay, so preconnect has nothing to warm.
        HostClient(m_host->pairing()).preconnect(); // reached directly: nothing to warm
        HostClient(m_pairing, m_peers->relay).preconnect();
        await(m_peers->relay->probe().settle());
        // Only relay A's health endpoint was hit once. Relay B got nothing, and no request reached
        // the host.
        QCOMPARE(m_relayA->stats().value("health").toInt(), 1);
        QCOMPARE(m_relayB->stats().value("health").toInt(), 0);
        QCOMPARE(m_relayA->received(m_pairing.relay->hostID), 0);
    }
};

} // namespace testrelayexchange

// Runs the test class without a GUI application. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(testrelayexchange::TestRelayExchange)
#include "TestRelayExchange.moc"

#pragma once

// Real peers for the sealed transport tests: the stand-in relay as a child
// process, and a stand-in host registered with it, with a device paired
// through an invite.

#include "Await.h"
#include "StandInHost.h"
#include "model/Pairing.h"
#include "platform/Defaults.h"
#include "platform/JsonReader.h"
#include "relay/LanRouter.h"
#include "relay/RelayPairingOffer.h"
#include "relay/RelayProbe.h"
#include "relay/RelayRoutes.h"
#include "relay/RelayTransport.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <stdexcept>

class StandInRelay final
{
public:
    StandInRelay() { start(); }
    ~StandInRelay() { stop(); }
    StandInRelay(const StandInRelay &) = delete;
    StandInRelay &operator=(const StandInRelay &) = delete;

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    int port() const { return m_port; }

    void reset() { httpJson("POST", url("/__test/reset")); }
    void injectFaults(const QJsonArray &faults)
    {
        httpJson("POST", url("/__test/faults"),
                 QJsonDocument(QJsonObject{{QStringLiteral("faults"), faults}}).toJson(QJsonDocument::Compact));
    }
    QJsonObject stats() { return httpJson("GET", url("/__test/stats")); }
    int received(const QString &hostID) { return stats().value("received").toObject().value(hostID).toInt(); }
    int forwarded(const QString &hostID) { return stats().value("forwarded").toObject().value(hostID).toInt(); }
    // Answers the relay stopped passing on because their client went away.
    int abandoned(const QString &hostID)
    {
        return stats().value("abandoned").toObject().value(hostID).toInt();
    }
    bool knows(const QString &hostID) { return stats().value("hosts").toArray().contains(hostID); }

    void stop() { stopChild(m_process); }

private:
    QUrl url(const QString &path) const { return QUrl(base().toString() + path); }
    void start()
    {
        const QString executable = qEnvironmentVariable("VR_RELAY_EXECUTABLE");
        if (executable.isEmpty())
            throw std::runtime_error("VR_RELAY_EXECUTABLE is not set");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOSTNAME"), QStringLiteral("127.0.0.1"));
        env.insert(QStringLiteral("PORT"), QStringLiteral("0"));
        env.insert(QStringLiteral("VIRUREVOR_RELAY_TEST_HOOKS"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_port = startListeningChild(m_process, executable, "stand-in relay");
    }
    QProcess m_process;
    int m_port = 0;
};

// Host options for a host registered with `relays` (the first one) and
// listening on a LAN port when asked.
inline StandInHost::Options sealedHostOptions(const QUrl &relayBase, bool lan)
{
    StandInHost::Options options;
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_RELAY_BASE"), relayBase.toString());
    if (lan)
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_LAN_PORT"), QStringLiteral("0"));
    return options;
}

// The invite the host hands out, as an offer through `base`; its end (in
// milliseconds since the epoch) in `expiresAt` when asked.
inline RelayPairingOffer inviteFrom(StandInHost &host, const QUrl &base, qint64 *expiresAt = nullptr)
{
    const QJsonObject created = host.call("POST", QStringLiteral("pair?action=create"));
    if (expiresAt)
        *expiresAt = qint64(created.value("expiresAt").toDouble());
    RelayPairingOffer offer;
    offer.base = base;
    offer.hostID = created.value("hostID").toString();
    offer.hostPublicKey = QByteArray::fromBase64(created.value("publicKey").toString().toLatin1());
    offer.invite = created.value("invite").toString();
    if (offer.hostID.isEmpty() || offer.invite.isEmpty())
        throw std::runtime_error("host made no invite");
    return offer;
}

// Waits until the relay has the host's registration.
inline void awaitRegistration(StandInRelay &relay, const QString &hostID)
{
    // The relay's own list is asked again after each turn of the loop; a
    // busy machine may take a while.
    const QDeadlineTimer deadline(60000);
    while (!relay.knows(hostID)) {
        if (deadline.hasExpired())
            throw std::runtime_error("host never registered with the relay");
        QEventLoop turn;
        QTimer::singleShot(20, &turn, &QEventLoop::quit);
        turn.exec();
    }
}

// Confirms the host's local address for `hostID` from its bootstrap reply.
// The router's own probe gives a ping a fraction of a second, which a busy
// machine may miss; here the address is asked without such a limit, and the
// one that answers as this host is handed to `router` as its probe would.
// Whether one answered.
inline bool confirmLan(StandInHost &host, const QString &hostID, LanRouter &router)
{
    const QJsonObject info = host.call("GET", QStringLiteral("bootstrap"));
    if (!info.contains("lan"))
        return false;
    const auto candidates =
        decodeJson<LanRouter::Candidates>(QJsonDocument(info.value("lan").toObject()).toJson());
    router.update(hostID, candidates);
    // A probe the update started ends before the route is set, so that it
    // cannot undo it.
    await(router.settle());
    QNetworkAccessManager network;
    for (const QString &address : candidates.addresses) {
        const QUrl base(QStringLiteral("http://%1:%2").arg(address).arg(candidates.port));
        QNetworkRequest request(QUrl(base.toString() + QStringLiteral("/lan/ping")));
        request.setTransferTimeout(60000);
        QNetworkReply *reply = network.get(request);
        QEventLoop answered;
        QObject::connect(reply, &QNetworkReply::finished, &answered, &QEventLoop::quit);
        answered.exec();
        const bool isThisHost = reply->error() == QNetworkReply::NoError &&
                                QString::fromUtf8(reply->readAll()) == candidates.fingerprint;
        reply->deleteLater();
        if (isThisHost) {
            router.use(base, hostID);
            return true;
        }
    }
    return false;
}

inline Pairing pairThroughRelay(StandInHost &host, StandInRelay &relay, QNetworkAccessManager *transport,
                                const QString &deviceName = QStringLiteral("Test Desktop"))
{
    const RelayPairingOffer offer = inviteFrom(host, relay.base());
    awaitRegistration(relay, offer.hostID);
    const RelayRedemption redeemed = await(redeemRelayInvite(offer, deviceName, transport));
    return Pairing::relayed(offer.address(), redeemed.token, redeemed.channel);
}

// Relays A and B and a host registered with both (also listening on a LAN
// port), with one device paired by invite through relay A. The known relays
// are A and B.
class TwoRelayPeers final
{
public:
    TwoRelayPeers(QNetworkAccessManager *transport, const QString &deviceName)
        : relayA(std::make_unique<StandInRelay>()), relayB(std::make_unique<StandInRelay>())
    {
        StandInHost::Options options = sealedHostOptions(relayA->base(), true);
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_RELAY_BASE"),
                                        relayA->base().toString() + u',' + relayB->base().toString());
        host = std::make_unique<StandInHost>(options);
        useKnownRelays();
        pairing = pairThroughRelay(*host, *relayA, transport, deviceName);
        awaitRegistration(*relayB, pairing.relay->hostID);
    }

    // Each case starts on relay A with a relay transport of its own, without
    // stored routes, measures or LAN candidates, with the probe of relay B
    // that a first relayed request starts already done, and sees only its
    // own traffic at the relays.
    void startCase(Defaults &defaults)
    {
        useKnownRelays();
        defaults.remove(QStringLiteral("relay.routes.v1"));
        defaults.remove(QStringLiteral("relay.measures.v1"));
        defaults.remove(QStringLiteral("lan.candidates.v1"));
        relay = RelayTransport::make();
        relay->probe().remember(pairing);
        await(relay->probe().settle());
        relay->routes().forgetMeasures();
        relayA->reset();
        relayB->reset();
    }

    // The relay transport of the case under way.
    std::shared_ptr<RelayTransport> relay;
    std::unique_ptr<StandInRelay> relayA;
    std::unique_ptr<StandInRelay> relayB;
    std::unique_ptr<StandInHost> host;
    Pairing pairing;

private:
    void useKnownRelays()
    {
        qputenv("VIRUREVOR_KNOWN_RELAYS", (relayA->base().toString() + u',' + relayB->base().toString()).toUtf8());
        KnownRelays::reload();
    }
};

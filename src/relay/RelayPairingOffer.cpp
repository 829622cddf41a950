/*
 * Redeems a relay pairing invite. Channel keys are derived from a fresh X25519 agreement with the
 * host's key, salted by the invite's SHA-256. A POST to the host's pair endpoint is sealed with
 * them and sent to the offer's relay address as an envelope of kind marker, device public key,
 * nonce and ciphertext. The opened reply must be a 200 JSON object with a string token.
 */
#include "relay/RelayPairingOffer.h"

#include "model/HostError.h"
#include "platform/Crypto.h"
#include "relay/RelayCrypto.h"
#include "relay/RelayRoutes.h"
#include "relay/detail/Transport.h"
#include "text/Localization.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr double kRedeemTimeout = 60;

HostError inviteSpent()
{
    return HostError(L("配对码已使用或过期，请在主机上重新生成"));
}
} // namespace

QUrl RelayPairingOffer::address() const
{
    return KnownRelays::address(base, hostID);
}

QCoro::Task<RelayRedemption> redeemRelayInvite(RelayPairingOffer offer, QString deviceName,
                                               QNetworkAccessManager *transport)
{
    // Key agreement first: a bad host key fails before anything is sent.
    const Crypto::X25519KeyPair device = Crypto::x25519Generate();
    const QByteArray secret = Crypto::x25519Agree(device.privateKey, offer.hostPublicKey);
    const QByteArray salt = Crypto::sha256(offer.invite.toUtf8());
    RelayChannel channel;
    channel.hostID = offer.hostID;
    // The device ID is the first 16 bytes of the SHA-256 of the public key the envelope carries.
    channel.deviceID = Crypto::sha256(device.publicKey).left(16);
    channel.requestKey = RelayCrypto::derive(secret, salt, RelayCrypto::requestWord);
    channel.replyKey = RelayCrypto::derive(secret, salt, RelayCrypto::replyWord);

    // Characters in the given set stay unescaped; for example "My PC" becomes "My%20PC".
    const QByteArray name = QUrl::toPercentEncoding(deviceName, "!$'()*,;:@/?+");
    const QString path = QStringLiteral("/api/pair?action=redeem&name=") + QString::fromLatin1(name);
    const QByteArray plaintext =
        RelayCrypto::request("POST", path, {{QByteArray("x-vantoro-token"), offer.invite.toUtf8()}}, {});
    // Kept, because opening the reply needs the same nonce.
    const QByteArray nonce = RelayCrypto::randomNonce();
    const QByteArray sealed =
        RelayCrypto::seal(plaintext, channel.requestKey, nonce,
                          RelayCrypto::aad(channel.hostID, channel.deviceID, RelayCrypto::requestWord));
    QByteArray envelope;
    envelope += RelayCrypto::kindRedeem;
    envelope += device.publicKey;
    envelope += nonce;
    envelope += sealed;

    // Named arguments only in a co_await: this compiler destroys temporaries
    // there once too often.
    const QUrl target = relaydetail::routeTarget(offer.address());
    const relaydetail::BodySink noSink;
    const relaydetail::PostOutcome outcome =
        co_await relaydetail::post(transport, target, envelope, kRedeemTimeout, false, noSink);
    // Checked in order: transport, relay status, empty body, size.
    if (!outcome.http)
        throw RelayError(RelayError::Kind::malformed);
    if (outcome.status != 200)
        throw RelayCrypto::failure(outcome.status, outcome.body);
    // A 200 with no body means the host handed out nothing, reported as a spent invite.
    if (!outcome.anyBody)
        throw inviteSpent();
    // The reply is small (one token); a longer one is not the host's.
    if (outcome.body.size() > relaydetail::refusalBodyCap)
        throw RelayError(RelayError::Kind::malformed);
    const RelayCrypto::Reply reply = RelayCrypto::reply(outcome.body, channel, nonce);
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    const QJsonValue token = document.object().value(QLatin1String("token"));
    // Also covers JSON that is not an object: object() is then empty, so the token is not a
    // string.
    if (reply.status != 200 || !document.isObject() || !token.isString())
        throw inviteSpent();
    co_return RelayRedemption{token.toString(), channel};
}

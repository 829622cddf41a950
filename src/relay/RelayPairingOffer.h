#pragma once

#include "model/RelayChannel.h"

#include <QUrl>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// A host's offer to pair through a relay: the relay base, the host's
// identifier there, its 32-byte X25519 public key and a one-time invite.
struct RelayPairingOffer
{
    QUrl base;
    QString hostID;
    QByteArray hostPublicKey;
    QString invite;

    bool operator==(const RelayPairingOffer &) const = default;
    // `<base>/h/<host id>`.
    QUrl address() const;
};

struct RelayRedemption
{
    QString token;
    RelayChannel channel;
};

// Redeems the invite with one sealed request through the offer's relay: a
// fresh X25519 key pair, keys agreed with the host's public key (salted with
// the invite's digest), and the redemption envelope (kind 2) carrying this
// device's public key. Throws Crypto::KeyError for a bad host key, the
// transport's NetworkError, RelayError for a relay refusal or a reply that
// does not open, and HostError "配对码已使用或过期，请在主机上重新生成" when
// the host does not hand out a token.
QCoro::Task<RelayRedemption> redeemRelayInvite(RelayPairingOffer offer, QString deviceName,
                                               QNetworkAccessManager *transport);

#pragma once

#include "model/RelayChannel.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <memory>
#include <qcoro/qcorotask.h>

class CancelToken;
class QNetworkAccessManager;
class RelayTransport;
class NetworkError;

// What the sealed exchange hands back: the host's status, header fields and body.
struct RelayReply
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

struct RelayRequest
{
    RelayChannel channel;
    QUrl url; // endpoint URL under the pairing address
    QUrl pairingAddress;
    QByteArray method;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    double timeout = 0;
    // Aborts the POST in flight; the exchange then ends with a cancelled
    // NetworkError and tries no further route.
    std::shared_ptr<CancelToken> cancel;
};

// The sealed exchange: seals the request for the channel and tries, in order,
// the host's confirmed LAN address, the relay address chosen for the host and
// the payload size, and after some failures the alternate relays, each once.
// The host's own status, header fields and body come back unchanged (plus a
// relay's "x-relay-ack-ms"). The routes, the LAN router and the prober are
// `relay`'s; without one the exchange fails at once with
// RelayTransport::missing(). Throws RelayError, NetworkError, or an error of
// the sealing or of opening the answer.
QCoro::Task<RelayReply> relayExchange(RelayRequest request, QNetworkAccessManager *transport,
                                      std::shared_ptr<RelayTransport> relay);

namespace RelayExchange {
// Whether a relay's refusal says the host may be reached through another relay.
bool hostElsewhere(int status, const QByteArray &body, const QByteArray &method);
// Whether a failed POST cannot have reached the host, so that a retry may be
// sealed afresh; otherwise the very same envelope is re-sent.
bool neverSent(const NetworkError &error, const QByteArray &method);
} // namespace RelayExchange

#pragma once

#include "model/RelayChannel.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <functional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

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
    QUrl url;          // endpoint URL under the pairing address
    QUrl pairingAddress;
    QByteArray method;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    double timeout = 0;
};

// The sealed exchange: seals the request for the channel, sends it over a
// confirmed LAN address or a relay route and opens the sealed reply. Throws
// RelayError, a network error of the transport, or an error of the sealing.
//
// The request core calls through this one entry point. Until the sealed
// transport is linked in, a relayed pairing cannot be reached and every call
// fails with RelayError::hostOffline.
using RelayExchangeFunction = std::function<QCoro::Task<RelayReply>(RelayRequest, QNetworkAccessManager *)>;
void setRelayExchange(RelayExchangeFunction function);
QCoro::Task<RelayReply> relayExchange(RelayRequest request, QNetworkAccessManager *transport);

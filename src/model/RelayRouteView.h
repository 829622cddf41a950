#pragma once

#include "model/RelayChannel.h"

#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

// What the labels of saved hosts read of the relay route table. The table
// lives in the relay layer, above the records, so whoever builds the labels
// hands them a view filled from it. An empty view knows no relay base: every
// relayed host gets the generic relay title and routes to its own address.
struct RelayRouteView
{
    // The relay base in use for a channel's host, without switching.
    std::function<std::optional<QUrl>(const RelayChannel &channel, const QUrl &pairedAt)> current;
    // The route address the next request of `bytes` goes to; may switch to
    // a faster relay and remember the switch.
    std::function<QUrl(const RelayChannel &channel, const QUrl &pairedAt, qint64 bytes)> address;
    // Host names of the two built-in relay bases: the main relay, then the
    // Hong Kong relay. Only these get a title of their own.
    QStringList builtInHosts;

    // `base` with the path components "h" and `hostID` appended.
    static QUrl routeAddress(const QUrl &base, const QString &hostID);
};

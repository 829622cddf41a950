#pragma once

#include "model/RelayChannel.h"

#include <QUrl>
#include <optional>

// How to reach one host: the base address of its API, its pairing token and,
// for a host on another computer, the relay channel of the sealed transport.
struct Pairing
{
    QUrl address;
    QString token;
    std::optional<RelayChannel> relay;

    Pairing() = default;
    Pairing(QUrl address, QString token, std::optional<RelayChannel> relay = std::nullopt)
        : address(std::move(address)), token(std::move(token)), relay(std::move(relay))
    {
    }
    // A relayed pairing; nothing is trimmed, normalised or checked.
    static Pairing relayed(QUrl relayAddress, QString token, RelayChannel channel)
    {
        return Pairing(std::move(relayAddress), std::move(token), std::move(channel));
    }

    bool operator==(const Pairing &) const = default;

    // Decoding applies no normalisation: the address is kept as stored.
    static Pairing fromJson(const JsonReader &json);
    QJsonObject toJson() const;
};

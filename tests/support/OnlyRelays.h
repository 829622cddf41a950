#pragma once

// For tests that link the relay layer: which relay bases the process knows.

#include "relay/RelayRoutes.h"

#include <QByteArray>

// Makes `bases` (comma-separated) the only known relays; relay transports
// made afterwards route through them.
inline void useOnlyRelays(const QByteArray &bases)
{
    qputenv("VIRUREVOR_KNOWN_RELAYS", bases);
    KnownRelays::reload();
}

// The same for one scope: at its end the process knows its usual relays again.
class OnlyRelays final
{
public:
    explicit OnlyRelays(const QByteArray &bases) { useOnlyRelays(bases); }
    ~OnlyRelays()
    {
        qunsetenv("VIRUREVOR_KNOWN_RELAYS");
        KnownRelays::reload();
    }
    OnlyRelays(const OnlyRelays &) = delete;
    OnlyRelays &operator=(const OnlyRelays &) = delete;
};

#pragma once

#include <QJsonObject>
#include <optional>

class HostServer;

// The sealed endpoint: POST /r with envelopes of paired devices (kind 1) and
// invite redemptions (kind 2), the invite and device endpoints under
// /api/pair, the LAN listener (VIRUREVOR_HOST_LAN_PORT) with its ping, and the
// registration with a relay (VIRUREVOR_RELAY_BASE).
void registerSealedRoutes(HostServer &server);

// Starts the LAN listener and the relay registration once the host listens;
// false when the LAN port cannot be bound.
bool startSealedListeners();
// Stops the LAN listener and the relay registration as the host stops; the
// registration's thread has ended when it returns.
void stopSealedListeners();

// What the bootstrap reply reports under "lan": none without a LAN listener.
std::optional<QJsonObject> sealedLanCandidates();

// The relay status of the sealed endpoint for GET relay: the relay base
// invites name, this host's identifier and public key there, and whether the
// relay answers its health check now. Empty without a relay.
QJsonObject sealedRelayStatus();

#pragma once

#include "model/Pairing.h"
#include "model/RelayRouteView.h"

#include <QString>
#include <optional>

// Pairings made from what the user typed, and the titles of a pairing's
// route that every screen shows for a host.
namespace hostaddress {

// The port of the host server, added when the user typed neither a scheme
// nor a port.
inline constexpr int defaultPort = 43117;

// A direct pairing from a typed address and token. Accepts a bare host (with
// an optional port) or an "http"/"https" URL without user, path, query or
// fragment; the address is stored with a lower-case scheme and host, no path
// and no default port. Throws HostError.
Pairing pairing(const QString &typedAddress, const QString &token);

// How the pairing reaches its host: "直连", or "自动 · <relay in use>" with
// the relay `routes` uses for it now.
QString transportTitle(const Pairing &pairing, const RelayRouteView &routes);
// The short and the full title of the relay server with this host name;
// only the built-in relays of `routes` get a title of their own.
QString relayShortTitle(const std::optional<QString> &relayHost, const RelayRouteView &routes);
QString relayTitle(const std::optional<QString> &relayHost, const RelayRouteView &routes);

// Whether `pairing` reaches this computer's own host server, which answers
// at `localAddress`: a direct pairing (a relayed one goes out to another
// computer whatever its address) whose scheme, host and port are those of
// the local address. Scheme and host count without case, a port left out
// is the scheme's default, a lone "/" path is no path, and the loopback
// names ("127.0.0.1", "localhost", "::1") are one computer. Every screen
// that tells this computer's host apart asks here, so that they agree.
bool isThisComputer(const Pairing &pairing, const QUrl &localAddress);

} // namespace hostaddress

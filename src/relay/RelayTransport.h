#pragma once

#include "model/HostError.h"
#include "model/RelayRouteView.h"

#include <memory>

class LanRouter;
class NetworkPath;
class RelayProbe;
class RelayRoutes;

// The sealed transport's state: which relay base each host goes through and
// what each measured (the routes), which hosts answer straight on the local
// network (the LAN router) and the prober that keeps the other relays'
// measures fresh. The application makes one and hands it to every host
// client of a relayed host; a request, a stream or a probe in flight holds
// it, so it lasts until the last of them has ended.
class RelayTransport final : public std::enable_shared_from_this<RelayTransport>
{
public:
    // Routes and LAN candidates are kept in `defaults`; the router and the
    // prober follow `path` from its next report on (none: no network changes).
    static std::shared_ptr<RelayTransport> make(NetworkPath *path = nullptr);
    ~RelayTransport();
    RelayTransport(const RelayTransport &) = delete;
    RelayTransport &operator=(const RelayTransport &) = delete;

    RelayRoutes &routes() const { return *m_routes; }
    LanRouter &lan() const { return *m_lan; }
    RelayProbe &probe() const { return *m_probe; }

    // What host labels (which live below this layer) read of these routes:
    // the base in use for a host and the host names of the built-in relays.
    // Once the transport is gone, the view knows no base.
    RelayRouteView routeView() const;
    // A view of no routes that still names the built-in relays: for labels
    // made where no transport is handed.
    static RelayRouteView builtInView();

    // What a request to a relayed host fails with when it was handed no
    // transport: it never reaches the host another way.
    static HostError missing();

private:
    explicit RelayTransport(NetworkPath *path);

    std::shared_ptr<RelayRoutes> m_routes;
    std::shared_ptr<LanRouter> m_lan;
    std::unique_ptr<RelayProbe> m_probe;
};

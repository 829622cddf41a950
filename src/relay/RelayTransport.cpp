/*
 * Builds the shared relay transport and the views that labels read of it. The routes are made
 * first and the same shared routes go to the prober, so what it measures is what requests route
 * by. The view's closures hold only a weak reference and never keep the transport alive.
 */
#include "relay/RelayTransport.h"

#include "relay/LanRouter.h"
#include "relay/RelayProbe.h"
#include "relay/RelayRoutes.h"
#include "text/Localization.h"

RelayTransport::RelayTransport(NetworkPath *path)
    : m_routes(std::make_shared<RelayRoutes>()), m_lan(LanRouter::make(path)),
      m_probe(std::make_unique<RelayProbe>(m_routes, path))
{
}

RelayTransport::~RelayTransport() = default;

std::shared_ptr<RelayTransport> RelayTransport::make(NetworkPath *path)
{
    // make_shared cannot reach the private constructor; the object must be owned by a shared_ptr
    // for weak_from_this in routeView to work.
    return std::shared_ptr<RelayTransport>(new RelayTransport(path));
}

RelayRouteView RelayTransport::builtInView()
{
    RelayRouteView view;
    for (const QUrl &base : KnownRelays::builtIn())
        view.builtInHosts.append(base.host());
    return view;
}

RelayRouteView RelayTransport::routeView() const
{
    RelayRouteView view = builtInView();
    const std::weak_ptr<const RelayTransport> weak = weak_from_this();
    view.current = [weak](const RelayChannel &channel, const QUrl &pairedAt) -> std::optional<QUrl> {
        if (const auto transport = weak.lock())
            return transport->routes().current(channel, pairedAt);
        return std::nullopt;
    };
    view.address = [weak](const RelayChannel &channel, const QUrl &pairedAt, qint64 bytes) {
        if (const auto transport = weak.lock())
            return transport->routes().address(channel, pairedAt, bytes);
        // Once the transport is gone, the paired address itself is the answer.
        return pairedAt;
    };
    return view;
}

HostError RelayTransport::missing()
{
    return HostError(L("这台主机经加密中继连接，但这次请求没有可用的中继连接。"));
}

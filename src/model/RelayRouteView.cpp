/*
 * Builds a host's route address on a relay base by appending "h/" and the host ID after ensuring a
 * trailing slash.
 */
#include "model/RelayRouteView.h"

QUrl RelayRouteView::routeAddress(const QUrl &base, const QString &hostID)
{
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("h/") + hostID);
    return url;
}

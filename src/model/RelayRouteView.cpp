#include "model/RelayRouteView.h"

#include <QMutex>

namespace {
QMutex g_lock;

RelayRouteView &storage()
{
    static RelayRouteView view;
    return view;
}
} // namespace

RelayRouteView RelayRouteView::installed()
{
    QMutexLocker lock(&g_lock);
    return storage();
}

RelayRouteView RelayRouteView::install(RelayRouteView view)
{
    QMutexLocker lock(&g_lock);
    std::swap(storage(), view);
    return view;
}

QUrl RelayRouteView::routeAddress(const QUrl &base, const QString &hostID)
{
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("h/") + hostID);
    return url;
}

#include "ui-kit/KitImages.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {
std::function<bool(const QString &)> &testLookup()
{
    static std::function<bool(const QString &)> lookup;
    return lookup;
}
} // namespace

QString KitImages::path(const QString &name)
{
    if (name.isEmpty())
        return {};
    for (const char *extension : {".svg", ".png"}) {
        const QString candidate = QStringLiteral(":/images/") + name + QLatin1String(extension);
        if (QFile::exists(candidate))
            return candidate;
    }
    return {};
}

bool KitImages::exists(const QString &name)
{
    if (testLookup())
        return testLookup()(name);
    return !path(name).isEmpty();
}

void KitImages::setLookupForTesting(std::function<bool(const QString &)> lookup)
{
    testLookup() = std::move(lookup);
}

QPixmap KitImages::pixmap(const QString &name, int side, qreal devicePixelRatio)
{
    const QString path = KitImages::path(name);
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    if (path.isEmpty())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (path.endsWith(u".svg")) {
        QSvgRenderer renderer(path);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(0, 0, side, side));
    } else {
        const QImage source(path);
        const QSize fitted = source.size().scaled(QSize(side, side), Qt::KeepAspectRatio);
        painter.drawImage(QRectF((side - fitted.width()) / 2.0, (side - fitted.height()) / 2.0,
                                 fitted.width(), fitted.height()),
                          source);
    }
    return pixmap;
}

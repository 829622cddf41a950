/*
 * Finds a named image among the application's resources, trying an SVG before a PNG, and renders
 * it into a transparent square bitmap sized for a device pixel ratio. resources() builds a shared
 * set whose membership test is that same path lookup, while other sets can be given their own
 * test. pixmap() and image() read their pixels from the resources whatever set asks.
 */
#include "ui-kit/KitImages.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

QString KitImages::path(const QString &name)
{
    if (name.isEmpty())
        return {};
    // SVG is tried first, so when both "logo.svg" and "logo.png" exist the vector version wins and
    // scales without blur.
    for (const char *extension : {".svg", ".png"}) {
        const QString candidate = QStringLiteral(":/images/") + name + QLatin1String(extension);
        if (QFile::exists(candidate))
            return candidate;
    }
    return {};
}

const KitImages &KitImages::resources()
{
    // Built once, on first call. Its lookup calls path() every time, so whether an image exists is
    // never cached.
    static const KitImages images([](const QString &name) { return !KitImages::path(name).isEmpty(); });
    return images;
}

KitImages::KitImages(Lookup exists) : m_exists(std::move(exists)) {}

bool KitImages::exists(const QString &name) const
{
    // A set made with an empty Lookup reports every name as absent instead of calling an empty
    // function.
    return m_exists && m_exists(name);
}

QPixmap KitImages::pixmap(const QString &name, int side, qreal devicePixelRatio)
{
    return QPixmap::fromImage(image(name, side, devicePixelRatio));
}

QImage KitImages::image(const QString &name, int side, qreal devicePixelRatio)
{
    const QString path = KitImages::path(name);
    // The buffer is in device pixels. For example, side 20 at ratio 2 gives 40×40 pixels, while
    // the painting below works in 20-point coordinates because the ratio is set on the image.
    QImage picture(QSize(side, side) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    // A name with no image still yields a fully transparent square of the requested size.
    if (path.isEmpty())
        return picture;
    {
        // Painting ends before the picture is handed out.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (path.endsWith(u".svg")) {
            QSvgRenderer renderer(path);
            renderer.setAspectRatioMode(Qt::KeepAspectRatio);
            renderer.render(&painter, QRectF(0, 0, side, side));
        } else {
            const QImage source(path);
            // Example: a 200×100 PNG fitted into side 40 becomes 40×20, drawn at (0, 10), with
            // transparent bands above and below.
            const QSize fitted = source.size().scaled(QSize(side, side), Qt::KeepAspectRatio);
            painter.drawImage(QRectF((side - fitted.width()) / 2.0, (side - fitted.height()) / 2.0,
                                     fitted.width(), fitted.height()),
                              source);
        }
    }
    return picture;
}

/*
 * Looks a symbol's SVG up in the bundled resources, caching its bytes per name, and renders it
 * into a pixmap after swapping in the requested colours. Names without a drawing fall back to the
 * desktop icon theme. Rendered pixmaps are kept in QPixmapCache under a key built from every input
 * that changes the result.
 */
#include "ui-kit/Symbols.h"

#include "ui-kit/Look.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {
QString resourcePath(const QString &name)
{
    // A few drawings are kept under a plainer file name than the symbol they draw.
    static const QHash<QString, QString> files{
        {QStringLiteral("puzzlepiece.extension"), QStringLiteral("plugin.extension")}};
    return QStringLiteral(":/symbols/") + files.value(name, name) + QStringLiteral(".svg");
}

QByteArray drawing(const QString &name)
{
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QFile file(resourcePath(name));
        // A missing or unreadable file is stored as empty bytes, so it is tried only once per run
        // and afterwards reads as having no drawing.
        it = cache.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}
} // namespace

namespace Symbols {
bool has(const QString &name)
{
    return !drawing(name).isEmpty();
}

QString themeName(const QString &name)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("globe"), QStringLiteral("preferences-desktop-locale")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("dialog-information")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
    };
    // Names not in the table are passed to the theme unchanged.
    return names.value(name, name);
}

QPixmap pixmap(const QString &name, const QColor &color, int side, qreal devicePixelRatio,
               const QColor &inner)
{
    QByteArray svg = drawing(name);
    if (svg.isEmpty()) {
        const QIcon themed = QIcon::fromTheme(themeName(name));
        if (!themed.isNull())
            return themed.pixmap(QSize(side, side), devicePixelRatio);
        // With neither a drawing nor a themed icon, the caller still gets a transparent pixmap of
        // the size it asked for.
        QPixmap result(QSize(side, side) * devicePixelRatio);
        result.setDevicePixelRatio(devicePixelRatio);
        result.fill(Qt::transparent);
        return result;
    }
    const QColor cutOut = inner.isValid() ? inner : Look::shared().color(&Ink::paper);
    const QByteArray knockout = cutOut.name(QColor::HexRgb).toLatin1();
    // A symbol is drawn again and again in the same colours and size (every
    // row, every refresh of a control): each drawing parses its SVG.
    const QString key = QStringLiteral("symbol|%1|%2|%3|%4|%5")
                            .arg(name, QString::fromLatin1(knockout))
                            .arg(quint64(color.rgba64()))
                            .arg(side)
                            .arg(devicePixelRatio);
    QPixmap result;
    if (QPixmapCache::find(key, &result))
        return result;
    result = QPixmap(QSize(side, side) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    // The drawing's white fill stands for its cut-out marks and takes the inner colour.
    // currentColor takes the colour's RGB, and its alpha goes to an opacity attribute on the root
    // element, so a colour at alpha 0.5 adds opacity="0.5".
    svg.replace("#FFFFFF", knockout);
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    if (color.alphaF() < 1.0)
        svg.replace("<svg ", QByteArray("<svg opacity=\"") + QByteArray::number(color.alphaF()) + "\" ");
    {
        // The painter must end before the pixmap is cached; rendering into a logical rect of side
        // by side fills all its device pixels, 32 by 32 for side 16 at ratio 2.
        QSvgRenderer renderer(svg);
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    QPixmapCache::insert(key, result);
    return result;
}

QIcon icon(const QString &name, const QColor &color, int side)
{
    QIcon result;
    // Icons are always rendered at ratio 2.
    result.addPixmap(pixmap(name, color, side, 2.0));
    return result;
}
} // namespace Symbols

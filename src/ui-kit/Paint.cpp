#include "ui-kit/Paint.h"

#include "ui-kit/Look.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPalette>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace paint {
QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsule(const QRectF &rect)
{
    return rounded(rect, rect.height() / 2);
}

void fill(QPainter &painter, const QRectF &rect, qreal radius, const QBrush &brush)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(rounded(rect, radius));
    painter.restore();
}

void strokeInside(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color, qreal width)
{
    if (color.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    const qreal half = width / 2;
    painter.drawPath(rounded(rect.adjusted(half, half, -half, -half), std::max<qreal>(0, radius - half)));
    painter.restore();
}

namespace {
void drawShadow(QPainter &painter, const QPainterPath &shape, qreal opacity, qreal radius, QPointF offset)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(offset);
    // Concentric strokes of falling weight stand in for a Gaussian blur: the
    // widest and faintest reaches `radius` beyond the shape.
    const int steps = 12;
    for (int i = steps; i >= 1; --i) {
        const qreal reach = radius * qreal(i) / steps;
        QColor color(0, 0, 0);
        color.setAlphaF(float(opacity * 1.6 / steps * (1.0 - qreal(i - 1) / steps)));
        painter.setPen(QPen(color, 2 * reach, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    QColor core(0, 0, 0);
    core.setAlphaF(float(opacity * 0.6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(core);
    painter.drawPath(shape);
    painter.restore();
}

// Where the strokes land in device pixels, when the painter maps to the device
// by a translation and an even scale only (the window's pixel ratio); nothing
// when it rotates, shears or stretches.
std::optional<QRect> deviceBounds(const QPainter &painter, const QPainterPath &shape, qreal radius,
                                  QPointF offset)
{
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m11() != toDevice.m22())
        return std::nullopt;
    const qreal reach = radius + 2;
    QRectF logical = shape.controlPointRect().translated(offset).adjusted(-reach, -reach, reach, reach);
    if (painter.hasClipping())
        logical &= painter.clipBoundingRect();
    QRect device = toDevice.mapRect(logical).toAlignedRect();
    // A widget is painted through the clip of the region being repainted,
    // kept by the engine in device pixels, on its window's image.
    const QPaintEngine *engine = painter.paintEngine();
    if (const QRegion repainted = engine->systemClip(); !repainted.isEmpty())
        device &= repainted.boundingRect();
    if (const QPaintDevice *target = engine->paintDevice(); target && target->devType() == QInternal::Image)
        device &= static_cast<const QImage *>(target)->rect();
    return device;
}
} // namespace

void shadow(QPainter &painter, const QPainterPath &shape, qreal opacity, qreal radius, QPointF offset)
{
    // Qt's raster engine splits every fill of more than a few dozen spans
    // among the threads of the global pool and waits for them, unless it runs
    // on one of them: a shadow's wide strokes make hundreds of such fills,
    // whose hand-overs cost more than the strokes. So the GUI thread hands the
    // whole shadow to one thread of the pool, which draws it on an image of
    // its own (the one device Qt lets any thread paint on), and lays that
    // image over the painter's device. Laying layers over one another is
    // associative: the pixels are those drawn in place, up to rounding. The
    // painter itself is only touched here, on its own thread. Any case this
    // does not cover exactly (another engine or thread, a rotation, another
    // way of compositing, no thread of the pool free) draws in place.
    const QPaintEngine *engine = painter.paintEngine();
    const QCoreApplication *application = QCoreApplication::instance();
    if (!engine || engine->type() != QPaintEngine::Raster || !application ||
        QThread::currentThread() != application->thread() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        drawShadow(painter, shape, opacity, radius, offset);
        return;
    }
    const std::optional<QRect> bounds = deviceBounds(painter, shape, radius, offset);
    if (!bounds) {
        drawShadow(painter, shape, opacity, radius, offset);
        return;
    }
    if (bounds->isEmpty())
        return;
    const QRect area = *bounds;
    // The image's painter maps as the given one does, moved to the image's
    // corner; it takes the painter's opacity so that each stroke is as faint
    // as in place, and the image is then laid at full opacity. A shadow is
    // black, so the image keeps only how much of it covers each pixel: a
    // byte a pixel, a quarter of the memory of colour for the same pixels.
    const QTransform toImage = painter.deviceTransform() * QTransform::fromTranslate(-area.x(), -area.y());
    const qreal layerOpacity = painter.opacity();
    QImage layer(area.size(), QImage::Format_Alpha8);
    auto draw = [&] {
        layer.fill(Qt::transparent);
        QPainter onLayer(&layer);
        onLayer.setTransform(toImage);
        onLayer.setOpacity(layerOpacity);
        drawShadow(onLayer, shape, opacity, radius, offset);
    };
    QSemaphore drawn;
    if (QThreadPool::globalInstance()->tryStart([&] {
            draw();
            drawn.release();
        }))
        drawn.acquire();
    else
        draw();
    // Laid pixel for pixel on the device: at the pixel ratio the painter
    // scales by, in the logical rectangle that covers exactly `area`.
    const qreal ratio = painter.deviceTransform().m11();
    layer.setDevicePixelRatio(ratio);
    painter.save();
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QTransform fromDevice = painter.deviceTransform().inverted();
    painter.drawImage(fromDevice.mapRect(QRectF(area)), layer);
    painter.restore();
}

void styleScrollBars(QWidget *scrollArea)
{
    auto apply = [scrollArea] {
        QColor handle = Look::shared().color(&Ink::muted);
        handle.setAlphaF(0.45f);
        const QString rgba = QStringLiteral("rgba(%1,%2,%3,%4)")
                                 .arg(handle.red())
                                 .arg(handle.green())
                                 .arg(handle.blue())
                                 .arg(handle.alphaF(), 0, 'f', 2);
        scrollArea->setStyleSheet(
            QStringLiteral(
                "QScrollBar:vertical{background:transparent;width:10px;margin:2px 2px 2px 0;}"
                "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:28px;}"
                "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
                "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}")
                .arg(rgba));
    };
    apply();
    QObject::connect(&Look::shared(), &Look::changed, scrollArea, apply);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}
} // namespace paint

#include "ui-kit/Paint.h"

#include "ui-kit/Look.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>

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

void shadow(QPainter &painter, const QPainterPath &shape, qreal opacity, qreal radius, QPointF offset)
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

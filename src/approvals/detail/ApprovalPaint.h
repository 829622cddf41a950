/*
 * Drawing helpers for the approval views. Each shape is built by rounded, fill and strokeInside
 * turn on antialiasing before they paint, and setColor gives a widget one text colour through its
 * palette. The render hint, and in strokeInside the pen and brush, stay set on the painter after
 * the call returns.
 */
#pragma once

#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

// Small drawing helpers the approval views share.
namespace approvalpaint {
inline QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

inline void fill(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(rect, radius), color);
}

// A border drawn inside the edge of `rect`.
inline void strokeInside(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color,
                         qreal width = 1)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = width / 2;
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the path is inset by half the pen width to keep the whole
    // stroke inside rect, and the radius shrinks by the same amount so the inner curve stays
    // concentric. For example, width 2 and radius 8 inset the rect by 1 and draw with radius 7.
    painter.drawPath(rounded(rect.adjusted(half, half, -half, -half), radius - half));
}

inline void setColor(QWidget *widget, const QColor &color)
{
    // Labels draw with WindowText and editable text views draw with Text, so both roles are set to
    // cover either kind of widget.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}
} // namespace approvalpaint

#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

class QWidget;

namespace paint {
QPainterPath rounded(const QRectF &rect, qreal radius);
QPainterPath capsule(const QRectF &rect);
// Fills `rect` rounded by `radius`.
void fill(QPainter &painter, const QRectF &rect, qreal radius, const QBrush &brush);
// A 1-point border drawn inside the rounded rectangle.
void strokeInside(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color,
                  qreal width = 1.0);
// A soft shadow of `shape`: black at `opacity`, spread over `radius`, moved by `offset`.
void shadow(QPainter &painter, const QPainterPath &shape, qreal opacity, qreal radius, QPointF offset);
// Thin scroll bars without arrows, in the palette's muted colour, that keep
// following the look.
void styleScrollBars(QWidget *scrollArea);
// Sets a label's text colour without touching its font.
void setTextColor(QWidget *widget, const QColor &color);
} // namespace paint

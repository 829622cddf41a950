/*
 * Shared helpers for the run views: fonts from the typography roles, widgets coloured from the
 * shared look, symbol labels, and a layout clearer. Panel paints a rounded fill and an optional
 * border, and repaints when its fill changes.
 */
#include "runs/detail/RunViewKit.h"

#include "ui-kit/Fonts.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace runview {
QFont role(TextRole::Kind kind, std::optional<FontWeight> weight)
{
    QFont font = fonts::textRoleFont(kind);
    // Without a weight, the role's own weight stays.
    if (weight)
        font.setWeight(fonts::nativeWeight(*weight));
    return font;
}

QFont sized(double size, FontWeight weight, FontDesign design)
{
    return fonts::styledFont(size, weight, design);
}

void setColor(QWidget *widget, InkColor Ink::*field, double opacity)
{
    QPalette palette = widget->palette();
    const QColor c = ink(field, opacity);
    // Setting all three roles lets labels, text fields and buttons take the same colour.
    palette.setColor(QPalette::WindowText, c);
    palette.setColor(QPalette::Text, c);
    palette.setColor(QPalette::ButtonText, c);
    widget->setPalette(palette);
}

QLabel *symbol(const QString &name, InkColor Ink::*field, int side, QWidget *parent)
{
    auto *out = new PlainLabel(parent);
    out->setPixmap(Symbols::pixmap(name, ink(field), side));
    // The label is fixed to the pixmap's side, so layouts neither stretch nor shrink the symbol.
    out->setFixedSize(side, side);
    out->setAccessibleName(name);
    return out;
}

void clear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Later, not now: the widget may be the button whose click is
            // rebuilding its view. Out of the tree at once all the same.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout *inner = item->layout())
            clear(inner);
        // The layout item itself is deleted at once; only its widget waits for deleteLater.
        delete item;
    }
}

Panel::Panel(std::optional<InkColor Ink::*> fill, double radius, std::optional<InkColor Ink::*> border,
             QWidget *parent, double fillOpacity)
    : QWidget(parent), m_fill(fill), m_radius(radius), m_border(border), m_fillOpacity(fillOpacity)
{}

void Panel::setFill(std::optional<InkColor Ink::*> fill, double opacity)
{
    m_fill = fill;
    m_fillOpacity = opacity;
    update();
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the 1-pixel border on pixel centres, so antialiasing does not
    // clip it at the widget's edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    if (m_fill)
        painter.fillPath(path, ink(*m_fill, m_fillOpacity));
    if (m_border) {
        painter.setPen(QPen(ink(*m_border), 1));
        painter.drawPath(path);
    }
}
} // namespace runview

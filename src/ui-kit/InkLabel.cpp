/*
 * Makes labels in a palette colour. inkLabel() builds a one-off PlainLabel whose font and colour
 * are fixed when it is made. InkLabel instead keeps its size, weight, colour member and full text,
 * reapplies them through restyle() on every look change, and elides the full text to its width
 * when asked.
 */
#include "ui-kit/InkLabel.h"

#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"

QLabel *inkLabel(const QString &text, const QFont &font, InkColor Ink::*field, QWidget *parent,
                 const LabelOptions &options)
{
    auto *label = new PlainLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(options.wraps);
    if (options.namedByText)
        label->setAccessibleName(text);
    paint::setTextColor(label, ink(field, options.opacity));
    return label;
}

QLabel *inkLabel(const QString &text, TextRole::Kind role, InkColor Ink::*field, QWidget *parent,
                 const LabelOptions &options)
{
    return inkLabel(text, fonts::textRoleFont(role), field, parent, options);
}

InkLabel::InkLabel(const QString &text, double size, FontWeight weight, InkColor Ink::*color, QWidget *parent)
    : PlainLabel(text, parent), m_size(size), m_weight(weight), m_color(color), m_full(text)
{
    restyle();
    // With the label as context, the connection ends when the label is destroyed.
    connect(&Look::shared(), &Look::changed, this, [this] { restyle(); });
}

void InkLabel::setColor(InkColor Ink::*color)
{
    m_color = color;
    restyle();
}

void InkLabel::setWeight(FontWeight weight)
{
    m_weight = weight;
    restyle();
}

void InkLabel::setElide(Qt::TextElideMode mode)
{
    m_elide = mode;
    elide();
}

void InkLabel::setFullText(const QString &text)
{
    m_full = text;
    if (m_elide == Qt::ElideNone)
        setText(text);
    else
        elide();
}

// While eliding, a width of 16 lets layouts shrink the label below its text; elide() uses the same
// floor.
QSize InkLabel::minimumSizeHint() const
{
    if (m_elide == Qt::ElideNone)
        return QLabel::minimumSizeHint();
    return {16, QLabel::minimumSizeHint().height()};
}

void InkLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void InkLabel::restyle()
{
    setFont(fonts::styledFont(m_size, m_weight));
    paint::setTextColor(this, ink(m_color));
    elide();
}

void InkLabel::elide()
{
    if (m_elide == Qt::ElideNone)
        return;
    // Always elides m_full, never the shown text, so widening the label brings the cut characters
    // back; the tooltip carries the full text only while it is cut.
    setText(fontMetrics().elidedText(m_full, m_elide, qMax(16, width())));
    setPlainToolTip(this, text() == m_full ? QString() : m_full);
}

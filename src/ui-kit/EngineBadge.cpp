/*
 * Paints a small capsule naming an engine or a given name, fixed to the size its text needs. The
 * label and hue come from EngineBadge::shown once, at construction, and never change after.
 * sizeHint and paintEvent both use labelFont and the same margins, so the measured width matches
 * what is drawn.
 */
#include "ui-kit/EngineBadge.h"

#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"

#include <QFontMetricsF>
#include <QPainter>

// Each listed hue maps to one fixed RGB colour. A value outside the switch falls through to a
// default, invalid QColor.
QColor engineColor(EngineHue hue)
{
    switch (hue) {
    case EngineHue::orange:
        return QColor(0xFF, 0x95, 0x00);
    case EngineHue::green:
        return QColor(0x34, 0xC7, 0x59);
    case EngineHue::purple:
        return QColor(0xAF, 0x52, 0xDE);
    case EngineHue::cyan:
        return QColor(0x32, 0xAD, 0xE6);
    case EngineHue::blue:
        return QColor(0x00, 0x7A, 0xFF);
    case EngineHue::indigo:
        return QColor(0x58, 0x56, 0xD6);
    case EngineHue::gray:
        return QColor(0x8E, 0x8E, 0x93);
    }
    return {};
}

EngineStyle EngineBadge::shown(const QString &engine, const std::optional<QString> &name)
{
    // With a name, the style comes from EngineStyle::forName and `engine` is ignored. Without one,
    // it is built from `engine`.
    return name ? EngineStyle::forName(*name) : EngineStyle(engine);
}

EngineBadge::EngineBadge(const QString &engine, const std::optional<QString> &name, QWidget *parent)
    : KitWidget(parent), m_style(shown(engine, name))
{
    setObjectName(QStringLiteral("engineBadge"));
    setAccessibleName(m_style.name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont EngineBadge::labelFont() const
{
    return fonts::styledFont(10.5, FontWeight::semibold);
}

QSize EngineBadge::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // Width is 6 margin, 6 dot, 4 gap, the label and 6 margin, rounded up. For example, a 40.3 px
    // label gives 62.3, so 63. Height is the text height plus 4.
    const qreal width = 6 + 6 + 4 + metrics.horizontalAdvance(m_style.name) + 6;
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height() + 4)));
}

void EngineBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(paint::capsule(bounds), color(&Ink::surface));
    const qreal mid = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(engineColor(m_style.hue));
    // The 6 px dot is centred on the mid line, so its top is mid − 3.
    painter.drawEllipse(QRectF(6, mid - 3, 6, 6));
    painter.setFont(labelFont());
    painter.setPen(ink(&Ink::text, 0.85));
    // The text starts at 16, which is the 6 margin plus the 6 dot plus the 4 gap, the same sum
    // sizeHint uses.
    painter.drawText(QRectF(16, 0, bounds.width() - 16, bounds.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     m_style.name);
}

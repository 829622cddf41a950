/*
 * Paints one sidebar action row by hand: an icon and a title, a hover fill, and dimming when
 * disabled, with primary rows drawn in a stronger text colour. Hover is tracked through the enter
 * and leave events. setTitle keeps the accessible name the same as the visible text.
 */
#include "window/SidebarActionRow.h"

#include "ui-kit/Look.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/Symbols.h"

#include <QPainter>


SidebarActionRow::SidebarActionRow(const QString &title, const QString &icon, bool primary,
                                                 QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_primary(primary)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
}

void SidebarActionRow::setTitle(const QString &title)
{
    setText(title);
    setAccessibleName(title);
    update();
}

QSize SidebarActionRow::sizeHint() const
{
    return {200, 30};
}

void SidebarActionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled row shows no hover, even with the mouse over it.
    const bool hovered = m_hovered && isEnabled();
    if (hovered)
        paint::fill(painter, QRectF(rect()), 8, ink(&Ink::selected, 0.55));
    // Disabled rows are drawn at 45%; for example, a disabled primary title gets 0.82 × 0.45 ≈
    // 0.37 alpha.
    const double alpha = isEnabled() ? 1.0 : 0.45;
    const QColor iconColor = hovered ? ink(&Ink::text, alpha) : ink(&Ink::muted, alpha);
    const QPixmap icon = Symbols::pixmap(m_icon, iconColor, 14, devicePixelRatioF());
    // The icon sits at x 11 and is centred vertically; at the hinted height of 30, its top is at
    // 8.
    painter.drawPixmap(QRectF(8 + 3, (height() - 14) / 2.0, 14, 14), icon, icon.rect());
    painter.setFont(fonts::textRoleFont(TextRole::Kind::session));
    painter.setPen(hovered ? ink(&Ink::text, alpha)
                           : (m_primary ? ink(&Ink::text, 0.82 * alpha) : ink(&Ink::muted, alpha)));
    // The title starts at x 36, past the icon column, and leaves 8 pixels free at the right edge.
    painter.drawText(QRect(8 + 20 + 8, 0, width() - 36 - 8, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

void SidebarActionRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarActionRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

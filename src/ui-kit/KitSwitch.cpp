/*
 * Draws a check box as a capsule switch in the shared Look's colours, with its text to the right;
 * each instance chooses its track size. Checked state, keyboard handling and toggling remain
 * QCheckBox's.
 */
#include "ui-kit/KitSwitch.h"

#include "ui-kit/Look.h"

#include <QPainter>
#include <QPainterPath>

KitSwitch::KitSwitch(const QString &text, QWidget *parent, QSize track)
    : QCheckBox(text, parent), m_track(track)
{
    setCursor(Qt::PointingHandCursor);
}

QSize KitSwitch::sizeHint() const
{
    // Example: a regular 36×20 track with text 50 wide gives width 36 + 60 + 4 = 100. The height
    // is the larger of 24 and the text height plus 4.
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 10;
    return {m_track.width() + textWidth + 4, std::max(m_track.height() + 4, fontMetrics().height() + 4)};
}

bool KitSwitch::hitButton(const QPoint &pos) const
{
    // A click anywhere on the widget, text included, toggles it, not just on the track.
    return rect().contains(pos);
}

void KitSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look &look = Look::shared();
    if (!isEnabled())
        painter.setOpacity(0.45);
    // The track starts 2 points in and is centred vertically.
    const QRectF track(2, (height() - m_track.height()) / 2.0, m_track.width(), m_track.height());
    QPainterPath capsule;
    capsule.addRoundedRect(track, m_track.height() / 2.0, m_track.height() / 2.0);
    QColor off = look.color(&Ink::muted);
    off.setAlphaF(0.4);
    painter.fillPath(capsule, isChecked() ? look.color(&Ink::text) : off);
    // The knob is inset 2 on every side, so it is 16 across on a regular track. When on, it sits 2
    // from the right end.
    const qreal knob = m_track.height() - 4;
    const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.color(&Ink::paper));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(look.color(&Ink::accent), 1.5));
        // The focus ring lies 1.5 outside the track, with its radius grown by the same amount so
        // it stays concentric.
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), m_track.height() / 2.0 + 1.5,
                                m_track.height() / 2.0 + 1.5);
    }
    if (!text().isEmpty()) {
        painter.setPen(look.color(&Ink::text));
        painter.drawText(QRectF(track.right() + 10, 0, width() - track.right() - 10, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

/*
 * Draws a fixed-size ring with a turning arc. A looping animation from 0 to 360 over 900 ms sets
 * the angle and repaints. It starts on show unless reduced motion is on and stops on hide.
 */
#include "compose/detail/Spinner.h"

#include "ui-kit/Look.h"

#include <QPainter>
#include <QVariantAnimation>

namespace composedetail {
Spinner::Spinner(int side, QWidget *parent)
    : QWidget(parent), m_side(side), m_turn(new QVariantAnimation(this))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!Look::shared().reduceMotion())
        m_turn->start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
    // The reset puts the arc back at the top for the next show, and it stays there under reduced
    // motion.
    m_angle = 0;
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor track = Look::shared().color(&Ink::muted);
    track.setAlphaF(0.25);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(frame);
    painter.setPen(QPen(Look::shared().color(&Ink::muted), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are sixteenths of a degree, counted counterclockwise from three o'clock; at
    // angle 0 the 100-degree arc starts at the top and runs clockwise.
    painter.drawArc(frame, int((90 - m_angle) * 16), -100 * 16);
}
} // namespace composedetail

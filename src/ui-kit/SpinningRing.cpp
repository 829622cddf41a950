/*
 * Drives the ring's turn with a looping animation from 0 to 360 degrees that stores each value in
 * m_angle and repaints. Showing the ring restarts the turn and hiding it stops it; setSpinning
 * changes the turn at once only when the ring is visible, otherwise leaving it to the next show.
 */
#include "ui-kit/SpinningRing.h"

#include "text/Localization.h"
#include "ui-kit/Look.h"

#include <QPainter>
#include <QVariantAnimation>

RingStyle RingStyle::loading(int side)
{
    RingStyle style;
    // The line is a ninth of the side but never thinner than 1.5, so side 18 gives 2 and side 9
    // gives 1.5; the ring is then inset by its own line width.
    style.lineWidth = qMax(1.5, side / 9.0);
    style.inset = style.lineWidth;
    style.origin = 0;
    style.sweep = 100;
    return style;
}

SpinningRing::SpinningRing(int side, QWidget *parent) : SpinningRing(side, RingStyle::loading(side), parent)
{}

SpinningRing::SpinningRing(int side, const RingStyle &style, QWidget *parent)
    : QWidget(parent), m_side(side), m_style(style), m_turn(new QVariantAnimation(this))
{
    setFixedSize(side, side);
    setObjectName(QStringLiteral("progressSpinner"));
    setAccessibleName(L("正在加载"));
    // Clicks pass through the ring to whatever lies under it.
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

void SpinningRing::setSpinning(bool spinning)
{
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    if (isVisible())
        restart();
}

bool SpinningRing::turning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

void SpinningRing::restart()
{
    m_turn->stop();
    m_angle = 0;
    if (m_spinning && !Look::shared().reduceMotion())
        m_turn->start();
    update();
}

void SpinningRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    restart();
}

void SpinningRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
    m_angle = 0;
}

void SpinningRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_style.inset;
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_style.trackOpacity > 0) {
        painter.setPen(QPen(ink(m_style.ink, m_style.trackOpacity), m_style.lineWidth));
        painter.drawEllipse(frame);
    }
    painter.setPen(
        QPen(ink(m_style.ink, m_style.arcOpacity), m_style.lineWidth, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, and subtracting the angle turns the start
    // clockwise: origin 0 at angle 90 starts at -1440, which is six o'clock.
    painter.drawArc(frame, int((m_style.origin - m_angle) * 16), int(m_style.sweep * 16));
}

/*
 * Shows a centred loading label followed by three painted dots that light one after another. A
 * looping QVariantAnimation runs from 0 to 3 over three phases. Its value, capped at 2, becomes
 * the lit dot, and only a phase change repaints the dot area. The animation runs only while the
 * widget is visible and motion is not reduced. With reduced motion there is no active dot, so all
 * three dots are drawn at full opacity.
 */
#include "conversation/ConversationLoading.h"

#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

namespace conversationloading {
double dotOpacity(int index, std::optional<int> active)
{
    // With active 1, dots 0, 1 and 2 get 0.3, 1.0 and 0.3.
    return !active || *active == index ? 1.0 : 0.3;
}
} // namespace conversationloading

namespace {
constexpr int dotSide = 4;
constexpr int dotSpacing = 3;
// Three 4-pixel dots and two 3-pixel gaps make 18 pixels.
constexpr int dotsWidth = 3 * dotSide + 2 * dotSpacing;
} // namespace

ConversationLoading::ConversationLoading(QWidget *parent)
    : KitWidget(parent), m_label(new PlainLabel(this)), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("conversationLoading"));
    setAccessibleName(L("正在读取会话"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addStretch(1);
    row->addWidget(m_label);
    // The dots are painted rather than laid out, so their width is reserved here and the label and
    // dots centre together between the stretches.
    row->addSpacing(dotsWidth);
    row->addStretch(1);
    // One element for assistive technology: the label speaks for the stack.
    m_label->setAccessibleName(QString());
    m_animation->setStartValue(0);
    m_animation->setEndValue(3);
    m_animation->setDuration(3 * conversationloading::phaseMs);
    m_animation->setLoopCount(-1);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The interpolated value reaches 3 only at the very end of a loop, so it is capped to keep
        // the index on one of the three dots.
        const int phase = std::min(value.toInt(), 2);
        if (phase != m_phase) {
            m_phase = phase;
            // Repaints only the dots, grown by one pixel on each side to cover antialiased edges.
            update(dotsRect().toAlignedRect().adjusted(-1, -1, 1, 1));
        }
    });
    refresh();
}

std::optional<int> ConversationLoading::activeDot() const
{
    if (look().reduceMotion())
        return std::nullopt;
    return m_phase;
}

void ConversationLoading::refresh()
{
    m_label->setText(L("加载中"));
    m_label->setFont(fonts::styledFont(TextStyle::subheadline, FontWeight::medium));
    paint::setTextColor(m_label, color(&Ink::muted));
    setAccessibleName(L("正在读取会话"));
    // refresh also reacts to a change in reduced motion: it stops the animation, or starts it if
    // the widget is shown and the animation is not already running.
    if (look().reduceMotion())
        m_animation->stop();
    else if (isVisible() && m_animation->state() != QAbstractAnimation::Running)
        m_animation->start();
    update();
}

QRectF ConversationLoading::dotsRect() const
{
    const QRect label = m_label->geometry();
    // Starts 5 pixels past the label's right edge, matching the row spacing, and centres the
    // 4-pixel dots on the label's middle, one pixel lower.
    return QRectF(label.right() + 1 + 5, label.center().y() - dotSide / 2.0 + 1, dotsWidth, dotSide);
}

void ConversationLoading::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dots = dotsRect();
    const QColor muted = color(&Ink::muted);
    for (int i = 0; i < 3; ++i) {
        QColor dot = muted;
        // Scales the ink's own alpha, so a translucent muted colour stays proportionally
        // translucent.
        dot.setAlphaF(muted.alphaF() * conversationloading::dotOpacity(i, activeDot()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(dots.left() + i * (dotSide + dotSpacing), dots.top(), dotSide, dotSide));
    }
}

void ConversationLoading::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
    if (!look().reduceMotion())
        m_animation->start();
}

void ConversationLoading::hideEvent(QHideEvent *event)
{
    // Stopping on hide keeps the animation from ticking while nothing is on screen. showEvent
    // starts it again.
    m_animation->stop();
    KitWidget::hideEvent(event);
}

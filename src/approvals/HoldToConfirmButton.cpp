/*
 * Turns a long press into an action. `begin` starts the fill animation and a wait on the shared
 * clock, and `end` cancels both and shrinks the fill back. The wait runs the action only if the
 * same press is still held when it wakes. The press counter ties these together: every `begin` and
 * `end` bumps it, so a wait left over from an earlier press sees a different number and gives up.
 * Mouse, keys and focus loss all lead to `begin` and `end`, while assistive technology skips the
 * hold through an accessibility factory that runs the action at once.
 */
#include "approvals/HoldToConfirmButton.h"

#include "approvals/detail/ApprovalPaint.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "ui-kit/KitAccessible.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <qcoro/qcorotask.h>

namespace {
// What assistive technology sees of the button: one button whose default
// action ("press", listed first) allows at once, since a screen-reader user
// cannot hold. The stock button's press would only click, which does nothing
// here.
class HoldToConfirmAccessible final : public KitAccessibleWidget
{
public:
    explicit HoldToConfirmAccessible(HoldToConfirmButton *button)
        : KitAccessibleWidget(button, QAccessible::Button)
    {}

    // The press action is put first only while the widget still exists, which makes it the default
    // a screen reader invokes.
    QStringList actionNames() const override
    {
        QStringList names = KitAccessibleWidget::actionNames();
        if (target())
            names.prepend(pressAction());
        return names;
    }

    // Other action names go to the base. Press runs the action only on an enabled button, matching
    // `begin`'s refusal when disabled.
    void doAction(const QString &name) override
    {
        if (name != pressAction()) {
            KitAccessibleWidget::doAction(name);
            return;
        }
        auto *button = static_cast<HoldToConfirmButton *>(target());
        if (button && button->isEnabled())
            button->activateWithoutHolding();
    }
};

// Qt asks this factory for every accessible object it builds. Returning null for anything that is
// not this class leaves other widgets with their usual interface.
QAccessibleInterface *holdToConfirmAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(HoldToConfirmButton::staticMetaObject.className()))
        if (auto *button = qobject_cast<HoldToConfirmButton *>(object))
            return new HoldToConfirmAccessible(button);
    return nullptr;
}
} // namespace

HoldToConfirmButton::HoldToConfirmButton(const QString &title, double duration, std::function<void()> action,
                                         QWidget *parent)
    : QAbstractButton(parent), m_title(title), m_duration(duration), m_action(std::move(action)),
      m_animation(new QVariantAnimation(this))
{
    // A function-local static runs the lambda once per process, so the factory is installed by the
    // first button made and never again.
    static const bool accessible = [] {
        QAccessible::installFactory(holdToConfirmAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("allowApproval"));
    setAccessibleName(title);
    setAccessibleDescription(L("高风险操作，按住约半秒以允许"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The animation only drives the drawn fill. Whether the action runs depends on the clock wait,
    // not on the animation reaching 1.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    connect(&Look::shared(), &Look::changed, this, [this] { update(); });
}

QString HoldToConfirmButton::shownTitle() const
{
    return m_holding ? L("继续按住…") : m_title;
}

QSize HoldToConfirmButton::sizeHint() const
{
    const QFont font = fonts::styledFont(TextStyle::body, FontWeight::semibold);
    const QFontMetrics metrics(font);
    // Width comes from the wider of the title and the holding label, so the button keeps its size
    // when the text swaps mid-press. The 36 is the 18-point text inset on each side used in
    // `paintEvent`.
    const int width = std::max(metrics.horizontalAdvance(m_title), metrics.horizontalAdvance(L("继续按住…")));
    return {width + 36, 44};
}

void HoldToConfirmButton::activateWithoutHolding()
{
    if (m_action)
        m_action();
}

void HoldToConfirmButton::setProgress(double progress)
{
    m_animation->stop();
    m_progress = progress;
    update();
}

void HoldToConfirmButton::begin()
{
    // A second `begin` during a hold, such as a key press while the mouse is down, is ignored, so
    // one hold has one live wait.
    if (m_holding || !isEnabled())
        return;
    m_holding = true;
    const quint64 press = ++m_press;
    m_animation->stop();
    // The fill starts from the current progress, so a press soon after a cancel picks up from
    // where the shrink had reached.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    // Seconds become milliseconds: a duration of 0.5 gives 500.
    m_animation->setDuration(int(m_duration * 1000));
    // With reduced motion the fill stays still during the hold, but the clock wait still runs, so
    // holding works the same.
    if (!Look::shared().reduceMotion())
        m_animation->start();
    update();
    // Started and not awaited. The coroutine holds a guarded pointer, so a button destroyed during
    // the wait is noticed when it wakes.
    waitForHold(this, press, m_duration);
}

QCoro::Task<> HoldToConfirmButton::waitForHold(QPointer<HoldToConfirmButton> self, quint64 press,
                                               double duration)
{
    co_await Clock::shared().sleep(duration);
    // Any `end` in between bumped the counter. A wait for press 3 that wakes after `end` sees 4
    // and does nothing, even if a new hold has begun since.
    if (!self || !self->m_holding || self->m_press != press)
        co_return;
    // Held long enough: the action runs once, then the button rests again.
    self->m_progress = 1;
    // `end` runs first, so the button is already at rest before the action runs and possibly
    // changes it.
    self->end();
    self->activateWithoutHolding();
}

void HoldToConfirmButton::end()
{
    if (!m_holding)
        return;
    m_holding = false;
    // This bump is what makes a pending wait give up.
    ++m_press;
    // With reduced motion the fill snaps to empty; `setProgress` also stops any running animation.
    if (Look::shared().reduceMotion()) {
        setProgress(0);
        return;
    }
    m_animation->stop();
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(0.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // The shrink takes 150 ms with an easing that slows toward empty, independent of the hold
    // duration.
    m_animation->setDuration(150);
    m_animation->start();
    update();
}

void HoldToConfirmButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The press point is the origin that `mouseMoveEvent` measures travel from.
    m_pressPoint = event->position().toPoint();
    begin();
}

void HoldToConfirmButton::mouseMoveEvent(QMouseEvent *event)
{
    // Travel is the Manhattan length: 25 right and 20 down gives 45, past the 40-point limit,
    // which cancels.
    if (m_holding && (event->position().toPoint() - m_pressPoint).manhattanLength() > maxTravel)
        end();
}

void HoldToConfirmButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Releases of other buttons are ignored, so they cannot end a left-button hold.
    if (event->button() == Qt::LeftButton)
        end();
}

void HoldToConfirmButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // These keys are consumed here and never reach the base class, so they never produce an
        // ordinary click.
        if (!event->isAutoRepeat())
            begin();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HoldToConfirmButton::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Auto-repeat keeps sending events while a key is held; skipping its releases keeps the
        // repeat from ending the hold.
        if (!event->isAutoRepeat())
            end();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

// Losing focus mid-hold cancels, since the key release would no longer arrive at this button.
void HoldToConfirmButton::focusOutEvent(QFocusEvent *event)
{
    end();
    QAbstractButton::focusOutEvent(event);
}

void HoldToConfirmButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Look &look = Look::shared();
    const QRectF area = rect();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = approvalpaint::rounded(area, 12);
    painter.setClipPath(shape);
    painter.fillPath(shape, look.color(&Ink::danger));
    QColor sweep = look.color(&Ink::paper);
    sweep.setAlphaF(0.28f);
    // The sweep covers the clamped progress share of the width: at 0.5 on a 200-wide button it
    // fills the left 100.
    painter.fillRect(
        QRectF(area.left(), area.top(), area.width() * std::clamp(m_progress, 0.0, 1.0), area.height()),
        sweep);
    if (!isEnabled())
        painter.fillPath(shape, QColor(0, 0, 0, 40));
    painter.setPen(look.color(&Ink::paper));
    painter.setFont(fonts::styledFont(TextStyle::body, FontWeight::semibold));
    painter.drawText(area.adjusted(18, 0, -18, 0), Qt::AlignCenter, shownTitle());
    if (hasFocus()) {
        QColor ring = look.color(&Ink::paper);
        ring.setAlphaF(0.6f);
        // The focus ring is inset by 2 with radius 10, so it sits inside the 12-radius outline.
        approvalpaint::strokeInside(painter, area.adjusted(2, 2, -2, -2), 10, ring, 1.5);
    }
}

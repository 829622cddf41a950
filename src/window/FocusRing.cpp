/*
 * Draws a keyboard-focus ring as a transparent child of the window, raised over its content. An
 * application-wide event filter sees focus and clicks. The focus reason sets m_keyboard: Tab,
 * Backtab or a shortcut turn it on, and a mouse focus or a click turns it off. follow() then picks
 * the widget to outline and the ancestors to watch. Moves, resizes, shows and hides of the target
 * or of a watched ancestor call place(), which sizes the ring to the target's visible part plus an
 * outset.
 */
#include "window/FocusRing.h"
#include "window/EventWidgets.h"

#include "ui-kit/Look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>

namespace {
// Pixels the ring reaches past the control on each side. The 2-wide stroke is drawn 1 pixel in, so
// it covers the outer 2 of those 3 pixels and leaves a 1-pixel gap from the control.
constexpr int focusRingOutset = 3;
} // namespace

FocusRing::FocusRing(QWidget *window) : QWidget(window), m_window(window)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    qApp->installEventFilter(this);
    connect(&Look::shared(), &Look::changed, this, qOverload<>(&QWidget::update));
    // A focused control that is deleted, or a focus that leaves the window,
    // sends the ring no event of the control's own: the ring would stay drawn
    // where the control was.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // This also clears the ring when the focus moves to another window.
        if (!now || now->window() != m_window)
            follow(nullptr);
    });
}

FocusRing::~FocusRing()
{
    qApp->removeEventFilter(this);
}

VR_ANY_QOBJECT QWidget *FocusRing::outlined(QWidget *widget)
{
    // A column that only holds the keyboard for a moment is no control.
    if (!widget || widget->focusPolicy() == Qt::NoFocus || widget->property("drawsOwnFocusRing").toBool() ||
        widget->inherits("QAbstractItemView"))
        return nullptr;
    // A field that forwards its focus to its text view is outlined whole.
    QWidget *parent = widget->parentWidget();
    // A top-level parent is never outlined in place of its child.
    if (parent && !parent->isWindow() && parent->focusProxy() == widget)
        return parent;
    return widget;
}

VR_ANY_QOBJECT bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        auto *widget = eventWidget(watched);
        if (!widget || widget->window() != m_window)
            break;
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            // Other reasons, such as popup or window activation, leave the mode as it was. So
            // focus coming back after a menu keeps the ring if Tab had put it there.
            m_keyboard = true;
            break;
        case Qt::MouseFocusReason:
            m_keyboard = false;
            break;
        default:
            break;
        }
        follow(widget);
        break;
    }
    case QEvent::MouseButtonPress:
        if (auto *widget = eventWidget(watched);
            widget && m_keyboard && widget->window() == m_window) {
            m_keyboard = false;
            // With m_keyboard now false, follow clears the target and hides the ring until the
            // next keyboard move.
            follow(m_target);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // The watched ancestors stop below the window, so moving or hiding a containing panel
        // re-places the ring as well.
        if (m_target && (watched == m_target || m_watched.contains(eventWidget(watched))))
            place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

VR_ANY_QOBJECT void FocusRing::follow(QWidget *widget)
{
    // The list is cleared before the new target is chosen and rebuilt after, so it always holds
    // only the current target's ancestors.
    watchAncestors(false);
    m_target = m_keyboard ? outlined(widget) : nullptr;
    watchAncestors(true);
    place();
}

VR_ANY_QOBJECT void FocusRing::watchAncestors(bool watch)
{
    if (!watch) {
        m_watched.clear();
        return;
    }
    for (QWidget *w = m_target; w && w != m_window; w = w->parentWidget())
        m_watched.append(w);
}

VR_ANY_QOBJECT void FocusRing::place()
{
    // The ring hides when there is no target, when the target is hidden, or when the target has
    // moved to another window.
    if (!m_target || !m_window || !m_target->isVisible() || m_target->window() != m_window) {
        hide();
        return;
    }
    // The part of the control that shows: clipped by every frame around it.
    QRect visible(m_target->mapTo(m_window, QPoint(0, 0)), m_target->size());
    // Example: a field at window rows 85 to 114 inside a viewport covering rows 0 to 99 keeps rows
    // 85 to 99, 15 high. After the outset, the ring is 21 high.
    for (QWidget *w = m_target->parentWidget(); w && w != m_window; w = w->parentWidget())
        visible &= QRect(w->mapTo(m_window, QPoint(0, 0)), w->size());
    if (visible.isEmpty()) {
        hide();
        return;
    }
    setGeometry(visible.adjusted(-focusRingOutset, -focusRingOutset, focusRingOutset, focusRingOutset));
    show();
    // Raising on every placement keeps the ring above any sibling added after it.
    raise();
    update();
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = ink(&Ink::accent);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
}

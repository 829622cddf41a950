#include "window/FocusKeeper.h"
#include "window/EventWidgets.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>


namespace {
// How many controls the keeper remembers.
constexpr qsizetype historyLength = 24;
} // namespace

FocusKeeper::FocusKeeper(QWidget *window, std::function<void()> fallback)
    : QObject(window), m_window(window), m_fallback(std::move(fallback))
{
    setObjectName(QStringLiteral("focusKeeper"));
    qApp->installEventFilter(this);
    // A focused control deleted sends no event of its own; the focus then
    // goes to nothing.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now)
            scheduleCheck();
    });
}

FocusKeeper::~FocusKeeper()
{
    qApp->removeEventFilter(this);
}

VR_ANY_QOBJECT bool FocusKeeper::inWindow(const QObject *object) const
{
    const QWidget *widget = eventWidget(const_cast<QObject *>(object));
    return widget && m_window && widget->window() == m_window;
}

VR_ANY_QOBJECT bool FocusKeeper::canTake(const QWidget *widget) const
{
    return widget && inWindow(widget) && widget->isVisible() && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

VR_ANY_QOBJECT bool FocusKeeper::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && inWindow(watched))
            m_tabPressed = true;
        break;
    }
    case QEvent::FocusOut:
        if (inWindow(watched))
            scheduleCheck();
        break;
    case QEvent::FocusIn: {
        if (!inWindow(watched))
            break;
        auto *widget = static_cast<QWidget *>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // The toolkit hands the keyboard on "by Tab" from a control that is
        // being hidden; a Tab the user pressed comes first as a key.
        const bool byTab = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        m_movedByItself = byTab && !m_tabPressed;
        m_movedFrom = m_history.isEmpty() ? nullptr : m_history.last().data();
        m_tabPressed = false;
        remember(widget);
        if (m_movedByItself)
            scheduleCheck();
        break;
    }
    case QEvent::Hide:
    case QEvent::EnabledChange:
        if (inWindow(watched) && QApplication::focusWidget() &&
            (watched == QApplication::focusWidget() ||
             static_cast<QWidget *>(watched)->isAncestorOf(QApplication::focusWidget())))
            scheduleCheck();
        break;
    case QEvent::WindowActivate:
        if (watched == m_window)
            scheduleCheck();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

VR_ANY_QOBJECT void FocusKeeper::remember(QWidget *widget)
{
    m_history.removeIf([widget](const QPointer<QWidget> &seen) { return !seen || seen == widget; });
    m_history.append(widget);
    while (m_history.size() > historyLength)
        m_history.removeFirst();
}

void FocusKeeper::scheduleCheck()
{
    if (m_checkPending)
        return;
    m_checkPending = true;
    // Once what moved the focus has finished: a panel deleted later, a
    // window activated after its dialog went.
    QTimer::singleShot(0, this, &FocusKeeper::check);
}

VR_ANY_QOBJECT void FocusKeeper::check()
{
    m_checkPending = false;
    // Only for the window the user works in, and not while a menu or a
    // dialog of its own holds the keyboard.
    if (!m_window || QApplication::activeWindow() != m_window || QApplication::activePopupWidget())
        return;
    QWidget *focus = QApplication::focusWidget();
    // Nothing holds the keyboard: what held it was deleted (with the dialog
    // that was up, or while the window was away). The window's own place
    // takes it, as when the window opens.
    if (!focus || !inWindow(focus)) {
        m_movedByItself = false;
        if (m_fallback)
            m_fallback();
        return;
    }
    // The toolkit passed the keyboard on from a control it hid: back to the
    // newest control before that one, which opened what was hidden.
    const bool passedOn = m_movedByItself && m_history.size() >= 2 && m_history.last() == focus &&
                          m_movedFrom && (!m_movedFrom->isVisible() || !m_movedFrom->isEnabled());
    m_movedByItself = false;
    if (!passedOn)
        return;
    for (qsizetype i = m_history.size() - 1; i >= 0; --i) {
        QWidget *candidate = m_history.at(i);
        if (candidate != focus && candidate != m_movedFrom && canTake(candidate)) {
            candidate->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

#include "ui-kit/WindowPresence.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace {
// The widget's window and the windows it opened over, nearest first.
QList<QWidget *> windowsOf(const QWidget *widget)
{
    QList<QWidget *> windows;
    for (QWidget *window = widget ? widget->window() : nullptr; window;) {
        if (windows.contains(window))
            break;
        windows.append(window);
        QWidget *above = window->parentWidget();
        window = above ? above->window() : nullptr;
    }
    return windows;
}

bool windowShown(const QWidget *window)
{
    return window->isVisible() && !window->isMinimized();
}
} // namespace

WindowPresence::WindowPresence(QWidget *widget) : QObject(widget), m_widget(widget)
{
    if (widget)
        widget->installEventFilter(this);
    watchWindows();
    m_inFront = isInFront(widget);
}

WindowPresence::~WindowPresence()
{
    if (m_widget)
        m_widget->removeEventFilter(this);
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        if (window)
            window->removeEventFilter(this);
}

bool WindowPresence::isInFront(const QWidget *widget)
{
    if (!widget || !widget->isVisible())
        return false;
    const QList<QWidget *> windows = windowsOf(widget);
    return std::all_of(windows.cbegin(), windows.cend(), windowShown);
}

void WindowPresence::watchWindows()
{
    const QList<QWidget *> windows = windowsOf(m_widget);
    for (const QPointer<QWidget> &window : std::as_const(m_windows)) {
        if (window && window != m_widget && !windows.contains(window.data()))
            window->removeEventFilter(this);
    }
    m_windows.clear();
    for (QWidget *window : windows) {
        m_windows.append(window);
        window->installEventFilter(this);
    }
    for (auto it = m_unmapped.begin(); it != m_unmapped.end();) {
        if (std::none_of(windows.cbegin(), windows.cend(), [&](const QWidget *w) { return w == *it; }))
            it = m_unmapped.erase(it);
        else
            ++it;
    }
}

void WindowPresence::reassess()
{
    bool inFront = isInFront(m_widget);
    if (inFront) {
        for (const QPointer<QWidget> &window : std::as_const(m_windows))
            if (window && m_unmapped.contains(window.data()))
                inFront = false;
    }
    if (inFront == m_inFront)
        return;
    m_inFront = inFront;
    // Told on the next turn of the event loop, not from inside the window's
    // event: a window being destroyed hides itself on the way out, and a
    // watcher that redraws on that hide would rebuild widgets the window is
    // tearing down. The watcher goes with its widget, and the news with it.
    QMetaObject::invokeMethod(
        this, [this, inFront] { emit inFrontChanged(inFront); }, Qt::QueuedConnection);
}

bool WindowPresence::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        // Put into another window (or a window put under another one).
        watchWindows();
        reassess();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        // The window system may take a window off the screen (minimised by
        // the window manager, moved to another desktop) while it stays
        // visible to the toolkit: only its spontaneous events say so.
        if (event->spontaneous() &&
            std::any_of(m_windows.cbegin(), m_windows.cend(),
                        [watched](const QPointer<QWidget> &w) { return w == watched; })) {
            if (event->type() == QEvent::Hide)
                m_unmapped.insert(watched);
            else
                m_unmapped.remove(watched);
        }
        reassess();
        break;
    case QEvent::WindowStateChange:
        reassess();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

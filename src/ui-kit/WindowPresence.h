#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class QWidget;

// Whether a widget's window is in front of the user: the widget is shown,
// and its window, and every window that window belongs to (the one a dialog
// opened over), is shown and neither minimised nor taken off the screen by
// the window system. Keyboard focus does not count: on the desktop a window
// beside the one being typed into is still read, so work the user watches
// (a streamed reply, a list kept fresh) goes on while another window has
// the focus, and pauses only when nobody can see it.
//
// Follows the widget into whatever window it is put in. Owned by the widget
// it watches; a widget whose slots read its own members deletes it first in
// its destructor, so that no late window event reaches a half-destroyed
// widget. Main thread only.
class WindowPresence final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowPresence)
public:
    explicit WindowPresence(QWidget *widget);
    ~WindowPresence() override;

    bool inFront() const { return m_inFront; }

    // The same judgement of any widget, now (without the window system's
    // own hiding, which only a watcher sees).
    static bool isInFront(const QWidget *widget);

signals:
    // Emitted on the next turn of the event loop after the change, once per
    // change and in order; `inFront()` already has the new value.
    void inFrontChanged(bool inFront);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindows();
    void reassess();

    QPointer<QWidget> m_widget;
    QList<QPointer<QWidget>> m_windows; // the widget's window, then the windows above it
    QSet<const QObject *> m_unmapped;   // windows the window system took off the screen
    bool m_inFront = false;
};

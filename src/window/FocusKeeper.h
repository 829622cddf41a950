#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Keeps the keyboard in a window. When the toolkit hands the keyboard on
// from a control it hides or disables, it goes back to the control that had
// it before (the one that opened what was hidden), not to whatever control
// follows the hidden one. When nothing holds it any more (the focused
// control was deleted, or the window comes back active after a dialog with
// its control gone), it goes to the window's own place for it (`fallback`),
// as when the window opens. The toolkit alone would leave it nowhere, where
// Tab, Space and Return do nothing.
class FocusKeeper final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusKeeper)
public:
    FocusKeeper(QWidget *window, std::function<void()> fallback);
    ~FocusKeeper() override;

    // Whether `widget` can take the keyboard back: in the window, shown,
    // enabled and reached by Tab.
    bool canTake(const QWidget *widget) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void remember(QWidget *widget);
    void scheduleCheck();
    void check();
    bool inWindow(const QObject *object) const;

    QPointer<QWidget> m_window;
    std::function<void()> m_fallback;
    // The controls that had the keyboard, the newest last.
    QList<QPointer<QWidget>> m_history;
    // The keyboard moved by itself (the toolkit passed it on from a control
    // that was hidden), not by a Tab or a click; and from which control.
    bool m_movedByItself = false;
    QPointer<QWidget> m_movedFrom;
    bool m_tabPressed = false;
    bool m_checkPending = false;
};

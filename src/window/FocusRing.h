#pragma once

#include <QPointer>
#include <QWidget>

// The keyboard focus made visible across a whole window: a ring in the
// accent colour around the control the keyboard reached, drawn above the
// content and passing every click through. It shows once the focus moves by
// Tab, Shift+Tab or a key (F6, a shortcut) and hides when the pointer takes
// over, as the desktop's own focus frames do. Controls that mark their focus
// themselves (the lists' rows) and ones that ask so
// (`drawsOwnFocusRing` property) are left to it.
class FocusRing final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusRing)
public:
    explicit FocusRing(QWidget *window);
    ~FocusRing() override;

    // The control the ring goes around now, or null while it is hidden.
    QWidget *target() const { return isVisible() ? m_target.data() : nullptr; }
    // The widget the ring outlines for a focused `widget`: the box a field
    // forwards its focus to, or the widget itself; null where the ring stays
    // off.
    static QWidget *outlined(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow(QWidget *widget);
    void place();
    void watchAncestors(bool watch);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
    bool m_keyboard = false;
};

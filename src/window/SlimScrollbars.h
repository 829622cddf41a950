#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// Gives every scrolling area of a window the same slim scroll bar: a 4-point
// rounded knob in the muted colour at 0.55 opacity, no track, no arrows. The
// areas there when the window shows are converted before its first frame, as
// is content its window hands over (applyWithin); a probe on the window
// re-examines the tree shortly after it changes (at most once per 0.35
// seconds), so scroll areas made later are converted too; web content keeps
// its own, and a bar its area never shows is left as it is.
class SlimScrollbars final : public QObject
{
    Q_OBJECT
public:
    static constexpr int delayMs = 350;
    explicit SlimScrollbars(QWidget *window);
    // Converts the scroll areas below `root`; returns how many it changed.
    static int apply(QWidget *root);
    // Converts the scroll areas below `content` at once when its window has
    // slim scroll bars: new content then has them in its first frame.
    static void applyWithin(QWidget *content);
    static QString styleSheet();
    bool scheduled() const { return m_scheduled; }
    int passes() const { return m_passes; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installSoon();
    QPointer<QWidget> m_window;
    bool m_scheduled = false;
    int m_passes = 0;
};

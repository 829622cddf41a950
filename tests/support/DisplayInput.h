#pragma once

// Input as a person gives it on an X desktop: keys and pointer buttons made
// by the X server itself (its XTEST extension), so that they reach the
// application the way a keyboard and a mouse do, through the window the
// window manager activated and the keyboard focus it holds, never straight
// into a widget. For the tests that run on a real X server (Xvfb) with a
// window manager; on any other platform `ready()` is false.
//
// Each call returns once the application has handled what it sent: the
// server's events reach the application in order, and a marker sent after
// them tells when the application has read up to there.
#include <QPoint>
#include <QString>
#include <Qt>
#include <memory>

class QWidget;

class DisplayInput final
{
public:
    DisplayInput();
    ~DisplayInput();
    DisplayInput(const DisplayInput &) = delete;
    DisplayInput &operator=(const DisplayInput &) = delete;

    // Connected to the application's X server, with the XTEST extension.
    bool ready() const;

    // A key pressed and let go with `modifiers` held.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The characters typed one after another (printable ASCII).
    void type(const QString &text);
    // The pointer moved to a point on the screen.
    void moveTo(QPoint global);
    void press(Qt::MouseButton button = Qt::LeftButton);
    void release(Qt::MouseButton button = Qt::LeftButton);
    // The wheel turned by `notches` where the pointer is: up for a positive
    // number, down for a negative one.
    void wheel(int notches);
    // The pointer moved to the middle of `widget` and clicked there.
    void click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton);

    // Waits until the application has handled everything sent so far.
    bool settle(int timeoutMs = 10000);

private:
    struct Connection;
    std::unique_ptr<Connection> m_x;
};

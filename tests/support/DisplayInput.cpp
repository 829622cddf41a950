#include "DisplayInput.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {
// The root window's property the markers change. The application's X
// connection watches the root window's properties (the desktop's work area
// lives there), so each change comes back to it as an event, after every
// event the server made before it.
constexpr const char *markerName = "VIRUREVOR_TEST_INPUT_MARKER";

// Counts the marker's changes as the application reads its X events.
class MarkerWatch final : public QAbstractNativeEventFilter
{
public:
    explicit MarkerWatch(quint32 atom) : m_atom(atom) {}
    quint64 seen = 0;
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t *>(event)->atom == m_atom)
            ++seen;
        return false;
    }

private:
    quint32 m_atom;
};

KeySym keysymOf(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Return:
        return XK_Return;
    case Qt::Key_Enter:
        return XK_KP_Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return XK_Tab;
    case Qt::Key_Escape:
        return XK_Escape;
    case Qt::Key_Space:
        return XK_space;
    case Qt::Key_Backspace:
        return XK_BackSpace;
    case Qt::Key_Delete:
        return XK_Delete;
    case Qt::Key_Up:
        return XK_Up;
    case Qt::Key_Down:
        return XK_Down;
    case Qt::Key_Left:
        return XK_Left;
    case Qt::Key_Right:
        return XK_Right;
    case Qt::Key_Home:
        return XK_Home;
    case Qt::Key_End:
        return XK_End;
    case Qt::Key_PageUp:
        return XK_Page_Up;
    case Qt::Key_PageDown:
        return XK_Page_Down;
    case Qt::Key_F6:
        return XK_F6;
    default:
        break;
    }
    // Letters and digits are their own keysyms in lower case.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + (key - Qt::Key_0);
    if (key == Qt::Key_Comma)
        return XK_comma;
    return NoSymbol;
}

unsigned int buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return 3;
    case Qt::MiddleButton:
        return 2;
    default:
        return 1;
    }
}
} // namespace

struct DisplayInput::Connection
{
    Display *display = nullptr;
    Atom marker = 0;
    quint64 sent = 0;
    std::unique_ptr<MarkerWatch> watch;

    ~Connection()
    {
        if (watch)
            QCoreApplication::instance()->removeNativeEventFilter(watch.get());
        if (display)
            XCloseDisplay(display);
    }

    void modifiers(Qt::KeyboardModifiers held, bool down)
    {
        const std::pair<Qt::KeyboardModifier, KeySym> keys[] = {{Qt::ControlModifier, XK_Control_L},
                                                                {Qt::AltModifier, XK_Alt_L},
                                                                {Qt::ShiftModifier, XK_Shift_L}};
        for (const auto &[modifier, sym] : keys)
            if (held.testFlag(modifier))
                XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, CurrentTime);
    }

    void tap(KeySym sym, Qt::KeyboardModifiers held)
    {
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (code == 0)
            return;
        // A character that sits on the shifted level of its key needs Shift.
        if (XkbKeycodeToKeysym(display, code, 0, 0) != sym && XkbKeycodeToKeysym(display, code, 0, 1) == sym)
            held |= Qt::ShiftModifier;
        modifiers(held, true);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        modifiers(held, false);
    }
};

DisplayInput::DisplayInput() : m_x(std::make_unique<Connection>())
{
    if (QGuiApplication::platformName() != u"xcb")
        return;
    m_x->display = XOpenDisplay(nullptr);
    if (!m_x->display)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_x->display, &event, &error, &major, &minor)) {
        XCloseDisplay(m_x->display);
        m_x->display = nullptr;
        return;
    }
    m_x->marker = XInternAtom(m_x->display, markerName, False);
    m_x->watch = std::make_unique<MarkerWatch>(quint32(m_x->marker));
    QCoreApplication::instance()->installNativeEventFilter(m_x->watch.get());
}

DisplayInput::~DisplayInput() = default;

bool DisplayInput::ready() const
{
    return m_x->display != nullptr;
}

void DisplayInput::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (!ready())
        return;
    if (key == Qt::Key_Backtab)
        modifiers |= Qt::ShiftModifier;
    m_x->tap(keysymOf(key), modifiers);
    settle();
}

void DisplayInput::type(const QString &text)
{
    if (!ready())
        return;
    for (const QChar c : text) {
        // Printable ASCII characters are their own keysyms.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            m_x->tap(KeySym(c.unicode()), Qt::NoModifier);
    }
    settle();
}

void DisplayInput::moveTo(QPoint global)
{
    if (!ready())
        return;
    XTestFakeMotionEvent(m_x->display, -1, global.x(), global.y(), CurrentTime);
    settle();
}

void DisplayInput::press(Qt::MouseButton button)
{
    if (!ready())
        return;
    XTestFakeButtonEvent(m_x->display, buttonOf(button), True, CurrentTime);
    settle();
    // The pointer's buttons reach the application through the input
    // extension's own events, which may come after the marker: its view of
    // the buttons tells when they have.
    (void)QTest::qWaitFor([button] { return QGuiApplication::mouseButtons().testFlag(button); }, 10000);
}

void DisplayInput::release(Qt::MouseButton button)
{
    if (!ready())
        return;
    XTestFakeButtonEvent(m_x->display, buttonOf(button), False, CurrentTime);
    settle();
    (void)QTest::qWaitFor([button] { return !QGuiApplication::mouseButtons().testFlag(button); }, 10000);
}

void DisplayInput::wheel(int notches)
{
    if (!ready())
        return;
    // The wheel is buttons 4 (up) and 5 (down) of the core pointer.
    const unsigned int button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
        XTestFakeButtonEvent(m_x->display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_x->display, button, False, CurrentTime);
    }
    settle();
}

void DisplayInput::click(QWidget *widget, Qt::MouseButton button)
{
    if (!ready() || !widget)
        return;
    moveTo(widget->mapToGlobal(widget->rect().center()));
    press(button);
    release(button);
}

bool DisplayInput::settle(int timeoutMs)
{
    if (!ready())
        return false;
    const Window root = DefaultRootWindow(m_x->display);
    const long value = long(++m_x->sent);
    XChangeProperty(m_x->display, root, m_x->marker, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&value), 1);
    XSync(m_x->display, False);
    const quint64 wanted = m_x->sent;
    const bool read = QTest::qWaitFor([&] { return m_x->watch->seen >= wanted; }, timeoutMs);
    // What the events set going (a focus change, a window shown) happens
    // before the next input, as between a person's presses.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return read;
}

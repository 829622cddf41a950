#pragma once

#include <QList>
#include <QString>
#include <optional>

// The chat composer's decisions, without widgets: which state the main
// button shows, which action a click or a key runs, what the menu offers.
namespace chatcomposer {
struct Inputs
{
    bool canSend = false;
    bool busy = false;
    bool picking = false;
    bool running = false;
    bool stopping = false;
    bool steerable = false;
    bool waits = false;
    bool operator==(const Inputs &) const = default;
};

enum class Action
{
    send,
    queue,
    interject,
    stop
};

enum class ButtonState
{
    send,
    sending,
    stop,
    interject,
    queue
};

struct MainButton
{
    ButtonState state = ButtonState::send;
    QString glyph;      // empty while the spinner shows
    int glyphSize = 15; // points
    bool idle = false;  // drawn with the idle send colours
    QString label;      // accessibility label
    QString tooltip;
    QString identifier;
    bool enabled = true;
    bool shortcut = false; // Ctrl-Return
    bool ring = false;     // the turning ring of a pending stop
    bool operator==(const MainButton &) const = default;
};

struct MenuItem
{
    QString title;
    QString symbol;
    std::optional<Action> action; // none: a divider
    bool operator==(const MenuItem &) const = default;
};

bool sendable(const Inputs &in);
// Whether an action does anything now.
bool runs(Action action, const Inputs &in);
MainButton mainButton(const Inputs &in);
// The action of a click on the main button.
Action click(const Inputs &in);
// The small stop button beside the main one.
bool showsSmallStop(const Inputs &in);
// What Alt-Return does; none leaves the key to the text view.
std::optional<Action> alternate(const Inputs &in);
QList<MenuItem> contextMenu(const Inputs &in);
// The most lines the text input shows before it scrolls.
int mostLines(bool largeText);
} // namespace chatcomposer

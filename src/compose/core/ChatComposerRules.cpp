/*
 * Turns one Inputs value into the chat composer's decisions. sendable() is the shared gate.
 * mainButton() picks one of five button states, and click(), showsSmallStop(), alternate() and
 * contextMenu() derive from the same inputs, so the button, Alt-Return and the menu agree.
 */
#include "compose/core/ChatComposerRules.h"

#include "text/Localization.h"

namespace chatcomposer {
bool sendable(const Inputs &in)
{
    return in.canSend && !in.busy && !in.picking;
}

bool runs(Action action, const Inputs &in)
{
    // Stop ignores whether there is anything to send: it runs whenever no stop is already pending.
    switch (action) {
    case Action::send:
        return sendable(in);
    case Action::queue:
        return sendable(in) && in.running;
    case Action::interject:
        return sendable(in) && in.running && in.steerable;
    case Action::stop:
        return !in.stopping;
    }
    // Reached only for a value outside the enum.
    return false;
}

MainButton mainButton(const Inputs &in)
{
    const bool canSend = sendable(in);
    MainButton button;
    button.identifier = QStringLiteral("sendMessage");
    // While a run goes on, the button stays enabled even with nothing to send, because it then
    // stops. The shortcut is off only when a run goes on and nothing is sendable.
    button.enabled = in.running || canSend;
    button.shortcut = !in.running || canSend;
    if (!in.running) {
        button.label = L("发送消息");
        button.tooltip = L("回车发送，Shift+回车换行");
        // Busy means a send is in flight: the spinner shows, so no glyph is set.
        if (in.busy) {
            button.state = ButtonState::sending;
            button.idle = true;
        } else {
            button.state = ButtonState::send;
            button.glyph = QStringLiteral("arrow.up");
            button.idle = !canSend;
        }
        return button;
    }
    // A run with nothing sendable turns the button into stop. A pending stop shows the ring and a
    // different label.
    if (!canSend) {
        button.state = ButtonState::stop;
        button.glyph = QStringLiteral("stop.fill");
        button.glyphSize = 13;
        button.label = in.stopping ? L("正在停止…") : L("停止执行");
        button.tooltip = L("停止执行");
        button.identifier = QStringLiteral("stopMessage");
        button.ring = in.stopping;
        return button;
    }
    // Running and sendable: interject when the run is steerable and `waits` is off, otherwise
    // queue. Example: steerable with `waits` on gives queue.
    if (in.steerable && !in.waits) {
        button.state = ButtonState::interject;
        button.glyph = QStringLiteral("arrow.up");
        button.label = L("插话");
        button.tooltip = L("回车插话，Alt+回车排队到这一轮之后");
        return button;
    }
    button.state = ButtonState::queue;
    button.glyph = QStringLiteral("clock");
    button.label = L("排队发送");
    button.tooltip = in.steerable ? L("回车排队到这一轮之后，Alt+回车插话") : L("回车排队，这一轮结束后发送");
    return button;
}

Action click(const Inputs &in)
{
    // Follows mainButton, so a click matches what is drawn; every state other than stop, queue and
    // interject included, yields `send`.
    return mainButton(in).state == ButtonState::stop ? Action::stop : Action::send;
}

bool showsSmallStop(const Inputs &in)
{
    // Shown exactly when the main button is not stop during a run, so stopping stays one click
    // away.
    return in.running && sendable(in);
}

std::optional<Action> alternate(const Inputs &in)
{
    if (!in.running)
        return std::nullopt;
    // Example: running with `waits` off gives queue; with `waits` on and steerable it gives
    // interject; with `waits` on and not steerable it gives none.
    if (!in.waits)
        return Action::queue;
    if (in.steerable)
        return Action::interject;
    return std::nullopt;
}

QList<MenuItem> contextMenu(const Inputs &in)
{
    QList<MenuItem> items;
    // Outside a run the menu is empty.
    if (!in.running)
        return items;
    if (sendable(in)) {
        if (in.steerable)
            items.append(
                {L("立即插话：加入正在进行的这一轮"), QStringLiteral("arrow.up"), Action::interject});
        items.append({L("排队：这一轮结束后发送"), QStringLiteral("clock"), Action::queue});
        // An entry with no title, symbol or action is the divider between the send choices and
        // stop.
        items.append({QString(), QString(), std::nullopt});
    }
    items.append({L("停止执行"), QStringLiteral("stop.fill"), Action::stop});
    return items;
}

int mostLines(bool largeText)
{
    return largeText ? 3 : 6;
}
} // namespace chatcomposer

#pragma once

#include "focus/core/FocusColumns.h"
#include "model/FocusInboxItem.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>
#include <functional>
#include <optional>

class FocusInboxService;

// What one entry of a card's menu does.
enum class FocusMenuEffect
{
    submenu,
    done,
    todo,    // `on` says set or clear
    waiting, // none: wait forever; `date`: ask again then
    waitingThreeDays,
    later,  // `date`: until then; none: come back now
    custom, // the card's date sheet
    editNote,
    follow, // `on`: follow or unfollow
    openScheduledTasks,
    openRemote, // `url`
    ack,
    restore,
    backToInbox,
    dismiss,
    noMoreReminders,
    endLive,     // the card's confirmation
    reopen,      // older model: the closed conversation comes back
    manualState, // older model: `state` set or cleared
    snooze,      // older model: `date` or none to end it
    resolve      // older model: `on` resolves, off puts back
};

struct FocusMenuEntry
{
    QString text;
    QString symbol;
    QString objectName;
    bool destructive = false;
    FocusMenuEffect effect = FocusMenuEffect::submenu;
    bool on = true;
    std::optional<QDateTime> date;
    std::optional<QString> state;
    QUrl url;
    QList<FocusMenuEntry> submenu;
};

// The entries of a card's menu for its item, in order; absent entries are
// left out, never disabled. `manual` asks for the older menu's manual group;
// `scheduledTasks` says whether the window can open them.
QList<FocusMenuEntry> focusMenu(const FocusInboxItem &item, bool manual, bool scheduledTasks,
                                const QDateTime &now, const QTimeZone &zone);

// What the card does itself when an entry asks for it.
struct FocusCardCommands
{
    std::function<void()> editNote;
    std::function<void()> custom;
    std::function<void()> endLive;
    std::function<void()> openScheduledTasks;
    std::function<void(const QUrl &)> openUrl;
};

// Runs an entry: a host action through focusRun, or a card command.
void triggerFocusMenuEntry(const FocusMenuEntry &entry, const FocusInboxItem &item,
                           QPointer<FocusInboxService> inbox, const FocusErrorSink &error,
                           const FocusCardCommands &commands);

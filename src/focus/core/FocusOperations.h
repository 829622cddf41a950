#pragma once

#include "focus/core/FocusCardMenu.h"
#include "focus/core/FocusCardRules.h"
#include "focus/core/FocusColumns.h"
#include "model/KitToast.h"
#include "model/SavedHost.h"
#include "model/FocusInboxItem.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// What the focus inbox's views read of the window's host and ask of it,
// beside the inbox state they show. The composition root fills it; each
// member holds its source weakly, so a view may outlive it: the reads then
// answer nothing, the writes and the syncs do nothing, opening an item opens
// nothing, and a card's host action fails with the line asking to connect
// the host.
struct FocusOperations
{
    // The id of the saved host selected now.
    std::function<std::optional<QString>()> selectedHostId;
    // The version of the inbox the selected host speaks.
    std::function<std::optional<qint64>()> inboxVersion;
    // Calls `changed` while `receiver` lives whenever the saved hosts
    // change, and whenever the selected host's information arrives.
    std::function<void(QObject *receiver, std::function<void()> changed)> onHostsChanged;
    std::function<void(QObject *receiver, std::function<void()> changed)> onHostInfoChanged;

    // Opens the item's conversation on `host`; false where nothing opened.
    std::function<QCoro::Task<bool>(FocusInboxItem, SavedHost)> open;
    // Files a card dropped on a column or the drawer; throws a refusal.
    std::function<QCoro::Task<>(FocusInboxItem, FocusDrop)> file;
    // The done chip's request.
    std::function<QCoro::Task<>(FocusInboxItem)> done;
    // Counts how a card's question was taken ("copied", "remote").
    std::function<void(const QString &how, const QString &ask, const Conversation &session)>
        countTookQuestion;

    // A card's host commands, run through focusRun into `error`.
    std::function<void(focuscard::PrimaryCommand, const FocusInboxItem &, const FocusErrorSink &error)>
        runPrimary;
    std::function<void(focuscard::SecondaryCommand, const FocusInboxItem &, const FocusErrorSink &error)>
        runSecondary;
    std::function<void(const FocusInboxItem &, const QString &queue, const FocusErrorSink &error)> runEndLive;
    std::function<void(const FocusInboxItem &, std::optional<QString> note, const FocusErrorSink &error)>
        runNote;
    std::function<void(const FocusInboxItem &, QDateTime until, const FocusErrorSink &error)> runLater;
    std::function<void(const FocusMenuEntry &, const FocusInboxItem &, const FocusErrorSink &error,
                       const FocusCardCommands &commands)>
        triggerMenuEntry;

    // The sheet's undo toast, and whether the sheet is open.
    std::function<void(std::optional<KitToast>)> setToast;
    std::function<void(bool open)> setInboxSheetOpen;
    // The inbox read again from the host, then everything else; and the
    // host's state as the window comes to the foreground.
    std::function<QCoro::Task<>()> refresh;
    std::function<QCoro::Task<>()> syncForeground;
};

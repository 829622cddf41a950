/*
 * Builds a FocusOperations for tests by filling each callback with a lambda bound to one
 * Workspace, the way the window fills them. Every lambda captures a QPointer instead of a
 * reference. After the workspace is destroyed, a callback either does nothing, returns nullopt or
 * false, or hands the null pointer on to the focuscard helpers. The coroutine helpers check the
 * pointer again before each await, because the workspace can be destroyed while a coroutine is
 * suspended.
 */
#pragma once

#include "focus/core/FocusCardMenu.h"
#include "focus/core/FocusCardRules.h"
#include "focus/core/FocusColumns.h"
#include "focus/core/FocusOperations.h"
#include "workspace/Workspace.h"

#include <QPointer>

// The focus operations on a test's workspace, filled as the window fills
// them: each member holds the workspace weakly.
namespace focusoperationstest {
// Returns false without opening when the workspace is already gone; otherwise it yields whatever
// openFocusItem reports.
inline QCoro::Task<bool> openOn(QPointer<Workspace> workspace, FocusInboxItem item, SavedHost host)
{
    if (!workspace)
        co_return false;
    // The item and host are taken by value, so they live in the coroutine frame across the
    // suspension and can be moved on.
    co_return co_await workspace->openFocusItem(std::move(item), std::move(host));
}

inline QCoro::Task<> fileOn(QPointer<Workspace> workspace, FocusInboxItem item, FocusDrop drop)
{
    if (workspace)
        co_await fileFocus(*workspace, std::move(item), drop);
}

inline QCoro::Task<> doneOn(QPointer<Workspace> workspace, FocusInboxItem item)
{
    if (workspace)
        co_await workspace->focusDone(std::move(item));
}

inline QCoro::Task<> refreshOn(QPointer<Workspace> workspace)
{
    // The pointer is tested again after the first await because the workspace may be destroyed
    // while syncFocusFresh is suspended. The focus refresh always runs before the full sync(true).
    if (workspace)
        co_await workspace->syncFocusFresh();
    if (workspace)
        co_await workspace->sync(true);
}

inline QCoro::Task<> foregroundOn(QPointer<Workspace> workspace)
{
    if (workspace)
        co_await workspace->syncForeground();
}
} // namespace focusoperationstest

inline FocusOperations focusOperationsOn(Workspace &workspace)
{
    using namespace focusoperationstest;
    // QPointer clears itself when the QObject is destroyed, which is what lets each lambda below
    // detect a dead workspace.
    const QPointer<Workspace> alive(&workspace);
    FocusOperations operations;
    operations.selectedHostId = [alive]() -> std::optional<QString> {
        // A dead workspace and a missing selection both give nullopt.
        if (!alive || !alive->selected())
            return std::nullopt;
        return alive->selected()->id();
    };
    operations.inboxVersion = [alive]() -> std::optional<qint64> {
        return alive ? alive->inboxVersion() : std::nullopt;
    };
    operations.onHostsChanged = [alive](QObject *receiver, std::function<void()> changed) {
        // The receiver is the connection's context, so the callback stops once the receiver is
        // destroyed. If the workspace is already gone, nothing is connected and changes are never
        // reported.
        if (alive)
            QObject::connect(alive, &Workspace::bookChanged, receiver, std::move(changed));
    };
    operations.onHostInfoChanged = [alive](QObject *receiver, std::function<void()> changed) {
        if (alive)
            QObject::connect(alive, &Workspace::infoChanged, receiver, std::move(changed));
    };
    operations.open = [alive](FocusInboxItem item, SavedHost host) {
        return openOn(alive, std::move(item), std::move(host));
    };
    operations.file = [alive](FocusInboxItem item, FocusDrop drop) {
        return fileOn(alive, std::move(item), drop);
    };
    operations.done = [alive](FocusInboxItem item) { return doneOn(alive, std::move(item)); };
    operations.countTookQuestion = [alive](const QString &how, const QString &ask,
                                           const Conversation &session) {
        if (alive)
            alive->countTookQuestion(how, ask, session);
    };
    operations.runPrimary = [alive](focuscard::PrimaryCommand command, const FocusInboxItem &item,
                                    const FocusErrorSink &error) {
        // These menu and card helpers receive the QPointer itself and are called even when it is
        // null.
        focuscard::runPrimary(command, item, alive, error);
    };
    operations.runSecondary = [alive](focuscard::SecondaryCommand command, const FocusInboxItem &item,
                                      const FocusErrorSink &error) {
        focuscard::runSecondary(command, item, alive, error);
    };
    operations.runEndLive = [alive](const FocusInboxItem &item, const QString &queue,
                                    const FocusErrorSink &error) {
        focuscard::runEndLive(item, queue, alive, error);
    };
    operations.runNote = [alive](const FocusInboxItem &item, std::optional<QString> note,
                                 const FocusErrorSink &error) {
        focuscard::runNote(item, std::move(note), alive, error);
    };
    operations.runLater = [alive](const FocusInboxItem &item, QDateTime until, const FocusErrorSink &error) {
        focuscard::runLater(item, std::move(until), alive, error);
    };
    operations.triggerMenuEntry = [alive](const FocusMenuEntry &entry, const FocusInboxItem &item,
                                          const FocusErrorSink &error, const FocusCardCommands &commands) {
        triggerFocusMenuEntry(entry, item, alive, error, commands);
    };
    // Toast and sheet changes sent after the workspace is gone are dropped.
    operations.setToast = [alive](std::optional<KitToast> toast) {
        if (alive)
            alive->setFocusToast(std::move(toast));
    };
    operations.setInboxSheetOpen = [alive](bool open) {
        if (alive)
            alive->setInboxSheetOpen(open);
    };
    // refresh and syncForeground return the helper's task, so the caller can await the whole
    // sequence.
    operations.refresh = [alive] { return refreshOn(alive); };
    operations.syncForeground = [alive] { return foregroundOn(alive); };
    return operations;
}

/*
 * Builds an AccountOperations whose callbacks reach a Workspace only through one QPointer, so the
 * operations can outlive the workspace. Once the workspace is destroyed, readers return empty
 * values (nullopt, empty lists, an empty string, a null pointer) and writers do nothing. In the
 * same case refreshInfo finishes at once, while select throws CancellationError. The relay is the
 * one member read from the workspace when the operations are built rather than on each use. The
 * two coroutine helpers take the QPointer by value, so each task checks it for itself when it
 * runs.
 */
#pragma once

#include "accounts/core/AccountOperations.h"
#include "platform/CancellationError.h"
#include "workspace/Workspace.h"

#include <QPointer>

// The account operations on a test's workspace, filled as the window fills
// them: each member holds the workspace weakly.
namespace accountoperationstest {
// A refresh of a vanished workspace finishes quietly and is not treated as an error.
inline QCoro::Task<> refreshOn(QPointer<Workspace> workspace)
{
    if (workspace)
        co_await workspace->refreshInfo();
}

inline QCoro::Task<> selectOn(QPointer<Workspace> workspace, SavedHost host)
{
    // Unlike refreshOn, a missing workspace is reported as a cancellation, so a caller awaiting
    // the selection learns that it did not happen.
    if (!workspace)
        throw CancellationError();
    co_await workspace->select(std::move(host));
}
} // namespace accountoperationstest

inline AccountOperations accountOperationsOn(Workspace &workspace)
{
    // Every lambda below captures a copy of this one QPointer, which becomes null when the
    // workspace is destroyed.
    QPointer<Workspace> alive(&workspace);
    AccountOperations operations;
    // Taken once here instead of through the weak pointer, so this value does not follow the
    // workspace's later life.
    operations.relay = workspace.relay();
    operations.selected = [alive]() -> std::optional<SavedHost> {
        return alive ? alive->selected() : std::nullopt;
    };
    operations.account = [alive]() -> std::optional<Account> {
        return alive ? alive->account() : std::nullopt;
    };
    operations.cliAccounts = [alive] { return alive ? alive->cliAccounts() : QList<Account>(); };
    operations.apiServices = [alive] { return alive ? alive->apiServices() : QList<Account>(); };
    operations.modelSelection = [alive]() -> std::optional<ModelSelection> {
        return alive ? alive->modelSelection() : std::nullopt;
    };
    operations.avatar = [alive](const Account &account,
                                const Pairing &pairing) -> std::optional<AvatarPreset> {
        return alive ? alive->avatar(account, pairing) : std::nullopt;
    };
    operations.savedHosts = [alive] { return alive ? alive->book().hosts : QList<SavedHost>(); };
    operations.connectionTitle = [alive](const SavedHost &host) {
        return alive ? alive->book().connectionTitle(host, alive->routes()) : QString();
    };
    // Null once the workspace is gone; otherwise the Workspace pointer itself is handed out as a
    // LocalHostWorkspace.
    operations.localHost = [alive]() -> LocalHostWorkspace * { return alive.data(); };
    operations.selectAccount = [alive](const QString &accountId, const SavedHost &host) {
        if (alive)
            alive->selectAccount(accountId, host);
    };
    operations.rememberModel = [alive](const ModelSelection &selection) {
        if (alive)
            alive->rememberModel(selection);
    };
    operations.saveAvatar = [alive](AvatarPreset preset, const Account &account, const Pairing &pairing) {
        if (alive)
            alive->saveAvatar(preset, account, pairing);
    };
    operations.refreshInfo = [alive] { return accountoperationstest::refreshOn(alive); };
    operations.select = [alive](SavedHost host) {
        return accountoperationstest::selectOn(alive, std::move(host));
    };
    return operations;
}

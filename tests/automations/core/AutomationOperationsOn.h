/*
 * Builds an AutomationOperations whose callables read a test's workspace the way the window's do,
 * each through a QPointer: once the workspace is destroyed the lists come back empty, the optional
 * values come back as nullopt, and openRun does nothing. The relay is copied once when the
 * operations are built, not looked up on each call.
 */
#pragma once

#include "automations/core/AutomationOperations.h"
#include "workspace/Workspace.h"

#include <QPointer>

// The automations' operations on a test's workspace, filled as the window
// fills them: each member holds the workspace weakly.
namespace automationoperationstest {
// Coroutine behind openRun; every argument is taken by value so it lives in the coroutine frame
// across the co_await.
inline QCoro::Task<> openRunOn(QPointer<Workspace> workspace, std::optional<QString> sessionID,
                               QString accountID, std::optional<QString> cwd, std::optional<QString> title,
                               SavedHost host)
{
    // The pointer is checked only when the coroutine starts.
    if (workspace)
        co_await workspace->openHandedOffSession(std::move(sessionID), std::move(accountID), std::move(cwd),
                                                 std::move(title), std::move(host));
}
} // namespace automationoperationstest

inline AutomationOperations automationOperationsOn(Workspace &workspace)
{
    QPointer<Workspace> alive(&workspace);
    AutomationOperations operations;
    operations.relay = workspace.relay();
    operations.accounts = [alive] { return alive ? alive->accounts() : QList<Account>(); };
    operations.cliAccounts = [alive] { return alive ? alive->cliAccounts() : QList<Account>(); };
    operations.apiServices = [alive] { return alive ? alive->apiServices() : QList<Account>(); };
    operations.account = [alive]() -> std::optional<Account> {
        return alive ? alive->account() : std::nullopt;
    };
    operations.info = [alive]() -> std::optional<HostInfo> { return alive ? alive->info() : std::nullopt; };
    // The library's projects, as the library derives them from the lists.
    operations.projects = [alive] {
        return alive ? ProjectGroup::listed(alive->sessions(), alive->libraryState().settings(),
                                            alive->removedProjects())
                     : QList<ProjectGroup>();
    };
    operations.openRun = [alive](std::optional<QString> sessionID, QString accountID,
                                 std::optional<QString> cwd, std::optional<QString> title, SavedHost host) {
        return automationoperationstest::openRunOn(alive, std::move(sessionID), std::move(accountID),
                                                   std::move(cwd), std::move(title), std::move(host));
    };
    return operations;
}

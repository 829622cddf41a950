/*
 * Builds the operations the recovery centre calls on a workspace. Each closure holds the workspace
 * through a QPointer, so once the workspace is destroyed, accounts come back empty and opening a
 * session is cancelled.
 */
#include "approvals/ApprovalOperations.h"

#include "platform/CancellationError.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace approvaloperations {

namespace {
QCoro::Task<> openOn(QPointer<Workspace> workspace, QString sessionID, QString accountID, SavedHost host)
{
    // A destroyed workspace throws CancellationError, so the awaiting caller sees the open as
    // cancelled.
    if (!workspace)
        throw CancellationError();
    co_await workspace->openRecoveredSession(std::move(sessionID), std::move(accountID), std::move(host));
}
} // namespace

RecoveryCenter::Operations recovery(Workspace &workspace)
{
    QPointer<Workspace> alive(&workspace);
    RecoveryCenter::Operations operations;
    operations.accounts = [alive] { return alive ? alive->accounts() : QList<Account>(); };
    operations.selection = ApprovalResponder::selectionOf(workspace);
    operations.openSession = [alive](QString sessionID, QString accountID, SavedHost host) {
        return openOn(alive, std::move(sessionID), std::move(accountID), std::move(host));
    };
    return operations;
}

} // namespace approvaloperations

/*
 * Builds the recovery centre's operations from one workspace. The account reader and the session
 * opener capture a QPointer that turns null when the workspace is destroyed. The relay and the
 * answer selection are taken once, when the operations are built.
 */
#include "app/ApprovalOperations.h"

#include "workspace/LiveWorkspace.h"

#include <QPointer>

namespace approvaloperations {

RecoveryCenter::Operations recovery(Workspace &workspace)
{
    QPointer<Workspace> alive(&workspace);
    RecoveryCenter::Operations operations;
    operations.relay = workspace.relay();
    operations.accounts = [alive] { return alive ? alive->accounts() : QList<Account>(); };
    operations.selection = ApprovalResponder::selectionOf(workspace);
    operations.openSession = [alive](QString sessionID, QString accountID, SavedHost host) {
        // The arguments move into a mutable lambda so that the deferred call can move them on
        // again.
        return callLiveWorkspace<void>(alive, [sessionID = std::move(sessionID),
                                               accountID = std::move(accountID),
                                               host = std::move(host)](Workspace &workspace) mutable {
            return workspace.openRecoveredSession(std::move(sessionID), std::move(accountID),
                                                  std::move(host));
        });
    };
    return operations;
}

} // namespace approvaloperations

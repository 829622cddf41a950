/*
 * Feeds a workspace's accounts to the account-based handoff target lookup.
 */
#include "handoff/HandoffTargets.h"

#include "workspace/Workspace.h"

QList<HandoffTarget> handoffTargets(const Workspace &workspace, const std::optional<QString> &excluding)
{
    return handoffTargets(workspace.accounts(), excluding);
}

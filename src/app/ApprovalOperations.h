#pragma once

#include "approvals/RecoveryCenter.h"

class Workspace;

// The workspace's operations that the approvals' views call, for whoever
// composes a view on a workspace. Each holds the workspace weakly: once it
// is gone they read nothing, no answer is admitted and opening a
// conversation fails as cancelled.
namespace approvaloperations {
// Everything the recovery centre asks for beyond the session lists.
RecoveryCenter::Operations recovery(Workspace &workspace);
} // namespace approvaloperations

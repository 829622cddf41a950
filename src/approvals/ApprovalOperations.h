#pragma once

#include "approvals/RecoveryCenter.h"

class Workspace;

// The workspace's operations that the approvals' views call, for whoever
// composes a view on a workspace. Each holds the workspace weakly and does
// nothing once it is gone (and then no answer is admitted), so a view may
// outlive the workspace it was given.
namespace approvaloperations {
// Everything the recovery centre asks for beyond the session lists.
RecoveryCenter::Operations recovery(Workspace &workspace);
} // namespace approvaloperations

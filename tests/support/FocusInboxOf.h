#pragma once

#include "focus/core/FocusInboxService.h"
#include "workspace/Workspace.h"

// The focus inbox on a test's workspace, as the application keeps one beside
// its workspace: made the first time a test asks, and gone with the
// workspace.
inline FocusInboxService &focusInboxOf(Workspace &workspace)
{
    if (auto *kept = workspace.findChild<FocusInboxService *>(QString(), Qt::FindDirectChildrenOnly))
        return *kept;
    return *new FocusInboxService(workspace, &workspace);
}

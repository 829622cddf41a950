#pragma once

#include "library/core/ConversationLibrary.h"
#include "workspace/Workspace.h"

// The library on a test's workspace, as the application keeps one beside
// its workspace: made the first time a test asks, and gone with the
// workspace.
inline ConversationLibrary &libraryOf(Workspace &workspace)
{
    if (auto *kept = workspace.findChild<ConversationLibrary *>(QString(), Qt::FindDirectChildrenOnly))
        return *kept;
    return *new ConversationLibrary(workspace, &workspace);
}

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

// Reaches the focus inbox service's state for tests that set an inbox or its
// entity tag without reading them from a host.
class FocusInboxTestAccess
{
public:
    static void setFocus(FocusInboxService &inbox, std::optional<FocusInbox> focus)
    {
        inbox.mutableState().setFocus(std::move(focus));
    }
    static void setRevision(FocusInboxService &inbox, std::optional<QString> revision)
    {
        inbox.mutableState().setRevision(std::move(revision));
    }
};

#pragma once

#include "automations/core/AutomationOperations.h"
#include "conversation/ConversationView.h"

struct WindowScreens;
class ConversationLibrary;
class Workspace;

// The automations sheet, opened from the sidebar's scheduled-tasks row.
namespace automationscreens {
void add(WindowScreens &screens, ConversationView::Sheets &conversationSheets);
// What the automations sheet reads of `workspace` and asks of it. Each
// member holds the workspace weakly, so the sheet may outlive it.
AutomationOperations operations(Workspace &workspace, ConversationLibrary &library);
} // namespace automationscreens

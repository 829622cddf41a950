#pragma once

#include "accounts/core/AccountOperations.h"
#include "conversation/ConversationView.h"

struct WindowScreens;
class Workspace;
namespace usagerules {
class RecentUsage;
}

// The account and host chooser, usage, sign-in and this computer's accounts
// and API services. The usage sheet shows the last reply kept in
// `recentUsage` (the application's) while it reads again.
namespace accountscreens {
void add(WindowScreens &screens, ConversationView::Sheets &conversationSheets, usagerules::RecentUsage &recentUsage);
// What the account views read of `workspace` and ask of it. Each member
// holds the workspace weakly, so a view may outlive it.
AccountOperations operations(Workspace &workspace);
} // namespace accountscreens

#pragma once

#include "accounts/core/AccountOperations.h"
#include "conversation/ThreadView.h"

struct DesktopScreens;
class Workspace;

// The account and host chooser, usage, sign-in and this computer's accounts and API services.
namespace accountscreens {
void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets);
// What the account views read of `workspace` and ask of it. Each member
// holds the workspace weakly, so a view may outlive it.
AccountOperations operations(Workspace &workspace);
} // namespace accountscreens

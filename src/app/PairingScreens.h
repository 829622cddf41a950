#pragma once

#include "conversation/ThreadView.h"

struct DesktopScreens;
class DesktopNotifications;

// The host pairing form (add, edit, remove a host) and the remote-access
// window's content, which opens the main window through `notifications`
// (the application's).
namespace pairingscreens {
void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets, DesktopNotifications &notifications);
}

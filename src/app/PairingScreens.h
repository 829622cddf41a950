#pragma once

struct WindowScreens;
class AppNotifications;

// The host pairing form (add, edit, remove a host) and the remote-access
// window's content, which opens the main window through `notifications`
// (the application's).
namespace pairingscreens {
void add(WindowScreens &screens, AppNotifications &notifications);
}

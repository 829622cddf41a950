#pragma once

struct DesktopScreens;

// The settings screen, the avatar picker it leads to, and the backup alert.
namespace settingsscreens {
void add(DesktopScreens &screens);
}

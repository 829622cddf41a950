#pragma once

struct WindowScreens;

// The settings screen, the avatar picker it leads to, and the backup alert.
namespace settingsscreens {
void add(WindowScreens &screens);
}

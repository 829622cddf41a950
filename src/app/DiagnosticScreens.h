#pragma once

struct WindowScreens;

// The window's diagnostics sheet of its host and the sheet of open-source
// notices, opened from the Help menu and from the settings screen.
namespace diagnosticscreens {
void add(WindowScreens &screens);
} // namespace diagnosticscreens

#pragma once

#include "pairing/DiagnosticsView.h"

struct WindowScreens;
class Workspace;

// The window's diagnostics sheet of its host and the sheet of open-source
// notices, opened from the Help menu and from the settings screen.
namespace diagnosticscreens {
void add(WindowScreens &screens);
// What the diagnostics sheet reads of `workspace`, held weakly.
DiagnosticsView::Operations operations(Workspace &workspace);
} // namespace diagnosticscreens

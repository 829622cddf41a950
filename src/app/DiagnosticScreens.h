#pragma once

#include "pairing/DiagnosticsView.h"

struct DesktopScreens;
class Workspace;

// The window's diagnostics sheet of its host and the sheet of open-source
// notices, opened from the Help menu and from the settings screen.
namespace diagnosticscreens {
void add(DesktopScreens &screens);
// What the diagnostics sheet reads of `workspace`, held weakly.
DiagnosticsView::Operations operations(Workspace &workspace);
} // namespace diagnosticscreens

#pragma once

#include "conversation/ThreadView.h"
#include "focus/core/FocusOperations.h"

struct DesktopScreens;
class Workspace;

// The focus inbox sheet, opened from the sidebar's inbox row.
namespace focusscreens {
void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets);
// What the focus views ask of `workspace`, holding it weakly.
FocusOperations operations(Workspace &workspace);
}

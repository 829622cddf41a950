#pragma once

#include "conversation/ThreadView.h"

struct DesktopScreens;

// The focus inbox sheet, opened from the sidebar's inbox row.
namespace focusscreens {
void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets);
}

#pragma once

#include "conversation/ThreadView.h"

struct DesktopScreens;

// The automations sheet, opened from the sidebar's scheduled-tasks row.
namespace automationscreens {
void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets);
}

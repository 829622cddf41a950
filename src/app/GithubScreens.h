#pragma once

#include "conversation/ThreadView.h"

struct DesktopScreens;

// The GitHub review sheet of a project folder.
namespace githubscreens {
void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets);
}

#pragma once

#include "conversation/ThreadView.h"

struct DesktopScreens;

// The account and host chooser, usage, sign-in and this computer's accounts and API services.
namespace accountscreens {
void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets);
}

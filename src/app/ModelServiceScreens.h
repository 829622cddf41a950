#pragma once

#include "conversation/ThreadView.h"

struct DesktopScreens;

// The API model services added with the user's own keys: the list, adding one and editing one.
namespace modelservicescreens {
void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets);
}

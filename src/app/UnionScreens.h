#pragma once

#include "conversation/ThreadView.h"

struct DesktopScreens;

// The handoff, export and import sheets of a conversation.
namespace unionscreens {
void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets);
}

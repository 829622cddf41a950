#pragma once

#include "conversation/ThreadView.h"

struct DesktopScreens;

// The preview of a file or page that a reply or a run names.
namespace previewscreens {
void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets);
}

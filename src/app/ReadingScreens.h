#pragma once

#include "conversation/ThreadView.h"

class QMainWindow;

// The reading demo of the conversation screen's options menu: a sample reply
// in the web reader, with quoting, expanded reading and table export to try.
namespace readingscreens {
// Adds the demo's sheet to the conversation screen's sheets where the web
// reader is built; without it the menu item stays disabled.
void add(ThreadView::Sheets &sheets);

// The demo as the whole content of a main window, for a process launched
// with "-reading-demo"; none where the web reader is not built.
QMainWindow *demoWindow();
} // namespace readingscreens

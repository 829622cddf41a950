#pragma once

#include "conversation/ConversationView.h"

class QMainWindow;

// The reading demo of the conversation screen's options menu: a sample reply
// in the web reader, with quoting, expanded reading and table export to try.
namespace readingscreens {
// Adds the demo's sheet to the conversation screen's sheets where the web
// reader is built; without it the menu item stays disabled. The reader's
// module is opened when the sheet is first asked for; when it cannot be, the
// sheet is a message saying so.
void add(ConversationView::Sheets &sheets);

// The demo as the whole content of a main window, for a process launched
// with "-reading-demo"; none where the web reader is not built, nor when its
// module cannot be opened, which `error` then says.
QMainWindow *demoWindow(QString &error);
} // namespace readingscreens

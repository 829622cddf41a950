#pragma once

#include "app/DesktopScreens.h"
#include "conversation/ThreadView.h"

// The conversation screen where the windows show one, with the sheets it
// opens from its options menu.
namespace conversationscreens {
// The main window's middle column: one screen per selected conversation,
// reporting to the window's run inspector and taking the passages quoted
// there.
DesktopScreens::Pane pane(ThreadView::Sheets sheets);
// A conversation opened from the archived list: the same screen, as an
// archived conversation, with none of the main window's hooks.
DesktopScreens::OpenArchived archived(ThreadView::Sheets sheets);
} // namespace conversationscreens

#pragma once

#include "conversation/ConversationView.h"

struct WindowScreens;

// The focus inbox sheet, opened from the sidebar's inbox row.
namespace focusscreens {
void add(WindowScreens &screens, ConversationView::Sheets &conversationSheets);
}

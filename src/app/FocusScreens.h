#pragma once

#include "conversation/ConversationView.h"
#include "focus/core/FocusOperations.h"

struct WindowScreens;
class Workspace;

// The focus inbox sheet, opened from the sidebar's inbox row.
namespace focusscreens {
void add(WindowScreens &screens, ConversationView::Sheets &conversationSheets);
// What the focus views ask of `workspace`, holding it weakly.
FocusOperations operations(Workspace &workspace);
}

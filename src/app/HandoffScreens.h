#pragma once

#include "conversation/ConversationView.h"

struct WindowScreens;

// The handoff, export and import sheets of a conversation.
namespace handoffscreens {
void add(WindowScreens &screens, ConversationView::Sheets &conversationSheets);
}

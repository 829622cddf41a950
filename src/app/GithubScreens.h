#pragma once

#include "conversation/ConversationView.h"

struct WindowScreens;
class ConversationMemories;
class OutboxSender;

// The GitHub review sheet of a project folder; the review's conversation
// keeps what outlives it in `memories` (the application's) and sends
// through `outbox`.
namespace githubscreens {
void add(WindowScreens &screens, ConversationView::Sheets &conversationSheets, ConversationMemories &memories,
         OutboxSender &outbox);
}

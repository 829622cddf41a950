#pragma once

#include "conversation/ThreadView.h"

struct DesktopScreens;
class ConversationMemories;
class OutboxSender;

// The GitHub review sheet of a project folder; the review's conversation
// keeps what outlives it in `memories` (the application's) and sends
// through `outbox`.
namespace githubscreens {
void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets, ConversationMemories &memories,
         OutboxSender &outbox);
}

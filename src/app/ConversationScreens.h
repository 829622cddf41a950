#pragma once

#include "window/WindowScreens.h"
#include "conversation/ConversationView.h"

class ConversationMemories;
class NetworkPath;
class OutboxSender;

// The conversation screen where the windows show one, with the sheets it
// opens from its options menu; it keeps what outlives it in `memories`
// (the application's), sends through `outbox`, and its live reply's stream
// follows `networkPath` (none: no network changes).
namespace conversationscreens {
// The main window's middle column: one screen per selected conversation,
// reporting to the window's run inspector and taking the passages quoted
// there.
WindowScreens::Pane pane(ConversationView::Sheets sheets, ConversationMemories &memories, OutboxSender &outbox,
                          NetworkPath *networkPath = nullptr);
// A conversation opened from the archived list: the same screen, as an
// archived conversation, with none of the main window's hooks.
WindowScreens::OpenArchived archived(ConversationView::Sheets sheets, ConversationMemories &memories,
                                      OutboxSender &outbox, NetworkPath *networkPath = nullptr);
} // namespace conversationscreens

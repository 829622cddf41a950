#pragma once

#include "conversation/ConversationView.h"
#include "window/WindowScreens.h"

class ConversationLibrary;
class ConversationMemories;
class FocusInboxService;
class NetworkPath;
class OutboxSender;

// The conversation screen where the windows show one, with the sheets it
// opens from its options menu; it keeps what outlives it in `memories`
// (the application's), sends through `outbox`, and its live reply's stream
// follows `networkPath` (none: no network changes).
namespace conversationscreens {
// What a screen on the library's workspace asks for beyond it: the library's
// and the focus inbox's actions, the model controls and the recovery centre,
// each holding what it works on weakly. The screen reads the workspace
// itself through a LiveConversationWorkspace in its environment.
ConversationView::Operations operations(ConversationLibrary &library, FocusInboxService &focusInbox);
// One screen on the library's workspace: it reads the workspace, its library
// and focus inbox actions go to theirs, it sends through the application's
// outbox and its records leave out what that still sends.
ConversationView *screenOn(ConversationLibrary &library, FocusInboxService &focusInbox,
                           ConversationMemories &memories, OutboxSender &outbox,
                           ConversationScreenInputs inputs, const ConversationView::Sheets &sheets,
                           QWidget *parent = nullptr);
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

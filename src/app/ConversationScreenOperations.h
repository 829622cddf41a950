#pragma once

#include "conversation/ConversationView.h"

class Workspace;

// The workspace's operations that the thread screen calls, for whoever
// composes a screen on a workspace. Each holds the workspace weakly and does
// nothing once it is gone: then nothing is current, no answer is admitted
// and the screen reads no account.
namespace conversationscreenoperations {
// Everything the thread screen reads and asks for beyond the session lists,
// the focus inbox and the composer memory.
ConversationView::Operations screen(Workspace &workspace);
} // namespace conversationscreenoperations

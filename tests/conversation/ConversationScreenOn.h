#pragma once

#include "app/ConversationScreenOperations.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationMemories.h"
#include "workspace/Workspace.h"

#include <memory>

// A thread screen on a test's workspace, built as the window builds one: on
// the workspace's state objects and the operations filled from it, keeping
// what outlives it in the test's `memories`.
inline std::unique_ptr<ConversationView> conversationScreenOn(Workspace &workspace, ConversationMemories &memories,
                                                  ConversationScreenInputs inputs,
                                                  ConversationView::Sheets sheets = {},
                                                  ConversationSyncEnvironment environment = {})
{
    return std::make_unique<ConversationView>(workspace.sessionLists(), workspace.focusState(),
                                        workspace.composerMemory(), memories,
                                        conversationscreenoperations::screen(workspace),
                                        std::move(inputs), std::move(sheets), std::move(environment));
}

#pragma once

#include "app/ThreadScreenOperations.h"
#include "conversation/ThreadView.h"
#include "conversation/core/ConversationMemories.h"
#include "workspace/Workspace.h"

#include <memory>

// A thread screen on a test's workspace, built as the window builds one: on
// the workspace's state objects and the operations filled from it, keeping
// what outlives it in the test's `memories`.
inline std::unique_ptr<ThreadView> threadScreenOn(Workspace &workspace, ConversationMemories &memories,
                                                  ThreadScreenInputs inputs,
                                                  ThreadView::Sheets sheets = {},
                                                  ThreadSyncEnvironment environment = {})
{
    return std::make_unique<ThreadView>(workspace.sessionLists(), workspace.focusState(),
                                        workspace.composerMemory(), memories,
                                        threadscreenoperations::screen(workspace),
                                        std::move(inputs), std::move(sheets), std::move(environment));
}

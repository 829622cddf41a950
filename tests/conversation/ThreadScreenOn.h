#pragma once

#include "app/ThreadScreenOperations.h"
#include "conversation/ThreadView.h"
#include "workspace/Workspace.h"

#include <memory>

// A thread screen on a test's workspace, built as the window builds one: on
// the workspace's state objects and the operations filled from it.
inline std::unique_ptr<ThreadView> threadScreenOn(Workspace &workspace, ThreadScreenInputs inputs,
                                                  ThreadView::Sheets sheets = {},
                                                  ThreadSyncEnvironment environment = {})
{
    return std::make_unique<ThreadView>(workspace.sessionLists(), workspace.focusState(),
                                        workspace.composerMemory(), threadscreenoperations::screen(workspace),
                                        std::move(inputs), std::move(sheets), std::move(environment));
}

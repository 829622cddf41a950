#pragma once

#include "FocusInboxOf.h"
#include "LibraryOf.h"
#include "app/ConversationScreens.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationMemories.h"
#include "conversation/core/LiveConversationWorkspace.h"
#include "workspace/Workspace.h"

#include <functional>
#include <memory>

// The test's workspace as a screen of the window reads it, except that the
// screen's host and account are the selected ones only while `current` says
// so.
class CurrentWhile final : public LiveConversationWorkspace
{
public:
    CurrentWhile(Workspace &workspace, std::function<bool()> current)
        : LiveConversationWorkspace(workspace), m_current(std::move(current))
    {}
    bool isCurrent(const SavedHost &, const QString &) const override { return m_current(); }

private:
    const std::function<bool()> m_current;
};

inline std::shared_ptr<ConversationWorkspace> currentWhile(Workspace &workspace,
                                                           std::function<bool()> current)
{
    return std::make_shared<CurrentWhile>(workspace, std::move(current));
}

// A conversation screen on a test's workspace, built as the window builds one: on
// the workspace's state objects and the operations the window composes on it,
// keeping what outlives it in the test's `memories`. An environment without a
// workspace reads the test's.
inline std::unique_ptr<ConversationView>
conversationScreenOn(Workspace &workspace, ConversationMemories &memories, ConversationScreenInputs inputs,
                     ConversationView::Sheets sheets = {}, ConversationSyncEnvironment environment = {})
{
    if (!environment.workspace)
        environment.workspace = std::make_shared<LiveConversationWorkspace>(workspace);
    return std::make_unique<ConversationView>(
        workspace.sessionLists(), focusInboxOf(workspace).state(), workspace.composerMemory(), memories,
        conversationscreens::operations(libraryOf(workspace), focusInboxOf(workspace)), std::move(inputs),
        std::move(sheets), std::move(environment));
}

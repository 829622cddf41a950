#include "focus/ConversationScreenFocus.h"

#include "workspace/Workspace.h"

ConversationScreenFocus::ConversationScreenFocus(Workspace &workspace) : m_workspace(&workspace) {}

ConversationScreenFocus::~ConversationScreenFocus() = default;

bool ConversationScreenFocus::hasFocusInbox() const
{
    return m_workspace && m_workspace->hasFocusInbox();
}

QList<FocusInboxItem> ConversationScreenFocus::items() const
{
    return m_workspace && m_workspace->focus() ? m_workspace->focus()->items : QList<FocusInboxItem>{};
}

QCoro::Task<> ConversationScreenFocus::mark(QString mark, bool on, Conversation conversation)
{
    QPointer<Workspace> workspace = m_workspace;
    if (!workspace)
        co_return;
    if (mark == u"follow")
        co_await workspace->setFocusFollowed(on, std::move(conversation));
    else
        co_await workspace->setFocusResolved(on, std::move(conversation));
}

void ConversationScreenFocus::markViewed(const Conversation &conversation)
{
    if (m_workspace)
        m_workspace->markFocusViewed(conversation);
}

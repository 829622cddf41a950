/*
 * Answers a conversation screen's focus questions by passing them to a weakly held focus inbox
 * service. Every call checks that pointer first, so once the service is destroyed the screen sees
 * no inbox and an empty item list, and marks and views do nothing.
 */
#include "focus/ConversationScreenFocus.h"

#include "focus/core/FocusInboxService.h"
#include "workspace/FocusState.h"
#include "workspace/Workspace.h"

ConversationScreenFocus::ConversationScreenFocus(FocusInboxService &inbox) : m_inbox(&inbox) {}

ConversationScreenFocus::~ConversationScreenFocus() = default;

bool ConversationScreenFocus::hasFocusInbox() const
{
    return m_inbox && m_inbox->workspace().hasFocusInbox();
}

QList<FocusInboxItem> ConversationScreenFocus::items() const
{
    return m_inbox && m_inbox->state().focus() ? m_inbox->state().focus()->items : QList<FocusInboxItem>{};
}

QCoro::Task<> ConversationScreenFocus::mark(QString mark, bool on, Conversation conversation)
{
    // Copied into the coroutine's own frame, so the check does not depend on this object still
    // existing.
    QPointer<FocusInboxService> inbox = m_inbox;
    if (!inbox)
        co_return;
    // Any mark other than "follow" is handled as resolve.
    if (mark == u"follow")
        co_await inbox->setFollowed(on, std::move(conversation));
    else
        co_await inbox->setResolved(on, std::move(conversation));
}

void ConversationScreenFocus::markViewed(const Conversation &conversation)
{
    if (m_inbox)
        m_inbox->markViewed(conversation);
}

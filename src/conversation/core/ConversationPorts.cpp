/*
 * Default bodies for the library and focus ports. Organizing and marking finish at once and do
 * nothing. The batch scope covers all sessions. The focus port reports no inbox and no items, and
 * viewing is ignored.
 */
#include "conversation/core/ConversationFocusPort.h"
#include "conversation/core/ConversationLibraryPort.h"

ConversationLibraryPort::~ConversationLibraryPort() = default;

QCoro::Task<> ConversationLibraryPort::organize(LibraryChoice, std::optional<QString>, SavedHost)
{
    co_return;
}

BatchSessionScope ConversationLibraryPort::batchScope(const QString &) const
{
    return BatchSessionScope::all();
}

ConversationFocusPort::~ConversationFocusPort() = default;

bool ConversationFocusPort::hasFocusInbox() const
{
    return false;
}

QList<FocusInboxItem> ConversationFocusPort::items() const
{
    return {};
}

QCoro::Task<> ConversationFocusPort::mark(QString, bool, Conversation)
{
    co_return;
}

void ConversationFocusPort::markViewed(const Conversation &) {}

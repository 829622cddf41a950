#pragma once

#include "model/Conversation.h"
#include "model/FocusInbox.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

// What a conversation screen reads of the focus inbox and asks of it:
// whether the host computes a focus inbox, its items, a mark ("follow" or
// "resolve", on or off) posted for one conversation, and a conversation seen
// at rest. The application's is its focus inbox's; a screen without one
// offers no inbox and marks nothing.
class ConversationFocusPort
{
public:
    ConversationFocusPort() = default;
    virtual ~ConversationFocusPort();
    ConversationFocusPort(const ConversationFocusPort &) = delete;
    ConversationFocusPort &operator=(const ConversationFocusPort &) = delete;

    virtual bool hasFocusInbox() const;
    virtual QList<FocusInboxItem> items() const;
    virtual QCoro::Task<> mark(QString mark, bool on, Conversation conversation);
    // The conversation was seen at rest: it counts as read.
    virtual void markViewed(const Conversation &conversation);
};

#pragma once

#include "conversation/core/ConversationFocusPort.h"

#include <QPointer>

class FocusInboxService;

// The focus inbox as a conversation screen asks it: whether the selected
// host computes one, its items, the follow and resolve marks and a
// conversation seen at rest. Held weakly: once the service is gone it offers
// no inbox and marks nothing.
class ConversationScreenFocus final : public ConversationFocusPort
{
public:
    explicit ConversationScreenFocus(FocusInboxService &inbox);
    ~ConversationScreenFocus() override;

    bool hasFocusInbox() const override;
    QList<FocusInboxItem> items() const override;
    QCoro::Task<> mark(QString mark, bool on, Conversation conversation) override;
    void markViewed(const Conversation &conversation) override;

private:
    QPointer<FocusInboxService> m_inbox;
};

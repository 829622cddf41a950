#pragma once

#include "conversation/core/ConversationCardRules.h"
#include "model/Conversation.h"
#include "transcript/core/ReaderActions.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class HapticOperation;
class ConversationOperations;
class ConversationFocusPort;
class ConversationLibraryPort;
class ConversationSync;
struct BatchSessionScope;

// What the options menu is built from and what its focus-inbox items do
// ("跟进", "标记完结", "重新激活"), and the scope batch management opens
// with. Main thread only; no widgets.
class ConversationMenuActions final : public QObject
{
    Q_DISABLE_COPY_MOVE(ConversationMenuActions)
public:
    // What the menu reads of the world around the screen; every field set.

    // The inbox's items and marks are `focus`'s, the batch scope `library`'s.
    ConversationMenuActions(ConversationSync &sync, std::shared_ptr<ConversationFocusPort> focus,
                            std::shared_ptr<ConversationLibraryPort> library,
                            ConversationOperations &operations, QObject *parent = nullptr);

    std::optional<FocusInboxItem> focusItem() const;
    bool canResolveHere() const;
    conversationmenu::MenuInput menuInput() const;
    void setFocus(std::function<QCoro::Task<>()> operation);
    void toggleFocusFollowed();
    void setFocusResolved(bool resolved);
    BatchSessionScope manageScope() const;

private:
    QCoro::Task<> runFocus(std::function<QCoro::Task<>()> operation,
                           std::shared_ptr<HapticOperation> feedback);

    ConversationSync &m_sync;
    std::shared_ptr<ConversationFocusPort> m_focus;
    std::shared_ptr<ConversationLibraryPort> m_library;
    ConversationOperations &m_operations;
};

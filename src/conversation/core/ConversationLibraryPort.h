#pragma once

#include "library/core/BatchSelection.h"
#include "model/SavedHost.h"
#include "library/core/LibraryChoice.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// What a conversation screen asks of the library of conversations: one
// library action on the host (the reopen's restore, the options menu's
// confirmations), and the batch scope
// that holds a conversation. The application's is its library's; a screen
// without one organises nothing and opens batches on every conversation.
class ConversationLibraryPort
{
public:
    ConversationLibraryPort() = default;
    virtual ~ConversationLibraryPort();
    ConversationLibraryPort(const ConversationLibraryPort &) = delete;
    ConversationLibraryPort &operator=(const ConversationLibraryPort &) = delete;

    // `title` names a renamed conversation.
    virtual QCoro::Task<> organize(LibraryChoice choice, std::optional<QString> title, SavedHost host);
    // The conversation's project, else all.
    virtual BatchSessionScope batchScope(const QString &sessionID) const;
};

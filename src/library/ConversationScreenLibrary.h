#pragma once

#include "conversation/core/ConversationLibraryPort.h"

#include <QPointer>

class ConversationLibrary;

// The application's library as a conversation screen asks it: the reopen's
// restore goes to the library's organise, and a conversation's batch scope
// is the project that lists it. Held weakly: once the library is gone it
// organises nothing and scopes every batch to all conversations.
class ConversationScreenLibrary final : public ConversationLibraryPort
{
public:
    explicit ConversationScreenLibrary(ConversationLibrary &library);
    ~ConversationScreenLibrary() override;

    QCoro::Task<> organize(LibraryChoice choice, std::optional<QString> title, SavedHost host) override;
    BatchSessionScope batchScope(const QString &sessionID) const override;

private:
    QPointer<ConversationLibrary> m_library;
};

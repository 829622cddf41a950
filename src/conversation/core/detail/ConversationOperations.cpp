/*
 * Counts the conversation's running background operations and signals as each one ends, and holds
 * the shared helpers for haptic feedback, the action line's error and the engine in use.
 */
#include "conversation/core/detail/ConversationOperations.h"

#include "compose/core/ConversationComposerStore.h"
#include "conversation/core/ConversationScreenState.h"
#include "outbox/HapticOperation.h"

#include <QUuid>

void ConversationOperations::track(QCoro::Task<> task)
{
    // The count rises before tracked starts, so the decrement in tracked can never come first.
    ++m_running;
    tracked(std::move(task));
}

QCoro::Task<> ConversationOperations::tracked(QCoro::Task<> task)
{
    QPointer<ConversationOperations> self(this);
    try {
        co_await std::move(task);
    } catch (...) {
    }
    // The QPointer covers this object being destroyed while the task was suspended.
    if (self) {
        --self->m_running;
        emit self->finished();
    }
}

namespace conversationactions {
std::shared_ptr<HapticOperation> feedback(bool committing)
{
    return std::make_shared<HapticOperation>(QUuid::createUuid().toString(QUuid::WithoutBraces), committing);
}

void setActionError(ConversationScreenState &state, const std::optional<QString> &text)
{
    state.composerStore().setActionError(text);
}

QString engine(const ConversationScreenState &state, const std::optional<Account> &account)
{
    return state.session().effectiveEngine(account ? &*account : nullptr);
}
} // namespace conversationactions

/*
 * Counts a thread's running background operations and signals as each ends, next to the shared
 * helpers for haptic feedback, the composer's action error and the conversation's engine.
 */
#include "conversation/core/detail/ThreadOperations.h"

#include "conversation/core/ThreadComposerStore.h"
#include "conversation/core/ThreadScreenState.h"
#include "outbox/HapticOperation.h"

#include <QUuid>

void ThreadOperations::track(QCoro::Task<> task)
{
    // Raised before tracked starts, so running() includes the task and the decrement never
    // precedes it.
    ++m_running;
    tracked(std::move(task));
}

QCoro::Task<> ThreadOperations::tracked(QCoro::Task<> task)
{
    QPointer<ThreadOperations> self(this);
    try {
        co_await std::move(task);
    } catch (...) {
    }
    if (self) {
        --self->m_running;
        emit self->finished();
    }
}

namespace threadactions {
std::shared_ptr<HapticOperation> feedback(bool committing)
{
    // Each feedback gets a fresh UUID without braces as its identity.
    return std::make_shared<HapticOperation>(QUuid::createUuid().toString(QUuid::WithoutBraces), committing);
}

void setActionError(ThreadScreenState &state, const std::optional<QString> &text)
{
    state.composerStore().setActionError(text);
}

QString engine(const ThreadScreenState &state, const std::optional<Account> &account)
{
    return state.session().effectiveEngine(account ? &*account : nullptr);
}
} // namespace threadactions

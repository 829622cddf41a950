/*
 * Runs the conversation's queue operations against the host and writes the host's answers into the
 * screen's state. sendNow, removeQueued, takeBackQueued and resumeQueue all pass through onQueue.
 * onQueue refuses while queueBusy is set, raises it, and hands the work to runQueue, which
 * ConversationOperations tracks. runQueue reports any failure as the action error and on the
 * haptic operation, and refreshes after a failure. It then clears queueBusy and sendingNowID. Each
 * coroutine checks a QPointer after its awaits and returns early when this object was destroyed
 * meanwhile.
 */
#include "conversation/core/ConversationQueueActions.h"

#include "compose/core/ConversationComposerStore.h"
#include "conversation/core/ConversationCardRules.h"
#include "conversation/core/ConversationSync.h"
#include "conversation/core/detail/ConversationOperations.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClientJobs.h"
#include "outbox/HapticOperation.h"
#include "outbox/OutboxSender.h"
#include "text/Localization.h"

#include <QPointer>

ConversationQueueActions::ConversationQueueActions(ConversationSync &sync, ConversationOperations &operations,
                                                   QObject *parent)
    : QObject(parent), m_sync(sync), m_operations(operations)
{}

bool ConversationQueueActions::canSendNow() const
{
    // The rule lives in conversationqueue. It is fed the archived flag, the host info, and the
    // engine derived from the state and the workspace's account.
    return conversationqueue::canSendNow(
        m_sync.state().archived(), m_sync.workspace().info(),
        conversationactions::engine(m_sync.state(), m_sync.workspace().account()));
}

void ConversationQueueActions::onQueue(std::shared_ptr<HapticOperation> operation,
                                 std::function<QCoro::Task<>()> work)
{
    ConversationScreenState &s = m_sync.state();
    // A second queue action while one is in flight is dropped, not queued. queueBusy is cleared
    // only at the end of runQueue.
    if (s.queueBusy())
        return;
    s.setQueueBusy(true);
    m_operations.track(runQueue(std::move(operation), std::move(work)));
}

QCoro::Task<> ConversationQueueActions::runQueue(std::shared_ptr<HapticOperation> operation,
                                           std::function<QCoro::Task<>()> work)
{
    // Taken before the work suspends, because the screen may be torn down while the host answers.
    // Every later member access is guarded by it.
    QPointer<ConversationQueueActions> self(this);
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        // The exception is kept rather than rethrown, so the cleanup below runs after both success
        // and failure.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // After a failure the host's queue may differ from what the screen shows, so a full refresh
    // follows. This object may die during that refresh, hence the second check.
    if (failure) {
        conversationactions::setActionError(m_sync.state(), FriendlyError::message(failure));
        operation->fail(failure);
        co_await m_sync.refresh();
        if (!self)
            co_return;
    }
    // Reached on success and on failure. It is skipped only when this object is gone.
    m_sync.state().setQueueBusy(false);
    m_sync.state().setSendingNowID(std::nullopt);
}

void ConversationQueueActions::requestSendNow(const QueuedMessage &item)
{
    ConversationScreenState &s = m_sync.state();
    // When the running round has to be stopped first, nothing is sent here. The item and the
    // running job wait in stopAndSend for the user's confirmation.
    if (conversationqueue::needsStopConfirmation(s.latestJob())) {
        s.setStopAndSend(ConversationStopAndSend{item, *s.latestJob()});
        return;
    }
    sendNow(item, std::nullopt);
}

void ConversationQueueActions::sendNow(const QueuedMessage &item, const std::optional<Job> &stopping)
{
    ConversationScreenState &s = m_sync.state();
    if (s.queueBusy())
        return;
    // The haptic operation is either finished by the work or failed by runQueue. On an unsteerable
    // result it is neither.
    auto operation = conversationactions::feedback(true);
    // sendingNowID marks the row in the tray. A job being stopped is also marked stopping and
    // dismissed at once; sendNowWork undoes both if the request throws.
    s.setSendingNowID(item.id);
    if (stopping) {
        s.setStoppingJobID(stopping->id);
        s.setDismissedJobID(stopping->id);
    }
    // Any pending confirmation is cleared, whether or not this call came from it.
    s.setStopAndSend(std::nullopt);
    onQueue(operation,
            [this, item, stopping, operation]() { return sendNowWork(item, stopping, operation); });
}

QCoro::Task<> ConversationQueueActions::sendNowWork(QueuedMessage item, std::optional<Job> stopping,
                                              std::shared_ptr<HapticOperation> operation)
{
    QPointer<ConversationQueueActions> self(this);
    ConversationScreenState &s = m_sync.state();
    // The job the message goes into: the stopped one if given, else the latest job while it still
    // runs, else none.
    std::optional<Job> during = stopping;
    if (!during && s.latestJob() && s.latestJob()->running())
        during = s.latestJob();
    // Copied before the await, so the request and the outbox echo name the conversation that was
    // shown when sending began.
    const HostClient client = s.client();
    const Conversation session = s.session();
    SendNowResult result;
    try {
        result = co_await client.sendQueuedNow(session, item.id, stopping.has_value(), during);
    } catch (...) {
        // On failure, the marks set by sendNow are undone, but only where they still name this
        // job. The dismissal is lifted only if that job is still the latest and still running.
        if (self && stopping) {
            if (s.stoppingJobID() == stopping->id)
                s.setStoppingJobID(std::nullopt);
            if (s.dismissedJobID() == stopping->id && s.latestJob() && s.latestJob()->id == stopping->id &&
                s.latestJob()->running())
                s.setDismissedJobID(std::nullopt);
        }
        // Rethrown so that runQueue shows the error, fails the operation and refreshes.
        throw;
    }
    if (!self)
        co_return;
    // A new generation makes any transcript work started before this send apply nothing.
    s.sync().generation += 1;
    bool stillQueued = false;
    for (const QueuedMessage &queued : result.queue)
        stillQueued = stillQueued || queued.id == item.id;
    // The message has left the queue and was not refused as unsteerable, so it is echoed in the
    // outbox. The echo uses the prompt, or the display text when the prompt is empty, with the
    // attachments, the user-turn count and the last user turn's id.
    if (!stillQueued && !result.wasNotSteerable()) {
        const std::optional<QString> lastTurn =
            s.sync().lastUserTurn ? std::optional(s.sync().lastUserTurn->id) : std::nullopt;
        m_sync.outbox().echo(item.id, client.localScope(), session.accountId, session.id,
                             item.prompt.isEmpty() ? item.display : item.prompt, item.attachments,
                             s.sync().userTurnCount, lastTurn);
    }
    // The host's queue replaces the local one in every case, including an unsteerable refusal.
    s.setQueued(result.queue);
    if (result.job)
        m_sync.apply(result.job);
    // On an unsteerable round the message stays queued and only the error shows. There is no
    // haptic finish and no transcript refresh, and runQueue still clears queueBusy.
    if (result.wasNotSteerable()) {
        conversationactions::setActionError(s, L("这一轮现在插不进话，消息留在排队里"));
        co_return;
    }
    operation->finish(HapticKind::action);
    // Only the transcript is read again, because the job has already been applied from the result.
    co_await m_sync.refreshTranscriptOnly();
}

void ConversationQueueActions::removeQueued(const QueuedMessage &item)
{
    // No follow-up: the message is only dropped from the host's queue.
    withdrawQueued(item, [](ConversationScreenState *) {});
}

void ConversationQueueActions::takeBackQueued(const QueuedMessage &item)
{
    // The host lets go of the message before any composer holds it, so its
    // text goes to the conversation it was queued in even when this screen
    // has gone, or shows another conversation, by the time the host answers.
    const QString conversation = m_sync.state().composerKey();
    withdrawQueued(item, [conversation, item](ConversationScreenState *shown) {
        // Only the prompt text goes back to the composer. It is also told whether the message
        // carried attachments.
        const bool filesLeft = !item.attachments.isEmpty();
        if (shown)
            shown->composerStore().takeBack(item.prompt, filesLeft);
        else
            ConversationComposerStore::takeBack(conversation, item.prompt, filesLeft);
    });
}

void ConversationQueueActions::withdrawQueued(const QueuedMessage &item,
                                        std::function<void(ConversationScreenState *)> then)
{
    auto operation = conversationactions::feedback(true);
    QPointer<ConversationQueueActions> self(this);
    // Everything the request needs is copied before it suspends. The composer key is what later
    // decides whether the answer still belongs to this screen.
    const ConversationScreenState &asked = m_sync.state();
    const HostClient client = asked.client();
    const Conversation session = asked.session();
    const QString conversation = asked.composerKey();
    onQueue(
        operation,
        [self, client, session, conversation, item, operation, then = std::move(then)]() -> QCoro::Task<> {
            // If this throws, the failure reaches runQueue, and then is never called, so nothing
            // is taken back.
            const QList<QueuedMessage> left = co_await client.removeQueued(session, item.id);
            // The answer belongs to the conversation asked about: the
            // screen gets it only while it still shows that one.
            ConversationScreenState *shown =
                self && self->m_sync.state().composerKey() == conversation ? &self->m_sync.state() : nullptr;
            if (shown)
                shown->setQueued(left);
            then(shown);
            operation->finish(HapticKind::action);
        });
}

void ConversationQueueActions::resumeQueue()
{
    auto operation = conversationactions::feedback(true);
    QPointer<ConversationQueueActions> self(this);
    // Only self is captured. The client and session are read through it before the await, and the
    // state is touched after it only if self survives.
    onQueue(operation, [self]() -> QCoro::Task<> {
        const HostClient client = self->m_sync.state().client();
        const QueueResult result = co_await client.resumeQueue(self->m_sync.state().session());
        if (!self)
            co_return;
        self->m_sync.state().setQueued(result.queue);
        if (result.job)
            self->m_sync.apply(result.job);
    });
}

/*
 * Runs the queued-message tray's actions: send a message now (optionally stopping the running job
 * first), remove it, take it back into the composer, and resume the queue. Every action goes
 * through onQueue. onQueue refuses to start while another queue action runs, sets queueBusy and
 * hands runQueue to ThreadOperations. runQueue clears queueBusy and sendingNowID when the work
 * ends. On failure it first shows an error, fails the feedback and refreshes from the host.
 * requestSendNow may instead hold the item for a stop-and-send confirmation, whose answer later
 * calls sendNow with the job to stop.
 */
#include "conversation/core/ThreadQueueActions.h"

#include "conversation/core/ThreadCardRules.h"
#include "conversation/core/ThreadComposerStore.h"
#include "conversation/core/ThreadSync.h"
#include "conversation/core/detail/ThreadOperations.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClientJobs.h"
#include "outbox/HapticOperation.h"
#include "outbox/OutboxSender.h"
#include "text/Localization.h"

#include <QPointer>

ThreadQueueActions::ThreadQueueActions(ThreadSync &sync, Context context, ThreadOperations &operations,
                                       QObject *parent)
    : QObject(parent), m_sync(sync), m_context(std::move(context)), m_operations(operations)
{}

bool ThreadQueueActions::canSendNow() const
{
    return threadqueue::canSendNow(m_sync.state().archived(), m_context.info(),
                                   threadactions::engine(m_sync.state(), m_context.account()));
}

void ThreadQueueActions::onQueue(std::shared_ptr<HapticOperation> operation,
                                 std::function<QCoro::Task<>()> work)
{
    ThreadScreenState &s = m_sync.state();
    // One queue action at a time: a call while busy is dropped without feedback.
    if (s.queueBusy())
        return;
    s.setQueueBusy(true);
    m_operations.track(runQueue(std::move(operation), std::move(work)));
}

QCoro::Task<> ThreadQueueActions::runQueue(std::shared_ptr<HapticOperation> operation,
                                           std::function<QCoro::Task<>()> work)
{
    QPointer<ThreadQueueActions> self(this);
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        threadactions::setActionError(m_sync.state(), FriendlyError::message(failure));
        operation->fail(failure);
        // The refresh is an await, so self is checked again before the busy flags are cleared.
        co_await m_sync.refresh();
        if (!self)
            co_return;
    }
    m_sync.state().setQueueBusy(false);
    m_sync.state().setSendingNowID(std::nullopt);
}

void ThreadQueueActions::requestSendNow(const QueuedMessage &item)
{
    ThreadScreenState &s = m_sync.state();
    // When the latest job needs confirmation, the item and a copy of that job are held in
    // stopAndSend, and nothing is sent yet.
    if (threadqueue::needsStopConfirmation(s.latestJob())) {
        s.setStopAndSend(ThreadStopAndSend{item, *s.latestJob()});
        return;
    }
    sendNow(item, std::nullopt);
}

void ThreadQueueActions::sendNow(const QueuedMessage &item, const std::optional<Job> &stopping)
{
    ThreadScreenState &s = m_sync.state();
    // Checked here as well as in onQueue, so a refused call leaves sendingNowID and the job marks
    // as they were.
    if (s.queueBusy())
        return;
    auto operation = threadactions::feedback(true);
    s.setSendingNowID(item.id);
    if (stopping) {
        // The job is marked stopping and dismissed at once, before the host answers. sendNowWork
        // undoes these marks if the request fails.
        s.setStoppingJobID(stopping->id);
        s.setDismissedJobID(stopping->id);
    }
    s.setStopAndSend(std::nullopt);
    onQueue(operation,
            [this, item, stopping, operation]() { return sendNowWork(item, stopping, operation); });
}

QCoro::Task<> ThreadQueueActions::sendNowWork(QueuedMessage item, std::optional<Job> stopping,
                                              std::shared_ptr<HapticOperation> operation)
{
    QPointer<ThreadQueueActions> self(this);
    ThreadScreenState &s = m_sync.state();
    // Without a job to stop, a running latest job is still passed as the job the message arrives
    // during.
    std::optional<Job> during = stopping;
    if (!during && s.latestJob() && s.latestJob()->running())
        during = s.latestJob();
    const HostClient client = s.client();
    const Conversation session = s.session();
    SendNowResult result;
    try {
        result = co_await client.sendQueuedNow(session, item.id, stopping.has_value(), during);
    } catch (...) {
        // A mark is undone only while it still names the stopped job. The dismissal is undone only
        // while that job is also the latest and still running. The exception is rethrown so
        // runQueue reports it.
        if (self && stopping) {
            if (s.stoppingJobID() == stopping->id)
                s.setStoppingJobID(std::nullopt);
            if (s.dismissedJobID() == stopping->id && s.latestJob() && s.latestJob()->id == stopping->id &&
                s.latestJob()->running())
                s.setDismissedJobID(std::nullopt);
        }
        throw;
    }
    if (!self)
        co_return;
    s.sync().generation += 1;
    bool stillQueued = false;
    // The message counts as sent once its id is missing from the returned queue.
    for (const QueuedMessage &queued : result.queue)
        stillQueued = stillQueued || queued.id == item.id;
    // A sent, steerable message is echoed in the outbox with its prompt, or with its display text
    // when the prompt is empty. The current user turn count and last turn id go with it.
    if (!stillQueued && !result.wasNotSteerable()) {
        const std::optional<QString> lastTurn =
            s.sync().lastUserTurn ? std::optional(s.sync().lastUserTurn->id) : std::nullopt;
        m_sync.outbox().echo(item.id, client.localScope(), session.accountId, session.id,
                             item.prompt.isEmpty() ? item.display : item.prompt, item.attachments,
                             s.sync().userTurnCount, lastTurn);
    }
    s.setQueued(result.queue);
    if (result.job)
        m_sync.apply(result.job);
    // A not-steerable answer leaves the message queued. It ends with an action error instead of
    // the action haptic and the transcript refresh.
    if (result.wasNotSteerable()) {
        threadactions::setActionError(s, L("这一轮现在插不进话，消息留在排队里"));
        co_return;
    }
    operation->finish(HapticKind::action);
    co_await m_sync.refreshTranscriptOnly();
}

void ThreadQueueActions::removeQueued(const QueuedMessage &item)
{
    // Removal needs nothing after the host answers beyond the queue update in withdrawQueued.
    withdrawQueued(item, [](ThreadScreenState *) {});
}

void ThreadQueueActions::takeBackQueued(const QueuedMessage &item)
{
    // The host lets go of the message before any composer holds it, so its
    // text goes to the conversation it was queued in even when this screen
    // has gone, or shows another conversation, by the time the host answers.
    const QString conversation = m_sync.state().composerKey();
    withdrawQueued(item, [conversation, item](ThreadScreenState *shown) {
        // True when the queued message had attachments.
        const bool filesLeft = !item.attachments.isEmpty();
        if (shown)
            shown->composerStore().takeBack(item.prompt, filesLeft);
        else
            ThreadComposerStore::takeBack(conversation, item.prompt, filesLeft);
    });
}

void ThreadQueueActions::withdrawQueued(const QueuedMessage &item,
                                        std::function<void(ThreadScreenState *)> then)
{
    auto operation = threadactions::feedback(true);
    QPointer<ThreadQueueActions> self(this);
    // Client, session and key are captured before the request, so the answer is matched against
    // the conversation asked about.
    const ThreadScreenState &asked = m_sync.state();
    const HostClient client = asked.client();
    const Conversation session = asked.session();
    const QString conversation = asked.composerKey();
    onQueue(
        operation,
        [self, client, session, conversation, item, operation, then = std::move(then)]() -> QCoro::Task<> {
            const QList<QueuedMessage> left = co_await client.removeQueued(session, item.id);
            // The answer belongs to the conversation asked about: the
            // screen gets it only while it still shows that one.
            ThreadScreenState *shown =
                self && self->m_sync.state().composerKey() == conversation ? &self->m_sync.state() : nullptr;
            if (shown)
                shown->setQueued(left);
            then(shown);
            operation->finish(HapticKind::action);
        });
}

void ThreadQueueActions::resumeQueue()
{
    auto operation = threadactions::feedback(true);
    QPointer<ThreadQueueActions> self(this);
    // Both client and session are read from the current state when the work starts.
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

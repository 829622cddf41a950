/*
 * Carries out what the user does on a thread screen: sending, stopping and retrying, the host's
 * queue, the tail cards, the focus inbox, handoffs and union mode, and the reader's callbacks. It
 * reads and writes ThreadScreenState through ThreadSync, and reaches the world outside through the
 * std::function callbacks of ThreadActionContext, which the constructor fills with neutral answers
 * wherever they are empty. Asynchronous work runs as QCoro tasks counted by track. Each coroutine
 * holds a QPointer to this object and stops touching the state once the object is gone. The
 * queueBusy, acknowledging and busy flags each stop a second operation of their kind from
 * starting.
 */
#include "conversation/core/ThreadActions.h"

#include "approvals/core/ApprovalResponder.h"
#include "conversation/core/RunningSend.h"
#include "conversation/core/ThreadCardRules.h"
#include "conversation/core/ThreadLayoutRules.h"
#include "conversation/core/ThreadSync.h"
#include "diagnostics/FeatureLedger.h"
#include "feedback/FriendlyError.h"
#include "handoff/core/HandoffTargets.h"
#include "handoff/core/UnionTalk.h"
#include "host-client/HostClientJobs.h"
#include "conversation/core/BatchSelection.h"
#include "model/ReadingResource.h"
#include "outbox/HapticOperation.h"
#include "platform/CancelToken.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "runs/core/RunProgress.h"
#include "text/Localization.h"
#include "thread/core/ThreadScrollController.h"
#include "conversation/core/ThreadComposerStore.h"
#include "workspace/Workspace.h"

#include <QFile>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {
QString newId()
{
    // Each HapticOperation made here gets a fresh UUID string, without braces, as its first
    // argument.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

ThreadActionContext ThreadActionContext::of(Workspace &workspace)
{
    ThreadActionContext context;
    // Every callback captures this weak pointer instead of the workspace itself, so a callback
    // that outlives the workspace gives the same neutral answer as the constructor's defaults.
    QPointer<Workspace> held(&workspace);
    context.account = [held]() -> std::optional<Account> { return held ? held->account() : std::nullopt; };
    context.accounts = [held] { return held ? held->accounts() : QList<Account>{}; };
    context.info = [held]() -> std::optional<HostInfo> { return held ? held->info() : std::nullopt; };
    context.permissionMode = [held](const QString &engine) {
        return held ? permissionmode::rawValue(held->permissionMode(engine, std::nullopt))
                    : QStringLiteral("default");
    };
    context.accountPermissionMode = [held](const QString &account) {
        return held ? held->permissionMode(account) : QStringLiteral("default");
    };
    context.modelSelection = [held]() -> std::optional<ModelSelection> {
        return held ? held->modelSelection() : std::nullopt;
    };
    // The approval selection is taken once, now, not read again for each answer. isCurrent and
    // openWithSystem are left unset here, so the constructor supplies them.
    context.selection = ApprovalResponder::selectionOf(workspace);
    context.runningSend = [] {
        return Defaults::shared()
            .string(QStringLiteral("relay.runningSend"))
            .value_or(QStringLiteral("wait"));
    };
    context.handoffTargets = [held](const std::optional<QString> &excluding) {
        return held ? ::handoffTargets(held->accounts(), excluding) : QList<HandoffTarget>{};
    };
    context.openHandedOff = [held](std::optional<QString> session, QString account, std::optional<QString> cwd,
                                 std::optional<QString> title) -> QCoro::Task<> {
        if (!held || !held->selected())
            co_return;
        co_await held->openHandedOffSession(session, account, cwd, title, *held->selected());
    };
    context.supportsUnionFocus = [held] { return held && held->supportsUnionFocus(); };
    context.focusItems = [held] {
        return held && held->focus() ? held->focus()->items : QList<UnionFocusItem>{};
    };
    context.markFocus = [held](QString mark, bool on, Conversation session) -> QCoro::Task<> {
        if (!held)
            co_return;
        // The mark "follow" sets followed; any other mark string sets resolved.
        if (mark == u"follow")
            co_await held->setFocusFollowed(on, std::move(session));
        else
            co_await held->setFocusResolved(on, std::move(session));
    };
    context.supportedPermissionModes = [held](const std::optional<QString> &engine) {
        return held ? held->supportedPermissionModes(engine, std::nullopt) : QList<PermissionMode>{};
    };
    context.rememberPermissionMode = [held](PermissionMode mode) {
        if (held)
            held->rememberPermissionMode(mode);
    };
    context.organize = [held](LibraryChoice choice, SavedHost host) -> QCoro::Task<> {
        if (!held)
            co_return;
        const std::optional<QString> noTitle;
        co_await held->organize(std::move(choice), noTitle, std::move(host));
    };
    context.batchScope = [held](const QString &sessionID) {
        if (held) {
            // The first project group that lists the session gives the scope; otherwise, or once
            // the workspace is gone, the scope is all sessions.
            for (const ProjectGroup &group : held->projects())
                for (const Conversation &member : group.sessions)
                    if (member.id == sessionID)
                        return BatchSessionScope::project(group);
        }
        return BatchSessionScope::all();
    };
    return context;
}

ThreadActions::ThreadActions(ThreadSync &sync, ThreadActionContext context, QObject *parent)
    : QObject(parent), m_sync(sync), m_context(std::move(context))
{
    // Every callback the constructor uses is made non-empty here, so later code calls them without
    // checks. The exception is openHandedOff, which is left unset, and runSeamlessHandoff tests it
    // before calling.
    if (!m_context.isCurrent)
        m_context.isCurrent = [this] { return m_sync.isCurrent(); };
    if (!m_context.account)
        m_context.account = [] { return std::optional<Account>(); };
    if (!m_context.accounts)
        m_context.accounts = [] { return QList<Account>{}; };
    if (!m_context.info)
        m_context.info = [] { return std::optional<HostInfo>(); };
    if (!m_context.permissionMode)
        m_context.permissionMode = [](const QString &) { return QStringLiteral("default"); };
    if (!m_context.accountPermissionMode)
        m_context.accountPermissionMode = [](const QString &) { return QStringLiteral("default"); };
    if (!m_context.modelSelection)
        m_context.modelSelection = [] { return std::optional<ModelSelection>(); };
    if (!m_context.runningSend)
        m_context.runningSend = [] { return QStringLiteral("wait"); };
    if (!m_context.handoffTargets)
        m_context.handoffTargets = [](const std::optional<QString> &) { return QList<HandoffTarget>{}; };
    if (!m_context.openWithSystem)
        m_context.openWithSystem = [opener = m_sync.state().inputs().openWithSystem](const QUrl &url) {
            openReadingURL(url, opener);
        };
    if (!m_context.supportsUnionFocus)
        m_context.supportsUnionFocus = [] { return false; };
    if (!m_context.focusItems)
        m_context.focusItems = [] { return QList<UnionFocusItem>{}; };
    if (!m_context.markFocus)
        m_context.markFocus = [](QString, bool, Conversation) -> QCoro::Task<> { co_return; };
    if (!m_context.supportedPermissionModes)
        m_context.supportedPermissionModes = [](const std::optional<QString> &) {
            return QList<PermissionMode>{};
        };
    if (!m_context.rememberPermissionMode)
        m_context.rememberPermissionMode = [](PermissionMode) {};
    if (!m_context.organize)
        m_context.organize = [](LibraryChoice, SavedHost) -> QCoro::Task<> { co_return; };
    if (!m_context.batchScope)
        m_context.batchScope = [](const QString &) { return BatchSessionScope::all(); };
}

ThreadActions::~ThreadActions()
{
    // Cancels the token of any handoff still in flight, so the settle step, which shares that
    // token, can see it is cancelled.
    cancelHandoff();
}

// ---- helpers

void ThreadActions::setActionError(const std::optional<QString> &text)
{
    m_sync.state().composerStore().setActionError(text);
}

QString ThreadActions::engine() const
{
    const std::optional<Account> account = m_context.account();
    // The session's effective engine is worked out against the current account, or against none
    // when there is no account.
    return m_sync.state().session().effectiveEngine(account ? &*account : nullptr);
}

QCoro::Task<> ThreadActions::tracked(QCoro::Task<> task)
{
    QPointer<ThreadActions> self(this);
    // Every exception of the task is swallowed here; the run* coroutines report their own failures
    // before they finish.
    try {
        co_await std::move(task);
    } catch (...) {
    }
    // The counter is decremented only while this object lives; an object that is gone has no count
    // to keep.
    if (self) {
        --self->m_running;
        emit self->operationFinished();
    }
}

void ThreadActions::track(QCoro::Task<> task)
{
    // The count is raised before the wrapper starts, so a task that ends without suspending never
    // drops the count below zero.
    ++m_running;
    tracked(std::move(task));
}

// ---- sending

bool ThreadActions::canSend() const
{
    const ThreadScreenState &s = m_sync.state();
    const std::optional<Account> account = m_context.account();
    const std::optional<HostInfo> info = m_context.info();
    const bool desktop = threadlayout::desktopConversation(s.session(), s.editor());
    threadsend::SendCheck check;
    check.archived = s.archived();
    check.startingPlaceholder = s.session().startingRequestID().has_value();
    check.busy = s.busy();
    check.picking = s.composerStore().picking();
    check.hasEditor = s.editor().has_value();
    check.outboxSending = m_sync.outbox().isSending(s.session().id, s.client().localScope());
    check.draft = s.composerStore().draft();
    check.attachments = int(s.composerStore().attachments().size());
    check.desktop = desktop;
    check.liveDesktop = threadlayout::liveDesktop(s.editor(), s.disconnected());
    check.hasAccount = account.has_value();
    check.accountSignedIn = account && account->signedIn;
    check.hasHostInfo = info.has_value();
    // The CLI check uses the session's engine, or the account's when the session has none; with no
    // host info it is false.
    check.cliInstalled =
        info && info->cliInstalled(s.session().engine ? s.session().engine
                                                      : (account ? account->engine : std::nullopt));
    return threadsend::canSend(check);
}

bool ThreadActions::sendsIntoRun() const
{
    const ThreadScreenState &s = m_sync.state();
    return threadsend::sendsIntoRun(
        s.editor().has_value(), threadlayout::desktopConversation(s.session(), s.editor()), s.latestJob());
}

std::optional<threadsend::RetryMessage> ThreadActions::retryMessage() const
{
    return threadsend::retryMessage(m_sync.state().latestJob(), m_sync.state().transcript());
}

bool ThreadActions::canRetry() const
{
    const ThreadScreenState &s = m_sync.state();
    return threadsend::canRetry(s.archived(), s.busy(), retryMessage(), s.composerStore().draft(),
                                int(s.composerStore().attachments().size()));
}

void ThreadActions::send(const std::optional<QString> &delivery)
{
    // The one place a send from the composer is decided.
    if (!canSend())
        return;
    ThreadScreenState &s = m_sync.state();
    // In a live desktop conversation the transcript's permission mode takes precedence over the
    // session's. A bypassPermissions mode parks the first send: its delivery is kept and a warning
    // is shown, and sendAnyway resumes it.
    if (threadlayout::liveDesktop(s.editor(), s.disconnected())) {
        const std::optional<QString> mode = s.transcript() && s.transcript()->desktopPermissionMode
                                                ? s.transcript()->desktopPermissionMode
                                                : s.session().desktopPermissionMode;
        if (mode == u"bypassPermissions" && !s.bypassAcknowledged()) {
            s.setBypassDelivery(delivery);
            s.setShowsBypassWarning(true);
            return;
        }
    }
    ThreadComposerStore &composer = s.composerStore();
    // The delivery comes from what was asked for, whether the send goes into a running round, and
    // the running-send preference.
    const std::optional<QString> chosen =
        threadsend::delivery(delivery, sendsIntoRun(), m_context.runningSend());
    send(composer.draft().trimmed(), composer.quotedText(), composer.attachments(), {}, chosen);
}

void ThreadActions::sendIntoRunningRound(const QString &delivery)
{
    // A send into a running round is ignored when nothing can take it.
    if (sendsIntoRun())
        send(delivery);
}

void ThreadActions::sendAnyway()
{
    ThreadScreenState &s = m_sync.state();
    // The acknowledgement is set before send runs again, so the bypass check lets it through, and
    // the parked delivery is cleared first so it is used once.
    s.setBypassAcknowledged(true);
    s.setShowsBypassWarning(false);
    const std::optional<QString> delivery = s.bypassDelivery();
    s.setBypassDelivery(std::nullopt);
    send(delivery);
}

void ThreadActions::send(const QString &text, const std::optional<QString> &quote,
                         const QList<DraftAttachment> &files, const QStringList &uploaded,
                         const std::optional<QString> &delivery)
{
    // When the screen is not current the send is dropped without a word, and the composer keeps
    // its draft.
    if (!m_context.isCurrent())
        return;
    ThreadScreenState &s = m_sync.state();
    const QString prompt = threadsend::promptText(text, quote);
    if (prompt.isEmpty() && files.isEmpty() && uploaded.isEmpty())
        return;
    ThreadComposerStore &composer = s.composerStore();
    threadsend::PromptRecord record;
    record.accountId = s.session().accountId;
    record.sessionId = s.session().id;
    record.prompt = prompt;
    // The raw permission mode is the one for this conversation's effective engine.
    record.permissionMode = m_context.permissionMode(engine());
    record.requestId = composer.requestIDText();
    record.uploaded = uploaded;
    record.desktop = threadlayout::desktopConversation(s.session(), s.editor());
    record.hasEditor = s.editor().has_value();
    record.selection = m_context.modelSelection();
    record.delivery = delivery;
    PromptJob job = threadsend::promptJob(record);

    // The draft and the user-turn baselines are captured before the composer is cleared, so the
    // outbox can match the message against later transcripts and the restore can rebuild the
    // draft.
    const QString keptDraft = composer.draft();
    const int baselineTurns = s.sync().userTurnCount;
    const std::optional<QString> baselineTurn =
        s.sync().lastUserTurn ? std::optional(s.sync().lastUserTurn->id) : std::nullopt;

    // The composer is cleared before the host answers; the restore callback puts its content back
    // if the send fails.
    composer.setDraft(QString());
    composer.setQuotedText(std::nullopt);
    composer.setAttachments({});
    composer.invalidateRequestID();
    composer.setActionError(std::nullopt);
    s.setFocusRound(std::nullopt);
    s.scrollController().requestFollowBottom();
    // Only a new round, one with no delivery into a running round, suppresses the current last
    // round's checklist and stamps awaitingFirstReply with the clock's uptime.
    if (!delivery) {
        s.setPlanSuppressedForRound(s.rounds().isEmpty() ? std::nullopt
                                                         : std::optional(s.rounds().last().id));
        s.sync().awaitingFirstReply = m_sync.clock().uptime();
    }
    QPointer<ThreadActions> self(this);
    // The restore merges with what the composer holds by the time it runs, which may include new
    // typing, appends the files after any added since, and shows the message as the action error.
    auto restore = [self, keptDraft, text, quote, files](const QString &message) {
        if (!self)
            return;
        ThreadComposerStore &composer = self->m_sync.state().composerStore();
        const threadsend::Restored back =
            threadsend::restore(composer.draft(), composer.quotedText(), keptDraft, text, quote);
        composer.setDraft(back.draft);
        composer.setQuotedText(back.quote);
        composer.setAttachments(composer.attachments() + files);
        composer.setActionError(message);
    };
    m_sync.outbox().send(s.client(), std::move(job), files, text, quote, s.session().id, baselineTurns,
                         baselineTurn, restore);
}

void ThreadActions::stop(const Job &job)
{
    ThreadScreenState &s = m_sync.state();
    // stopWanted is weighed before the current check, and stoppingJobID is set before the request
    // goes out.
    if (!threadsend::stopWanted(job, s.stoppingJobID()))
        return;
    if (!m_context.isCurrent())
        return;
    s.setStoppingJobID(job.id);
    setActionError(std::nullopt);
    track(runStop(job, std::make_shared<HapticOperation>(newId(), true)));
}

QCoro::Task<> ThreadActions::runStop(Job job, std::shared_ptr<HapticOperation> feedback)
{
    QPointer<ThreadActions> self(this);
    const HostClient client = m_sync.state().client();
    std::exception_ptr failure;
    try {
        co_await client.stop(job);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        ThreadScreenState &s = m_sync.state();
        // On failure the stopping mark is cleared only if it still names this job. A recoverable
        // failure shows no error and plays no failure haptic.
        if (s.stoppingJobID() == job.id)
            s.setStoppingJobID(std::nullopt);
        if (!FriendlyError::isRecoverable(failure)) {
            setActionError(FriendlyError::message(failure));
            feedback->fail(failure);
        }
    }
    // The refresh runs after success and failure alike, picking up the job's new state.
    co_await m_sync.refresh();
}

void ThreadActions::retry()
{
    const std::optional<threadsend::RetryMessage> message = retryMessage();
    if (!canRetry() || !message)
        return;
    ThreadScreenState &s = m_sync.state();
    // The latest job is recorded as dismissed before the message is sent again.
    if (s.latestJob())
        s.setDismissedJobID(s.latestJob()->id);
    // A retry with attachments sends them straight as already-uploaded references and skips the
    // composer. One without attachments puts the prompt in the draft and goes through send, so the
    // bypass warning and the delivery choice still apply.
    if (!message->attachments.isEmpty()) {
        send(message->prompt, std::nullopt, {}, message->attachments, std::nullopt);
        return;
    }
    s.composerStore().setDraft(message->prompt);
    send(std::nullopt);
}

// ---- the host queue

bool ThreadActions::canSendNow() const
{
    return threadqueue::canSendNow(m_sync.state().archived(), m_context.info(), engine());
}

void ThreadActions::onQueue(std::shared_ptr<HapticOperation> operation, std::function<QCoro::Task<>()> work)
{
    ThreadScreenState &s = m_sync.state();
    // Queue operations run one at a time; a call made while one is busy is dropped.
    if (s.queueBusy())
        return;
    s.setQueueBusy(true);
    track(runQueue(std::move(operation), std::move(work)));
}

QCoro::Task<> ThreadActions::runQueue(std::shared_ptr<HapticOperation> operation,
                                      std::function<QCoro::Task<>()> work)
{
    QPointer<ThreadActions> self(this);
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setActionError(FriendlyError::message(failure));
        operation->fail(failure);
        // After a failure the refresh resynchronises with the host; it suspends, so self is
        // checked again before the flags are cleared.
        co_await m_sync.refresh();
        if (!self)
            co_return;
    }
    // queueBusy and sendingNowID are cleared on success and on handled failure, but not when this
    // object is gone.
    m_sync.state().setQueueBusy(false);
    m_sync.state().setSendingNowID(std::nullopt);
}

void ThreadActions::requestSendNow(const QueuedMessage &item)
{
    ThreadScreenState &s = m_sync.state();
    // A job that needs confirmation parks the item with the latest job for the stop-and-send
    // prompt; otherwise the item is sent with no stop.
    if (threadqueue::needsStopConfirmation(s.latestJob())) {
        s.setStopAndSend(ThreadStopAndSend{item, *s.latestJob()});
        return;
    }
    sendNow(item, std::nullopt);
}

void ThreadActions::sendNow(const QueuedMessage &item, const std::optional<Job> &stopping)
{
    ThreadScreenState &s = m_sync.state();
    if (s.queueBusy())
        return;
    auto operation = std::make_shared<HapticOperation>(newId(), true);
    s.setSendingNowID(item.id);
    // When a job is being stopped for this send, it is marked both stopping and dismissed before
    // the request goes out; the catch in sendNowWork undoes these marks.
    if (stopping) {
        s.setStoppingJobID(stopping->id);
        s.setDismissedJobID(stopping->id);
    }
    s.setStopAndSend(std::nullopt);
    onQueue(operation,
            [this, item, stopping, operation]() { return sendNowWork(item, stopping, operation); });
}

QCoro::Task<> ThreadActions::sendNowWork(QueuedMessage item, std::optional<Job> stopping,
                                         std::shared_ptr<HapticOperation> operation)
{
    QPointer<ThreadActions> self(this);
    ThreadScreenState &s = m_sync.state();
    std::optional<Job> during = stopping;
    // The running job is given to the host as the round in progress, even when nothing is being
    // stopped.
    if (!during && s.latestJob() && s.latestJob()->running())
        during = s.latestJob();
    const HostClient client = s.client();
    const Conversation session = s.session();
    SendNowResult result;
    try {
        result = co_await client.sendQueuedNow(session, item.id, stopping.has_value(), during);
    } catch (...) {
        // The rollback touches only marks that still name the stopping job. The dismissal is
        // undone only while that job is still the latest and still running, so a job that did end
        // stays dismissed. The rethrow lets runQueue report the failure.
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
    for (const QueuedMessage &queued : result.queue)
        stillQueued = stillQueued || queued.id == item.id;
    // A message that left the queue and was taken by the round is echoed into the outbox as a
    // pending user turn, with its display text when the prompt is empty.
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
    // A round that is not steerable leaves the message queued. It shows this text, plays no
    // success haptic and does not refresh the transcript.
    if (result.wasNotSteerable()) {
        setActionError(L("这一轮现在插不进话，消息留在排队里"));
        co_return;
    }
    operation->finish(HapticKind::action);
    co_await m_sync.refreshTranscriptOnly();
}

void ThreadActions::removeQueued(const QueuedMessage &item)
{
    withdrawQueued(item, [](ThreadScreenState *) {});
}

void ThreadActions::takeBackQueued(const QueuedMessage &item)
{
    // The host lets go of the message before any composer holds it, so its
    // text goes to the conversation it was queued in even when this screen
    // has gone, or shows another conversation, by the time the host answers.
    const QString conversation = m_sync.state().composerKey();
    withdrawQueued(item, [conversation, item](ThreadScreenState *shown) {
        // Only the prompt text comes back; the attachments are reported only as a flag.
        const bool filesLeft = !item.attachments.isEmpty();
        if (shown)
            shown->composerStore().takeBack(item.prompt, filesLeft);
        else
            ThreadComposerStore::takeBack(conversation, item.prompt, filesLeft);
    });
}

void ThreadActions::withdrawQueued(const QueuedMessage &item, std::function<void(ThreadScreenState *)> then)
{
    auto operation = std::make_shared<HapticOperation>(newId(), true);
    QPointer<ThreadActions> self(this);
    // The client, session and composer key are captured at the call, so the host's answer is
    // matched to the conversation that was asked about.
    const ThreadScreenState &asked = m_sync.state();
    const HostClient client = asked.client();
    const Conversation session = asked.session();
    const QString conversation = asked.composerKey();
    onQueue(
        operation,
        [self, client, session, conversation, item, operation, then = std::move(then)]() -> QCoro::Task<> {
            // If removeQueued throws, then is not called and runQueue reports the failure.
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

void ThreadActions::resumeQueue()
{
    auto operation = std::make_shared<HapticOperation>(newId(), true);
    QPointer<ThreadActions> self(this);
    onQueue(operation, [self]() -> QCoro::Task<> {
        const HostClient client = self->m_sync.state().client();
        const QueueResult result = co_await client.resumeQueue(self->m_sync.state().session());
        if (!self)
            co_return;
        // The queue and any job from the host's answer replace what the screen held.
        self->m_sync.state().setQueued(result.queue);
        if (result.job)
            self->m_sync.apply(result.job);
    });
}

// ---- tail cards

bool ThreadActions::hasTailCards() const
{
    const ThreadScreenState &s = m_sync.state();
    const std::optional<QString> lastRound =
        s.rounds().isEmpty() ? std::nullopt : std::optional(s.rounds().last().id);
    return threadcards::hasTailCards(
        !m_sync.pendingHere().isEmpty(),
        threadcards::showsChecklist(s.taskPlan().isCurrent(), s.planSuppressedForRound(), lastRound),
        s.latestJob(), s.editor());
}

std::optional<RunProgress> ThreadActions::startingProgress() const
{
    return threadcards::startingProgress(m_sync.pendingHere(), m_sync.state().latestJob());
}

QCoro::Task<> ThreadActions::respond(Job job, JobApproval approval, ApprovalReply reply)
{
    QPointer<ThreadActions> self(this);
    // The selection is the one the context carries, which ThreadActionContext::of takes once at
    // creation. A failure of respond reaches whoever awaits this task.
    const ApprovalResponder responder(m_sync.state().host(), m_context.selection);
    const JobResult result =
        co_await responder.respond(std::move(job), std::move(approval), std::move(reply));
    if (self)
        m_sync.apply(result.job);
}

QString ThreadActions::agentName() const
{
    // The same name the rows and the tail give: the conversation's own
    // account, with the chosen model only while that account is selected.
    const std::optional<ModelSelection> selection = m_context.modelSelection();
    return threadlayout::agentName(m_sync.state().session(), m_context.accounts(), m_context.account(),
                                   selection ? selection->model : std::nullopt);
}

void ThreadActions::acknowledge(const Job &job)
{
    ThreadScreenState &s = m_sync.state();
    if (s.acknowledging())
        return;
    // As with the tail actions, the acknowledging flag blocks a second request until
    // runAcknowledge clears it after its refresh.
    s.setAcknowledging(true);
    track(runAcknowledge(job, std::make_shared<HapticOperation>(newId(), true)));
}

QCoro::Task<> ThreadActions::runAcknowledge(Job job, std::shared_ptr<HapticOperation> operation)
{
    QPointer<ThreadActions> self(this);
    const HostClient client = m_sync.state().client();
    const QJsonObject body{{QStringLiteral("accountId"), job.accountId},
                           {QStringLiteral("sessionId"), job.sessionId.value_or(QString())},
                           {QStringLiteral("action"), QStringLiteral("acknowledge")}};
    std::exception_ptr failure;
    std::optional<Job> acknowledged;
    try {
        const QStringList path{QStringLiteral("jobs"), job.id};
        const QString method = QStringLiteral("PATCH");
        const Query none;
        auto patching = client.fetch<JobResult>(path, method, none, body);
        const JobResult result = co_await std::move(patching);
        acknowledged = result.job;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (acknowledged)
        m_sync.apply(acknowledged);
    if (failure) {
        setActionError(FriendlyError::message(failure));
        operation->fail(failure);
    }
    // The refresh runs even after a failure, so a job the host did acknowledge is still seen.
    co_await m_sync.refresh();
    if (self)
        m_sync.state().setAcknowledging(false);
}

void ThreadActions::performReopen()
{
    const ThreadScreenState &s = m_sync.state();
    const Conversation &session = s.session();
    FeatureLedger::shared().increment(QStringLiteral("reopen_continued"), 1);
    if (session.desktopPermissionMode) {
        if (const std::optional<PermissionMode> wanted =
                permissionmode::fromRawValue(*session.desktopPermissionMode)) {
            // The clamp uses the context's supported modes; with the constructor's default that
            // list is empty.
            const std::optional<PermissionMode> fitted =
                permissionmode::clamp(*wanted, m_context.supportedPermissionModes(session.engine));
            if (fitted)
                m_context.rememberPermissionMode(*fitted);
        }
    }
    track(runReopen(LibraryChoice{LibraryChoice::Action::restore, session.id, session.title}, s.host()));
}

QCoro::Task<> ThreadActions::runReopen(LibraryChoice choice, SavedHost host)
{
    QPointer<ThreadActions> self(this);
    std::exception_ptr failure;
    try {
        // With the default organize this finishes at once and does nothing.
        co_await m_context.organize(std::move(choice), std::move(host));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        setActionError(FriendlyError::message(failure));
}

void ThreadActions::restoreWithdrawn(
    const OutboxSender::Withdrawn &withdrawn,
    const std::function<void(const OutboxSender::Withdrawn &)> &onStartingWithdrawn)
{
    ThreadScreenState &s = m_sync.state();
    // A starting placeholder passes the message to the caller's callback, if one was given;
    // otherwise it is merged into the composer and its files are appended.
    if (s.session().startingRequestID() && onStartingWithdrawn) {
        onStartingWithdrawn(withdrawn);
        return;
    }
    ThreadComposerStore &composer = s.composerStore();
    const threadcards::Composer back = threadcards::withdrawnIntoComposer(
        {composer.draft(), composer.quotedText()}, withdrawn.text, withdrawn.quote);
    composer.setDraft(back.draft);
    composer.setQuotedText(back.quote);
    composer.setAttachments(composer.attachments() + withdrawn.files);
    composer.invalidateRequestID();
}

// ---- the options menu and the focus inbox

std::optional<UnionFocusItem> ThreadActions::focusItem() const
{
    const Conversation &session = m_sync.state().session();
    // An item matches only when both its session id and its account id are the conversation's; the
    // first match wins.
    for (const UnionFocusItem &item : m_context.focusItems())
        if (item.session.id == session.id && item.accountId == session.accountId)
            return item;
    return std::nullopt;
}

bool ThreadActions::canResolveHere() const
{
    return threadmenu::canResolveHere(focusItem(), m_sync.state().latestJob());
}

threadmenu::MenuInput ThreadActions::menuInput() const
{
    const ThreadScreenState &s = m_sync.state();
    threadmenu::MenuInput in;
    in.archived = s.archived();
    // The conversation counts as deleted while it has a recover-until date. The handoff targets
    // exclude the conversation's own account.
    in.deleted = s.session().recoverUntil.has_value();
    in.supportsUnionFocus = m_context.supportsUnionFocus();
    in.hasHandoffTargets = !m_context.handoffTargets(s.session().accountId).isEmpty();
    // Union mode is on only when a transcript is loaded and its union chain says so.
    in.unionMode = s.transcript() && s.transcript()->unionChain && s.transcript()->unionChain->unionMode;
    in.cwd = s.session().cwd;
    in.canManageSessions = bool(s.inputs().onManageSessions);
    in.following = s.scrollController().follow();
    in.controlURL = s.editor() ? s.editor()->controlURL() : std::nullopt;
    in.hasTranscript = s.transcript().has_value();
    in.focusItem = focusItem();
    in.canResolveHere = canResolveHere();
    return in;
}

void ThreadActions::setFocus(std::function<QCoro::Task<>()> operation)
{
    track(runFocus(std::move(operation), std::make_shared<HapticOperation>(newId(), false)));
}

QCoro::Task<> ThreadActions::runFocus(std::function<QCoro::Task<>()> operation,
                                      std::shared_ptr<HapticOperation> feedback)
{
    QPointer<ThreadActions> self(this);
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        // Success plays the selection haptic; a recoverable failure plays nothing and shows no
        // error.
        feedback->finish(HapticKind::selection);
    } else if (!FriendlyError::isRecoverable(failure)) {
        setActionError(FriendlyError::message(failure));
        feedback->fail(failure);
    }
}

void ThreadActions::toggleFocusFollowed()
{
    const std::optional<UnionFocusItem> item = focusItem();
    // With no focus item the conversation counts as not followed, so the toggle asks to follow.
    // The callback and the session are copied, so the task does not read through this.
    const bool followed = item && item->followed;
    auto mark = m_context.markFocus;
    const Conversation session = m_sync.state().session();
    setFocus([mark, followed, session]() { return mark(QStringLiteral("follow"), !followed, session); });
}

void ThreadActions::setFocusResolved(bool resolved)
{
    auto mark = m_context.markFocus;
    const Conversation session = m_sync.state().session();
    setFocus([mark, resolved, session]() { return mark(QStringLiteral("resolve"), resolved, session); });
}

BatchSessionScope ThreadActions::manageScope() const
{
    return m_context.batchScope(m_sync.state().session().id);
}

// ---- handoff and union mode

void ThreadActions::cancelHandoff()
{
    // Cancels the in-flight handoff's token, if there is one; the token itself is kept.
    if (m_handoff)
        m_handoff->cancel();
}

QCoro::Task<> ThreadActions::runSeamlessHandoff(QString targetAccountId, std::optional<QString> upToTurnId)
{
    ThreadScreenState &s = m_sync.state();
    // busy blocks a second handoff, and any send that checks busy, until the end of this
    // coroutine.
    if (s.busy())
        co_return;
    QPointer<ThreadActions> self(this);
    auto feedback = std::make_shared<HapticOperation>(newId(), true);
    s.setBusy(true);
    setActionError(std::nullopt);
    // The label starts as "CLI". It becomes the current account's engine name when that account is
    // the target, and then the target's title when the handoff list has it, the later match
    // winning. Example: a target listed as "Work" is labelled "Work".
    QString target = QStringLiteral("CLI");
    if (const std::optional<Account> account = m_context.account(); account && account->id == targetAccountId)
        target = account->engineName();
    for (const HandoffTarget &candidate : m_context.handoffTargets(std::nullopt))
        if (candidate.id == targetAccountId)
            target = candidate.title;
    s.setHandingOff(ThreadHandingOff{target, ThreadHandingOff::Phase::exporting, m_sync.clock().now(),
                                 unionHandoffLooksLong(s.session().userTurns)});
    const QString instruction = s.composerStore().draft().trimmed();
    const Conversation session = s.session();
    const HostClient client = s.client();
    auto cancel = CancelToken::make();
    // Any earlier handoff's token is cancelled before this one takes its place.
    if (m_handoff)
        m_handoff->cancel();
    m_handoff = cancel;
    std::exception_ptr failure;
    try {
        // Every argument is a named value: temporaries inside a co_await
        // expression are not safe with this compiler.
        const std::optional<QString> nextInstruction =
            instruction.isEmpty() ? std::nullopt : std::optional<QString>(instruction);
        const QString permissionMode = m_context.accountPermissionMode(targetAccountId);
        const QString noRequestId;
        auto submitted =
            UnionTalk::seamless(client, session.accountId, session.id, targetAccountId, upToTurnId,
                                nextInstruction, session.cwd, permissionMode, noRequestId);
        UnionSubmitResponse response = co_await std::move(submitted);
        // When the object is gone or the handoff was cancelled, a CancellationError skips the
        // remaining steps and is swallowed below.
        if (!self || cancel->cancelled())
            throw CancellationError();
        if (std::optional<ThreadHandingOff> handingOff = s.handingOff()) {
            handingOff->phase = ThreadHandingOff::Phase::waiting;
            // The long-conversation flag can only be raised by the host's answer, never lowered.
            if (response.longConversation.value_or(false))
                handingOff->longConversation = true;
            s.setHandingOff(handingOff);
        }
        auto settling = UnionTalk::settle(client, response, cancel);
        const UnionSubmitResponse settled = co_await std::move(settling);
        if (!self || cancel->cancelled())
            throw CancellationError();
        relayReady(*feedback, settled, s.host());
        // The title is the transcript's, falling back to the session's when it is empty.
        QString title = s.transcript() ? s.transcript()->title : session.title;
        if (title.isEmpty())
            title = session.title;
        if (m_context.openHandedOff) {
            const std::optional<QString> target = settled.targetSession();
            // The folder is the one the settled answer names, or the session's own when it names
            // none.
            const std::optional<QString> cwd = settled.cwd ? settled.cwd : session.cwd;
            const std::optional<QString> named = title;
            auto opening = m_context.openHandedOff(target, settled.targetAccountId, cwd, named);
            co_await std::move(opening);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The failure is sorted by rethrowing it. A cancellation shows nothing; a handoff error plays
    // the error haptic and shows its card's title and guidance; anything else shows the friendly
    // message and fails the haptic.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError &) {
            // The user cancelled or the screen moves on: nothing to report.
        } catch (const UnionHandoffError &error) {
            feedback->finish(HapticKind::error);
            const RunFailure card = error.card(target);
            setActionError(card.title + u' ' + card.guidance);
        } catch (...) {
            setActionError(FriendlyError::message(failure));
            feedback->fail(failure);
        }
    }
    // Only this handoff's own token is cleared, so a later handoff's token stays. busy and
    // handingOff are then cleared on every path that gets past the self check.
    if (m_handoff == cancel)
        m_handoff.reset();
    s.setBusy(false);
    s.setHandingOff(std::nullopt);
}

QCoro::Task<> ThreadActions::toggleUnionMode(bool enabled)
{
    QPointer<ThreadActions> self(this);
    ThreadScreenState &s = m_sync.state();
    const QString title = s.transcript() ? s.transcript()->title : s.session().title;
    const Conversation session = s.session();
    try {
        const Transcript::UnionChain chain = co_await UnionTalk::toggleUnionMode(
            s.client(), session.accountId, session.id, enabled, title, session.cwd);
        // The answer is dropped if this object is gone, the transcript is unloaded, or the screen
        // now shows another session.
        if (!self || !s.transcript() || s.session().id != session.id)
            co_return;
        Transcript transcript = *s.transcript();
        transcript.unionChain = chain;
        // The bundle is rebuilt from the state as it stands, so only the union chain changes, and
        // the current etag is kept.
        PreparedTranscriptBundle bundle;
        bundle.rounds = s.rounds();
        bundle.prepared = s.preparedRounds();
        bundle.plan = s.taskPlan();
        bundle.recordedRequests = s.sync().recordedRequests;
        bundle.userTurnCount = s.sync().userTurnCount;
        bundle.lastUserTurn = s.sync().lastUserTurn;
        s.setTranscript(transcript, bundle, s.etag());
    } catch (...) {
        if (!self)
            co_return;
        const std::exception_ptr failure = std::current_exception();
        // A recoverable failure is silent; no failure haptic is played in either case.
        if (!FriendlyError::isRecoverable(failure))
            setActionError(FriendlyError::message(failure));
    }
}

// ---- reader

void ThreadActions::openResource(const QString &link)
{
    ThreadScreenState &s = m_sync.state();
    // A link opens with the system, is ignored, or is previewed in the reader; only a preview is
    // counted, stops the view from following the bottom, and sets the resource with no folder.
    switch (readerlinks::opening(link)) {
    case readerlinks::Opening::system:
        m_context.openWithSystem(QUrl(link));
        return;
    case readerlinks::Opening::ignored:
        return;
    case readerlinks::Opening::preview:
        break;
    }
    FeatureLedger::shared().increment(QStringLiteral("file_previewed"), 1);
    s.scrollController().userScrolledAway();
    s.setResource(ReadingResource(link, std::nullopt));
}

QCoro::Task<std::optional<QByteArray>> ThreadActions::loadResourceData(QString path)
{
    const ThreadScreenState &s = m_sync.state();
    const Conversation session = s.session();
    const HostClient client = s.client();
    const ReadingResource resource(path, session.cwd);
    // Only a file of the conversation's own folder on this computer is read
    // from disk; anything else (another host, a path outside the folder or
    // through a link out of it) goes through the host, which confines it.
    if (const std::optional<QString> local =
            readerlinks::localPath(client.usesLocalFiles(), session.cwd, resource.path)) {
        // Named, not a temporary of the co_await expression: this compiler
        // destroys such temporaries once too often, and the captured path
        // with them.
        auto read = [file = *local]() {
            QFile reader(file);
            if (!reader.open(QIODevice::ReadOnly))
                return std::optional<QByteArray>();
            return std::optional<QByteArray>(reader.readAll());
        };
        // The read runs on the thread pool. A file that cannot be opened yields nothing, and the
        // request then falls through to the host.
        QFuture<std::optional<QByteArray>> reading = QtConcurrent::run(std::move(read));
        const std::optional<QByteArray> bytes = co_await std::move(reading);
        if (bytes)
            co_return bytes;
    }
    HostClient::Options options;
    options.query = {{QStringLiteral("account"), session.accountId},
                     {QStringLiteral("session"), session.id},
                     {QStringLiteral("path"), resource.path},
                     {QStringLiteral("download"), QStringLiteral("1")}};
    // A reply other than 200, or any exception, yields nullopt, so callers only ever see missing
    // data and never an error.
    try {
        const QStringList files{QStringLiteral("files")};
        const HostReply reply = co_await client.request(files, options);
        if (reply.status != 200)
            co_return std::nullopt;
        co_return reply.body;
    } catch (...) {
        co_return std::nullopt;
    }
}

const ReaderActions &ThreadActions::readerActions()
{
    // The actions are built once and cached, and the returned reference stays valid while this
    // object lives. Each callback holds self, so after this object is gone it does nothing, and
    // loadResourceData reports nullopt.
    if (m_readerActions)
        return *m_readerActions;
    QPointer<ThreadActions> self(this);
    ReaderActions actions(m_sync.state().inputs().openWithSystem);
    actions.open = [self](const QString &link) {
        if (self)
            self->openResource(link);
    };
    actions.quote = [self](const QString &text) {
        if (!self)
            return;
        ThreadScreenState &s = self->m_sync.state();
        s.composerStore().setQuotedText(text);
        s.composerStore().invalidateRequestID();
        s.scrollController().userScrolledAway();
        Haptics::play(HapticKind::action);
    };
    actions.expand = [self](const QString &text) {
        if (!self)
            return;
        FeatureLedger::shared().increment(QStringLiteral("reader_expanded"), 1);
        ThreadScreenState &s = self->m_sync.state();
        s.setPassage(text);
        s.scrollController().userScrolledAway();
        Haptics::play(HapticKind::action);
    };
    actions.exportText = [self](const QString &text) {
        if (!self)
            return;
        ThreadScreenState &s = self->m_sync.state();
        s.exportFeedback = std::make_shared<HapticOperation>(newId(), false);
        s.setExportText(text);
        s.setExporting(true);
        s.scrollController().userScrolledAway();
    };
    actions.exportConversation = [self](const std::optional<QString> &turn) {
        if (!self)
            return;
        self->m_sync.state().setUnionUpToTurnId(turn);
        self->m_sync.state().setShowsUnionExport(true);
    };
    actions.handoffConversation = [self](const std::optional<QString> &turn) {
        if (!self)
            return;
        self->m_sync.state().setUnionUpToTurnId(turn);
        self->m_sync.state().setShowsUnionHandoff(true);
    };
    actions.seamlessHandoff = [self](const QString &account, const std::optional<QString> &turn) {
        // The handoff task is started but not awaited; its own busy check stops a second one.
        if (self)
            self->runSeamlessHandoff(account, turn);
    };
    actions.selection = [self](bool active) {
        if (!self)
            return;
        ThreadScrollController &scroll = self->m_sync.state().scrollController();
        // While text is selected, layout changes stop pulling the view to the bottom.
        scroll.selectedText = active;
        if (active)
            scroll.userScrolledAway();
    };
    actions.layout = [self] {
        if (!self)
            return;
        ThreadScrollController &scroll = self->m_sync.state().scrollController();
        if (scroll.follow() && !scroll.selectedText)
            scroll.requestFollowBottom();
    };
    actions.reading = [self] {
        if (self)
            self->m_sync.state().scrollController().userScrolledAway();
    };
    actions.loadResourceData = [self](const QString &path,
                                      std::function<void(std::optional<QByteArray>)> done) {
        if (!self) {
            done(std::nullopt);
            return;
        }
        // An immediately invoked coroutine turns the awaited load into a call of done, since the
        // reader expects a callback.
        [](QPointer<ThreadActions> self, QString path,
           std::function<void(std::optional<QByteArray>)> done) -> QCoro::Task<> {
            std::optional<QByteArray> bytes = co_await self->loadResourceData(path);
            done(std::move(bytes));
        }(self, path, std::move(done));
    };
    actions.handoffTargets = [self] {
        if (!self)
            return QList<HandoffTarget>{};
        const std::optional<Account> account = self->m_context.account();
        // The targets exclude the current account, or none when there is no account.
        return self->m_context.handoffTargets(account ? std::optional(account->id) : std::nullopt);
    };
    m_readerActions = std::move(actions);
    return *m_readerActions;
}

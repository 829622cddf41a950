/*
 * Backs the actions shown below a thread's last round: whether tail cards show, the starting
 * progress, answering an approval, acknowledging a job, reopening the conversation and putting a
 * withdrawn message back into the composer. Every action reads and writes the screen state held by
 * the ThreadSync, and the asynchronous ones are handed to ThreadOperations to run by themselves.
 * Each coroutine keeps a QPointer to itself and checks it after a suspension, so it touches the
 * sync only while this object still exists. Failures become friendly text on the composer's action
 * line instead of being thrown.
 */
#include "conversation/core/ThreadTailActions.h"

#include "conversation/core/ThreadCardRules.h"
#include "conversation/core/ThreadComposerStore.h"
#include "conversation/core/ThreadLayoutRules.h"
#include "conversation/core/ThreadSync.h"
#include "conversation/core/detail/ThreadOperations.h"
#include "diagnostics/FeatureLedger.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClientJobs.h"
#include "outbox/HapticOperation.h"
#include "runs/core/RunProgress.h"

#include <QPointer>

ThreadTailActions::ThreadTailActions(ThreadSync &sync, Context context, ThreadOperations &operations,
                                     QObject *parent)
    : QObject(parent), m_sync(sync), m_context(std::move(context)), m_operations(operations)
{}

// Passes four inputs to threadcards::hasTailCards: whether anything is pending here, whether the
// checklist shows, the latest job and the editor.
bool ThreadTailActions::hasTailCards() const
{
    const ThreadScreenState &s = m_sync.state();
    // With no rounds yet there is no last round id, so last() is never called on an empty list.
    const std::optional<QString> lastRound =
        s.rounds().isEmpty() ? std::nullopt : std::optional(s.rounds().last().id);
    return threadcards::hasTailCards(
        !m_sync.pendingHere().isEmpty(),
        threadcards::showsChecklist(s.taskPlan().isCurrent(), s.planSuppressedForRound(), lastRound),
        s.latestJob(), s.editor());
}

std::optional<RunProgress> ThreadTailActions::startingProgress() const
{
    return threadcards::startingProgress(m_sync.pendingHere(), m_sync.state().latestJob());
}

// Answers an approval through an ApprovalResponder guarded on both host and account, and applies
// the returned job only if this object outlived the await.
QCoro::Task<> ThreadTailActions::respond(Job job, JobApproval approval, ApprovalReply reply)
{
    QPointer<ThreadTailActions> self(this);
    const ApprovalResponder responder(m_sync.state().host(), m_context.selection,
                                      ApprovalResponder::Guard::hostAndAccount, m_sync.state().client().relay());
    const JobResult result =
        co_await responder.respond(std::move(job), std::move(approval), std::move(reply));
    if (self)
        m_sync.apply(result.job);
}

QString ThreadTailActions::agentName() const
{
    // The same name the rows and the tail give: the conversation's own
    // account, with the chosen model only while that account is selected.
    const std::optional<ModelSelection> selection = m_context.modelSelection();
    return threadlayout::agentName(m_sync.state().session(), m_context.accounts(), m_context.account(),
                                   selection ? selection->model : std::nullopt);
}

void ThreadTailActions::acknowledge(const Job &job)
{
    ThreadScreenState &s = m_sync.state();
    // The acknowledging flag turns a second tap into a no-op until runAcknowledge clears it at its
    // very end.
    if (s.acknowledging())
        return;
    s.setAcknowledging(true);
    m_operations.track(runAcknowledge(job, threadactions::feedback(true)));
}

// PATCHes jobs/<id> with the acknowledge action; a failure is captured, not rethrown, so the job
// is still applied when known, the error shown, the state refreshed and the flag cleared.
QCoro::Task<> ThreadTailActions::runAcknowledge(Job job, std::shared_ptr<HapticOperation> operation)
{
    QPointer<ThreadTailActions> self(this);
    const HostClient client = m_sync.state().client();
    // A job without a session id sends an empty string for it.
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
    // If this object was destroyed during the request, nothing else may be touched, not even the
    // acknowledging flag.
    if (!self)
        co_return;
    if (acknowledged)
        m_sync.apply(acknowledged);
    if (failure) {
        threadactions::setActionError(m_sync.state(), FriendlyError::message(failure));
        operation->fail(failure);
    }
    // The refresh runs after success and failure alike; self is checked again because the refresh
    // is itself a suspension.
    co_await m_sync.refresh();
    if (self)
        m_sync.state().setAcknowledging(false);
}

// Counts the use, carries the conversation's stored permission mode over when it parses and can be
// clamped to a mode the engine supports, then restores the conversation in the background.
void ThreadTailActions::performReopen()
{
    const ThreadScreenState &s = m_sync.state();
    const Conversation &session = s.session();
    FeatureLedger::shared().increment(QStringLiteral("reopen_continued"), 1);
    if (session.desktopPermissionMode) {
        if (const std::optional<PermissionMode> wanted =
                permissionmode::fromRawValue(*session.desktopPermissionMode)) {
            const std::optional<PermissionMode> fitted =
                permissionmode::clamp(*wanted, m_context.supportedPermissionModes(session.engine));
            // A mode that does not parse or has no supported fit is dropped, and nothing is
            // remembered.
            if (fitted)
                m_context.rememberPermissionMode(*fitted);
        }
    }
    m_operations.track(
        runReopen(LibraryChoice{LibraryChoice::Action::restore, session.id, session.title}, s.host()));
}

// A failure of organize becomes the action line's error; nothing is rethrown, so the tracker sees
// a normal end.
QCoro::Task<> ThreadTailActions::runReopen(LibraryChoice choice, SavedHost host)
{
    QPointer<ThreadTailActions> self(this);
    std::exception_ptr failure;
    try {
        co_await m_context.organize(std::move(choice), std::move(host));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        threadactions::setActionError(m_sync.state(), FriendlyError::message(failure));
}

void ThreadTailActions::restoreWithdrawn(
    const OutboxSender::Withdrawn &withdrawn,
    const std::function<void(const OutboxSender::Withdrawn &)> &onStartingWithdrawn)
{
    ThreadScreenState &s = m_sync.state();
    // While the conversation is still starting and a handler was given, the withdrawn message goes
    // to that handler and the composer is left alone.
    if (s.session().startingRequestID() && onStartingWithdrawn) {
        onStartingWithdrawn(withdrawn);
        return;
    }
    ThreadComposerStore &composer = s.composerStore();
    // The withdrawn text and quote are merged with the current draft and quote by
    // threadcards::withdrawnIntoComposer; the withdrawn files are appended after the attachments
    // already there.
    const threadcards::Composer back = threadcards::withdrawnIntoComposer(
        {composer.draft(), composer.quotedText()}, withdrawn.text, withdrawn.quote);
    composer.setDraft(back.draft);
    composer.setQuotedText(back.quote);
    composer.setAttachments(composer.attachments() + withdrawn.files);
    composer.invalidateRequestID();
}

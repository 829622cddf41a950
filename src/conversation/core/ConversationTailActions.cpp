/*
 * Carries out what the cards at a conversation's tail ask for: answering an approval,
 * acknowledging a finished job, reopening an archived conversation and putting a withdrawn message
 * back into the composer. It reads and writes the screen state through ConversationSync, hands
 * long work to ConversationOperations to track, and restores archived conversations through the
 * library port. Every coroutine holds a QPointer to this object and, after each suspension,
 * touches the sync only while the object still exists.
 */
#include "conversation/core/ConversationTailActions.h"

#include "conversation/core/ConversationLibraryPort.h"

#include "compose/core/ConversationComposerStore.h"
#include "conversation/core/ConversationCardRules.h"
#include "conversation/core/ConversationLayoutRules.h"
#include "conversation/core/ConversationSync.h"
#include "conversation/core/detail/ConversationOperations.h"
#include "diagnostics/FeatureLedger.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClientJobs.h"
#include "outbox/HapticOperation.h"
#include "runs/core/RunProgress.h"

#include <QPointer>

ConversationTailActions::ConversationTailActions(ConversationSync &sync,
                                                 std::shared_ptr<ConversationLibraryPort> library,
                                                 ConversationOperations &operations, QObject *parent)
    : QObject(parent), m_sync(sync), m_library(std::move(library)), m_operations(operations)
{}

bool ConversationTailActions::hasTailCards() const
{
    const ConversationScreenState &s = m_sync.state();
    // The checklist is weighed against the newest round's id; with no rounds there is no id to
    // suppress against.
    const std::optional<QString> lastRound =
        s.rounds().isEmpty() ? std::nullopt : std::optional(s.rounds().last().id);
    return conversationcards::hasTailCards(
        !m_sync.pendingHere().isEmpty(),
        conversationcards::showsChecklist(s.taskPlan().isCurrent(), s.planSuppressedForRound(), lastRound),
        s.latestJob(), s.editor());
}

std::optional<RunProgress> ConversationTailActions::startingProgress() const
{
    return conversationcards::startingProgress(m_sync.pendingHere(), m_sync.state().latestJob());
}

QCoro::Task<> ConversationTailActions::respond(Job job, JobApproval approval, ApprovalReply reply)
{
    QPointer<ConversationTailActions> self(this);
    // The workspace's approval selection is read through the lambda only when the answer is sent,
    // not when the responder is built, so a host or account switch made meanwhile is seen.
    const ApprovalResponder responder(
        m_sync.state().host(),
        [workspace = m_sync.workspaceHeld()] { return workspace->approvalSelection(); },
        ApprovalResponder::Guard::hostAndAccount, m_sync.state().client().relay());
    // A failure of respond is not caught here; it reaches whoever awaits this task.
    const JobResult result =
        co_await responder.respond(std::move(job), std::move(approval), std::move(reply));
    if (self)
        m_sync.apply(result.job);
}

QString ConversationTailActions::agentName() const
{
    // The same name the rows and the tail give: the conversation's own
    // account, with the chosen model only while that account is selected.
    const std::optional<ModelSelection> selection = m_sync.workspace().modelSelection();
    return conversationlayout::agentName(m_sync.state().session(), m_sync.workspace().accounts(),
                                         m_sync.workspace().account(),
                                         selection ? selection->model : std::nullopt);
}

void ConversationTailActions::acknowledge(const Job &job)
{
    ConversationScreenState &s = m_sync.state();
    // The acknowledging flag makes a second tap a no-op while a request is in flight;
    // runAcknowledge clears it only after its refresh.
    if (s.acknowledging())
        return;
    s.setAcknowledging(true);
    m_operations.track(runAcknowledge(job, conversationactions::feedback(true)));
}

QCoro::Task<> ConversationTailActions::runAcknowledge(Job job, std::shared_ptr<HapticOperation> operation)
{
    QPointer<ConversationTailActions> self(this);
    const HostClient client = m_sync.state().client();
    const QJsonObject body{{QStringLiteral("accountId"), job.accountId},
                           {QStringLiteral("sessionId"), job.sessionId.value_or(QString())},
                           {QStringLiteral("action"), QStringLiteral("acknowledge")}};
    std::exception_ptr failure;
    std::optional<Job> acknowledged;
    try {
        // Each argument of fetch is a named local, and the task is awaited separately, so no
        // temporary lives inside the co_await expression.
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
    // A returned job is applied before any error is shown, and the refresh below runs on success
    // and failure alike, so the card reflects the host either way.
    if (acknowledged)
        m_sync.apply(acknowledged);
    if (failure) {
        conversationactions::setActionError(m_sync.state(), FriendlyError::message(failure));
        operation->fail(failure);
    }
    co_await m_sync.refresh();
    if (self)
        m_sync.state().setAcknowledging(false);
}

void ConversationTailActions::performReopen()
{
    const ConversationScreenState &s = m_sync.state();
    const Conversation &session = s.session();
    FeatureLedger::shared().increment(QStringLiteral("reopen_continued"), 1);
    // The archived conversation's desktop permission mode, if it parses, is clamped to the modes
    // this host supports for its engine and remembered for the next message; when the clamp yields
    // nothing, nothing is remembered.
    if (session.desktopPermissionMode) {
        if (const std::optional<PermissionMode> wanted =
                permissionmode::fromRawValue(*session.desktopPermissionMode)) {
            const std::optional<PermissionMode> fitted =
                permissionmode::clamp(*wanted, m_sync.workspace().supportedPermissionModes(session.engine));
            if (fitted)
                m_sync.workspace().rememberPermissionMode(*fitted);
        }
    }
    // The restore is tracked, so the screen can tell it is still running.
    m_operations.track(
        runReopen(LibraryChoice{LibraryChoice::Action::restore, session.id, session.title}, s.host()));
}

QCoro::Task<> ConversationTailActions::runReopen(LibraryChoice choice, SavedHost host)
{
    QPointer<ConversationTailActions> self(this);
    std::exception_ptr failure;
    try {
        co_await m_library->organize(std::move(choice), std::nullopt, std::move(host));
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed restore only shows an error, and only while this object is still alive; no haptic
    // is played.
    if (self && failure)
        conversationactions::setActionError(m_sync.state(), FriendlyError::message(failure));
}

void ConversationTailActions::restoreWithdrawn(
    const OutboxSender::Withdrawn &withdrawn,
    const std::function<void(const OutboxSender::Withdrawn &)> &onStartingWithdrawn)
{
    ConversationScreenState &s = m_sync.state();
    // A starting placeholder hands the withdrawn message to the caller's callback, if one was
    // given, and leaves this composer untouched.
    if (s.session().startingRequestID() && onStartingWithdrawn) {
        onStartingWithdrawn(withdrawn);
        return;
    }
    ConversationComposerStore &composer = s.composerStore();
    // The withdrawn text and quote are merged with whatever the composer holds now, and the files
    // are appended after the attachments already there; the request id is invalidated because the
    // composer's content changed.
    const conversationcards::Composer back = conversationcards::withdrawnIntoComposer(
        {composer.draft(), composer.quotedText()}, withdrawn.text, withdrawn.quote);
    composer.setDraft(back.draft);
    composer.setQuotedText(back.quote);
    composer.setAttachments(composer.attachments() + withdrawn.files);
    composer.invalidateRequestID();
}

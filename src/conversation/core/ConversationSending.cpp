/*
 * Drives sending, stopping and retrying for the conversation screen whose state, workspace and
 * outbox are reached through the shared ConversationSync. It fills the pure conversationsend rules
 * from that state, then acts on the same state. A composer send passes canSend, may halt at the
 * bypass-permissions warning (sendAnyway resumes it with the stored delivery), and then gives the
 * outbox a PromptJob with a restore callback that puts back the text, quote and files if the
 * prompt is returned. Stops run as tracked coroutines that clear the stopping mark on failure and
 * always refresh the sync afterwards.
 */
#include "conversation/core/ConversationSending.h"

#include "compose/core/ConversationComposerStore.h"
#include "conversation/core/ConversationLayoutRules.h"
#include "conversation/core/ConversationSync.h"
#include "conversation/core/detail/ConversationOperations.h"
#include "feedback/FriendlyError.h"
#include "outbox/HapticOperation.h"
#include "outbox/OutboxSender.h"
#include "platform/Clock.h"
#include "rounds/core/ConversationScrollController.h"

#include <QPointer>

ConversationSending::ConversationSending(ConversationSync &sync, QObject *parent)
    : QObject(parent), m_sync(sync), m_operations(std::make_unique<ConversationOperations>())
{}

ConversationSending::~ConversationSending() = default;

int ConversationSending::runningOperations() const
{
    return m_operations->running();
}

bool ConversationSending::canSend() const
{
    const ConversationScreenState &s = m_sync.state();
    const std::optional<Account> account = m_sync.workspace().account();
    const std::optional<HostInfo> info = m_sync.workspace().info();
    const bool desktop = conversationlayout::desktopConversation(s.session(), s.editor());
    conversationsend::SendCheck check;
    check.archived = s.archived();
    check.startingPlaceholder = s.session().startingRequestID().has_value();
    check.busy = s.busy();
    check.picking = s.composerStore().picking();
    check.hasEditor = s.editor().has_value();
    check.outboxSending = m_sync.outbox().isSending(s.session().id, s.client().localScope());
    check.draft = s.composerStore().draft();
    check.attachments = int(s.composerStore().attachments().size());
    check.desktop = desktop;
    check.liveDesktop = conversationlayout::liveDesktop(s.editor(), s.disconnected());
    check.hasAccount = account.has_value();
    check.accountSignedIn = account && account->signedIn;
    check.hasHostInfo = info.has_value();
    // The session's own engine wins; otherwise the account's engine is used, or none when there is
    // no account.
    check.cliInstalled =
        info && info->cliInstalled(s.session().engine ? s.session().engine
                                                      : (account ? account->engine : std::nullopt));
    return conversationsend::canSend(check);
}

bool ConversationSending::sendsIntoRun() const
{
    const ConversationScreenState &s = m_sync.state();
    return conversationsend::sendsIntoRun(s.editor().has_value(),
                                          conversationlayout::desktopConversation(s.session(), s.editor()),
                                          s.latestJob());
}

std::optional<conversationsend::RetryMessage> ConversationSending::retryMessage() const
{
    return conversationsend::retryMessage(m_sync.state().latestJob(), m_sync.state().transcript());
}

bool ConversationSending::canRetry() const
{
    const ConversationScreenState &s = m_sync.state();
    return conversationsend::canRetry(s.archived(), s.busy(), retryMessage(), s.composerStore().draft(),
                                      int(s.composerStore().attachments().size()));
}

void ConversationSending::send(const std::optional<QString> &delivery)
{
    // The one place a send from the composer is decided.
    if (!canSend())
        return;
    ConversationScreenState &s = m_sync.state();
    // Only a live desktop session is checked for bypass mode, and the transcript's permission mode
    // takes precedence over the session's.
    if (conversationlayout::liveDesktop(s.editor(), s.disconnected())) {
        const std::optional<QString> mode = s.transcript() && s.transcript()->desktopPermissionMode
                                                ? s.transcript()->desktopPermissionMode
                                                : s.session().desktopPermissionMode;
        // The send is parked rather than dropped: the delivery is stored so sendAnyway can replay
        // it, and once acknowledged the warning is not shown again on this state.
        if (mode == u"bypassPermissions" && !s.bypassAcknowledged()) {
            s.setBypassDelivery(delivery);
            s.setShowsBypassWarning(true);
            return;
        }
    }
    ConversationComposerStore &composer = s.composerStore();
    const std::optional<QString> chosen =
        conversationsend::delivery(delivery, sendsIntoRun(), m_sync.workspace().runningSend());
    // A copy: sending empties the composer, whose list a reference would
    // follow, and the prompt would go without its files.
    const QList<DraftAttachment> files = composer.attachments();
    // The draft is trimmed but the quote is not; no already-uploaded names are passed, because the
    // composer's files travel separately.
    send(composer.draft().trimmed(), composer.quotedText(), files, {}, chosen);
}

void ConversationSending::sendIntoRunningRound(const QString &delivery)
{
    // Does nothing when the send would not join a running job, rather than sending a plain prompt.
    if (sendsIntoRun())
        send(delivery);
}

void ConversationSending::sendAnyway()
{
    ConversationScreenState &s = m_sync.state();
    // The acknowledgement is set before the nested send, so that send passes the bypass check
    // instead of showing the warning again.
    s.setBypassAcknowledged(true);
    s.setShowsBypassWarning(false);
    const std::optional<QString> delivery = s.bypassDelivery();
    // The stored delivery is cleared before replaying it, so a later send cannot pick it up again.
    s.setBypassDelivery(std::nullopt);
    send(delivery);
}

void ConversationSending::send(const QString &text, const std::optional<QString> &quote,
                               const QList<DraftAttachment> &files, const QStringList &uploaded,
                               const std::optional<QString> &delivery)
{
    // Sends nothing unless the sync reports itself current; composer sends reach this point only
    // after canSend.
    if (!m_sync.isCurrent())
        return;
    ConversationScreenState &s = m_sync.state();
    const QString prompt = conversationsend::promptText(text, quote);
    // Without a quote, empty text gives an empty prompt, but files or uploaded names alone still
    // make a send.
    if (prompt.isEmpty() && files.isEmpty() && uploaded.isEmpty())
        return;
    ConversationComposerStore &composer = s.composerStore();
    conversationsend::PromptRecord record;
    record.accountId = s.session().accountId;
    record.sessionId = s.session().id;
    record.prompt = prompt;
    record.permissionMode =
        m_sync.workspace().permissionMode(conversationactions::engine(s, m_sync.workspace().account()));
    record.requestId = composer.requestIDText();
    record.uploaded = uploaded;
    record.desktop = conversationlayout::desktopConversation(s.session(), s.editor());
    record.hasEditor = s.editor().has_value();
    record.selection = m_sync.workspace().modelSelection();
    record.delivery = delivery;
    PromptJob job = conversationsend::promptJob(record);

    // Captured before the composer is cleared: the untrimmed draft for restore, and the user-turn
    // count and last user turn id as the baselines the outbox receives.
    const QString keptDraft = composer.draft();
    const int baselineTurns = s.sync().userTurnCount;
    const std::optional<QString> baselineTurn =
        s.sync().lastUserTurn ? std::optional(s.sync().lastUserTurn->id) : std::nullopt;

    // The composer is emptied at once, before the outbox reports anything; restore is the only
    // path that refills it.
    composer.setDraft(QString());
    composer.setQuotedText(std::nullopt);
    composer.setAttachments({});
    composer.invalidateRequestID();
    composer.setActionError(std::nullopt);
    s.setFocusRound(std::nullopt);
    s.scrollController().requestFollowBottom();
    // Only a send without a delivery suppresses the plan of the current last round and records the
    // uptime as the start of the wait for a first reply; sends into a running job skip both.
    if (!delivery) {
        s.setPlanSuppressedForRound(s.rounds().isEmpty() ? std::nullopt
                                                         : std::optional(s.rounds().last().id));
        s.sync().awaitingFirstReply = Clock::shared().uptime();
    }
    // The restore callback may run after this object is destroyed, so it holds a QPointer and does
    // nothing once that pointer is null.
    QPointer<ConversationSending> self(this);
    auto restore = [self, keptDraft, text, quote, files](const QString &message) {
        if (!self)
            return;
        ConversationComposerStore &composer = self->m_sync.state().composerStore();
        // Returned files are appended to any the user has attached since, rather than replacing
        // them.
        const conversationsend::Restored back =
            conversationsend::restore(composer.draft(), composer.quotedText(), keptDraft, text, quote);
        composer.setDraft(back.draft);
        composer.setQuotedText(back.quote);
        composer.setAttachments(composer.attachments() + files);
        composer.setActionError(message);
    };
    m_sync.outbox().send(OutboxSender::Prompt{
        .client = s.client(),
        .job = std::move(job),
        .files = files,
        .text = text,
        .quote = quote,
        .session = s.session().id,
        .baselineUserTurns = baselineTurns,
        .baselineLastUserTurn = baselineTurn,
        .restore = restore,
    });
}

void ConversationSending::stop(const Job &job)
{
    ConversationScreenState &s = m_sync.state();
    // Repeated stops for the same job are ignored while one is under way.
    if (!conversationsend::stopWanted(job, s.stoppingJobID()))
        return;
    if (!m_sync.isCurrent())
        return;
    // Marked before the coroutine starts, so a second tap is rejected by stopWanted at once.
    s.setStoppingJobID(job.id);
    conversationactions::setActionError(s, std::nullopt);
    m_operations->track(runStop(job, conversationactions::feedback(true)));
}

QCoro::Task<> ConversationSending::runStop(Job job, std::shared_ptr<HapticOperation> feedback)
{
    QPointer<ConversationSending> self(this);
    const HostClient client = m_sync.state().client();
    // The failure is stored rather than handled inside the catch block, because co_await is not
    // allowed in a handler and the refresh below must run either way.
    std::exception_ptr failure;
    try {
        co_await client.stop(job);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing more is touched if this object was destroyed while the stop was awaited.
    if (!self)
        co_return;
    if (failure) {
        ConversationScreenState &s = m_sync.state();
        // The mark is cleared only if it still names this job, not a later stop.
        if (s.stoppingJobID() == job.id)
            s.setStoppingJobID(std::nullopt);
        // Recoverable failures stay silent; any other failure shows its message and fails the
        // haptic feedback.
        if (!FriendlyError::isRecoverable(failure)) {
            conversationactions::setActionError(s, FriendlyError::message(failure));
            feedback->fail(failure);
        }
    }
    // Reached after both success and failure, so the screen always reloads after a stop attempt.
    co_await m_sync.refresh();
}

void ConversationSending::retry()
{
    const std::optional<conversationsend::RetryMessage> message = retryMessage();
    if (!canRetry() || !message)
        return;
    ConversationScreenState &s = m_sync.state();
    // The failed job is dismissed before the resend.
    if (s.latestJob())
        s.setDismissedJobID(s.latestJob()->id);
    // A retry record with uploaded files bypasses the composer and canSend, resending those names
    // directly with no quote or delivery. A text-only retry fills the draft and goes through the
    // composer send, so its checks, the bypass warning and the delivery choice apply.
    if (!message->attachments.isEmpty()) {
        send(message->prompt, std::nullopt, {}, message->attachments, std::nullopt);
        return;
    }
    s.composerStore().setDraft(message->prompt);
    send(std::nullopt);
}

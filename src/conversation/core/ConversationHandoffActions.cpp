/*
 * Runs the one-step handoff of the conversation to another account and toggles chain mode, both as
 * coroutines on the screen state held by ConversationSync. runSeamlessHandoff marks the state
 * busy, shows a handing-off banner through its exporting and waiting phases, submits through
 * HandoffTalk, waits for the handoff to settle, then opens the handed-off session in the
 * workspace. Its CancelToken is kept in m_handoff so cancelHandoff and the destructor can end the
 * wait, and a QPointer is checked after each suspension because the object may be destroyed
 * meanwhile.
 */
#include "conversation/core/ConversationHandoffActions.h"

#include "compose/core/ConversationComposerStore.h"
#include "conversation/core/ConversationSync.h"
#include "conversation/core/detail/ConversationOperations.h"
#include "feedback/FriendlyError.h"
#include "handoff/core/HandoffRecords.h"
#include "handoff/core/HandoffTalk.h"
#include "outbox/HapticOperation.h"
#include "platform/CancelToken.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"

#include <QPointer>

ConversationHandoffActions::ConversationHandoffActions(ConversationSync &sync, QObject *parent)
    : QObject(parent), m_sync(sync)
{}

ConversationHandoffActions::~ConversationHandoffActions()
{
    // Cancelling lets a suspended settle wait see the token and stop rather than resume into a
    // destroyed object.
    cancelHandoff();
}

void ConversationHandoffActions::cancelHandoff()
{
    if (m_handoff)
        m_handoff->cancel();
}

QCoro::Task<> ConversationHandoffActions::runSeamlessHandoff(QString targetAccountId,
                                                             std::optional<QString> upToTurnId)
{
    ConversationScreenState &s = m_sync.state();
    // A handoff while anything keeps the screen busy is refused outright, without an error.
    if (s.busy())
        co_return;
    QPointer<ConversationHandoffActions> self(this);
    auto feedback = conversationactions::feedback(true);
    s.setBusy(true);
    conversationactions::setActionError(s, std::nullopt);
    // The banner's target name starts as "CLI", becomes the current account's engine name when
    // that account is the target, and a matching handoff target's title overrides both.
    QString target = QStringLiteral("CLI");
    if (const std::optional<Account> account = m_sync.workspace().account();
        account && account->id == targetAccountId)
        target = account->engineName();
    for (const HandoffTarget &candidate : m_sync.workspace().handoffTargets(std::nullopt))
        if (candidate.id == targetAccountId)
            target = candidate.title;
    s.setHandingOff(ConversationHandingOff{target, ConversationHandingOff::Phase::exporting,
                                           Clock::shared().now(), handoffLooksLong(s.session().userTurns)});
    // A non-empty composer draft becomes the instruction for the target's next round; an empty
    // draft sends none.
    const QString instruction = s.composerStore().draft().trimmed();
    const Conversation session = s.session();
    const HostClient client = s.client();
    auto cancel = CancelToken::make();
    // An earlier token is cancelled before the new one is stored, so only the newest handoff can
    // finish.
    if (m_handoff)
        m_handoff->cancel();
    m_handoff = cancel;
    std::exception_ptr failure;
    try {
        // Every argument is a named value: temporaries inside a co_await
        // expression are not safe with this compiler.
        const std::optional<QString> nextInstruction =
            instruction.isEmpty() ? std::nullopt : std::optional<QString>(instruction);
        const QString permissionMode = m_sync.workspace().accountPermissionMode(targetAccountId);
        const QString noRequestId;
        auto submitted =
            HandoffTalk::seamless(client, session.accountId, session.id, targetAccountId, upToTurnId,
                                  nextInstruction, session.cwd, permissionMode, noRequestId);
        HandoffSubmitResponse response = co_await std::move(submitted);
        // A destroyed object or cancelled token after a suspension becomes CancellationError,
        // which the handler below swallows.
        if (!self || cancel->cancelled())
            throw CancellationError();
        // The banner moves to waiting only if it is still showing; the host's longConversation
        // flag can only turn the hint on.
        if (std::optional<ConversationHandingOff> handingOff = s.handingOff()) {
            handingOff->phase = ConversationHandingOff::Phase::waiting;
            if (response.longConversation.value_or(false))
                handingOff->longConversation = true;
            s.setHandingOff(handingOff);
        }
        auto settling = HandoffTalk::settle(client, response, cancel);
        const HandoffSubmitResponse settled = co_await std::move(settling);
        if (!self || cancel->cancelled())
            throw CancellationError();
        handoffReady(*feedback, settled, s.host());
        // The handed-off session is named after the transcript title, or the session title when
        // there is no transcript or its title is empty.
        QString title = s.transcript() ? s.transcript()->title : session.title;
        if (title.isEmpty())
            title = session.title;
        const std::optional<QString> target = settled.targetSession();
        // The settled response's working folder wins over the session's.
        const std::optional<QString> cwd = settled.cwd ? settled.cwd : session.cwd;
        const std::optional<QString> named = title;
        auto opening = m_sync.workspaceHeld()->openHandedOff(target, settled.targetAccountId, cwd, named);
        co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the object is gone, no state is touched, busy included.
    if (!self)
        co_return;
    if (failure) {
        // Handoff errors become a card title plus guidance for the target name; any other failure
        // gets a friendly message and failure feedback.
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError &) {
            // The user cancelled or the screen moves on: nothing to report.
        } catch (const HandoffError &error) {
            feedback->finish(HapticKind::error);
            const RunFailure card = error.card(target);
            conversationactions::setActionError(s, card.title + u' ' + card.guidance);
        } catch (...) {
            conversationactions::setActionError(s, FriendlyError::message(failure));
            feedback->fail(failure);
        }
    }
    // m_handoff is cleared only if no newer handoff replaced the token meanwhile.
    if (m_handoff == cancel)
        m_handoff.reset();
    // Busy and the banner are reset on every path that reaches here, success or failure.
    s.setBusy(false);
    s.setHandingOff(std::nullopt);
}

QCoro::Task<> ConversationHandoffActions::toggleChainMode(bool enabled)
{
    QPointer<ConversationHandoffActions> self(this);
    ConversationScreenState &s = m_sync.state();
    const QString title = s.transcript() ? s.transcript()->title : s.session().title;
    const Conversation session = s.session();
    try {
        const Transcript::HandoffChain chain = co_await HandoffTalk::toggleChainMode(
            s.client(), session.accountId, session.id, enabled, title, session.cwd);
        // The result is dropped if the screen lost its transcript or moved to another conversation
        // while the call ran.
        if (!self || !s.transcript() || s.session().id != session.id)
            co_return;
        Transcript transcript = *s.transcript();
        transcript.handoffChain = chain;
        // The transcript is set again with the screen's current rounds, plan and sync counters, so
        // only the handoff chain changes.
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
        // Recoverable failures stay silent; others show as the action error.
        if (!FriendlyError::isRecoverable(failure))
            conversationactions::setActionError(s, FriendlyError::message(failure));
    }
}

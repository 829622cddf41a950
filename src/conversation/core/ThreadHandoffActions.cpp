/*
 * Runs a seamless handoff of the shown conversation to another account, and toggles its union
 * mode, as coroutines that work on the screen state reached through ThreadSync. runSeamlessHandoff
 * marks the screen busy and shows a handing-off banner that moves from exporting to waiting. It
 * then submits the handoff, waits for it to settle and can open the handed-off session. Each run
 * holds its own cancel token in m_handoff. A newer run, cancelHandoff or destruction cancels that
 * token, and every resumption checks both the token and a QPointer to this object. Failures are
 * caught and reported only after the awaits are done.
 */
#include "conversation/core/ThreadHandoffActions.h"

#include "conversation/core/ThreadComposerStore.h"
#include "conversation/core/ThreadSync.h"
#include "conversation/core/detail/ThreadOperations.h"
#include "feedback/FriendlyError.h"
#include "handoff/core/UnionRecords.h"
#include "handoff/core/UnionTalk.h"
#include "outbox/HapticOperation.h"
#include "platform/CancelToken.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"

#include <QPointer>

ThreadHandoffActions::ThreadHandoffActions(ThreadSync &sync, Context context, QObject *parent)
    : QObject(parent), m_sync(sync), m_context(std::move(context))
{}

ThreadHandoffActions::~ThreadHandoffActions()
{
    cancelHandoff();
}

void ThreadHandoffActions::cancelHandoff()
{
    // m_handoff is empty when no run holds a token. cancel only flags the token; the running
    // coroutine sees it after its next await.
    if (m_handoff)
        m_handoff->cancel();
}

QCoro::Task<> ThreadHandoffActions::runSeamlessHandoff(QString targetAccountId,
                                                       std::optional<QString> upToTurnId)
{
    ThreadScreenState &s = m_sync.state();
    // A second request while busy is dropped, not queued. Busy is cleared only at the end of this
    // coroutine.
    if (s.busy())
        co_return;
    // The coroutine can outlive this object. self goes null on destruction, and every resumption
    // checks it before touching members.
    QPointer<ThreadHandoffActions> self(this);
    auto feedback = threadactions::feedback(true);
    s.setBusy(true);
    threadactions::setActionError(s, std::nullopt);
    // Label for the banner and for error cards. It defaults to "CLI" and becomes the current
    // account's engine name when that account is the target. A matching handoff target's title
    // then wins, because it is checked last.
    QString target = QStringLiteral("CLI");
    if (const std::optional<Account> account = m_context.account(); account && account->id == targetAccountId)
        target = account->engineName();
    for (const HandoffTarget &candidate : m_context.handoffTargets(std::nullopt))
        if (candidate.id == targetAccountId)
            target = candidate.title;
    s.setHandingOff(ThreadHandingOff{target, ThreadHandingOff::Phase::exporting, m_sync.clock().now(),
                                     unionHandoffLooksLong(s.session().userTurns)});
    // These values are copied before the first await, so later changes to the screen cannot change
    // what is sent.
    const QString instruction = s.composerStore().draft().trimmed();
    const Conversation session = s.session();
    const HostClient client = s.client();
    auto cancel = CancelToken::make();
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
        // Cancellation and destruction both become CancellationError, which the handler below
        // passes over without a report.
        if (!self || cancel->cancelled())
            throw CancellationError();
        // The banner is updated only while it is still shown. The server's long-conversation flag
        // can turn the hint on but never off.
        if (std::optional<ThreadHandingOff> handingOff = s.handingOff()) {
            handingOff->phase = ThreadHandingOff::Phase::waiting;
            if (response.longConversation.value_or(false))
                handingOff->longConversation = true;
            s.setHandingOff(handingOff);
        }
        auto settling = UnionTalk::settle(client, response, cancel);
        const UnionSubmitResponse settled = co_await std::move(settling);
        if (!self || cancel->cancelled())
            throw CancellationError();
        relayReady(*feedback, settled, s.host());
        // The transcript's title is preferred. The session title is used when there is no
        // transcript or its title is empty.
        QString title = s.transcript() ? s.transcript()->title : session.title;
        if (title.isEmpty())
            title = session.title;
        if (m_context.openHandedOff) {
            const std::optional<QString> target = settled.targetSession();
            // The settled response's working directory wins; the session's own is used only when
            // the response has none.
            const std::optional<QString> cwd = settled.cwd ? settled.cwd : session.cwd;
            const std::optional<QString> named = title;
            auto opening = m_context.openHandedOff(target, settled.targetAccountId, cwd, named);
            co_await std::move(opening);
        }
    } catch (...) {
        // The exception is stored so it is reported after the try block, and only if this object
        // still exists.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError &) {
            // The user cancelled or the screen moves on: nothing to report.
        } catch (const UnionHandoffError &error) {
            // Handoff errors give an error haptic and a card built for the target label, with its
            // title and guidance joined by a space.
            feedback->finish(HapticKind::error);
            const RunFailure card = error.card(target);
            threadactions::setActionError(s, card.title + u' ' + card.guidance);
        } catch (...) {
            threadactions::setActionError(s, FriendlyError::message(failure));
            feedback->fail(failure);
        }
    }
    // Only this run's token is cleared; a token that replaced it is left in place.
    if (m_handoff == cancel)
        m_handoff.reset();
    // Busy and the banner are reset on every path that gets here: success, cancellation or
    // reported error.
    s.setBusy(false);
    s.setHandingOff(std::nullopt);
}

QCoro::Task<> ThreadHandoffActions::toggleUnionMode(bool enabled)
{
    QPointer<ThreadHandoffActions> self(this);
    ThreadScreenState &s = m_sync.state();
    const QString title = s.transcript() ? s.transcript()->title : s.session().title;
    const Conversation session = s.session();
    try {
        const Transcript::UnionChain chain = co_await UnionTalk::toggleUnionMode(
            s.client(), session.accountId, session.id, enabled, title, session.cwd);
        // The answer is dropped if this object is gone, the transcript was cleared, or the screen
        // now shows another session.
        if (!self || !s.transcript() || s.session().id != session.id)
            co_return;
        // The transcript is rebuilt with only unionChain replaced. The bundle carries the current
        // rounds, plan, bookkeeping and etag, so nothing else changes.
        Transcript transcript = *s.transcript();
        transcript.unionChain = chain;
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
        // Recoverable failures are ignored without a message, and no haptic feedback runs here.
        if (!FriendlyError::isRecoverable(failure))
            threadactions::setActionError(s, FriendlyError::message(failure));
    }
}

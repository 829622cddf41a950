/*
 * Runs one handoff as a coroutine: the host request from `steps.send`, an optional wait through
 * `HandoffTalk::settle`, the haptic finish, then opening the new conversation through the
 * environment. A `CancelToken` kept in `m_running` links the run to `stop()` and the destructor,
 * and is checked after every wait. `m_submitting` blocks `tap` while a run is active. Failures go
 * through `handoffsheet::outcome`, which picks a card, an error line or a quiet cancel, and the
 * sheet hears of each state change through `steps.changed`.
 */
#include "handoff/core/HandoffRun.h"

#include "handoff/core/HandoffTalk.h"
#include "host-client/HostClient.h"
#include "outbox/HapticOperation.h"
#include "platform/CancelToken.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"
#include "platform/Haptics.h"

#include <QPointer>

HandoffRun::HandoffRun() : m_startedAt(Clock::shared().now()), m_requestId(handoffsheet::newRequestId()) {}

HandoffRun::~HandoffRun()
{
    if (m_running)
        m_running->cancel();
}

void HandoffRun::renewRequestId()
{
    m_requestId = handoffsheet::newRequestId();
}

bool HandoffRun::choose(QString &selected, const QString &accountId)
{
    // Picking the same target again keeps the request id, so a retry after an error line joins the
    // handoff already started.
    if (accountId == selected)
        return false;
    selected = accountId;
    renewRequestId();
    return true;
}

bool HandoffRun::tap(QString &selected, const QString &accountId)
{
    if (m_submitting)
        return false;
    // The haptic plays only for a real change; `choose` still decides the return value.
    if (accountId != selected)
        Haptics::play(HapticKind::selection);
    return choose(selected, accountId);
}

bool HandoffRun::stop()
{
    if (!m_running)
        return false;
    m_running->cancel();
    // With the token cleared and `m_submitting` false here, the run's catch path sees a
    // CancellationError and returns without touching any state.
    m_running.reset();
    m_submitting = false;
    return true;
}

QCoro::Task<> HandoffRun::run(QObject *owner, std::shared_ptr<HandoffSheetEnvironment> environment,
                              bool looksLong, Steps steps)
{
    // The QPointer turns null if the owner is deleted while the coroutine is suspended; every
    // later step checks it.
    QPointer<QObject> self(owner);
    // The owner may be gone after any wait; the environment, shared with
    // it, stays for the run.
    const SavedHost host = environment->host();
    const std::shared_ptr<RelayTransport> relay = environment->relay();
    // The feedback operation gets an id of its own, separate from `m_requestId`, which the request
    // body carries.
    const HapticOperation feedback(handoffsheet::newRequestId(), true);
    auto cancel = CancelToken::make();
    m_running = cancel;
    m_submitting = true;
    m_failure.reset();
    m_phase = HandoffPhase::exporting;
    m_startedAt = Clock::shared().now();
    m_isLong = looksLong;
    steps.changed();
    const HostClient client(host.pairing, relay);
    std::exception_ptr failure;
    try {
        auto sending = steps.send(client);
        const HandoffSubmitResponse reply = co_await std::move(sending);
        // Reached when the owner was deleted or `stop()` ran during the wait; the throw sends both
        // cases to the catch and then to `outcome`.
        if (!self || cancel->cancelled())
            throw CancellationError();
        HandoffSubmitResponse settled = reply;
        if (!steps.sendSettles) {
            m_phase = HandoffPhase::waiting;
            // A long reply can only raise `m_isLong`; a short one never clears the caller's
            // `looksLong`.
            if (reply.longConversation.value_or(false))
                m_isLong = true;
            steps.changed();
            auto settling = HandoffTalk::settle(client, reply, cancel);
            settled = co_await std::move(settling);
            if (!self || cancel->cancelled())
                throw CancellationError();
        }
        handoffReady(feedback, settled, host);
        {
            const HandoffRunOpening where = steps.opening(settled);
            auto opening = environment->open(where.session, where.accountId, where.cwd, where.title);
            co_await std::move(opening);
        }
        // Once the conversation is open, the run leaves the state alone if the owner is gone.
        if (!self)
            co_return;
        m_running.reset();
        m_submitting = false;
        steps.changed();
        steps.opened();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const HandoffRunOutcome result = handoffsheet::outcome(failure, feedback, steps.agent);
    if (result.kind == HandoffRunOutcome::Kind::cancelled)
        co_return; // stop() already put the sheet back
    if (result.kind == HandoffRunOutcome::Kind::card) {
        m_failure = result.card;
        m_failedTargets.insert(steps.target, result.card->title);
        // After a card, the next attempt is a new handoff with a new id; an error line keeps the
        // old id.
        renewRequestId();
    } else {
        steps.showLine(result.line);
    }
    // The token is cleared only if it still belongs to this run, because `stop()` or a newer run
    // may already have replaced it.
    if (m_running == cancel)
        m_running.reset();
    m_submitting = false;
    steps.changed();
}

/*
 * Runs one handoff at a time and holds the state a sheet draws from it: phase, start time, failure
 * card, failed targets and the current request id. run() sends through the caller's steps, waits
 * for settling unless the send already settles, opens the result and reports through the step
 * callbacks. stop() and the destructor cancel the token that run() checks after each wait.
 * choose() and tap() move a selection the caller owns and renew the request id when it changes.
 */
#include "handoff/core/UnionRelay.h"

#include "handoff/core/UnionTalk.h"
#include "host-client/HostClient.h"
#include "outbox/HapticOperation.h"
#include "platform/CancelToken.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"
#include "platform/Haptics.h"

#include <QPointer>

UnionRelay::UnionRelay() : m_startedAt(Clock::shared().now()), m_requestId(unionsheet::newRequestId()) {}

UnionRelay::~UnionRelay()
{
    if (m_running)
        m_running->cancel();
}

void UnionRelay::renewRequestId()
{
    m_requestId = unionsheet::newRequestId();
}

bool UnionRelay::choose(QString &selected, const QString &accountId)
{
    if (accountId == selected)
        return false;
    selected = accountId;
    renewRequestId();
    return true;
}

bool UnionRelay::tap(QString &selected, const QString &accountId)
{
    if (m_submitting)
        return false;
    if (accountId != selected)
        Haptics::play(HapticKind::selection);
    return choose(selected, accountId);
}

// Returns false when nothing runs; otherwise it cancels and puts the sheet back to not submitting
// at once, without waiting for run() to notice.
bool UnionRelay::stop()
{
    if (!m_running)
        return false;
    m_running->cancel();
    m_running.reset();
    m_submitting = false;
    return true;
}

QCoro::Task<> UnionRelay::run(QObject *owner, const UnionSheetEnvironment &environment, bool looksLong,
                              Steps steps)
{
    QPointer<QObject> self(owner);
    // The owner (and the environment with it) may be gone after any wait.
    const SavedHost host = environment.host;
    const std::shared_ptr<RelayTransport> relay = environment.relay;
    const auto open = environment.open;
    const HapticOperation feedback(unionsheet::newRequestId(), true);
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
        const UnionSubmitResponse reply = co_await std::move(sending);
        // Checked after every wait: an owner that is gone or a stop() turns the rest into the
        // cancelled outcome.
        if (!self || cancel->cancelled())
            throw CancellationError();
        UnionSubmitResponse settled = reply;
        if (!steps.sendSettles) {
            m_phase = HandoffPhase::waiting;
            // The reply can only raise the long note, never clear the caller's estimate.
            if (reply.longConversation.value_or(false))
                m_isLong = true;
            steps.changed();
            auto settling = UnionTalk::settle(client, reply, cancel);
            settled = co_await std::move(settling);
            if (!self || cancel->cancelled())
                throw CancellationError();
        }
        relayReady(feedback, settled, host);
        if (open) {
            const UnionRelayOpening where = steps.opening(settled);
            auto opening = open(where.session, where.accountId, where.cwd, where.title);
            co_await std::move(opening);
        }
        // Opening can outlive the owner; in that case no state is touched.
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
    const UnionRelayOutcome result = unionsheet::outcome(failure, feedback, steps.agent);
    if (result.kind == UnionRelayOutcome::Kind::cancelled)
        co_return; // stop() already put the sheet back
    if (result.kind == UnionRelayOutcome::Kind::card) {
        m_failure = result.card;
        m_failedTargets.insert(steps.target, result.card->title);
        // A card failure renews the id so a retry is a new request, and the target is remembered
        // with the card's title.
        renewRequestId();
    } else {
        steps.showLine(result.line);
    }
    // A stop() followed by a new run replaces m_running, so only this run's own token is cleared.
    if (m_running == cancel)
        m_running.reset();
    m_submitting = false;
    steps.changed();
}

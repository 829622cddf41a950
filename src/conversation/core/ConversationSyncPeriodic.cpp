#include "conversation/core/ConversationSync.h"

#include "conversation/core/detail/CancellableSleep.h"
#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "workspace/ConversationWarmCache.h"

double ConversationSync::periodicInterval(bool active, const std::optional<Job> &latestJob, bool hasEditor)
{
    // A watched job brings its own news through the event stream.
    if (active && latestJob && latestJob->running() && latestJob->revision)
        return 12;
    if (hasEditor)
        return 2;
    return 4;
}

QCoro::Task<> ConversationSync::periodicSyncLoop(std::shared_ptr<CancelToken> token)
{
    QPointer<ConversationSync> self(this);
    const auto over = [&self, &token] { return !self || token->cancelled(); };
    if (!m_state->sceneActive() || m_state->session().startingRequestID())
        co_return;

    // A cold screen shows the copy kept from an earlier visit at once.
    if (!m_state->transcript()) {
        const std::shared_ptr<ConversationHostPort> host = m_host;
        std::optional<HostClient::TranscriptFetch> cached;
        try {
            cached = co_await host->cachedTranscript(m_state->session());
        } catch (...) {
        }
        if (over())
            co_return;
        if (cached && !m_state->transcript()) {
            const bool running = m_state->latestJob() && m_state->latestJob()->running();
            PreparedTranscriptBundle bundle = co_await prepareTranscriptOffMain(cached->transcript, running);
            if (over())
                co_return;
            // A host read that came first wins; the kept copy counts as no read.
            if (!m_state->transcript()) {
                m_state->setTranscript(cached->transcript, bundle, cached->etag);
                m_state->warmCache().store(m_state->warmKey(), cached->transcript, bundle, cached->etag);
            }
        }
    }
    if (over())
        co_return;
    int tick = 1;
    const auto outboxSending = [this] {
        return m_outbox->isSending(m_state->session().id, m_state->client().localScope()) &&
               m_state->transcript().has_value();
    };
    if (!outboxSending())
        co_await refresh();
    if (over())
        co_return;
    emit periodicRound(tick);
    for (;;) {
        const double interval =
            periodicInterval(m_state->sceneActive(), m_state->latestJob(), m_state->editor().has_value());
        co_await conversationdetail::sleepUnlessCancelled(interval, token);
        if (over())
            co_return;
        ++tick;
        // While the outbox delivers a message of this conversation, the host
        // is left to it: only every third round reads.
        if (!outboxSending() || tick % 3 == 0)
            co_await refresh();
        if (over())
            co_return;
        emit periodicRound(tick);
    }
}

/*
 * Follows a conversation screen's running job until the job ends, another job becomes the latest,
 * or the token is cancelled. Each round, loop either long-polls, when the host is marked as
 * lacking job events, or opens one stream attempt. A stream attempt resumes from the streaming
 * state's reply and offset and feeds each line to applyEvent, while a watchdog coroutine cancels a
 * reader that stays silent past silenceLimit. applyEvent and pollOnce change the job only through
 * the screen's apply callback, and they record each sign of life in the streaming state. The
 * streaming state also supplies the reconnect back-off and decides when to fall back to polling.
 */
#include "conversation/core/ConversationJobWatch.h"

#include "conversation/core/ConversationScreenState.h"

#include "conversation/core/detail/CancellableSleep.h"
#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "model/JobEvent.h"
#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "platform/JsonReader.h"
#include "rounds/core/ConversationStreamingState.h"
#include "transcript/core/SmoothTelemetry.h"

#include <QTimer>

namespace {
// One stream attempt: its lines, and a token that ends the reader and the
// watchdog together.
struct Attempt
{
    // The reader is held through the shared attempt, so the cancel handler and the watchdog can
    // both cancel it.
    std::unique_ptr<JobEventLines> lines;
    std::shared_ptr<CancelToken> token = CancelToken::make();
    // Only the watchdog sets this, and it does so before cancelling the reader, so stream's loop
    // treats what follows as the end of the attempt.
    bool readerCancelled = false;
};

// None when there is no job or no live reply; applyEvent compares this value before and after an
// event to spot a new reply.
std::optional<QString> replyID(const std::optional<Job> &job)
{
    return job && job->liveReply ? std::optional<QString>(job->liveReply->id) : std::nullopt;
}
} // namespace

ConversationJobWatch::ConversationJobWatch(Screen screen, QObject *parent)
    : QObject(parent), m_screen(std::move(screen))
{}

double ConversationJobWatch::uptime() const
{
    return Clock::shared().uptime();
}

QCoro::Task<> ConversationJobWatch::loop(std::shared_ptr<CancelToken> token)
{
    QPointer<ConversationJobWatch> self(this);
    // The watch can be destroyed while a coroutine is suspended, so each resume checks the
    // QPointer before touching members.
    const auto over = [&self, &token] { return !self || token->cancelled(); };
    const std::optional<QString> watched = m_screen.watchID();
    // There is nothing to follow when no job is watched or the screen is no longer current.
    if (!watched || !m_screen.isCurrent())
        co_return;
    const QString id = *watched;
    const std::shared_ptr<ConversationHostPort> host = m_screen.host();
    ConversationScreenState &state = *m_screen.state;
    for (;;) {
        if (over())
            co_return;
        // The job is re-read every round because apply may have replaced it; a job without a
        // revision also ends the loop, since pollOnce waits past a revision.
        const std::optional<Job> &job = state.latestJob();
        if (!job || job->id != id || !job->running() || !job->revision)
            co_return;
        const qint64 revision = *job->revision;
        ConversationStreamingState &streaming = state.streamingState();
        // Hosts marked by the 404 branch in stream are followed by polls alone.
        if (host->jobEventsUnsupported()) {
            const double began = uptime();
            const bool ok = co_await pollOnce(id, revision, token);
            // If another job became the latest during the poll, this loop gives up.
            if (over() || !state.latestJob() || state.latestJob()->id != id)
                co_return;
            if (ok) {
                // The next poll's spacing depends on how long this one took: a poll that returned
                // in 0.05 s is followed by a pollSpacingFast (0.16 s) sleep, and one that took 3 s
                // by a pollSpacingSlow (0.1 s) sleep.
                const double took = uptime() - began;
                co_await conversationdetail::sleepUnlessCancelled(
                    took < pollSpacingFast ? pollSpacingFast : pollSpacingSlow, token);
            } else {
                // A poll that threw counts as a lost connection; the back-off delay comes in
                // milliseconds and is converted to seconds for the sleep.
                state.streamingState().markReconnecting();
                co_await conversationdetail::sleepUnlessCancelled(
                    double(state.streamingState().nextReconnectDelay().count()) / 1000.0, token);
            }
            continue;
        }
        const StreamEnd end = co_await stream(id, token);
        if (over())
            co_return;
        switch (end) {
        case StreamEnd::ended:
            // A closed stream of a still-running job is reopened after reopenDelay; a finished job
            // ends the loop at the check at the top.
            if (state.latestJob() && state.latestJob()->running())
                co_await conversationdetail::sleepUnlessCancelled(reopenDelay, token);
            break;
        case StreamEnd::failed:
            SmoothTelemetry::emitEvent(SmoothTelemetry::weakNetReconnect);
            streaming.markReconnecting();
            // From the second failure in a row the screen stays current by
            // polling while the stream is down.
            if (streaming.shouldFallbackPollNow()) {
                // This poll's result is ignored, and the back-off sleep follows either way.
                co_await pollOnce(id, revision, token);
                if (over())
                    co_return;
            }
            co_await conversationdetail::sleepUnlessCancelled(
                double(state.streamingState().nextReconnectDelay().count()) / 1000.0, token);
            break;
        // The host has just been marked as lacking events, so the next round takes the polling
        // branch without a pause.
        case StreamEnd::unsupported:
            break;
        }
    }
}

QCoro::Task<ConversationJobWatch::StreamEnd> ConversationJobWatch::stream(QString id,
                                                                          std::shared_ptr<CancelToken> token)
{
    QPointer<ConversationJobWatch> self(this);
    ConversationScreenState &state = *m_screen.state;
    ConversationStreamingState &streaming = state.streamingState();
    Query query;
    // With a resume point the host sends only what this screen lacks; without one the query stays
    // empty.
    if (const std::optional<ConversationStreamingState::ResumePoint> resume = streaming.resumePoint())
        query = {{QStringLiteral("replyId"), resume->replyID},
                 {QStringLiteral("offset"), QString::number(resume->offset)}};
    streaming.noteStreamAttempt(uptime());

    auto attempt = std::make_shared<Attempt>();
    const std::shared_ptr<ConversationHostPort> host = m_screen.host();
    attempt->lines = host->eventLines(id, query);
    // The watch's cancellation ends this attempt.
    const QMetaObject::Connection onCancel =
        connect(token.get(), &CancelToken::cancelRequested, attempt->token.get(), [attempt] {
            // The attempt token is cancelled first, which stops the watchdog, and then the reader.
            attempt->token->cancel();
            if (attempt->lines)
                attempt->lines->cancel();
        });

    // The watchdog: a stream silent for too long is given up and reopened.
    [](QPointer<ConversationJobWatch> owner, std::shared_ptr<Attempt> watched) -> QCoro::Task<> {
        // The watchdog holds the watch only by QPointer and the attempt by shared_ptr, and it
        // rechecks both after each sleep.
        for (;;) {
            if (!owner || watched->token->cancelled())
                co_return;
            co_await conversationdetail::sleepUnlessCancelled(watchdogInterval, watched->token);
            if (!owner || watched->token->cancelled())
                co_return;
            ConversationStreamingState &watchedStreaming = owner->m_screen.state->streamingState();
            // With a 2 s interval and a 15 s limit, a silent stream is given up between 15 and 17
            // s after its last event.
            if (watchedStreaming.secondsSinceLastEvent(owner->uptime()) > silenceLimit) {
                SmoothTelemetry::emitEvent(SmoothTelemetry::weakNetStall);
                watchedStreaming.markStalled();
                // This is set before the cancel so that stream's loop sees the stall as its own
                // cancellation.
                watched->readerCancelled = true;
                watched->lines->cancel();
                co_return;
            }
        }
    }(self, attempt);

    const auto cancelled = [&] { return !self || token->cancelled() || attempt->readerCancelled; };
    StreamEnd end = StreamEnd::ended;
    try {
        for (;;) {
            std::optional<QByteArray> line = co_await attempt->lines->next();
            if (!line)
                break; // the host closed the stream
            // Lines that arrive after a cancellation or a stall are dropped unapplied.
            if (cancelled())
                break;
            const std::optional<Job> &job = state.latestJob();
            // The stream belongs to job id; once the latest job is another, the attempt ends as
            // ended and loop stops at its own check.
            if (!job || job->id != id)
                break;
            // applyEvent returns true only when a refresh is due, which throttles reloads; the
            // refresh task is started here, not awaited.
            if (applyEvent(*line))
                m_screen.refreshTranscript();
        }
    } catch (const HostError &error) {
        // A HostError raised after a cancellation or stall counts as a failure, never as a missing
        // endpoint.
        if (cancelled())
            end = StreamEnd::failed;
        else if (error.statusCode() == 404) {
            // Only a 404 from a live attempt switches loop to polling.
            host->markJobEventsUnsupported();
            end = StreamEnd::unsupported;
        } else
            end = StreamEnd::failed;
    } catch (...) {
        end = StreamEnd::failed;
    }
    // Disconnecting first keeps a later cancel of the watch from reaching this finished attempt.
    QObject::disconnect(onCancel);
    attempt->token->cancel(); // ends the watchdog
    // The signal is emitted only while the watch still exists.
    if (self)
        emit self->streamEnded(end);
    co_return end;
}

bool ConversationJobWatch::applyEvent(const QByteArray &line)
{
    JobEvent event;
    try {
        event = decodeJson<JobEvent>(line);
    } catch (const DecodingError &) {
        return false; // not an event: not even a sign of life
    }
    ConversationScreenState &state = *m_screen.state;
    ConversationSyncBookkeeping &sync = state.sync();
    const double now = uptime();
    // Any decodable line, even one of an unknown type, counts as a sign of life for the watchdog.
    state.streamingState().noteEventReceived(now);
    const std::optional<QString> previousReply = replyID(state.latestJob());

    if (event.type == u"activity") {
        // Activity events carry no job; they ask for a refresh at most once per activitySpacing,
        // so a refresh at 10.0 is not repeated until after 11.5.
        if (now - sync.lastActivityRefresh > activitySpacing) {
            sync.lastActivityRefresh = now;
            return true;
        }
        return false;
    }
    if (event.type == u"job") {
        if (!event.job)
            return false;
        Job next = std::move(*event.job);
        const std::optional<Job> &held = state.latestJob();
        // The host continues the reply from where this screen's copy ends:
        // keep the copy only when it ends exactly there.
        if (event.resumeReply && !next.liveReply && held && held->liveReply &&
            held->liveReply->id == event.resumeReply->id &&
            held->liveReply->text.size() == event.resumeReply->offset)
            next.liveReply = held->liveReply;
        // apply replaces the latest job, so held is not read after this call.
        m_screen.apply(std::move(next));
    } else if (event.type == u"reply") {
        const std::optional<Job> &held = state.latestJob();
        if (!held || !event.id)
            return false;
        Job next = *held;
        QString text;
        // A full text replaces the reply; otherwise the append extends the held text only for the
        // same reply id. For example, held r1 "Hel" plus append "lo" gives "Hello", while the same
        // append for r2 gives "lo".
        if (event.text) {
            text = *event.text;
        } else {
            if (held->liveReply && held->liveReply->id == *event.id)
                text = held->liveReply->text;
            text.append(event.append.value_or(QString()));
        }
        next.liveReply = Job::LiveReply{*event.id, std::move(text)};
        // The held revision is kept unless the event carries one.
        if (event.revision)
            next.revision = event.revision;
        m_screen.apply(std::move(next));
    } else {
        return false;
    }

    // The first streamed text of a sent prompt, measured once.
    const std::optional<Job> &job = state.latestJob();
    // awaitingFirstReply holds the send time in uptime seconds and is cleared here, so only the
    // first text is recorded; a send at 100.0 with first text at 101.25 gives 1250 ms.
    if (sync.awaitingFirstReply && job && job->liveReply && !job->liveReply->text.isEmpty()) {
        const qint64 latency = qint64((uptime() - *sync.awaitingFirstReply) * 1000);
        sync.awaitingFirstReply.reset();
        DiagnosticBreadcrumbs::shared().record(QStringLiteral("send"), QStringLiteral("first_delta"),
                                               {{QStringLiteral("latencyMs"), QString::number(latency)}});
    }
    // A finished or vanished job always refreshes the transcript.
    if (!job || !job->running())
        return true;
    // A new reply, including the first one, refreshes at once.
    if (replyID(job) != previousReply)
        return true;
    // Growth of the same reply refreshes at most once per replySpacing after the last transcript
    // refresh.
    return now - sync.lastTranscriptRefresh > replySpacing;
}

QCoro::Task<bool> ConversationJobWatch::pollOnce(QString id, qint64 revision,
                                                 std::shared_ptr<CancelToken> token)
{
    QPointer<ConversationJobWatch> self(this);
    const std::shared_ptr<ConversationHostPort> host = m_screen.host();
    ConversationScreenState &state = *m_screen.state;
    std::optional<Job> job;
    try {
        // The host answers with a newer record, or with none once its wait runs out; any exception
        // means no answer, and returning false makes loop back off.
        job = co_await host->pollJob(id, revision);
    } catch (...) {
        co_return false;
    }
    // A cancelled or destroyed watch still returns true, because the host did answer.
    if (!self || (token && token->cancelled()))
        co_return true;
    const std::optional<Job> &held = state.latestJob();
    // An answer for a job the screen no longer shows is dropped.
    if (!held || held->id != id)
        co_return true;
    // No newer record before the host's wait ran out: it answered, and the
    // job stands where it stood.
    if (!job) {
        state.streamingState().noteEventReceived(uptime());
        co_return true;
    }
    state.streamingState().noteEventReceived(uptime());
    // A record without a revision, or with a different one, counts as a change.
    const bool changed = !job->revision || *job->revision != revision;
    const bool running = job->running();
    m_screen.apply(std::move(*job));
    if (changed) {
        // A finished job refreshes the transcript at once, and a running one at most once per
        // activitySpacing.
        if (!running || uptime() - state.sync().lastTranscriptRefresh > activitySpacing)
            co_await m_screen.refreshTranscript();
    }
    co_return true;
}

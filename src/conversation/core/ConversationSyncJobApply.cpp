/*
 * Applies a job record to the screen as the only writer of its latest job. It stamps the host as
 * answering, drops an older revision of the same job, tracks when a running job and its reply text
 * last changed, and plays haptic events for what changed, all before the job is stored. The
 * stopping marker, the streaming state and the scroll hint are then updated from the new job.
 */
#include "conversation/core/ConversationSync.h"

#include "platform/Clock.h"
#include "platform/Haptics.h"
#include "rounds/core/ConversationScrollController.h"
#include "rounds/core/ConversationStreamingState.h"

namespace {
// Approvals pending or being answered count as waiting for the user and go to the haptic observer
// as pending.
bool waitsForUser(const JobApproval &approval)
{
    return approval.status == u"pending" || approval.status == u"answering";
}
} // namespace

void ConversationSync::apply(std::optional<Job> job)
{
    ConversationScreenState &state = *m_state;
    const std::optional<Job> previous = state.latestJob();
    const QDateTime now = Clock::shared().now();

    // Any record, even a refused one, shows the host is answering.
    const std::optional<QDateTime> &confirmed = state.confirmedAt();
    // The confirmation time moves at most every confirmSpacing seconds: a record 1.5 s after the
    // last keeps the old time, one at 2 s or later sets it, and so does any record after a
    // disconnection.
    if (!confirmed || confirmed->msecsTo(now) >= qint64(confirmSpacing * 1000) || state.disconnected())
        state.setConfirmedAt(now);
    state.setDisconnected(false);

    // An older state of the same job never replaces a newer one.
    if (previous && job && previous->id == job->id && job->revisionOrZero() < previous->revisionOrZero())
        return;

    const std::optional<Job::LiveReply> previousReply = previous ? previous->liveReply : std::nullopt;
    const std::optional<Job::LiveReply> nextReply = job ? job->liveReply : std::nullopt;
    const bool replyUnchanged = previousReply == nextReply;

    // Two empty jobs count as the same job, leaving the change times alone.
    const bool sameJob = (previous && job && previous->id == job->id) || (!previous && !job);
    if (sameJob) {
        if (job && job->running() && job->revision != previous->revision) {
            state.setLastJobChange(now);
            if (job->liveReply && !job->liveReply->text.isEmpty() && !replyUnchanged)
                state.setLastTextChange(now);
        }
    } else {
        // A running job replaced by none is marked as lost; any switch of job clears both change
        // times.
        state.setLostRunningJob(previous && previous->running() && !job);
        state.setLastJobChange(std::nullopt);
        state.setLastTextChange(std::nullopt);
    }

    // Feedback for what changed, before the job is replaced.
    const HapticTaskObserver::Outcome outcome =
        job ? HapticTaskObserver::verified(job->status, job->exitCode, job->error, job->wasInterrupted())
            : HapticTaskObserver::verified(std::nullopt, std::nullopt, std::nullopt, false);
    const QString scope = QStringLiteral("thread:") + state.host().contextID() + QLatin1Char(':') +
                          state.session().accountId + QLatin1Char(':') + state.session().id;
    Haptics &haptics = Haptics::shared();
    const bool visible = state.scrollController().follow() && haptics.visibleScope() == scope;
    QSet<QString> pending;
    if (job && job->approvals)
        for (const JobApproval &approval : *job->approvals)
            if (waitsForUser(approval))
                pending.insert(approval.id);
    const QList<HapticTaskObserver::Event> events =
        state.hapticTasks().observe(job ? std::optional<QString>(job->id) : std::nullopt, outcome, pending, 0,
                                    visible, Clock::shared().uptime(), std::nullopt);
    for (const HapticTaskObserver::Event &event : events)
        Haptics::play(event.kind, scope + QLatin1Char(':') + event.id);

    state.setLatestJob(job);

    // The stopping marker lasts only while the same job is still running.
    if (const std::optional<QString> &stopping = state.stoppingJobID())
        if (!job || job->id != *stopping || !job->running())
            state.setStoppingJobID(std::nullopt);

    const std::optional<Job::LiveReply> shown = shownLiveReply(job, state.transcript());
    state.streamingState().update(shown, job && job->running(), /* reduceMotion */ false);
    // Only a changed reply that is shown marks new content.
    if (!replyUnchanged && shown)
        state.scrollController().markNewContentIfUnpinned();
}

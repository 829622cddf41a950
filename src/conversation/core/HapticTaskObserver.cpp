/*
 * Turns a job's reported status into an Outcome, and compares each observation with the last one
 * to decide which haptics to play. verified is static and pure. observe keeps the previous job id,
 * outcome and pending approvals, so it must see every state of the conversation in order; a state
 * with no job clears all three.
 */
#include "conversation/core/HapticTaskObserver.h"

HapticTaskObserver::Outcome HapticTaskObserver::verified(const std::optional<QString> &status,
                                                         std::optional<qint64> exitCode,
                                                         const std::optional<QString> &error,
                                                         bool stopRequested)
{
    // The checks run in order, and the first match wins. Example: status "done" with exit code 1
    // is an error, because the exit code is checked before "done". A stop request counts as
    // stopped whatever the status says, unless the status is "running".
    if (!status)
        return Outcome::other;
    if (*status == u"running")
        return Outcome::running;
    if (stopRequested || *status == u"stopped")
        return Outcome::stopped;
    if (*status == u"uncertain")
        return Outcome::uncertain;
    if (*status == u"error" || exitCode.value_or(0) != 0)
        return Outcome::error;
    if (*status == u"exited" || *status == u"done" || *status == u"completed")
        return error && !error->trimmed().isEmpty() ? Outcome::error : Outcome::success;
    return Outcome::other;
}

QList<HapticTaskObserver::Event> HapticTaskObserver::observe(const std::optional<QString> &jobID,
                                                             Outcome outcome, const QSet<QString> &pending,
                                                             int epoch, bool visible, double now,
                                                             std::optional<double> submittedAt)
{
    Q_UNUSED(epoch);
    Q_UNUSED(visible);
    Q_UNUSED(now);
    QList<Event> events;
    // The job is the same only when both ids are present and equal.
    const bool sameJob = jobID && m_jobID == jobID;
    if (jobID) {
        // For a job seen before, it was running only if the last outcome seen was running; a new
        // job counts as running only when the user submitted it here.
        const bool wasRunning = sameJob ? m_outcome == Outcome::running : submittedAt.has_value();
        // An event needs a change away from running. Example: A is seen running, then A is seen
        // with success, giving one event "A:success"; seeing A with success again gives nothing.
        // An outcome of other gives no event.
        if (wasRunning && outcome != Outcome::running && (!sameJob || m_outcome != outcome)) {
            switch (outcome) {
            case Outcome::success:
                events.append({HapticKind::success, *jobID + QStringLiteral(":success")});
                break;
            case Outcome::error:
                events.append({HapticKind::error, *jobID + QStringLiteral(":error")});
                break;
            case Outcome::stopped:
                events.append({HapticKind::action, *jobID + QStringLiteral(":stopped")});
                break;
            case Outcome::uncertain:
                events.append({HapticKind::attention, *jobID + QStringLiteral(":uncertain")});
                break;
            default:
                break;
            }
        }
        // Approvals are felt only for the same job, or for one submitted here, and only those
        // missing from the last pending set; a job first seen otherwise only sets the baseline.
        if (sameJob || submittedAt)
            for (const QString &approval : pending)
                if (!m_pending.contains(approval))
                    events.append({HapticKind::attention, QStringLiteral("approval:") + approval});
    }
    // With no job, the outcome and the pending set are cleared too, so the next job is treated as
    // new.
    m_jobID = jobID;
    m_outcome = jobID ? std::optional<Outcome>(outcome) : std::nullopt;
    m_pending = jobID ? pending : QSet<QString>();
    return events;
}

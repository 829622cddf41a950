/*
 * Describes a job that ended without failing: the outcome's title, symbol and colour, the title
 * joined with a run time, and the tail of the job's log.
 */
#include "runs/core/RunOutcome.h"

#include "model/Job.h"
#include "text/Localization.h"

namespace runoutcome {
Outcome outcome(const Job &job)
{
    if (job.status == u"uncertain")
        return {L("状态待确认"), QStringLiteral("questionmark.circle"), InkRole::warning};
    if (job.wasInterrupted())
        return {L("已停止"), QStringLiteral("stop.circle"), InkRole::muted};
    return {L("已完成"), QStringLiteral("checkmark.circle"), InkRole::success};
}

QString headline(const Job &job, const std::optional<QString> &duration)
{
    const QString title = outcome(job).title;
    return duration ? title + QStringLiteral(" · ") + *duration : title;
}

QString logTail(const QString &log)
{
    if (log.size() <= kLogTail)
        return log;
    // A 6,000-unit log keeps its last 5,000 units, and 4,999 when the first of them is a low
    // surrogate.
    QString tail = log.right(kLogTail);
    // Never start on the second half of a character.
    if (tail.front().isLowSurrogate())
        tail.remove(0, 1);
    return tail;
}
} // namespace runoutcome

/*
 * Builds a RunProgress from the running job, the editor session and the transcript, then turns it
 * into a phase and title for a given moment. current() fixes the step and the times; display()
 * checks stopping, unconfirmed, offline, waiting for the user, streaming and working, in that
 * order; phaseTransitionDates() lists the instants just past display()'s thresholds.
 */
#include "runs/core/RunProgress.h"

#include "model/HostInfo.h"
#include "model/Job.h"
#include "model/Transcript.h"
#include "text/Dates.h"
#include "text/Durations.h"
#include "text/Localization.h"
#include "rounds/core/ToolActivity.h"

#include <cmath>

namespace {
double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

std::optional<QDateTime> parsed(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return HostDateParser::shared().parse(*text);
}

qint64 wholeSeconds(double seconds)
{
    // Beyond this no run lasts; the cap only keeps the cast defined.
    constexpr double kLongest = 1e15;
    // An infinite or NaN span reads as 0 seconds.
    if (!std::isfinite(seconds))
        return 0;
    return qint64(std::trunc(std::clamp(seconds, -kLongest, kLongest)));
}

QString stepFromTranscript(const Transcript &transcript, const QDateTime &started)
{
    // Walks back from the newest turn; a user turn ends the search, and turns of any role other
    // than assistant are skipped.
    for (qsizetype i = transcript.turns.size() - 1; i >= 0; --i) {
        const Transcript::Turn &turn = transcript.turns.at(i);
        if (turn.role == u"user")
            break;
        if (turn.role != u"assistant")
            continue;
        const std::optional<QDateTime> stamp = parsed(turn.timestamp);
        // An assistant turn with no parsable stamp, one older than the run's start, or one without
        // tools ends the search with the thinking step.
        if (!stamp || *stamp < started || turn.tools.isEmpty())
            break;
        const TranscriptTool &last = turn.tools.last();
        // Only the last tool of that turn decides: requested shows its ongoing text, background
        // shows the wait for a background task.
        if (last.state == u"requested")
            return ToolActivity(last).ongoing();
        if (last.state == u"background")
            return L("等待后台任务…");
        return L("思考中…");
    }
    return L("思考中…");
}
} // namespace

std::optional<RunProgress>
RunProgress::current(const std::optional<Job> &job, const std::optional<EditorSession> &editor,
                     const std::optional<Transcript> &transcript, const std::optional<QDateTime> &changed,
                     const std::optional<QDateTime> &delta, const std::optional<QDateTime> &confirmed,
                     bool disconnected, bool stopping)
{
    const bool editorActive =
        editor && (editor->status == u"busy" || editor->status == u"working" || editor->status == u"waiting");
    // The editor alone can keep progress alive with no running job; started, lastOutput and
    // textDelta then stay empty.
    const bool running = job && job->running();
    if (!running && !editorActive)
        return std::nullopt;

    RunProgress progress;
    if (running)
        progress.started = parsed(job->startedAt);

    std::optional<QDateTime> transcriptOutput;
    if (transcript) {
        const std::optional<QDateTime> updated = parsed(transcript->updatedAt);
        // A transcript updated before this run started does not count as output.
        if (updated && progress.started && *updated >= *progress.started)
            transcriptOutput = updated;
    }

    progress.step = L("思考中…");
    if (progress.started && transcript)
        progress.step = stepFromTranscript(*transcript, *progress.started);

    std::optional<JobApproval> pending;
    if (job && job->approvals) {
        for (const JobApproval &approval : *job->approvals) {
            // The first approval that is pending or answering wins; one with questions asks for an
            // answer rather than an approval.
            if (approval.status == u"pending" || approval.status == u"answering") {
                pending = approval;
                break;
            }
        }
    }
    const bool editorWaiting = editor && editor->status == u"waiting";
    progress.waitingForUser = editorWaiting || pending.has_value();
    if (pending)
        progress.step = pending->questions && !pending->questions->isEmpty() ? L("等你回答") : L("等你审批");
    else if (editorWaiting)
        progress.step = L("原窗口等待处理");

    if (running) {
        // lastOutput is the latest of start, transcript update and job change; started at 10:00:00
        // and changed at 10:00:40 give 10:00:40.
        for (const auto &candidate : {progress.started, transcriptOutput, changed}) {
            if (candidate && (!progress.lastOutput || *candidate > *progress.lastOutput))
                progress.lastOutput = candidate;
        }
        progress.textDelta = delta;
    }
    progress.confirmed = confirmed;
    progress.disconnected = disconnected;
    progress.stopping = stopping || (job && job->stopRequested.value_or(false));
    return progress;
}

QDateTime RunProgress::distantFuture()
{
    // The same far-away instant every time, like the platform's distant future.
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}

RunProgress RunProgress::starting(const QString &step, const std::optional<QDateTime> &started)
{
    RunProgress progress;
    progress.started = started;
    // A confirmation in the far future keeps secondsBetween negative, so a starting progress never
    // turns offline.
    progress.confirmed = distantFuture();
    progress.step = step;
    return progress;
}

RunProgress RunProgress::starting(const std::optional<QDateTime> &started)
{
    return starting(L("等待中…"), started);
}

RunProgress::Display RunProgress::display(const QDateTime &now) const
{
    Display d;
    // Elapsed is set before any phase returns, so every phase shows the run's clock.
    if (started)
        d.elapsed = clock(secondsBetween(*started, now));
    if (stopping) {
        d.phase = Phase::stopping;
        d.title = L("停止中…");
        return d;
    }
    if (!confirmed && !disconnected) {
        d.phase = Phase::working;
        d.title = L("等待中…");
        return d;
    }
    // A confirmation 25 s old is stale (over 22) and shows reconnecting even while the user is
    // being asked something, because this check comes first.
    if (disconnected || (confirmed && secondsBetween(*confirmed, now) > 22)) {
        d.phase = Phase::waiting;
        d.title = L("正在重新连接主机…");
        d.offline = true;
        return d;
    }
    if (waitingForUser) {
        d.phase = Phase::waiting;
        d.title = step;
        return d;
    }
    if (textDelta && secondsBetween(*textDelta, now) < 3) {
        d.phase = Phase::streaming;
        d.title = L("回复中…");
        return d;
    }
    d.phase = Phase::working;
    d.title = step;
    // The note appears once 12 s pass without output, measured from lastOutput, or from started
    // when there is none.
    if (const auto since = reference(); since && secondsBetween(*since, now) >= 12)
        d.note = L("仍在等待…");
    return d;
}

QList<QDateTime> RunProgress::phaseTransitionDates(const QDateTime &now) const
{
    QList<QDateTime> dates{now};
    auto addAfter = [&](const std::optional<QDateTime> &base, double seconds) {
        if (!base)
            return;
        // Each threshold gets 0.05 s more so the redraw lands past the comparison; a delta at
        // 10:00:00 yields 10:00:03.050. Moments not after now are dropped.
        const QDateTime moment = base->addMSecs(qint64(std::llround(seconds * 1000)));
        if (moment > now)
            dates.append(moment);
    };
    addAfter(textDelta, 3.05);
    addAfter(reference(), 12.05);
    // Once disconnected, the age of confirmed no longer changes the display.
    if (!disconnected)
        addAfter(confirmed, 22.05);
    std::sort(dates.begin(), dates.end());
    return dates;
}

QString RunProgress::clock(double seconds)
{
    const qint64 s = std::max<qint64>(0, wholeSeconds(seconds));
    // 3,725 s gives 1:02:05; 125 s gives 2:05; a negative span gives 0:00.
    if (s > 3599)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

QString RunProgress::duration(double seconds)
{
    return formatRunDuration(seconds);
}

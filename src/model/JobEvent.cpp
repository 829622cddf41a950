/*
 * Decodes a job's event stream and folds each event into the copy of the job the reader holds.
 * apply(line) decodes a line and hands it to apply(event), which dispatches on the type.
 * "activity" only throttles transcript refreshes. "job" replaces the held snapshot unless it is
 * stale, carrying the held live reply over when the resume point matches. "reply" grows or
 * replaces the held live reply. transcriptDue decides when the transcript should be refreshed,
 * using m_lastActivityRefresh and m_lastTranscriptRefresh as state shared across calls.
 * jobEventResumeQuery builds the query that lets a new stream continue the held reply from its
 * current end.
 */
#include "model/JobEvent.h"

#include "platform/JsonReader.h"

// Both members are required, so a resumeReply object missing either one is rejected.
JobEvent::ResumeReply JobEvent::ResumeReply::fromJson(const JsonReader &json)
{
    return ResumeReply{json.required<QString>("id"), json.required<qint64>("offset")};
}

// Only type is required; which of the other members are present depends on the type.
JobEvent JobEvent::fromJson(const JsonReader &json)
{
    JobEvent e;
    e.type = json.required<QString>("type");
    e.job = json.optional<Job>("job");
    e.revision = json.optional<qint64>("revision");
    e.id = json.optional<QString>("id");
    e.append = json.optional<QString>("append");
    e.text = json.optional<QString>("text");
    e.resumeReply = json.optional<ResumeReply>("resumeReply");
    e.seq = json.optional<qint64>("seq");
    e.toolCount = json.optional<qint64>("toolCount");
    e.liveAt = json.optional<QString>("liveAt");
    return e;
}

// Example: a held reply with id "r1" and text "Hello" gives replyId=r1 and offset=5, since
// QString::size counts UTF-16 code units. No job, no live reply or empty text yields an empty
// list, so nothing is asked to be resumed.
QList<std::pair<QString, QString>> jobEventResumeQuery(const std::optional<Job> &held)
{
    if (!held || !held->liveReply || held->liveReply->text.isEmpty())
        return {};
    return {{QStringLiteral("replyId"), held->liveReply->id},
            {QStringLiteral("offset"), QString::number(held->liveReply->text.size())}};
}

namespace {
// Activity refreshes the transcript at most this often.
constexpr double activityInterval = 1.5;
// While the same reply keeps growing, the transcript is refreshed at most
// this often.
constexpr double replyInterval = 6.0;
} // namespace

JobEventFold::JobEventFold(QString streamJobId, std::optional<Job> held)
    : m_streamJobId(std::move(streamJobId)), m_held(std::move(held))
{
}

JobEventFold::Step JobEventFold::apply(const QByteArray &line, double now)
{
    // Checked before decoding so that no work is spent on a line once the held job has become
    // another job.
    if (m_held && m_held->id != m_streamJobId)
        return Step{.stop = true};
    try {
        return apply(decodeJson<JobEvent>(line), now);
    } catch (const DecodingError &) {
        // A line that fails to decode returns a default Step with received false, so it does not
        // count as a sign that the stream is alive.
        return Step{};
    }
}

JobEventFold::Step JobEventFold::apply(JobEvent event, double now)
{
    Step step;
    // Repeated here because apply(JobEvent) can be called directly, not only through apply(line).
    if (m_held && m_held->id != m_streamJobId) {
        step.stop = true;
        return step;
    }
    // Set for every decoded event, including "ping" and unknown types, which then fall through
    // without any change.
    step.received = true;
    // Captured before the event is applied so that transcriptDue can tell whether the live reply's
    // id changed.
    const std::optional<QString> replyBefore =
        m_held && m_held->liveReply ? std::optional<QString>(m_held->liveReply->id) : std::nullopt;

    if (event.type == u"activity") {
        // Example: after a refresh at 10.0, activity at 11.0 is ignored (1.0 is not over 1.5), but
        // activity at 11.6 refreshes. That also resets the transcript clock used by the reply
        // throttle.
        if (!m_lastActivityRefresh || now - *m_lastActivityRefresh > activityInterval) {
            m_lastActivityRefresh = now;
            step.refreshTranscript = true;
            m_lastTranscriptRefresh = now;
        }
    } else if (event.type == u"job") {
        // A "job" event without a job only marks the stream alive.
        if (!event.job)
            return step;
        step.changed = applyJob(event);
        // transcriptDue is consulted whether or not applyJob took the snapshot.
        step.refreshTranscript = transcriptDue(replyBefore, now);
    } else if (event.type == u"reply") {
        // A reply can only grow a held job, and it must name which reply it is.
        if (!m_held || !event.id)
            return step;
        step.changed = applyReply(event);
        if (step.changed)
            step.refreshTranscript = transcriptDue(replyBefore, now);
    }
    return step;
}

bool JobEventFold::applyJob(JobEvent &event)
{
    // Moves the job out of the event, which is why the event is taken by non-const reference.
    Job next = std::move(*event.job);
    // Stale only for the same job id with a lower revision. An equal revision is taken, and a
    // snapshot of a different id always replaces the held one.
    if (m_held && m_held->id == next.id && next.revisionOrZero() < m_held->revisionOrZero())
        return false; // stale snapshot
    // Example: the held reply is "r1" with 5 code units of text. Resume {r1, 5} keeps that text in
    // the new snapshot, while {r1, 3} or {r2, 5} drops it and the snapshot has no live reply.
    if (event.resumeReply && !next.liveReply) {
        // The host continues the reply from where the reader's copy ends:
        // keep that copy only when it ends exactly there.
        const bool keep = m_held && m_held->liveReply && m_held->liveReply->id == event.resumeReply->id &&
                          m_held->liveReply->text.size() == event.resumeReply->offset;
        if (keep)
            next.liveReply = std::move(m_held->liveReply);
    }
    // The held job is replaced whole; only the live reply may come from the old copy.
    m_held = std::move(next);
    return true;
}

bool JobEventFold::applyReply(const JobEvent &event)
{
    // apply() has already checked that a job is held, so dereferencing is safe here.
    Job &job = *m_held;
    // An event without a revision is checked against the job's own revision and leaves it
    // unchanged.
    const std::optional<qint64> revision = event.revision ? event.revision : job.revision;
    if (revision.value_or(0) < job.revisionOrZero())
        return false; // stale
    const QString &id = *event.id;
    // Full text replaces the reply. An append to the same id extends it in place. Any other id
    // starts a new reply from the append. Example: held "r1"/"Hel" plus append "lo" gives "Hello";
    // then id "r2" with append "A" gives reply "r2"/"A".
    if (event.text) {
        job.liveReply = Job::LiveReply{id, *event.text};
    } else if (job.liveReply && job.liveReply->id == id) {
        if (event.append)
            job.liveReply->text.append(*event.append);
    } else {
        job.liveReply = Job::LiveReply{id, event.append.value_or(QString())};
    }
    // Storing the revision makes later events with a lower revision count as stale.
    job.revision = revision;
    return true;
}

// Due when no job is held, the job is not running, the live reply's id changed, there was no
// refresh yet, or more than 6 s have passed. Example: a running job with the same reply, refreshed
// at 20.0, is not due at 24.0 but is due at 26.5. A due result restarts the clock.
bool JobEventFold::transcriptDue(const std::optional<QString> &replyBefore, double now)
{
    const std::optional<QString> replyAfter =
        m_held && m_held->liveReply ? std::optional<QString>(m_held->liveReply->id) : std::nullopt;
    const bool due = !m_held || !m_held->running() || replyAfter != replyBefore || !m_lastTranscriptRefresh ||
                     now - *m_lastTranscriptRefresh > replyInterval;
    if (due)
        m_lastTranscriptRefresh = now;
    return due;
}

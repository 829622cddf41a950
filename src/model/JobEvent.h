#pragma once

#include "model/Job.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class JsonReader;

// One line of a job's event stream: "ping", "activity", "job" (a full
// snapshot) or "reply" (the live reply has grown). Decode only.
struct JobEvent
{
    // Where the host continues a live reply that the reader asked to resume.
    struct ResumeReply
    {
        QString id;
        qint64 offset = 0; // UTF-16 code units

        bool operator==(const ResumeReply &) const = default;
        static ResumeReply fromJson(const JsonReader &json);
    };

    QString type;
    std::optional<Job> job;
    std::optional<qint64> revision;
    std::optional<QString> id;
    std::optional<QString> append;
    std::optional<QString> text;
    std::optional<ResumeReply> resumeReply;
    std::optional<qint64> seq;
    std::optional<qint64> toolCount;
    std::optional<QString> liveAt;

    static JobEvent fromJson(const JsonReader &json);
};

// The query items with which a reader resumes the live reply it holds:
// "replyId" and "offset" (the held text's length in UTF-16 code units), or
// none without a held reply text.
QList<std::pair<QString, QString>> jobEventResumeQuery(const std::optional<Job> &held);

// What a reader of one job's event stream holds, and how each event changes
// it. Times are seconds on one monotonic clock, given by the caller. The held
// job is changed in place, so a streamed reply grows by appending rather
// than by rebuilding its text on every event.
class JobEventFold final
{
public:
    struct Step
    {
        bool stop = false;              // the held job is another job: stop reading
        bool received = false;          // a line that decoded: the stream is alive
        bool changed = false;           // the held job changed
        bool refreshTranscript = false; // refresh the conversation's transcript now
    };

    JobEventFold(QString streamJobId, std::optional<Job> held = std::nullopt);

    const std::optional<Job> &held() const { return m_held; }
    // The caller replaced the held job from another source (a poll).
    void setHeld(std::optional<Job> job) { m_held = std::move(job); }
    // The transcript was refreshed for another reason.
    void noteTranscriptRefreshed(double now) { m_lastTranscriptRefresh = now; }

    // One line of the stream; a line that does not decode is skipped.
    Step apply(const QByteArray &line, double now);
    Step apply(JobEvent event, double now);

private:
    bool applyJob(JobEvent &event);
    bool applyReply(const JobEvent &event);
    bool transcriptDue(const std::optional<QString> &replyBefore, double now);

    QString m_streamJobId;
    std::optional<Job> m_held;
    std::optional<double> m_lastActivityRefresh;
    std::optional<double> m_lastTranscriptRefresh;
};

#pragma once

#include "model/HostInfo.h"
#include "model/JobApproval.h"
#include "model/QueuedMessage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class JsonReader;

// One run of work on the host for a CLI account: a round of a conversation,
// a sign-in, and the like. Decode only; identified by `id`.
struct Job
{
    // The reply the running round is writing, as far as it has come.
    struct LiveReply
    {
        QString id;
        QString text;

        bool operator==(const LiveReply &) const = default;
        static LiveReply fromJson(const JsonReader &json);
    };

    struct Retry
    {
        QString prompt;
        QStringList attachments;
        static Retry fromJson(const JsonReader &json);
    };

    std::optional<QString> requestId;
    std::optional<QString> reconciledAt;
    std::optional<bool> stopRequested;
    std::optional<QList<JobApproval>> approvals;
    std::optional<QStringList> urls;
    std::optional<LiveReply> liveReply;
    std::optional<qint64> revision;
    std::optional<QString> startedAt;
    std::optional<QString> endedAt;
    QString id;
    QString accountId;
    QString kind;   // "prompt", "login", ...
    QString status; // "running", "exited", "error", "stopped", "uncertain", ...
    QString log;
    std::optional<QString> sessionId;
    std::optional<QString> error;
    std::optional<QString> errorCode;
    std::optional<QString> errorDetail;
    std::optional<Retry> retry;
    std::optional<bool> steerable;
    std::optional<qint64> exitCode;

    bool running() const { return status == u"running"; }
    bool wasInterrupted() const;
    bool failed() const;
    // A copy of the same job whose revision is lower than this one's is
    // stale; an absent revision counts as 0.
    qint64 revisionOrZero() const { return revision.value_or(0); }

    static Job fromJson(const JsonReader &json);
};

// The reply of the endpoints that return one job.
struct JobResult
{
    Job job;
    static JobResult fromJson(const JsonReader &json);
};

// The reply of the job list: the jobs, and for one conversation its editor
// state and queue.
struct JobsResult
{
    QList<Job> jobs;
    std::optional<EditorSession> editor;
    std::optional<QList<QueuedMessage>> queue;
    static JobsResult fromJson(const JsonReader &json);
};

/*
 * Decodes a job and the replies of the job endpoints from JSON, and sorts a finished job into
 * interrupted or failed. Both checks share one rule: a stopped status, a requested stop, or an
 * error text of "interrupted" means interruption. failed() applies that rule first, so an
 * interrupted job is never reported as failed.
 */
#include "model/Job.h"

#include "platform/JsonReader.h"

namespace {
bool errorMeansInterrupted(const std::optional<QString> &error)
{
    // Ignores case and surrounding spaces, so " Interrupted\n" matches; an absent error gives
    // false.
    return error && error->trimmed().toLower() == u"interrupted";
}
} // namespace

Job::LiveReply Job::LiveReply::fromJson(const JsonReader &json)
{
    return LiveReply{json.required<QString>("id"), json.required<QString>("text")};
}

Job::Retry Job::Retry::fromJson(const JsonReader &json)
{
    // "attachments" is required, so a retry must carry the key even when it has no attachments.
    return Retry{json.required<QString>("prompt"), json.required<QList<QString>>("attachments")};
}

bool Job::wasInterrupted() const
{
    if (status == u"stopped" || stopRequested.value_or(false))
        return true;
    return errorMeansInterrupted(error);
}

// Once interruption is ruled out, an "error" status fails; otherwise only a present non-zero exit
// code does. An "exited" job with code 1 fails, while one with no exit code does not.
bool Job::failed() const
{
    if (status == u"stopped" || stopRequested.value_or(false))
        return false;
    if (errorMeansInterrupted(error))
        return false;
    if (status == u"error")
        return true;
    return exitCode && *exitCode != 0;
}

Job Job::fromJson(const JsonReader &json)
{
    Job j;
    j.requestId = json.optional<QString>("requestId");
    j.reconciledAt = json.optional<QString>("reconciledAt");
    j.stopRequested = json.optional<bool>("stopRequested");
    j.approvals = json.optional<QList<JobApproval>>("approvals");
    j.urls = json.optional<QList<QString>>("urls");
    j.liveReply = json.optional<LiveReply>("liveReply");
    j.revision = json.optional<qint64>("revision");
    j.startedAt = json.optional<QString>("startedAt");
    j.endedAt = json.optional<QString>("endedAt");
    j.id = json.required<QString>("id");
    j.accountId = json.required<QString>("accountId");
    j.kind = json.required<QString>("kind");
    j.status = json.required<QString>("status");
    j.log = json.required<QString>("log");
    j.sessionId = json.optional<QString>("sessionId");
    j.error = json.optional<QString>("error");
    j.errorCode = json.optional<QString>("errorCode");
    j.errorDetail = json.optional<QString>("errorDetail");
    j.retry = json.optional<Retry>("retry");
    j.steerable = json.optional<bool>("steerable");
    j.exitCode = json.optional<qint64>("exitCode");
    return j;
}

JobResult JobResult::fromJson(const JsonReader &json)
{
    return JobResult{json.required<Job>("job")};
}

JobsResult JobsResult::fromJson(const JsonReader &json)
{
    JobsResult r;
    r.jobs = json.required<QList<Job>>("jobs");
    r.editor = json.optional<EditorSession>("editor");
    r.queue = json.optional<QList<QueuedMessage>>("queue");
    return r;
}

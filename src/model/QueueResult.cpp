/*
 * Decodes the host's queue replies: the remaining queue is read as required, while the job and,
 * for send-now, the steer outcome and reason may be absent.
 */
#include "model/QueueResult.h"

#include "platform/JsonReader.h"

QueueResult QueueResult::fromJson(const JsonReader &json)
{
    return QueueResult{json.required<QList<QueuedMessage>>("queue"), json.optional<Job>("job")};
}

SendNowResult SendNowResult::fromJson(const JsonReader &json)
{
    SendNowResult r;
    r.queue = json.required<QList<QueuedMessage>>("queue");
    r.job = json.optional<Job>("job");
    r.notSteerable = json.optional<bool>("notSteerable");
    r.reason = json.optional<QString>("reason");
    return r;
}

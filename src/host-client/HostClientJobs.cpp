/*
 * Implements the host's job and queue calls. Each public method builds its path and Options
 * through the options helper outside any coroutine, sends them with request, and hands the pending
 * reply to small coroutines. decodedReply decodes the body, then jobOf, discarded or a local
 * lambda keeps only the part the caller needs. Sent and its nested records are decoded here from
 * the reply to a posted prompt.
 */
#include "host-client/HostClientJobs.h"

#include "model/Conversation.h"
#include "model/JobEvent.h"

// Both id and status are read as required, unlike the all-optional fields of Sent.
HostClient::Sent::Delivery HostClient::Sent::Delivery::fromJson(const JsonReader &json)
{
    return Delivery{json.required<QString>("id"), json.required<QString>("status")};
}

HostClient::Sent::Queued HostClient::Sent::Queued::fromJson(const JsonReader &json)
{
    return Queued{json.required<QString>("id")};
}

// Every field is optional, so any mix of job, delivery, queue entry and processing flag decodes;
// accepted() then decides whether the host took the message.
HostClient::Sent HostClient::Sent::fromJson(const JsonReader &json)
{
    Sent sent;
    sent.job = json.optional<Job>("job");
    sent.delivery = json.optional<Delivery>("delivery");
    sent.processing = json.optional<bool>("processing");
    sent.interjected = json.optional<bool>("interjected");
    sent.queued = json.optional<Queued>("queued");
    sent.queue = json.optional<QList<QueuedMessage>>("queue");
    return sent;
}

namespace {
// The reply of one request decodedReply as T. The operations below build their
// requests outside any coroutine and hand them over here.
template <class T>
QCoro::Task<T> decodedReply(QCoro::Task<HostReply> pending)
{
    const HostReply reply = co_await std::move(pending);
    co_return HostClient::decodeReply<T>(reply.body);
}

QCoro::Task<Job> jobOf(QCoro::Task<JobResult> pending)
{
    const JobResult result = co_await std::move(pending);
    co_return result.job;
}

// Awaits the reply only so that its errors reach the caller; the decoded job is dropped.
QCoro::Task<> discarded(QCoro::Task<JobResult> pending)
{
    co_await std::move(pending);
}

// The defaults give no query and no JSON body, as used by the plain GET and DELETE calls.
HostClient::Options options(const char *method, Query query = {}, std::optional<QJsonObject> json = std::nullopt)
{
    HostClient::Options out;
    out.method = QString::fromLatin1(method);
    out.query = std::move(query);
    out.json = std::move(json);
    return out;
}

const QString kJobs = QStringLiteral("jobs");
const QString kQueue = QStringLiteral("queue");
} // namespace

QCoro::Task<HostClient::Sent> HostClient::sendInline(QJsonObject body) const
{
    // Sets inline to true, replacing any inline value the caller sent.
    body.insert(QStringLiteral("inline"), true);
    return decodedReply<Sent>(request({kJobs}, options("POST", {}, body)));
}

QCoro::Task<JobsResult> HostClient::activity(Conversation conversation) const
{
    // Unlike jobs(), this query is scoped to one session and carries detail=1.
    return decodedReply<JobsResult>(request({kJobs}, options("GET", {{QStringLiteral("account"), conversation.accountId},
                                                                 {QStringLiteral("session"), conversation.id},
                                                                 {QStringLiteral("detail"), QStringLiteral("1")}})));
}

QCoro::Task<QList<Job>> HostClient::jobs(QString account) const
{
    // The lambda captures nothing and takes the task by value, so the coroutine frame owns
    // everything it uses.
    const auto jobsOf = [](QCoro::Task<JobsResult> pending) -> QCoro::Task<QList<Job>> {
        const JobsResult result = co_await std::move(pending);
        co_return result.jobs;
    };
    return jobsOf(decodedReply<JobsResult>(request({kJobs}, options("GET", {{QStringLiteral("account"), account}}))));
}

QCoro::Task<Job> HostClient::start(QJsonObject body) const
{
    return jobOf(decodedReply<JobResult>(request({kJobs}, options("POST", {}, std::move(body)))));
}

QCoro::Task<Job> HostClient::startHostSignIn(QString account) const
{
    // Starts a job of kind login for the account through the same POST as start.
    return start(QJsonObject{{QStringLiteral("kind"), QStringLiteral("login")}, {QStringLiteral("accountId"), account}});
}

QCoro::Task<Job> HostClient::job(QString id) const
{
    return jobOf(decodedReply<JobResult>(request({kJobs, id}, options("GET"))));
}

QCoro::Task<> HostClient::stop(Job job) const
{
    // Sends DELETE on jobs/id; the returned job is decoded, which can fail, and then dropped.
    return discarded(decodedReply<JobResult>(request({kJobs, job.id}, options("DELETE"))));
}

QCoro::Task<> HostClient::reopenHostSignIn(Job job) const
{
    // Sends PATCH on the job with action reopen; the reply is handled as in stop.
    return discarded(decodedReply<JobResult>(request(
        {kJobs, job.id}, options("PATCH", {}, QJsonObject{{QStringLiteral("action"), QStringLiteral("reopen")}}))));
}

QCoro::Task<QList<QueuedMessage>> HostClient::removeQueued(Conversation conversation, QString id) const
{
    const auto queueOf = [](QCoro::Task<QueueResult> pending) -> QCoro::Task<QList<QueuedMessage>> {
        const QueueResult result = co_await std::move(pending);
        co_return result.queue;
    };
    // The id goes in the query of a DELETE on queue, and only the queue from the reply is
    // returned.
    return queueOf(decodedReply<QueueResult>(request({kQueue}, options("DELETE", {{QStringLiteral("account"), conversation.accountId},
                                                                             {QStringLiteral("session"), conversation.id},
                                                                             {QStringLiteral("id"), id}}))));
}

QCoro::Task<QueueResult> HostClient::resumeQueue(Conversation conversation) const
{
    return decodedReply<QueueResult>(request({kQueue}, options("POST", {},
                                                          QJsonObject{{QStringLiteral("action"), QStringLiteral("resume")},
                                                                      {QStringLiteral("accountId"), conversation.accountId},
                                                                      {QStringLiteral("sessionId"), conversation.id}})));
}

QCoro::Task<SendNowResult> HostClient::sendQueuedNow(Conversation conversation, QString id, bool stops,
                                                      std::optional<Job> during) const
{
    // When stops is true the mode is stop; otherwise it is interject.
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("send-now")},
                     {QStringLiteral("accountId"), conversation.accountId},
                     {QStringLiteral("sessionId"), conversation.id},
                     {QStringLiteral("id"), id},
                     {QStringLiteral("mode"), stops ? QStringLiteral("stop") : QStringLiteral("interject")}};
    // expectedJobId is sent only when during holds a job.
    if (during)
        body.insert(QStringLiteral("expectedJobId"), during->id);
    return decodedReply<SendNowResult>(request({kQueue}, options("POST", {}, body)));
}

Query HostClient::jobEventsQuery(const std::optional<Job> &held)
{
    Query query;
    // Copies each name and value pair from jobEventResumeQuery into a Query, keeping the same
    // order.
    for (const auto &[name, value] : jobEventResumeQuery(held))
        query.append({name, value});
    return query;
}

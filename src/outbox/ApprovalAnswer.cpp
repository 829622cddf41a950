/*
 * Sends a user's answer to one job approval and settles what happened when the post fails. `body`
 * builds the POST body, `answer` posts it to "jobs/<id>", and on failure reads the job back and
 * uses `shows` to compare the approval found there with the reply. ApprovalAlreadyHandled carries
 * the job as read back, so the caller can show its real state.
 */
#include "outbox/ApprovalAnswer.h"

#include "platform/JsonReader.h"
#include "text/Localization.h"

#include <QJsonObject>

ApprovalAlreadyHandled::ApprovalAlreadyHandled(JobResult current)
    : UserError(L("这个请求已经处理过了")), m_current(std::move(current))
{
}

namespace {
QJsonObject textMap(const QMap<QString, QString> &map)
{
    QJsonObject out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QStringList jobPath(const QString &id)
{
    return {QStringLiteral("jobs"), id};
}

HostRequestOptions postOptions(QJsonObject body)
{
    HostRequestOptions options;
    options.method = QStringLiteral("POST");
    options.json = std::move(body);
    return options;
}
} // namespace

namespace ApprovalAnswer {
QJsonObject body(const Job &job, const JobApproval &approval, const ApprovalReply &reply)
{
    // A job with no session sends an empty sessionId, and the surface is always "app"; the
    // optional members are added only when set.
    QJsonObject out{
        {QStringLiteral("accountId"), job.accountId},
        {QStringLiteral("sessionId"), job.sessionId.value_or(QString())},
        {QStringLiteral("requestId"), approval.id},
        {QStringLiteral("decision"), reply.decision},
        {QStringLiteral("answers"), textMap(reply.answers)},
        {QStringLiteral("surface"), QStringLiteral("app")},
    };
    if (approval.requestedAt)
        out.insert(QStringLiteral("requestedAt"), *approval.requestedAt);
    if (reply.scope)
        out.insert(QStringLiteral("scope"), *reply.scope);
    if (reply.reason)
        out.insert(QStringLiteral("reason"), *reply.reason);
    if (reply.auth)
        out.insert(QStringLiteral("auth"), textMap(*reply.auth));
    return out;
}

bool shows(const JobApproval &settled, const ApprovalReply &reply)
{
    // Any decision that starts with "deny" expects "denied"; every other decision, such as
    // "allow", expects "allowed".
    const bool denied = reply.decision.startsWith(QStringLiteral("deny"));
    const QString expected = denied ? QStringLiteral("denied") : QStringLiteral("allowed");
    if (settled.status != expected)
        return false;
    // Answers are compared only when the reply has some; a settled approval without answers
    // compares as an empty map.
    if (!reply.answers.isEmpty() && settled.answers.value_or(QMap<QString, QString>()) != reply.answers)
        return false;
    return true;
}

QCoro::Task<JobResult> answer(HostClient client, Job job, JobApproval approval, ApprovalReply reply)
{
    // The post's error is kept and handled after the try block because a coroutine cannot co_await
    // inside a catch handler.
    std::exception_ptr postError;
    try {
        const HostReply posted = co_await client.request(jobPath(job.id), postOptions(body(job, approval, reply)));
        co_return HostClient::decodeReply<JobResult>(posted.body);
    } catch (...) {
        postError = std::current_exception();
    }
    // The reply was lost or refused: the host may still have taken it.
    const HostReply read = co_await client.request(jobPath(job.id));
    JobResult current = HostClient::decodeReply<JobResult>(read.body);
    const QList<JobApproval> approvals = current.job.approvals.value_or(QList<JobApproval>());
    const auto found = std::find_if(approvals.cbegin(), approvals.cend(),
                                    [&](const JobApproval &candidate) { return candidate.id == approval.id; });
    // When the approval is missing, still open, or being answered, nothing shows that the host
    // took this answer, so the post's own error is thrown again.
    if (found == approvals.cend() || found->pending() || found->status == u"answering")
        std::rethrow_exception(postError);
    if (!shows(*found, reply))
        throw ApprovalAlreadyHandled(std::move(current));
    // The approval shows this answer, so the lost post counts as delivered and the job as read
    // back is returned.
    co_return current;
}
} // namespace ApprovalAnswer

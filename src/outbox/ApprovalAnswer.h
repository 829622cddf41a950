#pragma once

#include "host-client/HostClient.h"
#include "model/Job.h"
#include "platform/UserError.h"

#include <QMap>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// The user's answer to one approval of a running job.
struct ApprovalReply
{
    QString decision; // "allow" or "deny"
    QMap<QString, QString> answers;
    std::optional<QString> scope;
    std::optional<QString> reason;
    std::optional<QMap<QString, QString>> auth; // signature of a high-risk approval
};

// The approval was settled on the host, but not by this answer (answered
// elsewhere with another decision, expired, withdrawn by the agent).
class ApprovalAlreadyHandled final : public UserError
{
public:
    explicit ApprovalAlreadyHandled(JobResult current);
    const JobResult &current() const { return m_current; }

private:
    JobResult m_current;
};

namespace ApprovalAnswer {
// The body posted to "jobs/<id>".
QJsonObject body(const Job &job, const JobApproval &approval, const ApprovalReply &reply);
// Whether a settled approval, as read back, shows this answer.
bool shows(const JobApproval &settled, const ApprovalReply &reply);
// Posts the answer once. When the post fails, the job is read back: an
// approval that shows this answer counts as answered; one settled otherwise
// throws ApprovalAlreadyHandled; one still open throws the post's error.
QCoro::Task<JobResult> answer(HostClient client, Job job, JobApproval approval, ApprovalReply reply);
} // namespace ApprovalAnswer

#pragma once

#include "model/HostInfo.h"
#include "model/Job.h"
#include "model/SavedHost.h"
#include "outbox/ApprovalAnswer.h"

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Workspace;

// The one road by which an approval card's answer reaches the host, shared
// by the conversation screen and the recovery centre: the same guard (the
// selected host and account must still be those of the job), the same
// signing rule for high-risk allows, then the answer request.
class ApprovalResponder final
{
public:
    // What the guard and the signing rule read, taken afresh for each answer.
    struct Selection
    {
        std::optional<SavedHost> host;
        std::optional<QString> accountId;
        std::optional<HostInfo> info;
    };
    using SelectionSource = std::function<Selection()>;

    ApprovalResponder(SavedHost host, SelectionSource selection);
    // Reads the selection from a workspace, which must outlive the responder.
    static ApprovalResponder forWorkspace(const Workspace &workspace, SavedHost host);

    const SavedHost &host() const { return m_host; }

    // Allow, high risk, no questions, and the host reports a phone ceiling.
    static bool signs(const JobApproval &approval, const ApprovalReply &reply,
                      const std::optional<HostInfo> &info);

    // Throws HostError "账号已切换，请在原会话处理" when the selection moved
    // away from the job's host or account; the signer's and the answer
    // request's errors pass through unchanged. On success the answer is
    // counted and the host's job returned.
    QCoro::Task<JobResult> respond(Job job, JobApproval approval, ApprovalReply reply) const;

private:
    SavedHost m_host;
    SelectionSource m_selection;
};

#pragma once

#include "model/HostInfo.h"
#include "model/Job.h"
#include "model/SavedHost.h"
#include "outbox/ApprovalAnswer.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class RelayTransport;
class Workspace;

// The one road by which an approval card's answer reaches the host, shared
// by the conversation screen and the recovery centre: the same guard (the
// selection must still be where the answer was asked), the same signing
// rule for high-risk allows, then the answer request and its count.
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

    // Which selection may still answer a job.
    enum class Guard
    {
        // The conversation screen: the selected host (with its chosen
        // account) is the responder's and the current account the job's.
        hostAndAccount,
        // The recovery centre, whose list spans the host's accounts: the
        // selected host is the responder's, whichever of its accounts is
        // chosen; each job is answered under its own account.
        hostOnly
    };

    // A relayed host is answered through `relay`.
    ApprovalResponder(SavedHost host, SelectionSource selection, Guard guard = Guard::hostAndAccount,
                      std::shared_ptr<RelayTransport> relay = nullptr);
    // The selection of `workspace` as it is now.
    static Selection selectionIn(const Workspace &workspace);

    const SavedHost &host() const { return m_host; }
    Guard guard() const { return m_guard; }

    // Whether `selection` may still answer for `job`.
    bool admits(const Selection &selection, const Job &job) const;
    // Allow, high risk, no questions, and the host reports a phone ceiling.
    static bool signs(const JobApproval &approval, const ApprovalReply &reply,
                      const std::optional<HostInfo> &info);

    // Throws HostError "账号已切换，请在原会话处理" when the selection moved
    // away (checked before the answer and again after the user confirmed a
    // signature, which may take long); the signer's and the answer request's
    // errors pass through unchanged. On success the answer is counted and the
    // host's job returned. The task keeps its own copy of the responder.
    QCoro::Task<JobResult> respond(Job job, JobApproval approval, ApprovalReply reply) const;

private:
    static QCoro::Task<JobResult> answer(ApprovalResponder responder, Job job, JobApproval approval,
                                         ApprovalReply reply);

    SavedHost m_host;
    SelectionSource m_selection;
    Guard m_guard;
    std::shared_ptr<RelayTransport> m_relay;
};

/*
 * Carries an approval card's answer to the host. `respond` takes a fresh selection and refuses
 * when the selected host's context or account differs from the job's. It adds a signature only
 * when `signs` allows, sends the answer, and counts it in the feature ledger.
 */
#include "approvals/ApprovalResponder.h"

#include "approvals/ApprovalSigner.h"
#include "approvals/ApprovalTexts.h"
#include "diagnostics/FeatureLedger.h"
#include "model/HostError.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"

ApprovalResponder::ApprovalResponder(SavedHost host, SelectionSource selection)
    : m_host(std::move(host)), m_selection(std::move(selection))
{}

ApprovalResponder ApprovalResponder::forWorkspace(const Workspace &workspace, SavedHost host)
{
    // The lambda holds the workspace by reference, so a responder that outlives its workspace
    // would read freed memory.
    return ApprovalResponder(std::move(host), [&workspace] {
        Selection selection;
        selection.host = workspace.selected();
        // With no account the id stays empty, and the guard in `respond` then always throws.
        if (const auto account = workspace.account())
            selection.accountId = account->id;
        selection.info = workspace.info();
        return selection;
    });
}

bool ApprovalResponder::signs(const JobApproval &approval, const ApprovalReply &reply,
                              const std::optional<HostInfo> &info)
{
    // Every condition must hold. A deny, a request with questions, or a host with no info or no
    // phone ceiling is never signed.
    return reply.decision == u"allow" && approval.risk == u"high" && !approvaltexts::hasQuestions(approval) &&
           info && info->phoneCeiling.has_value();
}

QCoro::Task<JobResult> ApprovalResponder::respond(Job job, JobApproval approval, ApprovalReply reply) const
{
    // The selection is read at each call, not at construction, so a switch made while the card was
    // open is caught here.
    const Selection selection = m_selection();
    if (!selection.host || selection.host->contextID() != m_host.contextID() || !selection.accountId ||
        *selection.accountId != job.accountId)
        throw HostError(L("账号已切换，请在原会话处理"));
    const HostClient client(m_host.pairing);
    if (signs(approval, reply, selection.info))
        reply.auth = co_await ApprovalSigner::sign(job.id, approval, client);
    JobResult result = co_await ApprovalAnswer::answer(client, job, approval, reply);
    // A request with questions counts as answered whatever its decision.
    const QString feature = approvaltexts::hasQuestions(approval) ? QStringLiteral("question_answered")
                            : reply.decision == u"allow"          ? QStringLiteral("approval_allowed")
                                                                  : QStringLiteral("approval_denied");
    FeatureLedger::shared().increment(feature);
    co_return result;
}

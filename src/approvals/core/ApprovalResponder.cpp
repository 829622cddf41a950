/*
 * Runs the single answer path for an approval card. A SelectionSource is read fresh each time to
 * decide whether the answer still belongs here. For a high-risk allow, ApprovalSigner produces a
 * signature, and the guard is checked again after it. The reply then goes to ApprovalAnswer, and a
 * successful answer is counted in FeatureLedger. respond copies the responder into a static
 * coroutine, so the task does not depend on the original object living on.
 */
#include "approvals/core/ApprovalResponder.h"

#include "approvals/core/ApprovalSigner.h"
#include "approvals/core/ApprovalTexts.h"
#include "diagnostics/FeatureLedger.h"
#include "model/HostError.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace {
// Used for both guard checks, before and after signing.
HostError switched()
{
    return HostError(L("账号已切换，请在原会话处理"));
}
} // namespace

ApprovalResponder::ApprovalResponder(SavedHost host, SelectionSource selection, Guard guard,
                                     std::shared_ptr<RelayTransport> relay)
    : m_host(std::move(host)), m_selection(std::move(selection)), m_guard(guard), m_relay(std::move(relay))
{
    // A missing source becomes one that returns an empty Selection. With no host in it, admits
    // refuses every answer.
    if (!m_selection)
        m_selection = [] { return Selection(); };
}

ApprovalResponder::Selection ApprovalResponder::selectionIn(const Workspace &workspace)
{
    Selection selection;
    selection.host = workspace.selected();
    if (const auto account = workspace.account())
        selection.accountId = account->id;
    selection.info = workspace.info();
    return selection;
}

// With no selected host nothing is admitted. hostOnly compares host ids only. hostAndAccount
// compares context IDs and also needs the selected account to equal the job's account.
bool ApprovalResponder::admits(const Selection &selection, const Job &job) const
{
    if (!selection.host)
        return false;
    switch (m_guard) {
    case Guard::hostOnly:
        return selection.host->id() == m_host.id();
    case Guard::hostAndAccount:
        return selection.host->contextID() == m_host.contextID() && selection.accountId &&
               *selection.accountId == job.accountId;
    }
    return false;
}

// All four conditions must hold. A missing HostInfo, or one without a phone ceiling, means no
// signature is made.
bool ApprovalResponder::signs(const JobApproval &approval, const ApprovalReply &reply,
                              const std::optional<HostInfo> &info)
{
    return reply.decision == u"allow" && approval.risk == u"high" && !approvaltexts::hasQuestions(approval) &&
           info && info->phoneCeiling.has_value();
}

// *this is passed by value, so the coroutine frame owns a copy and does not keep `this` across its
// suspensions.
QCoro::Task<JobResult> ApprovalResponder::respond(Job job, JobApproval approval, ApprovalReply reply) const
{
    return answer(*this, std::move(job), std::move(approval), std::move(reply));
}

QCoro::Task<JobResult> ApprovalResponder::answer(ApprovalResponder responder, Job job, JobApproval approval,
                                                 ApprovalReply reply)
{
    const Selection selection = responder.m_selection();
    if (!responder.admits(selection, job))
        throw switched();
    const HostClient client(responder.m_host.pairing, responder.m_relay);
    if (signs(approval, reply, selection.info)) {
        // The signature fields are set on the reply before it is sent, so the host receives them
        // with the answer.
        reply.auth = co_await ApprovalSigner::sign(job.id, approval, client);
        // The confirmation may have waited on the user for a long time.
        if (!responder.admits(responder.m_selection(), job))
            throw switched();
    }
    JobResult result = co_await ApprovalAnswer::answer(client, job, approval, reply);
    // A card with questions counts as answered whatever its decision; only then does allow or deny
    // decide the count.
    const QString feature = approvaltexts::hasQuestions(approval) ? QStringLiteral("question_answered")
                            : reply.decision == u"allow"          ? QStringLiteral("approval_allowed")
                                                                  : QStringLiteral("approval_denied");
    // This is reached only when the answer request returned, because its exceptions leave the
    // coroutine first.
    FeatureLedger::shared().increment(feature);
    co_return result;
}

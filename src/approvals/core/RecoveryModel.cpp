/*
 * Holds the recovery centre's decisions without widgets. It filters jobs that need attention,
 * builds stable keys for their waiting approvals and resolves account and conversation lines. It
 * also decides which approvals are new since the last load. newApprovals depends on a caller-held
 * Seen that persists between loads, and on an epoch that resets the baseline whenever it changes.
 */
#include "approvals/core/RecoveryModel.h"

#include "text/Localization.h"

#include <algorithm>

namespace recovery {
bool waiting(const JobApproval &approval)
{
    return approval.status == u"pending" || approval.status == u"answering";
}

// Jobs keep the host's order. An approval counts only while its job is running.
QList<Job> listed(const QList<Job> &jobs)
{
    QList<Job> out;
    for (const Job &job : jobs) {
        const bool unconfirmed = job.status == u"uncertain" && !job.reconciledAt;
        const QList<JobApproval> approvals = job.approvals.value_or(QList<JobApproval>());
        const bool asks = job.running() && std::any_of(approvals.cbegin(), approvals.cend(), waiting);
        if (unconfirmed || asks)
            out.append(job);
    }
    return out;
}

// A job without a session leaves an empty segment, for example "thread:ctx:acc::approval:a1".
QString approvalKey(const SavedHost &host, const Job &job, const JobApproval &approval)
{
    return QStringLiteral("thread:") + host.contextID() + u':' + job.accountId + u':' +
           job.sessionId.value_or(QString()) + QStringLiteral(":approval:") + approval.id;
}

QSet<QString> approvalKeys(const SavedHost &host, const QList<Job> &jobs)
{
    QSet<QString> keys;
    for (const Job &job : jobs)
        for (const JobApproval &approval : job.approvals.value_or(QList<JobApproval>()))
            if (waiting(approval))
                keys.insert(approvalKey(host, job, approval));
    return keys;
}

namespace {
// The returned pointer points into `accounts` and is valid only while that list is unchanged.
const Account *accountOf(const Job &job, const QList<Account> &accounts)
{
    const auto found = std::find_if(accounts.cbegin(), accounts.cend(),
                                    [&job](const Account &account) { return account.id == job.accountId; });
    return found == accounts.cend() ? nullptr : &*found;
}
} // namespace

QString accountLine(const Job &job, const QList<Account> &accounts)
{
    const Account *account = accountOf(job, accounts);
    return account && account->email ? *account->email : job.accountId;
}

QString titleLine(const Job &job, const QList<Conversation> &sessions)
{
    if (job.sessionId)
        for (const Conversation &conversation : sessions)
            if (conversation.id == *job.sessionId)
                return conversation.title;
    return L("待处理会话");
}

std::optional<QString> agent(const Job &job, const QList<Account> &accounts)
{
    const Account *account = accountOf(job, accounts);
    // An account not found in the list gives no agent name.
    return account ? std::optional<QString>(account->agentName(std::nullopt)) : std::nullopt;
}

// The first call, or a new epoch, stores the keys as the baseline and returns nothing. After that,
// for example, seen {a} and keys {a, c, b} give ["b", "c"], and seen becomes {a, b, c}. Keys are
// only added, so an approval that leaves and returns within the same epoch is not reported again.
QStringList newApprovals(Seen &seen, const QSet<QString> &keys, qint64 epoch)
{
    if (!seen.epoch || *seen.epoch != epoch) {
        seen.epoch = epoch;
        seen.keys = keys;
        return {};
    }
    QStringList fresh;
    for (const QString &key : keys)
        if (!seen.keys.contains(key))
            fresh.append(key);
    std::sort(fresh.begin(), fresh.end());
    seen.keys.unite(keys);
    return fresh;
}
} // namespace recovery

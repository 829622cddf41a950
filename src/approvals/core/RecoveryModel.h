#pragma once

#include "model/Account.h"
#include "model/Conversation.h"
#include "model/Job.h"
#include "model/SavedHost.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The recovery centre's decisions, without widgets.
namespace recovery {
// "pending" or "answering".
bool waiting(const JobApproval &approval);
// Uncertain and not acknowledged, or running with a waiting approval; in
// the host's order.
QList<Job> listed(const QList<Job> &jobs);
// thread:<context>:<account>:<session>:approval:<id>
QString approvalKey(const SavedHost &host, const Job &job, const JobApproval &approval);
QSet<QString> approvalKeys(const SavedHost &host, const QList<Job> &jobs);
// The e-mail of the job's account when the workspace knows one, else the
// account identifier.
QString accountLine(const Job &job, const QList<Account> &accounts);
// The conversation's title, else "待处理会话".
QString titleLine(const Job &job, const QList<Conversation> &sessions);
std::optional<QString> agent(const Job &job, const QList<Account> &accounts);

// Which waiting approvals are new since the last load. The first load of a
// feedback epoch only takes the baseline.
struct Seen
{
    QSet<QString> keys;
    std::optional<qint64> epoch;
};
// The keys to play attention feedback for, in ascending order.
QStringList newApprovals(Seen &seen, const QSet<QString> &keys, qint64 epoch);
} // namespace recovery

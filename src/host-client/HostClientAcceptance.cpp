/*
 * Builds the host's acceptance requests for a conversation and unwraps their replies.
 * acceptanceQuery makes the query, fetch sends a GET to the acceptance path, and cardOf or diffOf
 * await the reply and hand back only its card or diff.
 */
#include "host-client/HostClient.h"

#include "model/AcceptanceEvidence.h"
#include "model/Conversation.h"

namespace {
const QString kAcceptance = QStringLiteral("acceptance");

QCoro::Task<AcceptanceCard> cardOf(QCoro::Task<AcceptanceReply> pending)
{
    AcceptanceReply reply = co_await std::move(pending);
    co_return std::move(reply.card);
}

QCoro::Task<AcceptanceDiff> diffOf(QCoro::Task<AcceptanceDiffReply> pending)
{
    AcceptanceDiffReply reply = co_await std::move(pending);
    co_return std::move(reply.diff);
}
} // namespace

// Account and session always come first. A file is added only for a diff, and the job, or latest=1
// when there is none, selects which run's acceptance is read.
Query HostClient::acceptanceQuery(const Conversation &conversation, const std::optional<QString> &file,
                                  const std::optional<QString> &job)
{
    Query query{{QStringLiteral("account"), conversation.accountId},
                {QStringLiteral("session"), conversation.id}};
    if (file)
        query.append({QStringLiteral("file"), *file});
    if (job)
        query.append({QStringLiteral("job"), *job});
    else
        query.append({QStringLiteral("latest"), QStringLiteral("1")});
    return query;
}

QCoro::Task<AcceptanceCard> HostClient::acceptance(Conversation conversation,
                                                   std::optional<QString> job) const
{
    // No file is passed, so the query holds account, session, and either job or latest.
    return cardOf(fetch<AcceptanceReply>({kAcceptance}, QStringLiteral("GET"),
                                         acceptanceQuery(conversation, std::nullopt, job)));
}

QCoro::Task<AcceptanceDiff> HostClient::acceptanceDiff(Conversation conversation, QString path,
                                                       std::optional<QString> job) const
{
    return diffOf(fetch<AcceptanceDiffReply>({kAcceptance}, QStringLiteral("GET"),
                                             acceptanceQuery(conversation, path, job)));
}

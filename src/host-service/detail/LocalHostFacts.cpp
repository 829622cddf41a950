/*
 * Asks a paired host, through a HostClient built from its pairing, for its bootstrap and its job
 * list. It reduces the replies to the account name, CLI readiness and running-job answer that the
 * local host service needs.
 */
#include "host-service/detail/LocalHostFacts.h"

#include "host-client/HostClient.h"
#include "model/Account.h"
#include "model/HostInfo.h"
#include "model/Job.h"
#include "text/Localization.h"

#include <QJsonArray>
#include <QJsonDocument>

bool isJsonNull(const QByteArray &body)
{
    QJsonParseError error;
    // Wrapping in brackets lets a bare null parse as a one-element array: "null" gives [null] and
    // true, while "{}" gives [{}] and an empty body gives [], both false.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
    return error.error == QJsonParseError::NoError && wrapped.array().size() == 1 && wrapped.array().at(0).isNull();
}

QCoro::Task<LocalHostFacts> fetchLocalHostFacts(Pairing pairing)
{
    const HostClient client(std::move(pairing));
    const Query query{QueryItem{QLatin1String("client"), QLatin1String("ios")}};
    const HostInfo info = co_await client.fetch<HostInfo>(apiPath("bootstrap"), QLatin1String("GET"), query);
    LocalHostFacts facts;
    facts.protocol = info.protocol;
    facts.build = info.build;
    const QList<Account> accounts = info.accounts.value_or(QList<Account>());
    if (info.currentAccountId) {
        for (const Account &account : accounts) {
            if (account.id != *info.currentAccountId)
                continue;
            // A signed-in account shows its email, or else its label; any other account shows its
            // product name followed by a waiting-for-sign-in note.
            if (account.signedIn)
                facts.accountName = account.email.value_or(account.label);
            else
                facts.accountName = AgentNames::product(account.engine) + QStringLiteral(" · ") + L("待登录");
            break;
        }
    }
    // Only protocol 2 can be CLI-ready; one signed-in account with its CLI installed is enough.
    if (info.protocol == 2)
        for (const Account &account : accounts)
            if (account.signedIn && info.cliInstalled(account.engine)) {
                facts.cliReady = true;
                break;
            }
    co_return facts;
}

QCoro::Task<std::optional<bool>> fetchAnyJobRunning(Pairing pairing)
{
    const HostClient client(std::move(pairing));
    const auto reply = co_await client.request(apiPath("jobs"));
    if (isJsonNull(reply.body))
        co_return std::nullopt;
    const JobsResult result = HostClient::decodeReply<JobsResult>(reply.body);
    for (const Job &job : result.jobs)
        if (job.running())
            co_return true;
    co_return false;
}

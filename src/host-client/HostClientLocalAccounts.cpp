#include "host-client/HostClient.h"

#include "model/Account.h"
#include "model/Job.h"

namespace {
// The reply of the account creation.
struct LocalAccountAdded
{
    Account account;
    static LocalAccountAdded fromJson(const JsonReader &json) { return {json.required<Account>("account")}; }
};

// The reply that only confirms a change, with the host's reason when it
// made none.
struct LocalAccountChanged
{
    bool ok = false;
    std::optional<QString> error;
    static LocalAccountChanged fromJson(const JsonReader &json)
    {
        return {json.required<bool>("ok"), json.lenient<QString>("error")};
    }
};
} // namespace

QCoro::Task<QList<Job>> HostClient::loginJobs() const
{
    QStringList path{QStringLiteral("jobs")};
    Query query{{QStringLiteral("kind"), QStringLiteral("login")}};
    const JobsResult result = co_await fetch<JobsResult>(std::move(path), QStringLiteral("GET"), std::move(query));
    QList<Job> logins;
    for (const Job &job : result.jobs)
        if (job.kind == u"login")
            logins.append(job);
    co_return logins;
}

QCoro::Task<Account> HostClient::addAccount(QString label, QString engine) const
{
    QStringList path{QStringLiteral("accounts")};
    QJsonObject body{{QStringLiteral("label"), label}, {QStringLiteral("engine"), engine}};
    const LocalAccountAdded added =
        co_await fetch<LocalAccountAdded>(std::move(path), QStringLiteral("POST"), Query(), std::move(body));
    co_return added.account;
}

QCoro::Task<> HostClient::setAccountDisabled(QString id, bool disabled) const
{
    QStringList path{QStringLiteral("accounts"), id};
    QJsonObject body{{QStringLiteral("disabled"), disabled}};
    const LocalAccountChanged changed =
        co_await fetch<LocalAccountChanged>(std::move(path), QStringLiteral("PATCH"), Query(), std::move(body));
    // A refusal must not read as done: the switch would show a state the
    // host does not have until the next refresh.
    if (!changed.ok)
        throw HostError(changed.error && !changed.error->trimmed().isEmpty() ? *changed.error
                                                                             : L("主机没有接受这次更改。"));
}

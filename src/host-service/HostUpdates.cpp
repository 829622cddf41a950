/*
 * Keeps the user's host-update request as a stored preference and carries it out in
 * applyRequested(), which goes through a fixed chain against the local host: its facts and build,
 * whether any job runs, on protocol 2 a prepare-update request, then the agent's registration, and
 * last a restart of the service. A failed fetch, a refusal or a running job returns early and
 * keeps the request. Only a current or non-numeric host build, or a finished restart, removes it.
 */
#include "host-service/HostUpdates.h"

#include "host-client/HostClient.h"
#include "host-service/HostRuntime.h"
#include "host-service/RemoteRecords.h"
#include "host-service/ServiceCommand.h"
#include "host-service/detail/HostRequests.h"
#include "host-service/detail/LocalHostFacts.h"
#include "platform/Defaults.h"

namespace {

void dropRequest()
{
    Defaults::shared().remove(QString::fromLatin1(HostUpdates::requestKey));
}

} // namespace

namespace HostUpdates {

bool requested()
{
    // Compared with true, so an absent key or any value other than true reads as no request.
    return Defaults::shared().boolean(QString::fromLatin1(HostUpdates::requestKey)) == true;
}

void request()
{
    Defaults::shared().set(QString::fromLatin1(HostUpdates::requestKey), true);
}

QCoro::Task<> applyRequested(Pairing pairing, HostRuntime::ServiceApplication application)
{
    // Only an installed application (not one run from a build folder or a
    // download) restarts the service into this same build.
    if (!requested() || !application.installed)
        co_return;
    std::optional<LocalHostFacts> facts;
    try {
        facts = co_await fetchLocalHostFacts(pairing);
    } catch (...) {
        co_return;
    }
    // A host that reports no build skips the comparison and goes straight to the job check.
    if (facts->build) {
        const auto build = decimalInteger(*facts->build);
        // With application build 42, a host build of "41" goes on; "42", "50" or "abc" drop the
        // request, since restarting would not bring anything newer.
        if (!build || *build >= application.build) {
            dropRequest();
            co_return;
        }
    }
    std::optional<bool> running;
    try {
        running = co_await fetchAnyJobRunning(pairing);
    } catch (...) {
        co_return;
    }
    // A null reply is treated like a running job: nothing is restarted and the request stays.
    if (!running || *running)
        co_return;
    if (facts->protocol == 2) {
        try {
            const QJsonObject body = actionBody("prepare-update");
            const remote::Ready ready = co_await HostClient(pairing).fetch<remote::Ready>(
                apiPath("diagnostics"), QLatin1String("POST"), Query(), body);
            if (!ready.ready)
                co_return;
        } catch (...) {
            co_return;
        }
    }
    const QString label = QString::fromLatin1(HostRuntime::hostLabel);
    // The restart goes ahead only when the agent file is installed or the service manager reports
    // the agent enabled.
    if (!HostRuntime::userAgentInstalled(label) &&
        HostRuntime::agentStatus(label) != UserServices::Registration::enabled)
        co_return;
    try {
        co_await serviceCommand(UserServices::Command::restart, label);
    } catch (...) {
        co_return;
    }
    dropRequest();
}

std::optional<qint64> decimalInteger(const QString &text)
{
    qsizetype i = 0;
    // One leading sign is skipped; "" and a lone "+" or "-" leave no digits and return nothing.
    if (!text.isEmpty() && (text.at(0) == u'+' || text.at(0) == u'-'))
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    // Only ASCII digits may follow the sign, so "1.0", " 7" and "1e3" all return nothing.
    for (qsizetype j = i; j < text.size(); ++j)
        if (text.at(j) < u'0' || text.at(j) > u'9')
            return std::nullopt;
    bool ok = false;
    // The digit check cannot catch values beyond 64 bits; toLongLong fails on them, so
    // "99999999999999999999" returns nothing.
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace HostUpdates

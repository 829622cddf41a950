/*
 * Wraps the host's automations endpoints. automationPath builds each request path, the read calls
 * decode their replies through fetch, and the write calls send JSON bodies or plain requests whose
 * replies are dropped.
 */
#include "host-client/HostClient.h"

#include "model/Automation.h"

namespace {
// Segments are appended in order and absent ones are skipped: no arguments gives {automations},
// and id a1 with leaf runs gives {automations, a1, runs}.
QStringList automationPath(std::optional<QString> id = std::nullopt,
                           std::optional<QString> leaf = std::nullopt)
{
    QStringList path{QStringLiteral("automations")};
    if (id)
        path.append(*id);
    if (leaf)
        path.append(*leaf);
    return path;
}
} // namespace

QCoro::Task<AutomationOverview> HostClient::automations() const
{
    AutomationOverview overview = co_await fetch<AutomationOverview>(automationPath());
    // Tasks marked deleted are dropped here, so callers never see them in the overview.
    overview.automations.removeIf([](const ScheduledTask &task) { return task.isDeleted(); });
    co_return overview;
}

QCoro::Task<QList<AutomationRun>> HostClient::automationRuns(QString id) const
{
    const AutomationRuns runs = co_await fetch<AutomationRuns>(automationPath(id, QStringLiteral("runs")));
    co_return runs.runs;
}

QCoro::Task<std::optional<ScheduledTask>> HostClient::saveAutomation(QJsonObject body,
                                                                     std::optional<QString> id) const
{
    // With an id, the existing automation is patched at automations/id; without one, the body is
    // posted to automations to create it.
    const QString method = id ? QStringLiteral("PATCH") : QStringLiteral("POST");
    const AutomationSaved saved =
        co_await fetch<AutomationSaved>(automationPath(id), method, Query(), std::move(body));
    co_return saved.task;
}

QCoro::Task<std::optional<ScheduledTask>> HostClient::setAutomation(QString id, bool enabled) const
{
    QJsonObject body;
    body.insert(QStringLiteral("enabled"), enabled);
    const AutomationSaved saved = co_await fetch<AutomationSaved>(automationPath(id), QStringLiteral("PATCH"),
                                                                  Query(), std::move(body));
    co_return saved.task;
}

QCoro::Task<> HostClient::deleteAutomation(QString id) const
{
    Options options;
    options.method = QStringLiteral("DELETE");
    // Only a failure matters here; the reply body is not read.
    co_await request(automationPath(id), std::move(options));
}

QCoro::Task<> HostClient::runAutomation(QString id, QString requestID) const
{
    Options options;
    options.method = QStringLiteral("POST");
    QJsonObject body;
    body.insert(QStringLiteral("requestId"), requestID);
    options.json = std::move(body);
    co_await request(automationPath(id, QStringLiteral("run")), std::move(options));
}

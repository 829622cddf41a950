/*
 * Wraps the host's model-services endpoints: listing, probing, adding, changing, disabling and
 * removing a service. Every call builds its path with modelServicesPath and goes through fetch.
 * Changes and removals pass the host's reply to requireAccepted, so a reply with "ok" false
 * becomes a HostError instead of a silent success. Disabling is a change whose body holds only the
 * "disabled" field.
 */
#include "host-client/HostClient.h"

#include "model/ModelService.h"

namespace {
// With no id the path is just "model-services"; with id "x" it becomes "model-services/x", and the
// probe uses "probe" as that second segment.
QStringList modelServicesPath(std::optional<QString> id = std::nullopt)
{
    QStringList path{QStringLiteral("model-services")};
    if (id)
        path.append(*id);
    return path;
}

// A change the host answers with "ok": false did not happen: reporting it as
// saved would close the editor over a key or a switch the host refused.
void requireAccepted(const ModelServiceChanged &reply)
{
    if (!reply.ok)
        throw HostError(L("主机没有完成这项更改"));
}
} // namespace

QCoro::Task<ModelServiceListing> HostClient::modelServices() const
{
    co_return co_await fetch<ModelServiceListing>(modelServicesPath());
}

QCoro::Task<ModelServiceProbe> HostClient::probeModelService(QJsonObject body) const
{
    co_return co_await fetch<ModelServiceProbe>(modelServicesPath(QStringLiteral("probe")),
                                                QStringLiteral("POST"), Query(), std::move(body));
}

QCoro::Task<ModelService> HostClient::addModelService(QJsonObject body) const
{
    const ModelServiceAdded added = co_await fetch<ModelServiceAdded>(
        modelServicesPath(), QStringLiteral("POST"), Query(), std::move(body));
    co_return added.service;
}

QCoro::Task<> HostClient::changeModelService(QString id, QJsonObject body) const
{
    // The task completes without a value only when the host accepts the change; a refusal surfaces
    // as the HostError thrown by requireAccepted.
    requireAccepted(co_await fetch<ModelServiceChanged>(modelServicesPath(std::move(id)),
                                                        QStringLiteral("PATCH"), Query(), std::move(body)));
}

QCoro::Task<> HostClient::setModelServiceDisabled(QString id, bool disabled) const
{
    QJsonObject body;
    body.insert(QStringLiteral("disabled"), disabled);
    // Goes through changeModelService, so a refused switch throws the same way as any other
    // change.
    co_await changeModelService(std::move(id), std::move(body));
}

QCoro::Task<> HostClient::removeModelService(QString id) const
{
    requireAccepted(
        co_await fetch<ModelServiceChanged>(modelServicesPath(std::move(id)), QStringLiteral("DELETE")));
}

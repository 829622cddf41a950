/*
 * Loads and changes this computer's API model services through the local host server. `load`
 * connects locally when needed and reads the listing; `act` runs one change at a time, after which
 * `reload` reads the listing again in the background. That reload also asks the workspace to
 * refresh when its selected host is this one. A generation counter, bumped by `load`, `closed` and
 * the destructor, lets a load notice it was dropped, and QPointer checks stop coroutines whose
 * object is gone. Results reach the sheet only through the `changed` signal.
 */
#include "accounts/core/ModelServices.h"
#include "workspace/Workspace.h"

#include "host-client/HostClient.h"
#include "host-service/HostRuntime.h"
#include "host-service/RemoteConnection.h"
#include "model/ErrorDescription.h"
#include "platform/CancellationError.h"
#include "text/Localization.h"

namespace {
// Awaits a workspace refresh and swallows any failure, so callers can start it without a try
// block.
QCoro::Task<> modelServicesRefreshInfo(QCoro::Task<> refresh)
{
    try {
        co_await std::move(refresh);
    } catch (...) {
        // The next sync brings the "API 模型" account in.
    }
}
} // namespace

ModelServices::ModelServices(Workspace &workspace, RemoteConnection *remote, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_remote(remote)
{}

ModelServices::~ModelServices()
{
    ++m_generation;
}

void ModelServices::load()
{
    // The coroutine is started without being awaited; the new generation makes an earlier run's
    // later checks fail.
    runLoad(QPointer<ModelServices>(this), ++m_generation);
}

QCoro::Task<> ModelServices::runLoad(QPointer<ModelServices> self, quint64 generation)
{
    try {
        if (!self->m_remote)
            throw HostError(L("未连接本机网关"));
        if (!self->m_remote->localPair()) {
            // Connects without selecting the local host; after the await the object may be gone or
            // a newer load may have started, so both are checked.
            co_await self->m_remote->connectLocal(&self->m_workspace, false);
            if (!self || self->m_generation != generation)
                co_return;
        }
        const std::optional<Pairing> pairing = self->m_remote ? self->m_remote->localPair() : std::nullopt;
        // Only a pairing whose address is `HostRuntime::local()` counts; anything else fails like
        // having no connection.
        if (!pairing || pairing->address != HostRuntime::local())
            throw HostError(L("未连接本机网关"));
        ModelServiceListing listing = co_await HostClient(*pairing).modelServices();
        // A run whose steps all succeeded keeps its result, also when the
        // sheet asked again meanwhile.
        if (!self)
            co_return;
        self->m_client = *pairing;
        self->m_listing = std::move(listing);
        self->m_error.reset();
        emit self->changed();
    } catch (const CancellationError &) {
        co_return;
    } catch (...) {
        // The error is shown only if this run is still the latest; a dropped run's failure is
        // discarded, and an earlier error stays until a load succeeds.
        const QString failure = errorDescription(std::current_exception());
        if (!self || self->m_generation != generation)
            co_return;
        self->m_error = failure;
        emit self->changed();
    }
}

void ModelServices::reload()
{
    // Before the first successful load there is no pairing, so nothing is read.
    if (m_client)
        runReload(QPointer<ModelServices>(this), *m_client);
}

QCoro::Task<> ModelServices::runReload(QPointer<ModelServices> self, Pairing pairing)
{
    try {
        ModelServiceListing listing = co_await HostClient(pairing).modelServices();
        if (self) {
            self->m_listing = std::move(listing);
            emit self->changed();
        }
    } catch (...) {
        // The list on screen stays; the next change or opening reads it.
    }
    // The workspace refresh below runs whether the listing read succeeded or not.
    if (!self)
        co_return;
    const std::optional<SavedHost> selected = self->m_workspace.selected();
    // Compares addresses only, so the workspace reads its host again exactly when its selected
    // host is this computer's.
    if (selected && selected->pairing.address == pairing.address)
        co_await modelServicesRefreshInfo(self->m_workspace.refreshInfo());
}

void ModelServices::act(Work work)
{
    // A change asked while another runs, or before the first load succeeded, is dropped with no
    // error shown.
    if (m_busy || !m_client)
        return;
    m_busy = true;
    m_error.reset();
    emit changed();
    runAct(QPointer<ModelServices>(this), *m_client, std::move(work));
}

QCoro::Task<> ModelServices::runAct(QPointer<ModelServices> self, Pairing pairing, Work work)
{
    std::optional<QString> failure;
    try {
        co_await work(HostClient(pairing));
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    if (!self)
        co_return;
    // The outcome, or none, replaces the error cleared in `act`; `reload` runs in the background,
    // so busy clears before the new listing arrives.
    self->m_error = failure;
    self->reload();
    self->m_busy = false;
    emit self->changed();
}

void ModelServices::setEnabled(const QString &serviceId, bool enabled)
{
    act([serviceId, enabled](HostClient client) -> QCoro::Task<> {
        // The host stores a disabled flag, so the switch's value is inverted.
        co_await client.setModelServiceDisabled(serviceId, !enabled);
    });
}

void ModelServices::closed()
{
    ++m_generation;
    // Unlike `reload`, this refreshes the workspace whichever host it has selected.
    modelServicesRefreshInfo(m_workspace.refreshInfo());
}

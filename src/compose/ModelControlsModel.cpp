/*
 * Holds one composer's model-control state and ties it to the workspace. Workspace and
 * composer-memory signals re-check the one-time mode notice and emit changed. restartCatalog
 * compares an identity built from the inputs, the active flag and two counters; when the identity
 * differs, it cancels any load in flight and may start a coroutine that asks the host for its
 * model list, with pauses between attempts. A finished load is kept only if it is neither
 * cancelled nor meant for another host or account. A kept load stores the list, reconciles the
 * remembered selection and flags a gone model once per key. User choices are written back only
 * when the workspace shows this host and account.
 */
#include "compose/ModelControlsModel.h"

#include "compose/core/ModelListMemory.h"
#include "host-client/HostClient.h"
#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "workspace/ComposerMemory.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace {
QString loadFailure()
{
    // This text becomes the state's error when every attempt fails.
    return L("暂时读不到主机的模型选项");
}
} // namespace

ModelControlsModel::ModelControlsModel(Workspace &workspace, ModelControlsInputs inputs,
                                       ModelListMemory &lists, QObject *parent)
    : QObject(parent), m_workspace(&workspace), m_relay(workspace.relay()), m_lists(lists),
      m_inputs(std::move(inputs))
{
    // Book, info, permission-mode and noticed-mode changes can all alter the supported modes or
    // the notice, so they share this handler.
    const auto workspaceChanged = [this] {
        restartNotice();
        emit changed();
    };
    for (auto signal : {&Workspace::bookChanged, &Workspace::infoChanged})
        connect(&workspace, signal, this, workspaceChanged);
    connect(&workspace, &Workspace::reachableAtChanged, this, [this] { reachabilityChanged(); });
    const ComposerMemory &memory = workspace.composerMemory();
    // A changed model selection only needs the chips redrawn.
    connect(&memory, &ComposerMemory::modelSelectionsChanged, this, &ModelControlsModel::changed);
    connect(&memory, &ComposerMemory::permissionModesChanged, this, workspaceChanged);
    connect(&memory, &ComposerMemory::noticedModesChanged, this, workspaceChanged);
    restartNotice();
    // m_active starts false, so this sets the identity but loads nothing until setActive(true).
    restartCatalog();
}

ModelControlsModel::~ModelControlsModel()
{
    // The running coroutine sees the cancelled token after its next await and returns without
    // touching this object.
    if (m_catalogCancel)
        m_catalogCancel->cancel();
}

void ModelControlsModel::setInputs(ModelControlsInputs inputs)
{
    // Equal inputs change nothing, which avoids a restart and a redundant changed signal.
    if (inputs == m_inputs)
        return;
    m_inputs = std::move(inputs);
    restartNotice();
    restartCatalog();
    emit changed();
}

void ModelControlsModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // The active flag is part of the catalog identity, so deactivating cancels a load and
    // reactivating starts a fresh one.
    restartCatalog();
}

ModelControlsView ModelControlsModel::view() const
{
    std::optional<ModelCatalog> remembered;
    // Without an account there is no remembered list to look up.
    if (!m_inputs.account.isEmpty())
        remembered = m_lists.list(modelcontrols::listKey(m_inputs));
    return modelcontrols::view(m_inputs, m_state, modelSelection(), remembered, accounts());
}

PermissionMode ModelControlsModel::permissionMode() const
{
    // Without a workspace the mode falls back to the default among the modes supported when no
    // host information exists.
    return m_workspace ? m_workspace->permissionMode(m_inputs.engine, std::nullopt)
                       : permissionmode::fallback(permissionmode::supported(std::nullopt));
}

QList<PermissionMode> ModelControlsModel::supportedModes() const
{
    return m_workspace ? m_workspace->supportedPermissionModes(m_inputs.engine, std::nullopt)
                       : permissionmode::supported(std::nullopt);
}

bool ModelControlsModel::servesCurrentAccount() const
{
    const auto selected = selectedHost();
    // The context IDs must match; a missing selected host never counts as serving.
    if (!selected || selected->contextID() != m_inputs.host.contextID())
        return false;
    const auto current = account();
    return current && current->id == m_inputs.account;
}

void ModelControlsModel::remember(const ModelSelection &selection)
{
    // A choice made while the workspace shows another host or account would
    // land on the wrong profile; editor-managed conversations choose nothing.
    if (m_inputs.editor || !servesCurrentAccount())
        return;
    if (m_workspace)
        m_workspace->rememberModel(selection);
}

void ModelControlsModel::requestRefresh()
{
    // Bumping the request counter changes the catalog identity, forcing a reload even with the
    // same inputs.
    ++m_state.request;
    restartCatalog();
    emit changed();
}

void ModelControlsModel::choosePermission(PermissionMode mode)
{
    // When a question is needed, only confirmingFull is set; the view opens the box and the answer
    // returns through answerFullAccess.
    if (modelcontrols::asksBeforeChoosing(mode, permissionMode())) {
        m_state.confirmingFull = true;
        emit changed();
        return;
    }
    rememberMode(mode);
}

void ModelControlsModel::answerFullAccess(bool confirmed)
{
    if (confirmed)
        rememberMode(PermissionMode::full);
    // The flag clears whatever the answer, so the box is not opened again.
    m_state.confirmingFull = false;
    emit changed();
}

void ModelControlsModel::rememberMode(PermissionMode mode)
{
    if (m_inputs.editor || !servesCurrentAccount())
        return;
    if (m_workspace)
        m_workspace->rememberPermissionMode(mode);
}

void ModelControlsModel::dismissNotice()
{
    // With no notice pending, nothing is marked and no signal is sent.
    if (!m_state.modeNotice)
        return;
    if (m_workspace)
        m_workspace->markModeNoticed(m_inputs.engine);
    m_state.modeNotice.reset();
    emit changed();
}

void ModelControlsModel::dismissGone()
{
    if (!m_state.goneModel)
        return;
    m_state.goneModel.reset();
    emit changed();
}

void ModelControlsModel::restartNotice()
{
    const QString identity = modelcontrols::noticeIdentity(m_inputs, supportedModes());
    // The notice is re-evaluated only when the inputs or the supported modes change.
    if (identity == m_noticeIdentity)
        return;
    m_noticeIdentity = identity;
    if (m_inputs.editor || m_inputs.account.isEmpty() || !servesCurrentAccount())
        return;
    if (const auto notice = m_workspace ? m_workspace->modeNotice(m_inputs.engine) : std::nullopt;
        notice && notice != m_state.modeNotice) {
        m_state.modeNotice = notice;
        emit changed();
    }
}

void ModelControlsModel::reachabilityChanged()
{
    // A retry only happens once the host is reachable again and the last load failed. Bumping the
    // retry counter changes the identity, so restartCatalog actually reloads.
    if (!m_workspace || !m_workspace->reachableAt() || !m_state.error)
        return;
    ++m_state.retry;
    restartCatalog();
}

void ModelControlsModel::restartCatalog()
{
    const QString identity =
        modelcontrols::catalogIdentity(m_inputs, m_active, m_state.request, m_state.retry);
    // The same identity means the current load, or its result, still applies.
    if (identity == m_catalogIdentity)
        return;
    m_catalogIdentity = identity;
    if (m_catalogCancel)
        m_catalogCancel->cancel();
    m_catalogCancel.reset();
    m_loading = false;
    // Empty account, editor mode or inactive window load nothing, but any previous load has
    // already been cancelled above.
    if (m_inputs.account.isEmpty() || m_inputs.editor || !m_active)
        return;
    m_catalogCancel = CancelToken::make();
    loadCatalog(m_catalogCancel);
}

QCoro::Task<> ModelControlsModel::loadCatalog(std::shared_ptr<CancelToken> cancel)
{
    QPointer<ModelControlsModel> self(this);
    // The inputs, relay and request are copied before the first suspension, so later attempts ask
    // for what was current at the start.
    const ModelControlsInputs inputs = m_inputs;
    const std::shared_ptr<RelayTransport> relay = m_relay;
    const int request = m_state.request;
    const QStringList path{QStringLiteral("models")};
    Query query;
    // The query is built from the inputs, this request number and the last request that produced a
    // list.
    const auto items = modelcontrols::catalogQuery(inputs, request, m_state.refreshed);
    for (const auto &item : items)
        query.append({item.first, item.second});
    m_loading = true;
    std::optional<ModelCatalog> catalog;
    // There is one attempt per entry of retryPauses; a pause of 0 means the attempt runs at once.
    for (std::size_t attempt = 0; attempt < modelcontrols::retryPauses.size(); ++attempt) {
        const double pause = modelcontrols::retryPauses[attempt];
        if (pause > 0) {
            co_await Clock::shared().sleep(pause);
            // Cancellation during the pause ends the load without touching state.
            if (cancel->cancelled())
                co_return;
        }
        try {
            HostRequestOptions options;
            options.query = query;
            options.cancel = cancel;
            const HostReply reply = co_await HostClient(inputs.host.pairing, relay).request(path, options);
            catalog = HostClient::decodeReply<ModelCatalog>(reply.body);
            // The first decoded reply wins. An exception from the request or from decoding counts
            // as a failed attempt unless the token was cancelled.
            break;
        } catch (const std::exception &) {
            if (cancel->cancelled())
                co_return;
        }
    }
    // After the last await, the object may be gone or the load superseded.
    if (cancel->cancelled() || !self)
        co_return;
    m_loading = false;
    if (!catalog) {
        m_state.error = loadFailure();
        emit changed();
        emit loadFinished();
        co_return;
    }
    // A list that arrives after the user moved to another host or account
    // belongs to neither.
    if (!servesCurrentAccount()) {
        emit loadFinished();
        co_return;
    }
    const QString key = modelcontrols::catalogKey(inputs);
    m_state.fetchedCatalog = catalog;
    m_state.fetchedFor = key;
    m_state.error.reset();
    m_state.refreshed = request;
    // A stale list is shown from the fetched state but is not kept as the last good list.
    if (!catalog->stale.value_or(false))
        m_lists.remember(*catalog, modelcontrols::listKey(inputs));
    const std::optional<ModelSelection> remembered = modelSelection();
    // The remembered selection, or failing that the catalog's own, is checked against the list.
    // The check yields a usable selection and, if the chosen model is missing, the gone model.
    const ModelSelection::Checked checked = remembered.value_or(catalog->selection).checked(*catalog);
    // Only a selection the user already had is written back; the catalog's default is not stored.
    if (remembered)
        if (m_workspace)
            m_workspace->rememberModel(checked.selection);
    if (checked.gone) {
        const QString gone = modelcontrols::goneKey(key, *checked.gone);
        // goneSaid combines the list key with the gone model, so reloading the same list does not
        // raise the alert again after it was dismissed.
        if (m_state.goneSaid != gone) {
            m_state.goneSaid = gone;
            m_state.goneModel = checked.gone;
        }
    }
    emit changed();
    emit loadFinished();
}

std::optional<SavedHost> ModelControlsModel::selectedHost() const
{
    // Each of these helpers answers empty once the weakly held workspace is gone.
    return m_workspace ? m_workspace->selected() : std::nullopt;
}

std::optional<Account> ModelControlsModel::account() const
{
    return m_workspace ? m_workspace->account() : std::nullopt;
}

QList<Account> ModelControlsModel::accounts() const
{
    return m_workspace ? m_workspace->accounts() : QList<Account>();
}

std::optional<ModelSelection> ModelControlsModel::modelSelection() const
{
    return m_workspace ? m_workspace->modelSelection() : std::nullopt;
}

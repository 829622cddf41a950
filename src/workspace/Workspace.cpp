/*
 * Implements the workspace's constructor, its catalogue writers, the views derived from the
 * selected host and its information, and the composer-memory operations that key stored choices by
 * account and host. The lists and the composer memory live in child objects, and the constructor
 * relays their change signals one for one. The derived views recompute on each call from the host
 * book and the host information. Engine choice follows the same order throughout: an explicit
 * engine, then the account's, then the fallback engine.
 */
#include "workspace/Workspace.h"

#include "diagnostics/StabilityMonitor.h"
#include "platform/Defaults.h"
#include "relay/RelayTransport.h"
#include "text/Localization.h"
#include "workspace/ComposerMemory.h"
#include "workspace/HostChoice.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/Completion.h"

#include <QThreadPool>
#include <algorithm>

namespace {
// Used whenever neither the caller nor the account names an engine.
const QString fallbackEngine = QStringLiteral("claude");
} // namespace

// Delegates with no relay, so the route view is an empty RelayRouteView and host clients get a
// null relay.
Workspace::Workspace(QObject *parent) : Workspace(nullptr, parent)
{
}

Workspace::Workspace(std::shared_ptr<RelayTransport> relay, QObject *parent)
    : QObject(parent), m_backup(std::make_unique<PreferencesBackup>()), m_relay(std::move(relay)),
      m_routes(m_relay ? m_relay->routeView() : RelayRouteView()), m_composerMemory(new ComposerMemory(this)),
      m_lists(new SessionLists(this)), m_libraryState(new LibraryState(this)),
      m_infoDate(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)), m_syncFeedback(new HostSyncFeedback(this)),
      m_indexFiles(std::make_unique<QThreadPool>())
{
    // Each child signal is forwarded to the workspace signal with the same meaning, so views that
    // observe only the workspace see a change at the moment the child fires it.
    connect(m_composerMemory, &ComposerMemory::modelSelectionsChanged, this,
            &Workspace::modelSelectionsChanged);
    connect(m_composerMemory, &ComposerMemory::permissionModesChanged, this,
            &Workspace::permissionModesChanged);
    connect(m_composerMemory, &ComposerMemory::noticedModesChanged, this, &Workspace::noticedModesChanged);
    connect(m_lists, &SessionLists::sessionsChanged, this, &Workspace::sessionsChanged);
    connect(m_lists, &SessionLists::archivedChanged, this, &Workspace::archivedSessionsChanged);
    connect(m_lists, &SessionLists::recentlyDeletedChanged, this, &Workspace::recentlyDeletedChanged);
    connect(m_lists, &SessionLists::removedProjectsChanged, this, &Workspace::removedProjectsChanged);
    connect(m_lists, &SessionLists::runningChanged, this, &Workspace::runningChanged);
    connect(m_lists, &SessionLists::waitingChanged, this, &Workspace::waitingChanged);
    connect(m_lists, &SessionLists::attentionCountChanged, this, &Workspace::attentionCountChanged);
    // A single thread keeps the offline index file work serial and in the order it was queued.
    m_indexFiles->setMaxThreadCount(1);
    StabilityMonitor::shared().start();
}

Workspace::~Workspace()
{
    // Blocks until the queued index file tasks finish, so no file task is still running once the
    // workspace is gone.
    m_indexFiles->waitForDone();
}

// --- Observed writers -------------------------------------------------------

bool Workspace::setSessions(QList<Conversation> sessions)
{
    // The catalogue version moves before delegating, even when the lists end up unchanged and no
    // signal fires.
    ++m_catalogVersion;
    return m_lists->setSessions(std::move(sessions));
}

bool Workspace::setRemovedProjects(QSet<QString> removed)
{
    ++m_catalogVersion;
    return m_lists->setRemovedProjects(std::move(removed));
}

bool Workspace::setLibrary(LibrarySettings library)
{
    ++m_catalogVersion;
    return m_libraryState->setSettings(std::move(library));
}

void Workspace::setInfo(std::optional<HostInfo> info)
{
    // Unlike the assign-based setters, this notifies on every call, whether or not the value
    // changed.
    m_info = std::move(info);
    emit infoChanged();
}

void Workspace::setLoadError(std::optional<QString> error)
{
    assign(m_loadError, std::move(error), &Workspace::loadErrorChanged);
}

void Workspace::setRequestedSessionID(std::optional<QString> id)
{
    assign(m_requestedSessionID, std::move(id), &Workspace::requestedSessionIDChanged);
}

void Workspace::bumpGeneration()
{
    // Any sync whose attempt number was taken before this call no longer matches m_generation, so
    // stale() reports it.
    ++m_generation;
}

// --- Derived views ----------------------------------------------------------

std::optional<HostClient> Workspace::client() const
{
    // With no selected host there is no client. Otherwise a new one is built from the host's
    // pairing and the shared relay on each call.
    const auto host = selected();
    if (!host)
        return std::nullopt;
    return HostClient(host->pairing, m_relay);
}

QList<Account> Workspace::accounts() const
{
    return HostChoice(m_book, m_info).accounts();
}

QList<Account> Workspace::cliAccounts() const
{
    QList<Account> cli;
    // API-service accounts are filtered out before Account::listed is applied to the rest.
    for (const Account &account : accounts())
        if (!account.isAPIService())
            cli.append(account);
    return Account::listed(cli);
}

QList<Account> Workspace::apiServices() const
{
    QList<Account> services;
    for (const Account &account : accounts())
        if (account.isAPIService())
            services.append(account);
    return services;
}

std::optional<Account> Workspace::account() const
{
    return HostChoice(m_book, m_info).account();
}

bool Workspace::currentEngineInstalled() const
{
    if (!m_info)
        return false;
    const auto current = account();
    // With no current account, the installation check is asked with no engine.
    return m_info->cliInstalled(current ? current->engine : std::nullopt);
}

std::optional<QString> Workspace::syncError() const
{
    return m_syncFeedback->message();
}

QString Workspace::currentHostTitle() const
{
    // The selected host's display name wins. Only without one does the title fall back to the sync
    // state: a pending sync message first, then whether information has arrived.
    if (const auto host = selected())
        if (const auto name = host->displayName())
            return *name;
    if (m_syncFeedback->message())
        return L("正在重新连接主机");
    if (!m_info)
        return L("连接中");
    return L("已连接");
}

bool Workspace::hasFocusInbox() const
{
    return m_info && m_info->focusInbox.value_or(false);
}

bool Workspace::schedulesSupported() const
{
    return m_info && m_info->schedules.value_or(false);
}

// --- Composer memory --------------------------------------------------------

std::optional<QString> Workspace::modelProfile() const
{
    const auto current = account();
    const auto host = selected();
    // Both an account and a selected host are needed, because the profile keys remembered choices
    // by that pair. The same account on two hosts therefore keeps separate choices.
    if (!current || !host)
        return std::nullopt;
    return PreferencesBackup::profileID(*current, host->pairing);
}

bool Workspace::canCompose(bool busy, bool picking, const QString &draft, int attachments) const
{
    // Busy, signed-out and missing-engine states are rejected first. The last check needs text
    // beyond whitespace or at least one attachment: a draft of spaces with 0 attachments cannot
    // send, and the same draft with 1 attachment can.
    if (busy || picking)
        return false;
    const auto current = account();
    if (!current || !current->signedIn)
        return false;
    if (!m_info || !m_info->cliInstalled(current->engine))
        return false;
    return !draft.trimmed().isEmpty() || attachments > 0;
}

std::optional<ComposerBlock> Workspace::composerBlock(const std::optional<QString> &engine) const
{
    const auto current = account();
    if (!current) {
        // Before any information or sync message exists, no block is reported. After that, a
        // missing account counts as a block.
        if (!m_info && !m_syncFeedback->message())
            return std::nullopt;
        return ComposerBlock{ComposerBlock::Kind::noAccount, {}};
    }
    // An explicit engine beats the account's engine, which beats the fallback. A signed-out
    // account is reported before the engine's installation is checked.
    const QString chosen = engine.value_or(current->engine.value_or(fallbackEngine));
    if (!current->signedIn)
        return ComposerBlock{ComposerBlock::Kind::signedOut, chosen};
    // The engine also counts as missing when no host information has arrived yet.
    if (m_info && m_info->cliInstalled(chosen))
        return std::nullopt;
    return ComposerBlock{ComposerBlock::Kind::engineMissing, chosen};
}

std::optional<ModelSelection> Workspace::modelSelection() const
{
    const auto profile = modelProfile();
    if (!profile)
        return std::nullopt;
    return m_composerMemory->model(*profile);
}

void Workspace::rememberModel(const ModelSelection &selection)
{
    const auto profile = modelProfile();
    // Without an account and a host, the selection is silently not kept.
    if (!profile)
        return;
    m_composerMemory->rememberModel(*profile, selection);
}

QList<PermissionMode> Workspace::supportedPermissionModes(const std::optional<QString> &engine,
                                                          const std::optional<Account> &account) const
{
    QString chosen;
    if (engine)
        chosen = *engine;
    else if (account)
        chosen = account->engine.value_or(fallbackEngine);
    else if (const auto current = this->account())
        chosen = current->engine.value_or(fallbackEngine);
    else
        chosen = fallbackEngine;
    // The flags stay empty when there is no information, no capability table, or no entry for the
    // chosen engine, and permissionmode::supported then works from none.
    std::optional<QMap<QString, bool>> flags;
    if (m_info && m_info->capabilities) {
        const auto found = m_info->capabilities->constFind(chosen);
        if (found != m_info->capabilities->constEnd())
            flags = *found;
    }
    return permissionmode::supported(flags);
}

PermissionMode Workspace::permissionMode(const std::optional<QString> &engine,
                                         const std::optional<Account> &account) const
{
    const QList<PermissionMode> modes = supportedPermissionModes(engine, account);
    // An account passed in takes precedence over the current one.
    const std::optional<Account> chosen = account ? account : this->account();
    const auto host = selected();
    if (!chosen || !host)
        return permissionmode::fallback(modes);
    // The remembered mode is looked up against the supported list for this engine. When the lookup
    // yields nothing, the fallback of that same list applies.
    if (const auto mode =
            m_composerMemory->permissionMode(PreferencesBackup::profileID(*chosen, host->pairing), modes))
        return *mode;
    return permissionmode::fallback(modes);
}

QString Workspace::permissionMode(const QString &accountID) const
{
    // An id that matches no account gets the acceptEdits value rather than a fallback drawn from
    // the supported modes.
    for (const Account &candidate : accounts())
        if (candidate.id == accountID)
            return permissionmode::rawValue(permissionMode(std::nullopt, candidate));
    return permissionmode::rawValue(PermissionMode::acceptEdits);
}

void Workspace::rememberPermissionMode(PermissionMode mode)
{
    const auto profile = modelProfile();
    if (!profile)
        return;
    m_composerMemory->rememberPermissionMode(*profile, mode);
}

std::optional<PermissionMode> Workspace::modeNotice(const std::optional<QString> &engine) const
{
    const auto current = account();
    const QString chosen = engine.value_or(current && current->engine ? *current->engine : fallbackEngine);
    const QList<PermissionMode> modes = supportedPermissionModes(chosen, std::nullopt);
    // A notice is given only while the engine has not been marked noticed, and only for a profile
    // that has no remembered permission mode yet.
    if (m_composerMemory->noticed(chosen))
        return std::nullopt;
    const auto profile = modelProfile();
    if (!profile || m_composerMemory->hasPermissionMode(*profile))
        return std::nullopt;
    return permissionmode::notice(modes);
}

void Workspace::markModeNoticed(const std::optional<QString> &engine)
{
    const auto current = account();
    // The engine is chosen the same way as in modeNotice, so the mark lands on the engine the
    // notice checked.
    const QString chosen = engine.value_or(current && current->engine ? *current->engine : fallbackEngine);
    m_composerMemory->markNoticed(chosen);
}

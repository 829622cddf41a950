/*
 * Answers the conversation screen's questions from the application's Workspace, held through a
 * QPointer. Each method forwards to the workspace while it exists and otherwise gives a fallback.
 * The fallbacks match ConversationWorkspace, except isCurrent, which becomes false instead of
 * true. Apart from the constructor's connect, nothing here keeps state of its own.
 */
#include "conversation/core/LiveConversationWorkspace.h"

#include "compose/core/RunningSend.h"
#include "platform/Defaults.h"
#include "workspace/Workspace.h"

LiveConversationWorkspace::LiveConversationWorkspace(Workspace &workspace) : m_workspace(&workspace)
{
    // The workspace's signal is connected straight to this object's signal, so screens listening
    // here hear about info changes.
    connect(&workspace, &Workspace::infoChanged, this, &ConversationWorkspace::infoChanged);
}

LiveConversationWorkspace::~LiveConversationWorkspace() = default;

bool LiveConversationWorkspace::isCurrent(const SavedHost &host, const QString &accountId) const
{
    if (!m_workspace)
        return false;
    const std::optional<SavedHost> selected = m_workspace->selected();
    const std::optional<Account> account = m_workspace->account();
    // Both the selected host's context id and the current account's id must match; a missing
    // selection or a missing account makes the screen not current.
    return selected && selected->contextID() == host.contextID() && account && account->id == accountId;
}

std::optional<Account> LiveConversationWorkspace::account() const
{
    return m_workspace ? m_workspace->account() : std::nullopt;
}

QList<Account> LiveConversationWorkspace::accounts() const
{
    return m_workspace ? m_workspace->accounts() : QList<Account>{};
}

std::optional<HostInfo> LiveConversationWorkspace::info() const
{
    return m_workspace ? m_workspace->info() : std::nullopt;
}

std::optional<ModelSelection> LiveConversationWorkspace::modelSelection() const
{
    return m_workspace ? m_workspace->modelSelection() : std::nullopt;
}

QString LiveConversationWorkspace::permissionMode(const QString &engine) const
{
    // The workspace's per-engine mode, with no account, is turned into its raw string; the
    // per-account mode below is already raw.
    return m_workspace ? permissionmode::rawValue(m_workspace->permissionMode(engine, std::nullopt))
                       : QStringLiteral("default");
}

QString LiveConversationWorkspace::accountPermissionMode(const QString &accountId) const
{
    return m_workspace ? m_workspace->permissionMode(accountId) : QStringLiteral("default");
}

PermissionMode LiveConversationWorkspace::composerPermissionMode(const std::optional<QString> &engine,
                                                                 const std::optional<Account> &account) const
{
    return m_workspace ? m_workspace->permissionMode(engine, account) : PermissionMode::ask;
}

std::optional<ComposerBlock> LiveConversationWorkspace::composerBlock(const QString &engine) const
{
    return m_workspace ? m_workspace->composerBlock(engine) : std::nullopt;
}

QList<PermissionMode>
LiveConversationWorkspace::supportedPermissionModes(const std::optional<QString> &engine) const
{
    return m_workspace ? m_workspace->supportedPermissionModes(engine, std::nullopt)
                       : QList<PermissionMode>{};
}

void LiveConversationWorkspace::rememberPermissionMode(PermissionMode mode)
{
    if (m_workspace)
        m_workspace->rememberPermissionMode(mode);
}

QString LiveConversationWorkspace::runningSend() const
{
    // Read from stored defaults, not from the workspace, so the preference keeps working after the
    // workspace is gone; when nothing is stored it is "wait".
    return Defaults::shared().string(runningsend::storageKey).value_or(QStringLiteral("wait"));
}

QList<HandoffTarget> LiveConversationWorkspace::handoffTargets(const std::optional<QString> &excluding) const
{
    // The targets come from every account of the host, minus the one named by excluding.
    return m_workspace ? ::handoffTargets(m_workspace->accounts(), excluding) : QList<HandoffTarget>{};
}

ApprovalResponder::Selection LiveConversationWorkspace::approvalSelection() const
{
    return m_workspace ? ApprovalResponder::selectionIn(*m_workspace) : ApprovalResponder::Selection{};
}

QCoro::Task<> LiveConversationWorkspace::openHandedOff(std::optional<QString> session, QString account,
                                                       std::optional<QString> cwd,
                                                       std::optional<QString> title)
{
    // The guard is copied into the coroutine frame; selected() is checked before the await, so a
    // handoff with no selected host does nothing.
    QPointer<Workspace> workspace = m_workspace;
    if (!workspace || !workspace->selected())
        co_return;
    co_await workspace->openHandedOffSession(session, account, cwd, title, *workspace->selected());
}

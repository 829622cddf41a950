/*
 * Gives the neutral answers of a conversation screen outside any workspace. Every method ignores
 * its arguments and returns a fixed value, and openHandedOff finishes without doing anything. The
 * live workspace overrides each of these, and tests may override only the answers they need.
 */
#include "conversation/core/ConversationWorkspace.h"

#include "workspace/Workspace.h"

// The destructor is defined here, where Workspace.h is included, rather than inline in the header.
ConversationWorkspace::~ConversationWorkspace() = default;

bool ConversationWorkspace::isCurrent(const SavedHost &, const QString &) const
{
    // Always true, so any action that is gated on being current goes ahead.
    return true;
}

std::optional<Account> ConversationWorkspace::account() const
{
    return std::nullopt;
}

QList<Account> ConversationWorkspace::accounts() const
{
    return {};
}

std::optional<HostInfo> ConversationWorkspace::info() const
{
    return std::nullopt;
}

std::optional<ModelSelection> ConversationWorkspace::modelSelection() const
{
    return std::nullopt;
}

QString ConversationWorkspace::permissionMode(const QString &) const
{
    // The raw mode is the string "default", while composerPermissionMode below answers with the
    // enum value ask; the two are separate answers, not one value in two forms.
    return QStringLiteral("default");
}

QString ConversationWorkspace::accountPermissionMode(const QString &) const
{
    return QStringLiteral("default");
}

PermissionMode ConversationWorkspace::composerPermissionMode(const std::optional<QString> &,
                                                             const std::optional<Account> &) const
{
    return PermissionMode::ask;
}

std::optional<ComposerBlock> ConversationWorkspace::composerBlock(const QString &) const
{
    return std::nullopt;
}

QList<PermissionMode> ConversationWorkspace::supportedPermissionModes(const std::optional<QString> &) const
{
    // An empty list, so anything clamped against it has no supported mode to fit into.
    return {};
}

// Remembers nothing.
void ConversationWorkspace::rememberPermissionMode(PermissionMode) {}

QString ConversationWorkspace::runningSend() const
{
    return QStringLiteral("wait");
}

QList<HandoffTarget> ConversationWorkspace::handoffTargets(const std::optional<QString> &) const
{
    return {};
}

ApprovalResponder::Selection ConversationWorkspace::approvalSelection() const
{
    return {};
}

QCoro::Task<> ConversationWorkspace::openHandedOff(std::optional<QString>, QString, std::optional<QString>,
                                                   std::optional<QString>)
{
    co_return;
}

#pragma once

#include "conversation/core/ConversationWorkspace.h"

#include <functional>
#include <optional>

// A workspace whose answers a test sets. What it leaves as it is gets what a
// screen outside any workspace gets: current, no account, host or model
// (the account that answers an approval is left to `selection`).
class FakeConversationWorkspace final : public ConversationWorkspace
{
public:
    bool current = true;
    std::optional<Account> currentAccount;
    QList<Account> hostAccounts;
    std::optional<HostInfo> hostInfo;
    // Without one, every approval's answer is refused.
    std::optional<ApprovalResponder::Selection> selection;
    // The modes offered, the engine they were last asked for, and the modes
    // remembered since.
    QList<PermissionMode> modes;
    mutable std::optional<QString> modesAskedFor = QStringLiteral("unset");
    QList<PermissionMode> remembered;
    // What a handoff that settled opens.
    std::function<QCoro::Task<>(std::optional<QString> session, QString account, std::optional<QString> cwd,
                                std::optional<QString> title)>
        onHandedOff;

    bool isCurrent(const SavedHost &, const QString &) const override { return current; }
    std::optional<Account> account() const override { return currentAccount; }
    QList<Account> accounts() const override { return hostAccounts; }
    std::optional<HostInfo> info() const override { return hostInfo; }
    ApprovalResponder::Selection approvalSelection() const override
    {
        return selection.value_or(ApprovalResponder::Selection{});
    }
    QList<PermissionMode> supportedPermissionModes(const std::optional<QString> &engine) const override
    {
        modesAskedFor = engine;
        return modes;
    }
    void rememberPermissionMode(PermissionMode mode) override { remembered.append(mode); }
    QCoro::Task<> openHandedOff(std::optional<QString> session, QString account, std::optional<QString> cwd,
                                std::optional<QString> title) override
    {
        if (onHandedOff)
            return onHandedOff(std::move(session), std::move(account), std::move(cwd), std::move(title));
        return ConversationWorkspace::openHandedOff(std::move(session), std::move(account), std::move(cwd),
                                                    std::move(title));
    }
};

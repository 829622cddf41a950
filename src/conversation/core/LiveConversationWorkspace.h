#pragma once

#include "conversation/core/ConversationWorkspace.h"

#include <QPointer>

class Workspace;

// The application's workspace as its conversation screens read it. It holds
// the workspace weakly: once the workspace is gone nothing is current, no
// account is known, no answer is admitted and nothing is remembered.
// Tests derive from it to answer one question their own way.
class LiveConversationWorkspace : public ConversationWorkspace
{
    Q_OBJECT
public:
    explicit LiveConversationWorkspace(Workspace &workspace);
    ~LiveConversationWorkspace() override;

    bool isCurrent(const SavedHost &host, const QString &accountId) const override;
    std::optional<Account> account() const override;
    QList<Account> accounts() const override;
    std::optional<HostInfo> info() const override;
    std::optional<ModelSelection> modelSelection() const override;
    QString permissionMode(const QString &engine) const override;
    QString accountPermissionMode(const QString &accountId) const override;
    PermissionMode composerPermissionMode(const std::optional<QString> &engine,
                                          const std::optional<Account> &account) const override;
    std::optional<ComposerBlock> composerBlock(const QString &engine) const override;
    QList<PermissionMode> supportedPermissionModes(const std::optional<QString> &engine) const override;
    void rememberPermissionMode(PermissionMode mode) override;
    QString runningSend() const override;
    QList<HandoffTarget> handoffTargets(const std::optional<QString> &excluding) const override;
    ApprovalResponder::Selection approvalSelection() const override;
    QCoro::Task<> openHandedOff(std::optional<QString> session, QString account, std::optional<QString> cwd,
                                std::optional<QString> title) override;

private:
    QPointer<Workspace> m_workspace;
};

#pragma once

#include "approvals/core/ApprovalResponder.h"
#include "handoff/core/HandoffTargets.h"
#include "model/Account.h"
#include "model/HostInfo.h"
#include "model/ModelSelection.h"
#include "model/PermissionMode.h"
#include "model/SavedHost.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

struct ComposerBlock;

// What a conversation screen reads of the workspace it belongs to and asks
// of it: whether its host and account are still the selected ones, the
// accounts and the host's information (and when it changes), the remembered
// model and permission modes, why the composer may not send, what an
// approval's answer is guarded by, and the opening of a conversation a
// handoff produced. The application's screens read the
// workspace itself (LiveConversationWorkspace); a test gives its own.
//
// Each answer here is what a screen outside any workspace gets: it is always
// current, knows no account, host or model, takes the "default" permission
// mode and the "wait" running send, and refuses every approval's answer.
class ConversationWorkspace : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationWorkspace)
public:
    ConversationWorkspace() = default;
    ~ConversationWorkspace() override;

    // The selected host is `host` (the same context) and the current account
    // `accountId`: the screen asks with its own host and its conversation's
    // account.
    virtual bool isCurrent(const SavedHost &host, const QString &accountId) const;
    virtual std::optional<Account> account() const;
    // Every account of the host, so that a conversation of an account that is
    // not the selected one is still named after its own agent.
    virtual QList<Account> accounts() const;
    virtual std::optional<HostInfo> info() const;
    virtual std::optional<ModelSelection> modelSelection() const;
    // The raw permission mode for an engine (the conversation's own).
    virtual QString permissionMode(const QString &engine) const;
    // The raw remembered mode of one account (a handoff's target).
    virtual QString accountPermissionMode(const QString &accountId) const;
    // The mode the composer shows for an engine and account.
    virtual PermissionMode composerPermissionMode(const std::optional<QString> &engine,
                                                  const std::optional<Account> &account) const;
    // Why the composer may not send with this engine, if it may not.
    virtual std::optional<ComposerBlock> composerBlock(const QString &engine) const;
    // Permission modes of an engine on this host (no account), and the one
    // remembered for the next message.
    virtual QList<PermissionMode> supportedPermissionModes(const std::optional<QString> &engine) const;
    virtual void rememberPermissionMode(PermissionMode mode);
    // The running-send preference: "interject" or "wait".
    virtual QString runningSend() const;
    // The accounts a conversation of `excluding` can be handed to.
    virtual QList<HandoffTarget> handoffTargets(const std::optional<QString> &excluding) const;
    // What an approval's answer is guarded and signed by: the selected host,
    // current account and host information. Without a selected host every
    // answer is refused, never sent unguarded or unsigned.
    virtual ApprovalResponder::Selection approvalSelection() const;
    // Opens the conversation a handoff produced.
    virtual QCoro::Task<> openHandedOff(std::optional<QString> session, QString account,
                                        std::optional<QString> cwd, std::optional<QString> title);

signals:
    // The host's information changed (the composer's block and the engines it
    // offers).
    void infoChanged();
};

#pragma once

#include "model/Account.h"
#include "model/AvatarPreset.h"
#include "model/Pairing.h"
#include "model/SavedHost.h"
#include "workspace/AvatarReconciler.h"
#include "workspace/PreferenceEdits.h"

#include <QHash>
#include <QObject>
#include <optional>
#include <qcoro/qcorotask.h>

class PreferencesBackup;
class Workspace;

// The avatars of the accounts, kept in step between this computer, the
// preference backup and the host: the newest version wins everywhere. Each
// time the workspace reads a host's information again, the avatar of every
// account of that host is brought in step.
class AccountAvatars final : public QObject, private AvatarReconciler
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountAvatars)
public:
    // `workspace` and `backup` (the workspace's) outlive this.
    AccountAvatars(Workspace &workspace, PreferencesBackup &backup, QObject *parent = nullptr);
    ~AccountAvatars() override;

    // The avatar chosen for `account` of the host with `pairing`.
    std::optional<AvatarPreset> avatar(const Account &account, const Pairing &pairing);
    // The current account's avatar on `host`, or the one its backup profile
    // keeps when the host's accounts are not known.
    std::optional<AvatarPreset> currentAvatar(const SavedHost &host);
    // Keeps `preset` for `account` here and in the backup, and tells the
    // host when it holds an older one.
    void saveAvatar(AvatarPreset preset, const Account &account, const Pairing &pairing);

signals:
    // An avatar kept on this computer changed.
    void changed();

private:
    QCoro::Task<> reconcile(Account account, Pairing pairing) override;
    std::optional<BackupRecord> deviceAvatar(const QString &key);
    std::optional<BackupRecord> latestAvatar(const QString &key,
                                             const std::optional<Account::Avatar> &remote);
    void storeAvatar(const BackupRecord &record);

    Workspace &m_workspace;
    PreferencesBackup &m_backup;
    // What this computer keeps of each avatar, read once.
    QHash<QString, BackupRecord> m_updates;
};

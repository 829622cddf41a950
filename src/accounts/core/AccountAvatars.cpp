/*
 * Keeps each account's avatar as a versioned BackupRecord under "avatar." plus the backup profile
 * ID, drawn from three places: this computer's defaults, the preference backup and the host's
 * account data. latestAvatar picks the highest version among them. storeAvatar writes the winner
 * to the defaults when it is newer there and hands it to the backup. reconcile then sends it to
 * the host with a PUT when the host's version is older, and stores whatever the host answers. The
 * constructor registers this object as the workspace's avatar reconciler and the destructor clears
 * that registration.
 */
#include "accounts/core/AccountAvatars.h"

#include "platform/Defaults.h"
#include "workspace/PreferencesBackup.h"
#include "workspace/Workspace.h"

#include <QJsonDocument>
#include <QPointer>

namespace {
// The raw values of the avatar presets this application draws.
bool knownPreset(const QString &raw)
{
    return avatarpreset::fromRawValue(raw).has_value();
}

QString avatarKey(const Account &account, const Pairing &pairing)
{
    return QStringLiteral("avatar.") + PreferencesBackup::profileID(account, pairing);
}

std::optional<AvatarPreset> presetOf(const std::optional<BackupRecord> &record)
{
    if (!record || !record->value)
        return std::nullopt;
    return avatarpreset::fromRawValue(*record->value);
}

// Awaits the reconcile task and swallows any exception, because saveAvatar starts it without
// awaiting and a failed request must not escape from there.
QCoro::Task<> reconcileQuietly(QCoro::Task<> reconcile)
{
    try {
        co_await std::move(reconcile);
    } catch (...) {
        // The next refresh of host information tries again.
    }
}
} // namespace

AccountAvatars::AccountAvatars(Workspace &workspace, PreferencesBackup &backup, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_backup(backup)
{
    m_workspace.setAvatarReconciler(this);
}

AccountAvatars::~AccountAvatars()
{
    m_workspace.setAvatarReconciler(nullptr);
}

std::optional<BackupRecord> AccountAvatars::deviceAvatar(const QString &key)
{
    // A key already cached answers from m_updates without reading the defaults again.
    if (const auto held = m_updates.constFind(key); held != m_updates.constEnd())
        return *held;
    const auto data = Defaults::shared().data(key);
    if (!data)
        return std::nullopt;
    const auto record = BackupRecord::fromJson(*data);
    // Data that does not parse, or a record whose stored key differs from the one asked for,
    // counts as no device avatar.
    if (!record || record->key != key)
        return std::nullopt;
    // The first successful read caches the record, so later calls skip the decode.
    m_updates.insert(key, *record);
    emit changed();
    return record;
}

std::optional<BackupRecord> AccountAvatars::latestAvatar(const QString &key,
                                                         const std::optional<Account::Avatar> &remote)
{
    QList<BackupRecord> candidates;
    if (const auto device = deviceAvatar(key))
        candidates.append(*device);
    if (const auto backed = m_backup.records().constFind(key); backed != m_backup.records().constEnd())
        candidates.append(*backed);
    // The host's avatar counts only with a non-empty version and a preset this application knows,
    // so an unknown preset can never win.
    if (remote && !remote->version.isEmpty() && remote->preset && knownPreset(*remote->preset))
        candidates.append(BackupRecord{key, remote->version, remote->preset});
    std::optional<BackupRecord> newest;
    // Only a strictly greater version replaces the current pick, so equal versions keep the
    // earlier candidate in the order device, backup, host. Example: device 2, backup 2, host 3
    // picks the host; device 2, backup 2 and no host keeps the device record.
    for (const BackupRecord &candidate : std::as_const(candidates))
        if (!newest || candidate.version > newest->version)
            newest = candidate;
    return newest;
}

void AccountAvatars::storeAvatar(const BackupRecord &record)
{
    const auto device = deviceAvatar(record.key);
    // A missing device record compares as a default BackupRecord. Equal or older versions leave
    // the defaults and the cache untouched.
    if (device.value_or(BackupRecord()).version < record.version) {
        Defaults::shared().set(record.key, QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
        m_updates.insert(record.key, record);
        emit changed();
    }
    // The backup gets the record even when the device copy was already current. A failing accept
    // is ignored, but flush still runs.
    if (m_backup.isAvailable()) {
        try {
            m_backup.accept(record, true);
        } catch (...) {
        }
        m_backup.flush();
    }
}

std::optional<AvatarPreset> AccountAvatars::avatar(const Account &account, const Pairing &pairing)
{
    return presetOf(latestAvatar(avatarKey(account, pairing), account.avatar));
}

std::optional<AvatarPreset> AccountAvatars::currentAvatar(const SavedHost &host)
{
    if (const auto current = m_workspace.account())
        return avatar(*current, host.pairing);
    if (const auto profile = m_backup.profile(host))
        return presetOf(latestAvatar(QStringLiteral("avatar.") + *profile, std::nullopt));
    return std::nullopt;
}

void AccountAvatars::saveAvatar(AvatarPreset chosen, const Account &account, const Pairing &pairing)
{
    const QString preset = avatarpreset::rawValue(chosen);
    const QString key = avatarKey(account, pairing);
    const auto latest = latestAvatar(key, account.avatar);
    // Choosing the preset that already wins stores that record again with its own version, so no
    // new version is minted. Otherwise nextVersion builds one after the latest version, or a first
    // one when there is none.
    if (latest && latest->value == preset)
        storeAvatar(*latest);
    else
        storeAvatar(BackupRecord{
            key, BackupRecord::nextVersion(latest ? std::optional(latest->version) : std::nullopt), preset});
    // The host is brought in step in the background; nothing here waits for it.
    reconcileQuietly(reconcile(account, pairing));
}

QCoro::Task<> AccountAvatars::reconcile(Account account, Pairing pairing)
{
    const QString key = avatarKey(account, pairing);
    const auto latest = latestAvatar(key, account.avatar);
    if (!latest)
        co_return;
    storeAvatar(*latest);
    // A host with no avatar, or one holding the same version, gets no PUT.
    if (!account.avatar || account.avatar->version == latest->version)
        co_return;
    // Only a strictly older host is told, and only when the winning record has a preset value. A
    // newer host already won in latestAvatar and was stored above.
    if (!(account.avatar->version < latest->version) || !latest->value)
        co_return;
    // Lets the coroutine see that this object was destroyed while the request was out, and stop
    // before touching members.
    QPointer<AccountAvatars> self(this);
    const QStringList path{QStringLiteral("accounts"), account.id};
    const QJsonObject body{{QStringLiteral("preset"), *latest->value},
                           {QStringLiteral("version"), latest->version}};
    const Account::Avatar reply = co_await m_workspace.clientFor(pairing).fetch<Account::Avatar>(
        path, QStringLiteral("PUT"), Query(), body);
    if (!self)
        co_return;
    // The host's reply competes again with the device and backup records, so it is stored only if
    // it is still the newest.
    if (const auto after = latestAvatar(key, reply))
        storeAvatar(*after);
}

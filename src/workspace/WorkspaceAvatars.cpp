// Account avatars kept in step between this device, the backup and the host;
// the newest version wins everywhere.

#include "model/AvatarPreset.h"
#include "platform/Defaults.h"
#include "platform/JsonReader.h"
#include "workspace/Workspace.h"

#include <QJsonDocument>
#include <QPointer>

namespace {
// The raw values of the avatar presets this application draws.
bool knownPreset(const QString &raw)
{
    // True only when the raw string parses into an AvatarPreset, so a host avatar naming a preset
    // this build cannot draw never becomes a candidate.
    return avatarpreset::fromRawValue(raw).has_value();
}

// The key is "avatar." followed by the backup profile ID; currentAvatar builds the same form from
// m_backup->profile(host), so both must stay in step.
QString avatarKey(const Account &account, const Pairing &pairing)
{
    return QStringLiteral("avatar.") + PreferencesBackup::profileID(account, pairing);
}

// Yields nullopt for a missing record, for a record without a value, and for a raw value that does
// not parse.
std::optional<AvatarPreset> presetOf(const std::optional<BackupRecord> &record)
{
    if (!record || !record->value)
        return std::nullopt;
    return avatarpreset::fromRawValue(*record->value);
}
} // namespace

// Reads the in-memory copy first; on a miss it decodes the JSON held in defaults, caches it and
// emits avatarUpdatesChanged, so even a first read can emit.
std::optional<BackupRecord> Workspace::deviceAvatar(const QString &key)
{
    if (const auto held = m_avatarUpdates.constFind(key); held != m_avatarUpdates.constEnd())
        return *held;
    const auto data = m_defaults.data(key);
    if (!data)
        return std::nullopt;
    const auto record = BackupRecord::fromJson(*data);
    // A stored record whose own key differs from the one asked for counts as absent and is not
    // cached.
    if (!record || record->key != key)
        return std::nullopt;
    m_avatarUpdates.insert(key, *record);
    emit avatarUpdatesChanged();
    return record;
}

// Collects up to three candidates (device, backup, host) and keeps the one with the strictly
// greatest version; on equal versions the earlier one wins, so the device beats the backup and the
// backup beats the host.
std::optional<BackupRecord> Workspace::latestAvatar(const QString &key, const std::optional<Account::Avatar> &remote)
{
    QList<BackupRecord> candidates;
    if (const auto device = deviceAvatar(key))
        candidates.append(*device);
    if (const auto backed = m_backup->records().constFind(key); backed != m_backup->records().constEnd())
        candidates.append(*backed);
    // The host avatar counts only with a non-empty version and a preset that knownPreset accepts.
    if (remote && !remote->version.isEmpty() && remote->preset && knownPreset(*remote->preset))
        candidates.append(BackupRecord{key, remote->version, remote->preset});
    std::optional<BackupRecord> newest;
    for (const BackupRecord &candidate : std::as_const(candidates))
        if (!newest || candidate.version > newest->version)
            newest = candidate;
    return newest;
}

// Writes to defaults only when the record is strictly newer than the device copy, but offers it to
// the backup whenever one is available, so the backup can catch up even when the device already
// holds it.
void Workspace::storeAvatar(const BackupRecord &record)
{
    const auto device = deviceAvatar(record.key);
    // With no device record, a default-constructed BackupRecord's version is the one compared
    // against.
    if (device.value_or(BackupRecord()).version < record.version) {
        m_defaults.set(record.key, QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
        m_avatarUpdates.insert(record.key, record);
        emit avatarUpdatesChanged();
    }
    if (m_backup->isAvailable()) {
        try {
            // A failure to accept is ignored; the flush below still runs.
            m_backup->accept(record, true);
        } catch (...) {
        }
        m_backup->flush();
    }
}

std::optional<AvatarPreset> Workspace::avatar(const Account &account, const Pairing &pairing)
{
    return presetOf(latestAvatar(avatarKey(account, pairing), account.avatar));
}

// Without an account only the device and backup copies of the host's backed-up profile are
// compared, since no host avatar is known.
std::optional<AvatarPreset> Workspace::currentAvatar(const SavedHost &host)
{
    if (const auto current = account())
        return avatar(*current, host.pairing);
    if (const auto profile = m_backup->profile(host))
        return presetOf(latestAvatar(QStringLiteral("avatar.") + *profile, std::nullopt));
    return std::nullopt;
}

namespace {
// Awaits the reconcile and swallows any error, so a caller can start it without awaiting or
// handling it.
QCoro::Task<> reconcileQuietly(QPointer<Workspace> workspace, QCoro::Task<> reconcile)
{
    try {
        co_await std::move(reconcile);
    } catch (...) {
        // The next refresh of host information tries again.
    }
    Q_UNUSED(workspace);
}
} // namespace

void Workspace::saveAvatar(AvatarPreset chosen, const Account &account, const Pairing &pairing)
{
    const QString preset = avatarpreset::rawValue(chosen);
    const QString key = avatarKey(account, pairing);
    const auto latest = latestAvatar(key, account.avatar);
    // Choosing the preset that already wins re-stores that record with its version unchanged
    // instead of minting a newer version.
    if (latest && latest->value == preset)
        storeAvatar(*latest);
    else
        storeAvatar(BackupRecord{key, BackupRecord::nextVersion(latest ? std::optional(latest->version) : std::nullopt),
                                 preset});
    // The returned task is not awaited; saveAvatar returns without waiting for the host.
    reconcileQuietly(QPointer<Workspace>(this), reconcileAvatar(account, pairing));
}

// Takes the account and pairing by value because it suspends across a host call.
QCoro::Task<> Workspace::reconcileAvatar(Account account, Pairing pairing)
{
    const QString key = avatarKey(account, pairing);
    const auto latest = latestAvatar(key, account.avatar);
    if (!latest)
        co_return;
    // The winner is stored on the device and backup before any host call, so a failed PUT still
    // leaves it there.
    storeAvatar(*latest);
    // An account whose host sends no avatar is never written to the host.
    if (!account.avatar || account.avatar->version == latest->version)
        co_return;
    // Only a host version strictly older than the winner is overwritten, and only when the winner
    // has a value to send.
    if (!(account.avatar->version < latest->version) || !latest->value)
        co_return;
    QPointer<Workspace> self(this);
    const QStringList path{QStringLiteral("accounts"), account.id};
    const QJsonObject body{{QStringLiteral("preset"), *latest->value}, {QStringLiteral("version"), latest->version}};
    const Account::Avatar reply =
        co_await HostClient(pairing, m_relay).fetch<Account::Avatar>(path, QStringLiteral("PUT"), Query(), body);
    // The workspace may be destroyed during the PUT; nothing may be touched then.
    if (!self)
        co_return;
    // The host's reply joins as the remote candidate, so if the host kept a newer version that one
    // is stored locally.
    if (const auto after = latestAvatar(key, reply))
        storeAvatar(*after);
}

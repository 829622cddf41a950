/*
 * Keeps versioned BackupRecords in a map keyed by text and persists the whole map as one JSON
 * array in the keychain. Records arrive through put in two ways. They come either with a fresh
 * version from nextVersion (rememberProfile, setLibraryItem, recordBook) or through accept, which
 * keeps a record only when its version text is greater than the one held. put marks the map dirty
 * and emits recordsChanged; flush writes the sorted map when it is dirty and then sets the health.
 * loadLocal merges the keychain copy with what the session already holds, and
 * reconcilePendingEdits folds the pending preference edits from the user defaults in before
 * flushing.
 */
#include "workspace/PreferencesBackup.h"

#include "model/Account.h"
#include "model/HostBook.h"
#include "model/Pairing.h"
#include "model/SavedHost.h"
#include "platform/Crypto.h"
#include "platform/Defaults.h"
#include "platform/JsonReader.h"
#include "platform/Keychain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace {
const QString hostPrefix = QStringLiteral("host.");
const QString selectedKey = QStringLiteral("host.selected");

// The part of a saved host that the backup keeps: names and the account
// choice, matched by the digest of the address. No token, no relay key.
QJsonObject hostSummary(const SavedHost &host)
{
    // The alias is always written; the other three fields only when set. restoredBook reads an
    // absent field back as unset.
    QJsonObject object{{QStringLiteral("alias"), host.alias}};
    if (host.identity)
        object.insert(QStringLiteral("identity"), *host.identity);
    if (host.cliAccountID)
        object.insert(QStringLiteral("cliAccountID"), *host.cliAccountID);
    if (host.computerName)
        object.insert(QStringLiteral("computerName"), *host.computerName);
    return object;
}

std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}
} // namespace

PreferencesBackup::PreferencesBackup(QObject *parent) : QObject(parent) {}

QString PreferencesBackup::recordKeyDigest(const QString &text)
{
    // Record keys hold this hex digest rather than the raw address or host id.
    return QString::fromLatin1(Crypto::sha256(text.toUtf8()).toHex());
}

QString PreferencesBackup::profileID(const Account &account, const Pairing &pairing)
{
    // The line feeds keep the three fields apart, so different splits of the same characters give
    // different digests.
    return recordKeyDigest(pairing.address.toString() + QLatin1Char('\n') + account.id + QLatin1Char('\n') +
                           account.configDir);
}

QString PreferencesBackup::libraryKey(const QString &profile, LibraryCollection collection, const QString &key)
{
    // A profile P, a collection with raw value c and a key k give "library.P.c:k". library()
    // splits this at the first colon after the prefix.
    return QStringLiteral("library.") + profile + QLatin1Char('.') + librarycollection::rawValue(collection) +
           QLatin1Char(':') + key;
}

QString PreferencesBackup::hostKey(const SavedHost &host)
{
    return hostPrefix + recordKeyDigest(host.id());
}

QString PreferencesBackup::rememberProfile(const Account &account, const SavedHost &host)
{
    const QString profile = profileID(account, host.pairing);
    // The profile is stored under the digest of the host's contextID. It is rewritten only when it
    // is missing or differs, so an unchanged profile adds no version, no dirty flag and no signal.
    const QString key = QStringLiteral("profile.") + recordKeyDigest(host.contextID());
    const auto held = m_records.constFind(key);
    if (held == m_records.constEnd() || held->value != profile)
        put(BackupRecord{key, BackupRecord::nextVersion(held == m_records.constEnd() ? std::nullopt
                                                                                     : std::optional(held->version)),
                         profile});
    return profile;
}

std::optional<QString> PreferencesBackup::profile(const SavedHost &host) const
{
    const auto held = m_records.constFind(QStringLiteral("profile.") + recordKeyDigest(host.contextID()));
    if (held == m_records.constEnd())
        return std::nullopt;
    return held->value;
}

void PreferencesBackup::remember(const QList<LibraryRevision> &revisions, const QString &profile)
{
    for (const LibraryRevision &revision : revisions) {
        std::optional<QString> value;
        // A present revision without a value is stored as "1", so presence still shows as a value.
        // An absent revision becomes a record without a value.
        if (revision.present)
            value = revision.value.value_or(QStringLiteral("1"));
        // Going through accept means a revision replaces only a record with a lower version.
        // Nothing is stored while the backup is unavailable.
        accept(BackupRecord{libraryKey(profile, revision.collection, revision.key), revision.version, value}, false);
    }
}

QList<LibraryRevision> PreferencesBackup::library(const QString &profile) const
{
    const QString prefix = QStringLiteral("library.") + profile + QLatin1Char('.');
    QStringList keys;
    // Only this profile's keys are collected. They are then sorted, so the revisions come out in
    // key order rather than in hash order.
    for (auto it = m_records.constBegin(); it != m_records.constEnd(); ++it)
        if (it.key().startsWith(prefix))
            keys.append(it.key());
    std::sort(keys.begin(), keys.end());
    QList<LibraryRevision> revisions;
    for (const QString &key : std::as_const(keys)) {
        const BackupRecord &record = m_records[key];
        const QString rest = key.mid(prefix.size());
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        // A key without a colon or with an unknown collection name is skipped, and the rest are
        // still listed.
        if (colon < 0)
            continue;
        const auto collection = librarycollection::fromRawValue(rest.left(colon));
        if (!collection)
            continue;
        LibraryRevision revision;
        revision.collection = *collection;
        revision.key = rest.mid(colon + 1);
        // present follows whether the record holds a value. The value itself is copied only for
        // collections that carry one, so the "1" markers written for presence stay hidden.
        revision.present = record.value.has_value();
        revision.version = record.version;
        if (record.value && librarycollection::carriesValue(*collection))
            revision.value = record.value;
        revisions.append(revision);
    }
    return revisions;
}

void PreferencesBackup::setLibraryItem(LibraryCollection collection, const QString &key, bool present,
                                       const std::optional<QString> &value, const QString &profile)
{
    const QString recordKey = libraryKey(profile, collection, key);
    const auto held = m_records.constFind(recordKey);
    const std::optional<QString> previous =
        held == m_records.constEnd() ? std::nullopt : std::optional<QString>(held->version);
    // This skips accept. nextVersion always yields a version later than the held one, so this
    // local edit replaces it.
    put(BackupRecord{recordKey, BackupRecord::nextVersion(previous),
                     present ? std::optional(value.value_or(QStringLiteral("1"))) : std::nullopt});
}

void PreferencesBackup::accept(const BackupRecord &record, bool)
{
    if (!m_available)
        return;
    const auto held = m_records.constFind(record.key);
    // Equal versions are refused too, so replaying the same record changes nothing. Versions
    // compare as plain texts.
    if (held != m_records.constEnd() && !(record.version > held->version))
        return;
    put(record);
}

void PreferencesBackup::put(BackupRecord record)
{
    const QString key = record.key;
    // The key is copied before the move so the insert never reads a moved-from record.
    m_records.insert(key, std::move(record));
    m_dirty = true;
    emit recordsChanged();
}

void PreferencesBackup::recordBook(const HostBook &from, const HostBook &to, bool migrating)
{
    // write ignores a value equal to the held one, so recording an unchanged book creates no
    // versions and leaves the map clean.
    auto write = [&](const QString &key, const std::optional<QString> &value) {
        const auto held = m_records.constFind(key);
        if (held != m_records.constEnd() && held->value == value)
            return;
        if (migrating && held != m_records.constEnd())
            return; // what the backup already holds is newer than the keychain's first recording
        const std::optional<QString> previous =
            held == m_records.constEnd() ? std::nullopt : std::optional<QString>(held->version);
        // While migrating, the version is all zeros, so any later real edit from elsewhere wins
        // over this first recording.
        put(BackupRecord{key, BackupRecord::nextVersion(previous, migrating), value});
    };
    QSet<QString> kept;
    // Each host of `to` is written as its summary. Its id is remembered so the next loop can tell
    // kept hosts from removed ones.
    for (const SavedHost &host : to.hosts) {
        kept.insert(host.id());
        write(hostKey(host), QString::fromUtf8(QJsonDocument(hostSummary(host)).toJson(QJsonDocument::Compact)));
    }
    // A host found only in `from` gets a valueless record with a newer version. This marks the
    // removal instead of deleting the key.
    for (const SavedHost &host : from.hosts)
        if (!kept.contains(host.id()))
            write(hostKey(host), std::nullopt);
    // Without a selection nothing is written, and the selection record already held stays.
    if (to.selected)
        write(selectedKey, recordKeyDigest(*to.selected));
}

HostBook PreferencesBackup::restoredBook(const HostBook &book) const
{
    HostBook restored = book;
    for (SavedHost &host : restored.hosts) {
        const auto held = m_records.constFind(hostKey(host));
        // A host keeps its local fields when it has no record, has a removal record, or has a
        // summary that is empty or not a JSON object.
        if (held == m_records.constEnd() || !held->value)
            continue;
        const QJsonObject summary = QJsonDocument::fromJson(held->value->toUtf8()).object();
        if (summary.isEmpty())
            continue;
        // The alias is replaced only when the summary holds one. The identity, account and
        // computer name are taken as they are, and absent means cleared.
        if (const auto alias = optionalText(summary, QStringLiteral("alias")))
            host.alias = *alias;
        host.identity = optionalText(summary, QStringLiteral("identity"));
        host.cliAccountID = optionalText(summary, QStringLiteral("cliAccountID"));
        host.computerName = optionalText(summary, QStringLiteral("computerName"));
    }
    // The selection is stored as a digest, so it is found by hashing each host's id. With no match
    // the book's own selection stays.
    const auto selected = m_records.constFind(selectedKey);
    if (selected != m_records.constEnd() && selected->value)
        for (const SavedHost &host : std::as_const(restored.hosts))
            if (recordKeyDigest(host.id()) == *selected->value)
                restored.selected = host.id();
    return restored;
}

void PreferencesBackup::loadLocal()
{
    std::optional<QByteArray> data;
    try {
        // A keychain failure marks the backup unavailable, so accept and flush do nothing, and the
        // error reaches the caller.
        data = Keychain::shared().get(keychainService, keychainAccount);
    } catch (...) {
        setAvailable(false);
        setHealth(BackupHealth::unavailable);
        throw;
    }
    QHash<QString, BackupRecord> loaded;
    if (data) {
        // A payload that is not a JSON array reads as empty, so nothing is loaded and the
        // session's records stay.
        const QJsonArray array = QJsonDocument::fromJson(*data).array();
        for (const QJsonValue &value : array) {
            // One unreadable record does not cost the others.
            if (auto record = BackupRecord::fromJson(QJsonDocument(value.toObject()).toJson()))
                loaded.insert(record->key, std::move(*record));
        }
    }
    // Records taken in this session before the load stay when they are newer.
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        const auto held = m_records.constFind(it.key());
        // The texts are compared: a stored "0000000000002000-…" replaces a session record
        // "0000000000001000-…", and not the other way round.
        if (held == m_records.constEnd() || it->version > held->version)
            m_records.insert(it.key(), *it);
    }
    // A load that succeeds after an earlier failure makes the backup available again.
    setAvailable(true);
    setHealth(m_records.isEmpty() ? BackupHealth::empty : BackupHealth::ready);
    emit recordsChanged();
}

QCoro::Task<bool> PreferencesBackup::compareCloud()
{
    co_return false;
}

void PreferencesBackup::flush()
{
    if (!m_available)
        return;
    if (m_dirty) {
        QJsonArray array;
        // Sorting the keys makes the same records always serialise to the same bytes.
        QStringList keys = m_records.keys();
        std::sort(keys.begin(), keys.end());
        for (const QString &key : std::as_const(keys))
            array.append(m_records[key].toJson());
        try {
            Keychain::shared().set(keychainService, keychainAccount,
                                   QJsonDocument(array).toJson(QJsonDocument::Compact));
            // The dirty flag is cleared only after the write succeeds. On failure it stays set and
            // the health becomes pending, so the next flush tries again.
            m_dirty = false;
        } catch (...) {
            setHealth(BackupHealth::pending);
            return;
        }
    }
    // This is also reached when nothing was dirty, so a flush brings the health back from pending
    // once the records are written.
    setHealth(m_records.isEmpty() ? BackupHealth::empty : BackupHealth::ready);
}

void PreferencesBackup::reconcilePendingEdits()
{
    Defaults &defaults = Defaults::shared();
    for (const QString &preference : PreferenceEdits::followed()) {
        if (!defaults.contains(PreferenceEdits::pendingKey(preference)))
            continue;
        // An edit is merged only when its key is the backup name of the preference it was stored
        // under. A malformed or mismatched edit is dropped.
        if (const auto record = PreferenceEdits::pending(preference))
            if (record->key == PreferenceEdits::backupKey(preference))
                accept(*record);
        // The pending entry is removed only while the backup is available. Edits made before a
        // failed load are kept for a later reconcile.
        if (m_available)
            defaults.remove(PreferenceEdits::pendingKey(preference));
    }
    flush();
}

void PreferencesBackup::setHealth(BackupHealth health)
{
    // Signals only on a real change.
    if (health == m_health)
        return;
    m_health = health;
    emit healthChanged();
}

void PreferencesBackup::setAvailable(bool available)
{
    if (available == m_available)
        return;
    m_available = available;
    emit isAvailableChanged();
}

#pragma once

#include "model/BackupHealth.h"
#include "model/LibrarySettings.h"
#include "workspace/PreferenceEdits.h"

#include <QHash>
#include <QObject>
#include <qcoro/qcorotask.h>

struct Account;
struct HostBook;
struct Pairing;
struct SavedHost;


// The backup of the user's settings, saved hosts and library edits, kept as
// versioned records in the keychain. There is no synchronised copy on this
// platform: comparing with one never finds a difference. Host records hold
// only names and the account choice, never pairing tokens or relay keys.
class PreferencesBackup final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreferencesBackup)
public:
    static inline const QString keychainService = QStringLiteral("dev.virurevor.backup");
    static inline const QString keychainAccount = QStringLiteral("records");

    explicit PreferencesBackup(QObject *parent = nullptr);

    BackupHealth health() const { return m_health; }
    bool isAvailable() const { return m_available; }
    const QHash<QString, BackupRecord> &records() const { return m_records; }

    // SHA-256 (hex) of the pairing address, a line feed, the account id, a
    // line feed and its configuration folder.
    static QString profileID(const Account &account, const Pairing &pairing);
    // Remembers the account's profile as the host's (by its contextID).
    QString rememberProfile(const Account &account, const SavedHost &host);
    std::optional<QString> profile(const SavedHost &host) const;

    // Stores each revision for the profile, keeping newer versions. Stops at
    // the first error.
    void remember(const QList<LibraryRevision> &revisions, const QString &profile);
    // The revisions held for a profile, in key order.
    QList<LibraryRevision> library(const QString &profile) const;
    // One library item as a new local version.
    void setLibraryItem(LibraryCollection collection, const QString &key, bool present,
                        const std::optional<QString> &value, const QString &profile);
    // Takes the record when it is newer than the one held under its key.
    void accept(const BackupRecord &record, bool upload = true);

    // Records the saved hosts and the selection of `to`; `from` tells which
    // hosts went away.
    void recordBook(const HostBook &from, const HostBook &to, bool migrating);
    // `book` with the backed-up names, account choices and selection merged in.
    HostBook restoredBook(const HostBook &book) const;

    // Loads the keychain records; on failure marks the backup unavailable and
    // rethrows.
    void loadLocal();
    // Always false here: there is no synchronised copy to take records from.
    QCoro::Task<bool> compareCloud();
    // Writes the records to the keychain and updates the health; never throws.
    void flush();

    // Merges the pending local edits of the application settings that the
    // look menus left in the user defaults ("pending.edit.<key>") into the
    // records, the newer version winning, and flushes.
    void reconcilePendingEdits();

    static QString libraryKey(const QString &profile, LibraryCollection collection, const QString &key);
    static QString hostKey(const SavedHost &host);
    static QString recordKeyDigest(const QString &text);

signals:
    void healthChanged();
    void isAvailableChanged();
    void recordsChanged();

private:
    void put(BackupRecord record);
    void setHealth(BackupHealth health);
    void setAvailable(bool available);
    QHash<QString, BackupRecord> m_records;
    BackupHealth m_health = BackupHealth::checking;
    bool m_available = true;
    bool m_dirty = false;
};

#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// One backed-up value. Versions compare as texts: 16 zero-padded digits of
// milliseconds, a hyphen and a UUID, so a greater text is newer.
struct BackupRecord
{
    QString key;
    QString version;
    std::optional<QString> value;

    bool operator==(const BackupRecord &) const = default;

    QJsonObject toJson() const; // "value" left out when absent
    static std::optional<BackupRecord> fromJson(const QByteArray &json);

    // A version newer than `previous` (and than now); all zeros for the first
    // recording of an older store, so that any real edit wins over it.
    static QString nextVersion(const std::optional<QString> &previous, bool migrating = false);
};

// Edits of the look and language preferences made on this computer, waiting
// to be merged into the preference backup. Each edit replaces the earlier
// pending edit of the same key.
class PreferenceEdits final
{
public:
    PreferenceEdits() = delete;

    // Records the edit of a followed key ("app.appearance", "app.brand",
    // "app.language", "app.typeface", "app.fontSize",
    // "app.runningSend"); any other key is ignored.
    static void changed(const QString &key, const QString &rawValue);

    static bool isFollowed(const QString &key);
    // The followed keys, in a fixed order.
    static const QStringList &followed();
    // The key of a followed preference's record in the backup, which hosts
    // and older versions read: "app.relay.<name>" for the key "app.<name>".
    // Empty for a key that is not followed.
    static QString backupKey(const QString &key);
    // The pending edit of a preference key, if one is stored.
    static std::optional<BackupRecord> pending(const QString &key);
    static QString pendingKey(const QString &key) { return QStringLiteral("pending.edit.") + key; }
};

/*
 * Records edits of the followed look and language preferences until the backup takes them.
 * changed() builds a BackupRecord under the preference's backup name, versioned by the clock and a
 * UUID, and stores it as compact JSON in the user defaults under pendingKey. Each edit overwrites
 * the earlier one for the same key. pending() reads the record back through fromJson. Versions
 * from changed and nextVersion have one text form, so comparing the texts orders them by time.
 */
#include "workspace/PreferenceEdits.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"

#include <QJsonDocument>
#include <QUuid>

namespace {
QString sixteenDigits(qint64 value)
{
    // Zero-padding to 16 digits makes text order match numeric order for non-negative values: 42
    // gives "0000000000000042", which sorts before "0000000000001000".
    return QStringLiteral("%1").arg(value, 16, 10, QLatin1Char('0'));
}

QString newUuid()
{
    // The UUID suffix keeps two versions taken in the same millisecond distinct.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}
} // namespace

QJsonObject BackupRecord::toJson() const
{
    QJsonObject object{{QStringLiteral("key"), key}, {QStringLiteral("version"), version}};
    if (value)
        object.insert(QStringLiteral("value"), *value);
    return object;
}

std::optional<BackupRecord> BackupRecord::fromJson(const QByteArray &json)
{
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // A record without a string key and a string version is rejected. A missing or non-string
    // value only leaves the record without a value.
    if (!object.value(QStringLiteral("key")).isString() ||
        !object.value(QStringLiteral("version")).isString())
        return std::nullopt;
    BackupRecord record{object.value(QStringLiteral("key")).toString(),
                        object.value(QStringLiteral("version")).toString(), std::nullopt};
    if (object.value(QStringLiteral("value")).isString())
        record.value = object.value(QStringLiteral("value")).toString();
    return record;
}

QString BackupRecord::nextVersion(const std::optional<QString> &previous, bool migrating)
{
    // All zeros plus a UUID compares lower than any clock-based version.
    if (migrating)
        return sixteenDigits(0) + u'-' + newUuid();
    qint64 after = 0;
    if (previous) {
        bool ok = false;
        // The previous version's millisecond prefix plus one is a floor: "0000000000005000-…"
        // gives 5001, so the result is newer even when the clock is behind. An unreadable prefix
        // leaves the floor at 0.
        const qint64 read = previous->left(16).toLongLong(&ok);
        if (ok)
            after = read + 1;
    }
    const qint64 now = Clock::shared().now().toMSecsSinceEpoch();
    return sixteenDigits(std::max(now, after)) + u'-' + newUuid();
}

const QStringList &PreferenceEdits::followed()
{
    static const QStringList keys{QStringLiteral("app.appearance"), QStringLiteral("app.brand"),
                                  QStringLiteral("app.language"),   QStringLiteral("app.typeface"),
                                  QStringLiteral("app.fontSize"),   QStringLiteral("app.runningSend")};
    return keys;
}

bool PreferenceEdits::isFollowed(const QString &key)
{
    return followed().contains(key);
}

QString PreferenceEdits::backupKey(const QString &key)
{
    if (!isFollowed(key))
        return {};
    // The records keep the names the preferences had when the backup began.
    static const QString localPrefix = QStringLiteral("app.");
    // Swaps the "app." prefix: "app.brand" becomes "app.relay.brand".
    return QStringLiteral("app.relay.") + key.mid(localPrefix.size());
}

void PreferenceEdits::changed(const QString &key, const QString &rawValue)
{
    if (!isFollowed(key))
        return;
    const BackupRecord record{backupKey(key),
                              sixteenDigits(Clock::shared().now().toMSecsSinceEpoch()) + u'-' + newUuid(),
                              rawValue};
    Defaults::shared().set(pendingKey(key), QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
}

std::optional<BackupRecord> PreferenceEdits::pending(const QString &key)
{
    const std::optional<QByteArray> data = Defaults::shared().data(pendingKey(key));
    if (!data)
        return std::nullopt;
    return BackupRecord::fromJson(*data);
}

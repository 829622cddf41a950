/*
 * Converts a backup record to and from JSON and makes its version strings, whose fixed-width
 * millisecond prefix makes later versions sort after earlier ones as text.
 */
#include "workspace/BackupRecord.h"

#include "platform/Clock.h"
#include "platform/JsonReader.h"

#include <QUuid>
#include <algorithm>

QJsonObject BackupRecord::toJson() const
{
    QJsonObject object{{QStringLiteral("key"), key}, {QStringLiteral("version"), version}};
    // An absent value is left out of the object, and fromJson reads it back as absent.
    if (value)
        object.insert(QStringLiteral("value"), *value);
    return object;
}

BackupRecord BackupRecord::fromJson(const JsonReader &json)
{
    BackupRecord record;
    record.key = json.required<QString>("key");
    record.version = json.required<QString>("version");
    record.value = json.optional<QString>("value");
    return record;
}

QString BackupRecord::versionStamp(qint64 milliseconds)
{
    // Negative times become 0; 1234 becomes twelve zeros and then 1234.
    return QStringLiteral("%1").arg(std::max<qint64>(0, milliseconds), 16, 10, QLatin1Char('0'));
}

QString BackupRecord::nextVersion(const std::optional<QString> &previous, bool migrating)
{
    QString stamp;
    if (migrating) {
        stamp = QString(16, QLatin1Char('0'));
    } else {
        qint64 after = 0;
        if (previous) {
            bool ok = false;
            // Only the first 16 characters are parsed; if they fail, the clock alone decides. A
            // previous stamp of 1000 with the clock at 900 gives 1001.
            const qint64 leading = previous->left(16).toLongLong(&ok);
            if (ok)
                after = leading + 1;
        }
        stamp = versionStamp(std::max(Clock::shared().now().toMSecsSinceEpoch(), after));
    }
    return stamp + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

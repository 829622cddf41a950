#include "workspace/detail/OfflineIndex.h"

#include "outbox/LocalRecords.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace offlineindex {

void save(const QString &recordID, const QByteArray &body, const QDateTime &date,
          const std::optional<QString> &revision)
{
    QJsonObject object{{QStringLiteral("data"), QString::fromLatin1(body.toBase64())},
                       {QStringLiteral("date"), date.toUTC().toString(Qt::ISODateWithMs)}};
    if (revision)
        object.insert(QStringLiteral("revision"), *revision);
    try {
        LocalRecords::save(object, group, recordID);
    } catch (...) {
    }
}

std::optional<Record> read(const QString &recordID)
{
    const auto bytes = LocalRecords::readBytes(group, recordID);
    if (!bytes)
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
    const QJsonValue data = object.value(QStringLiteral("data"));
    const QJsonValue date = object.value(QStringLiteral("date"));
    const QJsonValue revision = object.value(QStringLiteral("revision"));
    if (!data.isString() || !date.isString() || !(revision.isUndefined() || revision.isNull() || revision.isString()))
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    Record record;
    record.date = QDateTime::fromString(date.toString(), Qt::ISODateWithMs);
    if (!decoded || !record.date.isValid())
        return std::nullopt;
    record.data = *decoded;
    if (revision.isString())
        record.revision = revision.toString();
    return record;
}

void remove(const QString &recordID)
{
    LocalRecords::remove(group, recordID);
}
} // namespace offlineindex

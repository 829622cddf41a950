/*
 * Converts a CachedTranscript to and from its JSON object: bytes as Base64 text, the date as
 * seconds through LocalRecords, and the revision only when present.
 */
#include "storage/CachedTranscript.h"

#include "platform/JsonReader.h"
#include "storage/LocalRecords.h"

CachedTranscript CachedTranscript::fromJson(const JsonReader &json)
{
    CachedTranscript record;
    record.revision = json.optional<QString>("revision");
    const QString data = json.required<QString>("data");
    // Decoding is strict: any invalid Base64 throws a DecodingError that names the data member's
    // path, instead of keeping partial bytes.
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DecodingError(json.memberPath(QLatin1String("data")), QStringLiteral("not Base64"));
    record.data = *decoded;
    record.date = LocalRecords::decodeDate(json.required<double>("date"));
    return record;
}

QJsonObject CachedTranscript::toJson() const
{
    QJsonObject out{
        {QStringLiteral("data"), QString::fromLatin1(data.toBase64())},
        {QStringLiteral("date"), LocalRecords::encodeDate(date)},
    };
    if (revision)
        out.insert(QStringLiteral("revision"), *revision);
    return out;
}

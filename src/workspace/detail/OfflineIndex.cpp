/*
 * Keeps the last session list body as a private record with the body as Base64, an ISO date with
 * milliseconds in UTC and an optional revision, and reads it back. parse first slices the three
 * members straight out of the stored bytes and falls back to a full QJsonDocument parse when that
 * finds an escape, a non-string or a value that does not decode. Both ways end in record, which
 * turns down bad Base64 or an unparsable date.
 */
#include "workspace/detail/OfflineIndex.h"

#include "platform/Base64.h"
#include "platform/JsonSpans.h"
#include "storage/LocalRecords.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace offlineindex {

void save(const QString &recordID, const QByteArray &body, const QDateTime &date,
          const std::optional<QString> &revision)
{
    // The date is turned to UTC before formatting, so every stored date has the same zone.
    QJsonObject object{{QStringLiteral("data"), QString::fromLatin1(body.toBase64())},
                       {QStringLiteral("date"), date.toUTC().toString(Qt::ISODateWithMs)}};
    if (revision)
        object.insert(QStringLiteral("revision"), *revision);
    // Catches everything, so a full disk or an unwritable folder never reaches the caller.
    try {
        LocalRecords::save(object, group, recordID);
    } catch (...) {
    }
}

namespace {
std::optional<Record> record(QByteArrayView data, const QString &date, const std::optional<QString> &revision)
{
    auto decoded = base64::decode(data);
    Record record;
    record.date = QDateTime::fromString(date, Qt::ISODateWithMs);
    // Either check failing gives no record, so good data with an unreadable date is dropped as
    // well.
    if (!decoded || !record.date.isValid())
        return std::nullopt;
    record.data = std::move(*decoded);
    record.revision = revision;
    return record;
}

// A member the way this file writes it: a string without escapes (for
// `data`, Base64, whose decoding rejects any escape that is left in it).
std::optional<QByteArrayView> plainString(QByteArrayView json, QByteArrayView key, bool checked)
{
    const auto span = jsonspans::member(json, key);
    // Needs the opening quote and room for both quotes, so a number, null, object or missing
    // member gives nothing.
    if (!span || span->end - span->begin < 2 || json[span->begin] != '"')
        return std::nullopt;
    // Drops the quotes: a member "abc" spanning bytes 10 to 15 gives the three bytes from 11.
    const QByteArrayView text = json.sliced(span->begin + 1, span->end - span->begin - 2);
    // A backslash or control byte would need unescaping and bad UTF-8 cannot be read as is, so the
    // fast way gives up and parse uses the document reader.
    if (checked) {
        for (const char c : text)
            if (c == '\\' || uchar(c) < 0x20)
                return std::nullopt;
        if (!QUtf8StringView(text).isValidUtf8())
            return std::nullopt;
    }
    return text;
}
} // namespace

std::optional<Record> read(const QString &recordID)
{
    const auto bytes = LocalRecords::readBytes(group, recordID);
    if (!bytes)
        return std::nullopt;
    return parse(*bytes);
}

QString folder()
{
    return LocalRecords::root() + u'/' + group;
}

QString file(const QString &recordID)
{
    return LocalRecords::url(group, recordID);
}

std::optional<Record> parse(QByteArrayView bytes)
{
    // The record as this file writes it is read where it lies: through a JSON
    // document the two megabytes of Base64 would become UTF-16 text and back.
    // Anything else goes to the document reader.
    const auto data = plainString(bytes, "data", false);
    // Only date and revision are scanned; data skips the scan because its Base64 decoding turns
    // down any escape itself, so the long body is not walked twice.
    const auto date = plainString(bytes, "date", true);
    const auto revision = plainString(bytes, "revision", true);
    // A revision that exists but is not a plain string sends the record to the document reader
    // rather than being read as absent.
    const bool revisionRead = revision || !jsonspans::member(bytes, "revision");
    if (data && date && revisionRead) {
        // If these values do not decode, the bytes are still parsed as a document below.
        if (auto read = record(*data, QString::fromUtf8(*date),
                               revision ? std::optional(QString::fromUtf8(*revision)) : std::nullopt))
            return read;
    }
    // Unparsable bytes or a non-object yield an empty object, which the type checks below turn
    // down.
    const QJsonObject object = QJsonDocument::fromJson(bytes.toByteArray()).object();
    const QJsonValue dataValue = object.value(QStringLiteral("data"));
    const QJsonValue dateValue = object.value(QStringLiteral("date"));
    const QJsonValue revisionValue = object.value(QStringLiteral("revision"));
    // A missing or null revision is read as none; any other type turns the whole record down.
    if (!dataValue.isString() || !dateValue.isString() ||
        !(revisionValue.isUndefined() || revisionValue.isNull() || revisionValue.isString()))
        return std::nullopt;
    // Base64 text is ASCII, so Latin-1 gives back the same bytes it was written from.
    const QByteArray text = dataValue.toString().toLatin1();
    return record(text, dateValue.toString(),
                  revisionValue.isString() ? std::optional(revisionValue.toString()) : std::nullopt);
}

void remove(const QString &recordID)
{
    LocalRecords::remove(group, recordID);
}
} // namespace offlineindex

/*
 * Describes one staged outbox entry: the fields read from its JSON payload, its record id, and its
 * JSON form in local records. The payload is stored as Base64, the creation date is encoded
 * through LocalRecords, and attachments are stored as an upper-case UUID plus a fully encoded file
 * URL. `fromJson` rejects a bad UUID, a non-file URL, invalid Base64 or a wrong JSON type with an
 * error that names the member path.
 */
#include "outbox/OutboxEntry.h"

#include "platform/JsonReader.h"
#include "storage/LocalRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {
// A payload that does not parse as an object, or a key whose value is not a string, gives no
// value; parse errors are not reported.
std::optional<QString> payloadText(const QByteArray &payload, QLatin1String key)
{
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue value = document.object().value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}
} // namespace

QString OutboxEntry::prompt() const
{
    // Falls back to the stored preview when the payload holds no prompt string.
    return payloadText(payload, QLatin1String("prompt")).value_or(preview);
}

std::optional<QString> OutboxEntry::context() const
{
    return payloadText(payload, QLatin1String("sessionId"));
}

std::optional<QString> OutboxEntry::directory() const
{
    return payloadText(payload, QLatin1String("cwd"));
}

QString OutboxEntry::recordId() const
{
    return recordId(scope, account, id);
}

QString OutboxEntry::recordId(const QString &scope, const QString &account, const QString &request)
{
    // Joins the parts with colons: scope "s", account "a" and request "r" give "s:a:r", the same
    // key DeliveredStarts uses for its records.
    return scope + u':' + account + u':' + request;
}

QJsonObject draftAttachmentJson(const DraftAttachment &file)
{
    // The UUID is written without braces and in upper case, and the path is written as a fully
    // encoded file URL, so it decodes back to the same local file.
    return QJsonObject{
        {QStringLiteral("id"), file.id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("name"), file.name},
        {QStringLiteral("file"), QUrl::fromLocalFile(file.file).toString(QUrl::FullyEncoded)},
        {QStringLiteral("isPhoto"), file.isPhoto},
    };
}

DraftAttachment draftAttachmentFromJson(const JsonReader &json)
{
    DraftAttachment file;
    const QString id = json.required<QString>("id");
    file.id = QUuid::fromString(id);
    // QUuid::fromString gives the null UUID for text it cannot parse, and that is rejected.
    if (file.id.isNull())
        throw DecodingError(json.memberPath(QLatin1String("id")), QStringLiteral("not a UUID"));
    file.name = json.required<QString>("name");
    const QUrl url(json.required<QString>("file"));
    // Only local file URLs are accepted, so the path always names a file on this device.
    if (!url.isLocalFile())
        throw DecodingError(json.memberPath(QLatin1String("file")), QStringLiteral("not a file URL"));
    file.file = url.toLocalFile();
    file.isPhoto = json.required<bool>("isPhoto");
    return file;
}

QJsonObject OutboxEntry::toJson() const
{
    QJsonArray list;
    for (const DraftAttachment &file : files)
        list.append(draftAttachmentJson(file));
    QJsonObject out{
        {QStringLiteral("id"), id},
        {QStringLiteral("scope"), scope},
        {QStringLiteral("account"), account},
        {QStringLiteral("preview"), preview},
        {QStringLiteral("created"), LocalRecords::encodeDate(created)},
        {QStringLiteral("payload"), QString::fromLatin1(payload.toBase64())},
        {QStringLiteral("files"), list},
    };
    // The optional members are written only when set, so an absent attempted flag stays absent on
    // a round trip, and resume treats that as possibly sent.
    if (attempted)
        out.insert(QStringLiteral("attempted"), *attempted);
    if (text)
        out.insert(QStringLiteral("text"), *text);
    if (quote)
        out.insert(QStringLiteral("quote"), *quote);
    return out;
}

OutboxEntry OutboxEntry::fromJson(const JsonReader &json)
{
    OutboxEntry entry;
    entry.id = json.required<QString>("id");
    entry.scope = json.required<QString>("scope");
    entry.account = json.required<QString>("account");
    entry.preview = json.required<QString>("preview");
    entry.created = LocalRecords::decodeDate(json.required<double>("created"));
    // AbortOnBase64DecodingErrors makes invalid characters fail the decode instead of being
    // skipped.
    const auto decoded = QByteArray::fromBase64Encoding(json.required<QString>("payload").toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DecodingError(json.memberPath(QLatin1String("payload")), QStringLiteral("not Base64"));
    entry.payload = *decoded;
    const QJsonValue files = json.value(QLatin1String("files"));
    if (!files.isArray())
        throwJsonType(json.memberPath(QLatin1String("files")), "array", files);
    const QJsonArray list = files.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Errors for a file name its index, as in "files[2]", under the entry's own member path.
        const QString path = json.memberPath(QLatin1String("files")) + u'[' + QString::number(i) + u']';
        if (!list.at(i).isObject())
            throwJsonType(path, "object", list.at(i));
        entry.files.append(draftAttachmentFromJson(JsonReader(list.at(i).toObject(), path)));
    }
    // Missing optional members stay empty rather than defaulting, as in records of earlier runs.
    entry.attempted = json.optional<bool>("attempted");
    entry.text = json.optional<QString>("text");
    entry.quote = json.optional<QString>("quote");
    return entry;
}

#include "workspace/detail/OfflineIndex.h"

#include "outbox/LocalRecords.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>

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

namespace {
struct Members
{
    std::optional<QByteArrayView> data, date, revision;
    bool revisionNull = false;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The record as this file writes it: one object whose members are strings
// without escapes (or a null revision). Reading it through a JSON document
// would turn the two megabytes of base64 into UTF-16 text and back; anything
// else goes to the document reader.
//
// The base64 text is taken up to the next quote without looking at each
// character: an escape in it leaves a backslash before that quote, which
// base64 does not decode, and the document reader takes over.
std::optional<Members> scan(QByteArrayView json)
{
    qsizetype at = 0;
    const auto skip = [&] {
        while (at < json.size() && isSpace(json[at]))
            ++at;
    };
    const auto string = [&](bool checked) -> std::optional<QByteArrayView> {
        if (at >= json.size() || json[at] != '"')
            return std::nullopt;
        const qsizetype start = ++at;
        const void *quote = std::memchr(json.data() + start, '"', size_t(json.size() - start));
        if (!quote)
            return std::nullopt;
        at = static_cast<const char *>(quote) - json.data();
        const QByteArrayView text = json.sliced(start, at++ - start);
        if (checked)
            for (const char c : text)
                if (c == '\\' || uchar(c) < 0x20)
                    return std::nullopt;
        return text;
    };
    Members members;
    skip();
    if (at >= json.size() || json[at++] != '{')
        return std::nullopt;
    skip();
    if (at < json.size() && json[at] == '}')
        return std::nullopt;
    while (true) {
        skip();
        const auto key = string(true);
        skip();
        if (!key || at >= json.size() || json[at++] != ':')
            return std::nullopt;
        skip();
        std::optional<QByteArrayView> value;
        bool isNull = false;
        if (json.sliced(at).startsWith("null")) {
            at += 4;
            isNull = true;
        } else if (!(value = string(*key != "data"))) {
            return std::nullopt;
        }
        std::optional<QByteArrayView> *slot = *key == "data" ? &members.data
                                              : *key == "date" ? &members.date
                                              : *key == "revision" ? &members.revision
                                                                   : nullptr;
        // Repeated or unknown members are left to the document reader.
        if (!slot || *slot || (isNull && slot != &members.revision) || (isNull && members.revisionNull))
            return std::nullopt;
        if (isNull)
            members.revisionNull = true;
        else
            *slot = value;
        skip();
        if (at >= json.size())
            return std::nullopt;
        const char next = json[at++];
        if (next == '}')
            break;
        if (next != ',')
            return std::nullopt;
    }
    skip();
    if (at != json.size())
        return std::nullopt;
    if ((members.date && !QUtf8StringView(*members.date).isValidUtf8()) ||
        (members.revision && !QUtf8StringView(*members.revision).isValidUtf8()))
        return std::nullopt;
    return members;
}

std::optional<Record> record(QByteArrayView data, const QString &date, const std::optional<QString> &revision)
{
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(data.data(), data.size()),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    Record record;
    record.date = QDateTime::fromString(date, Qt::ISODateWithMs);
    if (!decoded || !record.date.isValid())
        return std::nullopt;
    record.data = std::move(*decoded);
    record.revision = revision;
    return record;
}
} // namespace

std::optional<Record> read(const QString &recordID)
{
    const auto bytes = LocalRecords::readBytes(group, recordID);
    if (!bytes)
        return std::nullopt;
    if (const auto members = scan(*bytes)) {
        if (!members->data || !members->date)
            return std::nullopt;
        if (auto read = record(*members->data, QString::fromUtf8(*members->date),
                               members->revision ? std::optional(QString::fromUtf8(*members->revision))
                                                 : std::nullopt))
            return read;
    }
    const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
    const QJsonValue data = object.value(QStringLiteral("data"));
    const QJsonValue date = object.value(QStringLiteral("date"));
    const QJsonValue revision = object.value(QStringLiteral("revision"));
    if (!data.isString() || !date.isString() || !(revision.isUndefined() || revision.isNull() || revision.isString()))
        return std::nullopt;
    const QByteArray text = data.toString().toLatin1();
    return record(text, date.toString(), revision.isString() ? std::optional(revision.toString()) : std::nullopt);
}

void remove(const QString &recordID)
{
    LocalRecords::remove(group, recordID);
}
} // namespace offlineindex

#pragma once

#include "model/DraftAttachment.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class JsonReader;

// A prompt written to disk before it goes over the wire (group "outbox" of
// the local records). `payload` is the exact job body that will be posted,
// compact JSON with sorted keys; `files` are the entry's own copies of the
// attachments. `attempted` turns true just before the first post that can
// reach the host; a record without it is treated as possibly posted.
struct OutboxEntry
{
    QString id; // the request identifier
    QString scope;
    QString account;
    QString preview;
    QDateTime created;
    QByteArray payload;
    QList<DraftAttachment> files;
    std::optional<bool> attempted;
    std::optional<QString> text;
    std::optional<QString> quote;

    // Read from the payload afresh each time.
    QString prompt() const;
    std::optional<QString> context() const;   // "sessionId"
    std::optional<QString> directory() const; // "cwd"

    // scope:account:request, the record's identifier on disk.
    QString recordId() const;
    static QString recordId(const QString &scope, const QString &account, const QString &request);

    QJsonObject toJson() const;
    static OutboxEntry fromJson(const JsonReader &json);

    bool operator==(const OutboxEntry &) const = default;
};

// The stored form of one attachment: "id" upper-case UUID, "file" a file URL.
QJsonObject draftAttachmentJson(const DraftAttachment &file);
DraftAttachment draftAttachmentFromJson(const JsonReader &json);

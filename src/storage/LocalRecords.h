#pragma once

#include "platform/JsonReader.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// Small private JSON documents kept on disk, each filed under a group (a
// folder name) and an identifier (any text). The file name is the digest of
// the identifier, so no identifier can name a file elsewhere; group names are
// fixed words of the application and are refused when they are not a plain
// folder name.
//
// Folders are made with mode 0700, files get mode 0600 and are replaced
// atomically, so a reader sees the previous record or the new one, whole.
namespace LocalRecords {
// <data home>/VirureVOR/PrivateRecords. Nothing is created.
QString root();
// The file of a record. Nothing is created.
QString url(const QString &group, const QString &id);
// SHA-256 of the UTF-8 text, 64 lower-case hexadecimal digits.
QString key(const QString &text);

// Writes one record. Throws FileError when the folder, the file or its mode
// cannot be set up (the record may then already be written).
void saveBytes(const QByteArray &json, const QString &group, const QString &id);
void save(const QJsonObject &record, const QString &group, const QString &id);
template <class T>
void save(const T &record, const QString &group, const QString &id)
{
    save(record.toJson(), group, id);
}

// The record's bytes, or none when the file is missing or unreadable.
std::optional<QByteArray> readBytes(const QString &group, const QString &id);
// The record decoded as T, or none when it is missing or does not decode
// (a damaged record stays in place until the next save replaces it).
template <class T>
std::optional<T> read(const QString &group, const QString &id)
{
    const auto bytes = readBytes(group, id);
    if (!bytes)
        return std::nullopt;
    try {
        return decodeJson<T>(*bytes);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Deletes the record; a missing file or a failure is not reported.
void remove(const QString &group, const QString &id);

// Dates in records are seconds since 2001-01-01 00:00:00 UTC.
double encodeDate(const QDateTime &date);
QDateTime decodeDate(double seconds);
} // namespace LocalRecords

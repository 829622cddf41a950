#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// The offline copy of the last session list reply of one host and account:
// the raw body, when it was written and the reply's entity tag. Stored as one
// private record in the group "indexes" under "<localScope>:<contextID>",
// kept like every other private record of the application.
namespace offlineindex {
struct Record
{
    QByteArray data;
    QDateTime date;
    std::optional<QString> revision;
};

inline const QString group = QStringLiteral("indexes");

// Ignores every error: the copy is only a head start.
void save(const QString &recordID, const QByteArray &body, const QDateTime &date,
          const std::optional<QString> &revision);
std::optional<Record> read(const QString &recordID);
// A record's file as it is stored, read as `read` reads it.
std::optional<Record> parse(QByteArrayView bytes);
// The folder of every record, and the file of one. Nothing is created.
QString folder();
QString file(const QString &recordID);
void remove(const QString &recordID);
} // namespace offlineindex

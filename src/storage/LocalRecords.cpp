/*
 * Stores JSON records as private files at root/group/key(id).json. Saves write through QSaveFile
 * and throw FileError on any failure. Reads and removals quietly do nothing for a bad group or a
 * missing file. Dates are kept as seconds since 2001-01-01 UTC.
 */
#include "storage/LocalRecords.h"
#include "storage/PrivateFolder.h"

#include "platform/Crypto.h"
#include "platform/Paths.h"
#include "platform/UserError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimeZone>

namespace {
constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;

const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

// Rejects group names that would escape or nest folders: empty, ".", "..", or any containing a
// slash or NUL.
void checkGroup(const QString &group)
{
    if (group.isEmpty() || group == u"." || group == u".." || group.contains(u'/') || group.contains(u'\0'))
        throw FileError(group, QStringLiteral("not a record group"));
}

} // namespace

namespace LocalRecords {
QString root()
{
    return Paths::appFolder() + QStringLiteral("/PrivateRecords");
}

// The hex SHA-256 turns any identifier into a fixed 64-character file name with no separators.
QString key(const QString &text)
{
    return QString::fromLatin1(Crypto::sha256(text.toUtf8()).toHex());
}

QString url(const QString &group, const QString &id)
{
    return root() + u'/' + group + u'/' + key(id) + QStringLiteral(".json");
}

void saveBytes(const QByteArray &json, const QString &group, const QString &id)
{
    checkGroup(group);
    const QString path = url(group, id);
    makePrivateFolders(root() + u'/' + group);
    // Linux has no per-folder backup exclusion; the folder is private instead.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(path, file.errorString());
    // The mode is set on the temporary file before commit, then checked again on the final path.
    file.setPermissions(kPrivateFile);
    // A short write or failed commit throws; QSaveFile leaves any previous record in place when it
    // does not commit.
    if (file.write(json) != json.size() || !file.commit())
        throw FileError(path, file.errorString());
    if (!QFile::setPermissions(path, kPrivateFile))
        throw FileError(path, QStringLiteral("cannot set the file's mode"));
}

void save(const QJsonObject &record, const QString &group, const QString &id)
{
    saveBytes(QJsonDocument(record).toJson(QJsonDocument::Compact), group, id);
}

std::optional<QByteArray> readBytes(const QString &group, const QString &id)
{
    // A bad group reads as absent rather than throwing.
    try {
        checkGroup(group);
    } catch (const FileError &) {
        return std::nullopt;
    }
    QFile file(url(group, id));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void remove(const QString &group, const QString &id)
{
    try {
        checkGroup(group);
    } catch (const FileError &) {
        return;
    }
    QFile::remove(url(group, id));
}

// Example: 2001-01-01 00:00:01.500 UTC encodes as 1.5; decoding 1.5 adds 1500 ms, truncating any
// fraction below a millisecond.
double encodeDate(const QDateTime &date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime decodeDate(double seconds)
{
    return referenceDate().addMSecs(qint64(seconds * 1000.0));
}
} // namespace LocalRecords

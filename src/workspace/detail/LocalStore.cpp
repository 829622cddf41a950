/*
 * Saves, reads and deletes JSON record files in per-group subfolders of the application folder,
 * each named by the hex SHA-256 of its identifier. save makes both folders first and writes
 * through QSaveFile, so the new file takes the old one's place only on a successful commit. read
 * and remove report no failure at all.
 */
#include "workspace/detail/LocalStore.h"

#include "platform/Crypto.h"
#include "platform/Paths.h"
#include "platform/UserError.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace localstore {
namespace {
QString fileName(const QString &group, const QString &id)
{
    return folder() + QLatin1Char('/') + group + QLatin1Char('/') +
           QString::fromLatin1(Crypto::sha256(id.toUtf8()).toHex()) + QStringLiteral(".json");
}
} // namespace

QString folder()
{
    return Paths::appFolder() + QStringLiteral("/PrivateRecords");
}

void save(const QString &group, const QString &id, const QByteArray &json)
{
    const QString groupFolder = folder() + QLatin1Char('/') + group;
    if (!Paths::makePrivateFolder(folder()) || !Paths::makePrivateFolder(groupFolder))
        throw FileError(groupFolder, QStringLiteral("cannot make the records folder"));
    const QString path = fileName(group, id);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(path, file.errorString());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // A short write or a failed commit throws; without a commit QSaveFile leaves the earlier file
    // as it was.
    if (file.write(json) != json.size() || !file.commit())
        throw FileError(path, file.errorString());
}

std::optional<QByteArray> read(const QString &group, const QString &id)
{
    QFile file(fileName(group, id));
    // A missing or unreadable file is no record, not an error.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void remove(const QString &group, const QString &id)
{
    // The result is ignored, so removing a record that is not there does nothing.
    QFile::remove(fileName(group, id));
}
} // namespace localstore

/*
 * Creates each missing folder down to a path, nearest the root first, and gives each folder it
 * makes owner-only read, write and search permission.
 */
#include "storage/PrivateFolder.h"

#include "platform/UserError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void makePrivateFolders(const QString &path)
{
    QStringList missing;
    QString current = QDir::cleanPath(path);
    // With only /a present, /a/b/c yields [/a/b, /a/b/c]; a path whose parent is itself ends the
    // walk at the root.
    while (!QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        if (!QDir().mkdir(folder) && !QFileInfo(folder).isDir())
            throw FileError(folder, QStringLiteral("cannot create the folder"));
        if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            throw FileError(folder, QStringLiteral("cannot set the folder's mode"));
    }
}

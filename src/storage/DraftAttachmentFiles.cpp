/*
 * Creates and deletes draft attachment copies, each in a folder named by an upper-case UUID under
 * the records root. restored copies into a fresh folder under a new identifier; remove deletes
 * that folder, or only the file when it is not in such a folder.
 */
#include "storage/DraftAttachmentFiles.h"

#include "platform/UserError.h"
#include "storage/LocalRecords.h"
#include "storage/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DraftAttachmentFiles {
void remove(const DraftAttachment &attachment)
{
    const QString folder = QFileInfo(attachment.file).absolutePath();
    // Only a folder of its own is removed; never a folder the user chose.
    if (QFileInfo(folder).fileName().length() == 36 && !QUuid::fromString(QFileInfo(folder).fileName()).isNull())
        QDir(folder).removeRecursively();
    else
        QFile::remove(attachment.file);
}

DraftAttachment restored(const DraftAttachment &from)
{
    const QUuid id = QUuid::createUuid();
    const QString folder = LocalRecords::root() + QStringLiteral("/Attachments/") + id.toString(QUuid::WithoutBraces).toUpper();
    makePrivateFolders(folder);
    const QString file = folder + QStringLiteral("/contents");
    // On a failed copy the new folder is removed before the throw.
    if (!QFile::copy(from.file, file)) {
        QDir(folder).removeRecursively();
        throw FileError(from.file, QStringLiteral("cannot copy the attachment"));
    }
    // The copy is readable and writable by its owner only.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return DraftAttachment{id, from.name, file, from.isPhoto};
}
} // namespace DraftAttachmentFiles

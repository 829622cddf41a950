/*
 * Copies chosen files and photos into private per-attachment folders under the local records, and
 * sweeps out old ones. Each import first makes a fresh folder through destination(), writes its
 * `contents` file, sets owner-only permissions, then checks that the file exists and is within
 * `maxBytes`. Any failure after the folder exists removes the attachment's files and throws.
 * photoPlan() decides whether a photo is kept byte for byte with its metadata stripped, or
 * decoded, scaled and re-encoded as JPEG. sweep() deletes UUID-named folders last modified before
 * a given time.
 */
#include "compose/core/DraftAttachmentImport.h"

#include "compose/core/PhotoMetadata.h"
#include "model/HostError.h"
#include "platform/UserError.h"
#include "storage/DraftAttachmentFiles.h"
#include "storage/LocalRecords.h"
#include "storage/PrivateFolder.h"
#include "text/Localization.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

namespace {
constexpr QFile::Permissions kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;

// Every missing folder down to `path` is made private; the attachments
// folder itself is made private even when someone made it before us.
void makePrivateAttachmentFolders(const QString &path)
{
    makePrivateFolders(path);
    // The root's permissions are set again on every import, whoever created it.
    QFile::setPermissions(draftattachment::root(), kPrivateFolder);
}

// A new attachment and its empty folder; nothing is written into it yet.
DraftAttachment destination(const QString &name, bool photo)
{
    // A new UUID per attachment gives each import its own folder; the file inside is always named
    // `contents`.
    const QUuid id = QUuid::createUuid();
    const QString folder = draftattachment::folder(id);
    makePrivateAttachmentFolders(folder);
    return DraftAttachment{id, name, folder + QStringLiteral("/contents"), photo};
}

[[noreturn]] void failRemoving(const DraftAttachment &made, const QString &message)
{
    // Removes what was made, then throws; it never returns, so callers need no return after it.
    DraftAttachmentFiles::remove(made);
    throw HostError(message);
}

QImage reencodable(QImageReader &reader, int bound)
{
    QImage image = reader.read();
    // A null image is passed back so the caller can fail with the unsupported-format message.
    if (image.isNull())
        return image;
    if (std::max(image.width(), image.height()) > bound)
        image = image.scaled(bound, bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A fresh picture: none of the source's texts (which the encoder would
    // write as comments) comes along, and transparency lies on white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}
} // namespace

namespace draftattachment {
PhotoPlan photoPlan(qint64 bytes, const QByteArray &format, int width, int height)
{
    // Negative sizes count as 0, so an unknown size gives 0 and is never kept.
    const int longest = std::max(std::max(width, 0), std::max(height, 0));
    const bool jpeg = format == "jpeg" || format == "jpg";
    const bool png = format == "png";
    PhotoPlan plan;
    // A photo is kept as is only when it is within the byte limit, at least one pixel and at most
    // `sendMaxPixels`, and JPEG or PNG; everything else is re-encoded.
    plan.keep = bytes <= keepAsIsBytes && longest >= 1 && longest <= sendMaxPixels && (jpeg || png);
    // Only a kept PNG stays png; every re-encoded photo becomes jpg.
    plan.extension = plan.keep && png ? QStringLiteral("png") : QStringLiteral("jpg");
    // The bound is the photo's own longest side when that is smaller than `sendMaxPixels`, so
    // re-encoding never enlarges it; an unknown size uses `sendMaxPixels`.
    plan.bound = longest >= 1 && longest < sendMaxPixels ? longest : sendMaxPixels;
    return plan;
}

QString root()
{
    return LocalRecords::root() + QStringLiteral("/Attachments");
}

QString folder(const QUuid &id)
{
    // The folder name is the UUID in upper case without braces, 36 characters, which sweep()
    // checks for.
    return root() + u'/' + id.toString(QUuid::WithoutBraces).toUpper();
}

DraftAttachment document(const QString &path)
{
    const QFileInfo info(path);
    // A missing path is a FileError; a folder or other non-file gets a user-facing HostError.
    if (!info.exists())
        throw FileError(path, QStringLiteral("the file does not exist"));
    if (!info.isFile())
        throw HostError(L("请选择文件"));
    if (info.size() > maxBytes)
        throw HostError(L("每个附件最多 20 MB"));
    // The name is normalized to NFC, so the same name typed in different Unicode forms compares
    // equal.
    const QString name = info.fileName().normalized(QString::NormalizationForm_C);
    const DraftAttachment made = destination(name, false);
    if (!QFile::copy(path, made.file)) {
        DraftAttachmentFiles::remove(made);
        throw FileError(path, QStringLiteral("cannot copy the file"));
    }
    // Owner-only permissions are set after the copy, since the copy may carry the source's.
    QFile::setPermissions(made.file, kPrivateFile);
    const QFileInfo copy(made.file);
    if (!copy.exists()) {
        DraftAttachmentFiles::remove(made);
        throw FileError(made.file, QStringLiteral("cannot read the copy"));
    }
    // The file may have grown between the check and the copy.
    if (copy.size() > maxBytes)
        failRemoving(made, L("每个附件最多 20 MB"));
    return made;
}

DraftAttachment photo(const QByteArray &data)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the image's orientation transform while reading, so the decoded pixels come out
    // upright.
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        throw HostError(L("无法读取这张照片"));
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    const PhotoPlan plan =
        photoPlan(data.size(), format, size.isValid() ? size.width() : 0, size.isValid() ? size.height() : 0);
    // Six upper-case characters from a new UUID make the generated photo name.
    const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toUpper();
    const DraftAttachment made = destination(L("照片-") + suffix + u'.' + plan.extension, true);
    if (plan.keep) {
        const QByteArray kept =
            plan.extension == u"png" ? photometadata::strippedPng(data) : photometadata::strippedJpeg(data);
        QSaveFile file(made.file);
        // QSaveFile writes only when commit() succeeds, so a failed write leaves no partial file
        // behind.
        if (!file.open(QIODevice::WriteOnly) || file.write(kept) != kept.size() || !file.commit()) {
            DraftAttachmentFiles::remove(made);
            throw FileError(made.file, QStringLiteral("cannot write the photo"));
        }
    } else {
        // Decodes through the same reader that already gave the format and size.
        const QImage image = reencodable(reader, plan.bound);
        if (image.isNull())
            failRemoving(made, L("照片格式不受支持"));
        QImageWriter writer(made.file, "jpeg");
        if (!writer.canWrite())
            failRemoving(made, L("照片格式不受支持"));
        writer.setQuality(85);
        if (!writer.write(image))
            failRemoving(made, L("照片转换失败"));
    }
    QFile::setPermissions(made.file, kPrivateFile);
    const QFileInfo written(made.file);
    if (!written.exists()) {
        DraftAttachmentFiles::remove(made);
        throw FileError(made.file, QStringLiteral("cannot read the photo"));
    }
    // Checked after writing, because re-encoding can produce a file larger than the source.
    if (written.size() > maxBytes)
        failRemoving(made, L("每张照片最多 20 MB"));
    return made;
}

int sweep(const QDateTime &before)
{
    int removed = 0;
    const QDir folder(root());
    if (!folder.exists())
        return 0;
    QFile::setPermissions(root(), kPrivateFolder);
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Only folders we name: an upper-case UUID.
        if (QUuid::fromString(entry.fileName()).isNull() || entry.fileName().size() != 36)
            continue;
        // Folders modified at or after `before` are kept.
        if (entry.lastModified() >= before)
            continue;
        // Counts only folders that were removed completely.
        if (QDir(entry.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}
} // namespace draftattachment

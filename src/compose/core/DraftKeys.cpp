/*
 * Implements the draft text view's widget-free decisions: what Return does, how tall the box is,
 * and which pasted or dropped items are images. Images become ImageLoader callbacks that read
 * nothing until called. File loaders read on another thread through offThread and rethrow its
 * failure inside the coroutine. Data loaders read the MIME offer through a guarded pointer when
 * the import reaches them. hasImages runs the same URL and format tests as loaders without
 * building any loader.
 */
#include "compose/core/DraftKeys.h"

#include "compose/core/DraftAttachmentImport.h"
#include "compose/core/OffThread.h"
#include "model/HostError.h"
#include "text/Localization.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorofuture.h>

namespace {
QString tooLarge()
{
    return L("每张照片最多 20 MB");
}
QString unreadable()
{
    return L("无法读取剪贴板图片");
}

QCoro::Task<QByteArray> readFile(QString path)
{
    // An exception thrown inside this lambda comes back in outcome.failure rather than escaping,
    // and is rethrown below once the coroutine resumes.
    QFuture<composedetail::Outcome<QByteArray>> reading = composedetail::offThread([path] {
        // The size is checked before anything is read.
        if (QFileInfo(path).size() > draftattachment::maxBytes)
            throw HostError(tooLarge());
        QFile file(path);
        // A path that no longer exists has QFileInfo size 0, so it passes the size test and fails
        // here with the file's error text.
        if (!file.open(QIODevice::ReadOnly))
            throw HostError(file.errorString());
        return file.readAll();
    });
    composedetail::Outcome<QByteArray> outcome = co_await reading;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return *outcome.value;
}

QCoro::Task<QByteArray> readData(QPointer<QMimeData> data, QString format)
{
    // The offer is read when the import gets to it, not when it was pasted.
    QByteArray bytes;
    // A QPointer whose mime data was deleted reads null here, so bytes stay empty and the
    // unreadable error is thrown.
    if (data) {
        if (format == u"application/x-qt-image") {
            // Qt's in-process image is encoded as PNG; a null image or a buffer that fails to open
            // leaves bytes empty.
            const QImage image = qvariant_cast<QImage>(data->imageData());
            QBuffer buffer(&bytes);
            if (!image.isNull() && buffer.open(QIODevice::WriteOnly))
                image.save(&buffer, "PNG");
        } else {
            bytes = data->data(format);
        }
    }
    if (bytes.isEmpty())
        throw HostError(unreadable());
    co_return bytes;
}
} // namespace

namespace draftkeys {
Action action(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool composing, bool editable,
              bool hasAlternate)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return Action::standard;
    if (!editable || composing)
        return Action::standard;
    // Only Shift, Ctrl, Alt and Meta are kept, so keypad Enter, which carries only the keypad
    // flag, counts as no modifier and submits.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::NoModifier || held == Qt::ControlModifier)
        return autoRepeat ? Action::ignore : Action::submit;
    if (held == Qt::ShiftModifier)
        return Action::newline;
    // Alt-Return with no alternate send, and any mix such as Shift+Ctrl, fall through to the
    // view's own handling.
    if (held == Qt::AltModifier && hasAlternate)
        return autoRepeat ? Action::ignore : Action::alternate;
    return Action::standard;
}

int height(int lineHeight, int fewest, int most, int measured)
{
    // The measured height is clamped to the line range, then 6 is added; e.g. lineHeight 17,
    // fewest 1, most 5, measured 120 gives min(85, max(17, 120)) + 6 = 91.
    return std::min(lineHeight * most, std::max(lineHeight * fewest, measured)) + 6;
}

bool isImageFile(const QString &path)
{
    // The type comes from the extension alone (MatchExtension), so the file is never opened; a
    // path with no suffix is rejected before the database is asked.
    if (path.isEmpty() || QFileInfo(path).suffix().isEmpty())
        return false;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith(u"image/");
}

QString imageFormat(const QStringList &formats)
{
    QStringList images;
    for (const QString &format : formats)
        if (format.startsWith(u"image/") || format == u"application/x-qt-image")
            images.append(format);
    if (images.isEmpty())
        return {};
    return images.contains(u"image/png") ? QStringLiteral("image/png") : images.first();
}

QList<ImageLoader> loaders(const QMimeData *data)
{
    QList<ImageLoader> found;
    if (!data)
        return found;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile() || !isImageFile(url.toLocalFile()))
            continue;
        const QString path = url.toLocalFile();
        found.append([path] { return readFile(path); });
    }
    // Image files take precedence: once any is found, offered image data is ignored and no data
    // loader is added.
    if (!found.isEmpty())
        return found;
    const QString format = imageFormat(data->formats());
    if (!format.isEmpty()) {
        // The const_cast only builds the guarded pointer; readData checks it later, so data
        // deleted before the import runs gives the unreadable error.
        QPointer<QMimeData> offer(const_cast<QMimeData *>(data));
        found.append([offer, format] { return readData(offer, format); });
    }
    return found;
}

bool hasImages(const QMimeData *data)
{
    if (!data)
        return false;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && isImageFile(url.toLocalFile()))
            return true;
    return !imageFormat(data->formats()).isEmpty();
}
} // namespace draftkeys

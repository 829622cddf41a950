// Private copies of draft attachments: which photos are kept and which are
// re-encoded, their names and limits, what kept photos say about camera and
// place, documents, restoring, removing, the folder's mode and the sweep.
#include "ComposerFixture.h"
#include "compose/core/PhotoMetadata.h"
#include "model/HostError.h"
#include "platform/UserError.h"
#include "storage/DraftAttachmentFiles.h"

#include <QImageReader>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>
#include <sys/time.h>

namespace testdraftattachment {

using namespace composerfixture;

namespace {
// Runs body and returns the HostError's message, "(file error)" for a FileError, or "(no error)";
// any other exception passes through.
QString errorOf(const std::function<void()> &body)
{
    try {
        body();
    } catch (const HostError &error) {
        return error.message();
    } catch (const FileError &) {
        return QStringLiteral("(file error)");
    }
    return QStringLiteral("(no error)");
}

// An Exif block with an orientation, a description naming a place and a
// GPS directory pointer: what a phone's photo carries.
QByteArray exifBlock(int orientation)
{
    // "MM" marks the TIFF data as big-endian, and the first directory starts at offset 8.
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);
    const QByteArray secret("SECRET-PLACE-48.85N-2.35E\0", 26);
    // The text sits right after the directory: 8 header bytes, 2 for the entry count, three
    // 12-byte entries and the 4-byte next-directory offset, so 8 + 2 + 36 + 4 = 50.
    const quint32 textOffset = 8 + 2 + 3 * 12 + 4;
    auto u16 = [](quint16 v) {
        QByteArray b(2, 0);
        qToBigEndian(v, b.data());
        return b;
    };
    auto u32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToBigEndian(v, b.data());
        return b;
    };
    tiff += u16(3);
    tiff += u16(0x010E) + u16(2) + u32(quint32(secret.size())) + u32(textOffset); // description
    // A SHORT value fits inside the entry, so it is padded to four bytes with a zero SHORT.
    tiff += u16(0x0112) + u16(3) + u32(1) + u16(quint16(orientation)) + u16(0);   // orientation
    tiff += u16(0x8825) + u16(4) + u32(1) + u32(textOffset);                      // GPS directory
    // A zero next-directory offset ends the chain after this one directory.
    tiff += u32(0);
    tiff += secret;
    QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The JPEG length field counts its own two bytes and the body, but not the FF E1 marker.
    segment += u16(quint16(body.size() + 2));
    return segment + body;
}

// Wraps body in a JPEG marker segment: FF, the marker, then a big-endian length of body size + 2,
// so a body may be at most 65,533 bytes.
QByteArray segment(unsigned char marker, const QByteArray &body)
{
    QByteArray out;
    out.append(char(0xFF));
    out.append(char(marker));
    const int length = int(body.size()) + 2;
    out.append(char(length >> 8));
    out.append(char(length & 0xFF));
    return out + body;
}

// A JPEG as a camera writes it: Exif, XMP and a comment before the image,
// and a trailing second picture after its end.
QByteArray cameraJpeg(const QImage &image, int orientation)
{
    const QByteArray plain = encoded(image, "JPEG");
    // The extra segments go right after the two-byte start-of-image marker, ahead of the encoder's
    // own segments.
    QByteArray out = plain.left(2);
    out += exifBlock(orientation);
    out += segment(
        0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta>GPSLatitude SECRET-XMP</x:xmpmeta>", 73));
    out += segment(0xFE, QByteArray("SECRET-COMMENT"));
    out += plain.mid(2);
    out += QByteArray("\xFF\xD8 SECRET-TRAILER \xFF\xD9", 20);
    return out;
}

// Builds a PNG chunk: big-endian data length, type, data, then four zero bytes in the CRC's place.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray length(4, 0);
    qToBigEndian(quint32(data.size()), length.data());
    return length + type + data + QByteArray(4, 0);
}

QByteArray readBack(const DraftAttachment &item)
{
    return readAll(item.file);
}

// setAutoTransform applies the Exif orientation, so sizes compare as the picture shows, not as it
// is stored.
QSize decodedSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read().size();
}
} // namespace

class TestDraftAttachment : public QObject
{
    Q_OBJECT

private slots:
    // The rows show the rule: keep only JPEG or PNG of at most 1,500,000 bytes with both sides
    // within 2560, else make a JPEG; bound is the longer side capped at 2560, e.g. 2000×1000 gives
    // 2000, 4000×3000 gives 2560 and an unknown 0×0 gives 2560.
    void photoPlanFollowsTheLimits_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("bound");
        QTest::newRow("jpeg at both limits")
            << qint64(1'500'000) << QByteArray("jpeg") << 2560 << 1440 << true << "jpg" << 2560;
        QTest::newRow("one byte over")
            << qint64(1'500'001) << QByteArray("jpeg") << 2560 << 1440 << false << "jpg" << 2560;
        QTest::newRow("small png kept")
            << qint64(4000) << QByteArray("png") << 300 << 200 << true << "png" << 300;
        QTest::newRow("png a pixel too wide")
            << qint64(4000) << QByteArray("png") << 2561 << 100 << false << "jpg" << 2560;
        QTest::newRow("portrait limit")
            << qint64(4000) << QByteArray("jpeg") << 100 << 2560 << true << "jpg" << 2560;
        QTest::newRow("small gif") << qint64(900) << QByteArray("gif") << 40 << 40 << false << "jpg" << 40;
        QTest::newRow("small heic") << qint64(900) << QByteArray("heic") << 40 << 40 << false << "jpg" << 40;
        QTest::newRow("unknown size")
            << qint64(900) << QByteArray("jpeg") << 0 << 0 << false << "jpg" << 2560;
        QTest::newRow("big and large")
            << qint64(9'000'000) << QByteArray("png") << 4000 << 3000 << false << "jpg" << 2560;
        QTest::newRow("big but small")
            << qint64(2'000'000) << QByteArray("png") << 2000 << 1000 << false << "jpg" << 2000;
    }
    void photoPlanFollowsTheLimits()
    {
        QFETCH(qint64, bytes);
        QFETCH(QByteArray, format);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, keep);
        QFETCH(QString, extension);
        QFETCH(int, bound);
        const auto plan = draftattachment::photoPlan(bytes, format, width, height);
        QCOMPARE(plan.keep, keep);
        QCOMPARE(plan.extension, extension);
        QCOMPARE(plan.bound, bound);
    }

    void smallCleanPhotosAreKeptByteForByte_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("jpeg") << QByteArray("JPEG") << "jpg";
        QTest::newRow("png") << QByteArray("PNG") << "png";
    }
    void smallCleanPhotosAreKeptByteForByte()
    {
        QFETCH(QByteArray, format);
        QFETCH(QString, extension);
        ComposerFixture f;
        // A small JPEG or PNG from Qt's encoder must be copied byte for byte.
        const QByteArray bytes = encoded(picture(320, 200), format.constData());
        const DraftAttachment made = draftattachment::photo(bytes);
        QVERIFY(made.isPhoto);
        QCOMPARE(readBack(made), bytes);
        // The name is 照片- then six uppercase hex digits and the plan's extension.
        QVERIFY2(QRegularExpression(QStringLiteral("^照片-[0-9A-F]{6}\\.") + extension + u'$')
                     .match(made.name)
                     .hasMatch(),
                 qPrintable(made.name));
        // The name's six digits are not the attachment's own identifier.
        QVERIFY(!made.id.toString(QUuid::WithoutBraces).toUpper().startsWith(made.name.mid(3, 6)));
        // Each attachment is a file named contents inside its own folder, found by id.
        QCOMPARE(QFileInfo(made.file).fileName(), QStringLiteral("contents"));
        QCOMPARE(QFileInfo(made.file).absolutePath(), draftattachment::folder(made.id));
    }

    void keptJpegLosesCameraAndPlaceButStaysUpright()
    {
        ComposerFixture f;
        const QImage wide = picture(400, 200);
        const QByteArray camera = cameraJpeg(wide, 6); // turned a quarter clockwise to show
        // Stored as 400×200 with orientation 6, it reads back as 200×400 once turned.
        QCOMPARE(decodedSize(camera), QSize(200, 400));
        const DraftAttachment made = draftattachment::photo(camera);
        const QByteArray kept = readBack(made);
        QVERIFY(made.name.endsWith(u".jpg"));
        // The kept JPEG drops the Exif text and GPS pointer, the XMP, the comment and the trailer,
        // yet keeps orientation 6, so it still shows 200×400.
        for (const char *secret :
             {"SECRET-PLACE", "SECRET-XMP", "SECRET-COMMENT", "SECRET-TRAILER", "xmpmeta"})
            QVERIFY2(!kept.contains(secret), secret);
        QCOMPARE(photometadata::jpegOrientation(kept), 6);
        QCOMPARE(decodedSize(kept), QSize(200, 400));
        // The compressed picture itself is untouched: the same pixels come out.
        QCOMPARE(QImage::fromData(kept).convertToFormat(QImage::Format_RGB32),
                 QImage::fromData(camera).convertToFormat(QImage::Format_RGB32));
    }

    void keptPngLosesItsTextAndExif()
    {
        ComposerFixture f;
        const QByteArray plain = encoded(picture(64, 64), "PNG");
        // Text and Exif chunks after the header chunk, where writers put them.
        const qsizetype afterHeader = 8 + 12 + 13;
        QByteArray tagged = plain.left(afterHeader);
        tagged += pngChunk("tEXt", QByteArray("Location\0SECRET-PNG-PLACE", 25));
        tagged += pngChunk("eXIf", QByteArray("MM\0*SECRET-PNG-EXIF"));
        tagged += plain.mid(afterHeader);
        const QByteArray kept = readBack(draftattachment::photo(tagged));
        QVERIFY(!kept.contains("SECRET-PNG"));
        // The kept copy equals the plain encoder output, so only the inserted chunks were taken
        // out.
        QCOMPARE(kept, plain);
    }

    // A PNG one pixel over 2560 and any BMP become JPEG; 3000×1500 scales to 2560×1280, while a
    // small BMP keeps 120×80 because its bound is its longer side.
    void largePhotosAreReencodedWithinTheBound_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("result");
        QTest::newRow("png one pixel too wide") << QSize(2561, 100) << QByteArray("PNG") << QSize(2560, 100);
        QTest::newRow("large bmp") << QSize(3000, 1500) << QByteArray("BMP") << QSize(2560, 1280);
        QTest::newRow("small bmp keeps its size") << QSize(120, 80) << QByteArray("BMP") << QSize(120, 80);
    }
    void largePhotosAreReencodedWithinTheBound()
    {
        QFETCH(QSize, source);
        QFETCH(QByteArray, format);
        QFETCH(QSize, result);
        ComposerFixture f;
        const QByteArray bytes = encoded(picture(source.width(), source.height()), format.constData());
        QVERIFY(!bytes.isEmpty());
        const DraftAttachment made = draftattachment::photo(bytes);
        const QByteArray written = readBack(made);
        QVERIFY(made.name.endsWith(u".jpg"));
        QVERIFY(written.startsWith("\xFF\xD8"));
        const QSize size = decodedSize(written);
        QCOMPARE(size.width(), result.width());
        // Heights may be off by one from rounding, e.g. 100 × 2560 / 2561 ≈ 99.96.
        QVERIFY2(std::abs(size.height() - result.height()) <= 1, qPrintable(QString::number(size.height())));
    }

    void smallGifIsReencodedToJpeg()
    {
        ComposerFixture f;
        // One red pixel, as a GIF: no encoder of ours writes GIF.
        const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00!\xf9\x04\x00\x00"
                             "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                             43);
        // GIF is never kept, so even one pixel comes back as a 1×1 JPEG.
        const DraftAttachment made = draftattachment::photo(gif);
        QVERIFY(made.name.endsWith(u".jpg"));
        const QByteArray written = readBack(made);
        QVERIFY(written.startsWith("\xFF\xD8"));
        QCOMPARE(decodedSize(written), QSize(1, 1));
    }

    void overTheByteLimitIsReencodedUprightWithoutMetadata()
    {
        ComposerFixture f;
        QByteArray camera = cameraJpeg(picture(400, 200), 6);
        // Pad with a comment block to pass 1,500,000 bytes.
        QByteArray padded = camera.left(2);
        while (padded.size() + camera.size() <= draftattachment::keepAsIsBytes)
            padded += segment(0xFE, QByteArray(60000, 'x'));
        padded += camera.mid(2);
        QVERIFY(padded.size() > draftattachment::keepAsIsBytes);
        const QByteArray written = readBack(draftattachment::photo(padded));
        // The re-encoded file is far smaller than the padded input, so the filler is gone, and no
        // SECRET text survives.
        QVERIFY(written.size() < 200'000);
        QVERIFY(!written.contains("SECRET"));
        // The turn is applied to the pixels and the orientation reads 1, so the picture is 200×400
        // without any turn to apply.
        QCOMPARE(photometadata::jpegOrientation(written), 1);
        const QImage upright = QImage::fromData(written);
        QCOMPARE(upright.size(), QSize(200, 400));
        // The red band that was on top of the stored picture is now on the right.
        QVERIFY(qRed(upright.pixel(190, 200)) > 150);
        QVERIFY(qBlue(upright.pixel(10, 200)) > 150);
    }

    void unreadableBytesFailWithTheirText()
    {
        ComposerFixture f;
        // Unreadable bytes throw a HostError with the photo text and leave no folder under the
        // root.
        QCOMPARE(errorOf([] { draftattachment::photo(QByteArray("not a picture at all")); }),
                 QStringLiteral("无法读取这张照片"));
        QCOMPARE(QDir(draftattachment::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
    }

    void documentsAreCopiedWithinTheLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("error");
        // maxBytes is inclusive: a file of exactly that size is copied, and one byte more is
        // refused with the 20 MB text.
        QTest::newRow("at the limit") << draftattachment::maxBytes << "(no error)";
        QTest::newRow("one byte over") << draftattachment::maxBytes + 1 << "每个附件最多 20 MB";
    }
    void documentsAreCopiedWithinTheLimit()
    {
        QFETCH(qint64, size);
        QFETCH(QString, error);
        ComposerFixture f;
        const QString path = f.home.path() + QStringLiteral("/report.bin");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize makes the file the row's size without writing its bytes one by one.
        QVERIFY(file.resize(size));
        file.close();
        std::optional<DraftAttachment> made;
        QCOMPARE(errorOf([&] { made = draftattachment::document(path); }), error);
        if (made) {
            QCOMPARE(QFileInfo(made->file).size(), size);
            QCOMPARE(made->name, QStringLiteral("report.bin"));
            QVERIFY(!made->isPhoto);
        }
        const int folders = QDir(draftattachment::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        // A folder is left only when the copy succeeded.
        QCOMPARE(folders, made ? 1 : 0);
    }

    void documentsAreFilesWithComposedNames()
    {
        ComposerFixture f;
        // A directory path is refused with 请选择文件.
        QCOMPARE(errorOf([&] { draftattachment::document(f.home.path()); }), QStringLiteral("请选择文件"));
        // The name is given decomposed (e plus a combining acute); the copy's name comes back
        // composed, with é.
        const QString decomposed = QStringLiteral("Cafe\u0301 notes.txt");
        writeFile(f.home.path() + u'/' + decomposed, "hello");
        const DraftAttachment made = draftattachment::document(f.home.path() + u'/' + decomposed);
        QCOMPARE(made.name, QStringLiteral("Caf\u00E9 notes.txt"));
        QCOMPARE(readBack(made), QByteArray("hello"));
        // Copying the same file twice gives two attachments with different ids and files, and they
        // compare unequal.
        const DraftAttachment again = draftattachment::document(f.home.path() + u'/' + decomposed);
        QVERIFY(again.id != made.id);
        QVERIFY(again.file != made.file);
        QVERIFY(!(again == made));
    }

    void copiesArePrivate()
    {
        ComposerFixture f;
        // Someone made the folder before with the usual mode: it is made private.
        QDir().mkpath(draftattachment::root());
        QFile::setPermissions(draftattachment::root(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        const DraftAttachment made = draftattachment::photo(encoded(picture(20, 20), "PNG"));
        // Both the root and the draft's folder must end with no group or other bits and all owner
        // bits; the contents file has no execute bit and no group or other bits.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        for (const QString &folder : {draftattachment::root(), draftattachment::folder(made.id)}) {
            QCOMPARE(QFileInfo(folder).permissions() & others, QFile::Permissions());
            QCOMPARE(QFileInfo(folder).permissions() & owner, owner);
        }
        QCOMPARE(QFileInfo(made.file).permissions() & (others | QFile::ExeOwner), QFile::Permissions());
    }

    void restoringAndRemoving()
    {
        ComposerFixture f;
        const DraftAttachment made = draftattachment::photo(encoded(picture(20, 20), "PNG"));
        // restored makes a new copy under a new id with the same name and bytes.
        const DraftAttachment copy = DraftAttachmentFiles::restored(made);
        QVERIFY(copy.id != made.id);
        QCOMPARE(copy.name, made.name);
        QCOMPARE(readBack(copy), readBack(made));
        // remove deletes the whole folder; a second call on a folder already gone does nothing,
        // and the restored copy is untouched.
        DraftAttachmentFiles::remove(made);
        QVERIFY(!QFileInfo::exists(draftattachment::folder(made.id)));
        DraftAttachmentFiles::remove(made); // already gone: nothing happens
        QVERIFY(QFileInfo::exists(copy.file));
        // Restoring from a deleted copy fails and leaves no folder.
        const int before = QDir(draftattachment::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        // restored on a removed attachment throws FileError, and the folder count stays as before.
        QCOMPARE(errorOf([&] { DraftAttachmentFiles::restored(made); }), QStringLiteral("(file error)"));
        QCOMPARE(QDir(draftattachment::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), before);
    }

    void sweepRemovesOnlyOlderDraftFolders()
    {
        ComposerFixture f;
        const DraftAttachment old = draftattachment::photo(encoded(picture(20, 20), "PNG"));
        const QString stranger = draftattachment::root() + QStringLiteral("/not-ours");
        QDir().mkpath(stranger);
        // The folder was last changed an hour ago.
        const qint64 hourAgo = QDateTime::currentSecsSinceEpoch() - 3600;
        const struct timeval times[2] = {{time_t(hourAgo), 0}, {time_t(hourAgo), 0}};
        QCOMPARE(utimes(QFile::encodeName(draftattachment::folder(old.id)).constData(), times), 0);
        // start is one minute ago: the old folder is older, while fresh and the stranger were made
        // after it.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-60);
        const DraftAttachment fresh = draftattachment::photo(encoded(picture(20, 20), "PNG"));
        // sweep returns the number of folders it removed, here only the old draft's.
        QCOMPARE(draftattachment::sweep(start), 1);
        QVERIFY(!QFileInfo::exists(old.file));
        QVERIFY(QFileInfo::exists(fresh.file));
        QVERIFY(QFileInfo::exists(stranger));
    }
};

} // namespace testdraftattachment

QTEST_MAIN(testdraftattachment::TestDraftAttachment)
#include "TestDraftAttachment.moc"

// The draft box's image import: all or nothing within four attachments, the
// limit checked before reading and again at the end, failures that delete
// what the import made, a box that goes away mid-import, and which pasted
// things count as images.
#include "ComposerFixture.h"
#include "compose/core/DraftKeys.h"
#include "compose/NativeDraft.h"
#include "compose/PasteDraft.h"
#include "model/HostError.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace testdraftbox {

using namespace composerfixture;

namespace {
// A loader that yields its bytes at once, or fails with a text.
draftkeys::ImageLoader loader(QByteArray bytes, int *calls = nullptr)
{
    // Both the bytes and the optional counter pointer are captured by value. Each call of the
    // returned loader counts once before it either returns or throws, so a test can tell how many
    // loaders the box actually started.
    return [bytes, calls]() -> QCoro::Task<QByteArray> {
        if (calls)
            ++*calls;
        // An empty byte array makes the loader fail. It throws a HostError with the clipboard read
        // message instead of returning, which is how a row makes one image of several unreadable.
        if (bytes.isEmpty())
            throw HostError(QStringLiteral("无法读取剪贴板图片"));
        co_return bytes;
    };
}

// Builds a square PNG of the given side from the fixture's picture and encoding helpers. Different
// sides give different bytes, so images within a row are distinct.
QByteArray png(int side)
{
    return encoded(picture(side, side), "PNG");
}

// Counts the subfolders under the attachment root. Tests compare this to the number of
// attachments, so each attachment owns one folder, and a failed or discarded import must leave
// none of its own.
int folders()
{
    return QDir(draftattachment::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}
} // namespace

class TestDraftBox : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives how many attachments are already present, the images to import, how many
    // should be added, how many loaders should run, and the expected error text, which is empty
    // for none.
    void importIsAllOrNothing_data()
    {
        QTest::addColumn<int>("present");
        QTest::addColumn<QList<QByteArray>>("images");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("loaderCalls");
        QTest::addColumn<QString>("error");
        QTest::newRow("two and two") << 2 << QList<QByteArray>{png(10), png(12)} << 2 << 2 << QString();
        // Two present plus three new exceeds four. The row expects zero loader calls, so the limit
        // is checked before any loader runs.
        QTest::newRow("two and three: refused before reading")
            << 2 << QList<QByteArray>{png(10), png(11), png(12)} << 0 << 0
            << QStringLiteral("每条消息最多 4 个附件");
        // The second of three loaders throws. Two loader calls and nothing added show that loading
        // stops at the first failure, the third never starts, and the first image is dropped too.
        QTest::newRow("second of three unreadable") << 0 << QList<QByteArray>{png(10), QByteArray(), png(12)}
                                                    << 0 << 2 << QStringLiteral("无法读取剪贴板图片");
        // These bytes load but do not decode as a picture. They fail at conversion with a
        // different message, yet still stop the import after two loader calls.
        QTest::newRow("second of three not a picture")
            << 0 << QList<QByteArray>{png(10), QByteArray("nonsense"), png(12)} << 0 << 2
            << QStringLiteral("无法读取这张照片");
    }
    void importIsAllOrNothing()
    {
        QFETCH(int, present);
        QFETCH(QList<QByteArray>, images);
        QFETCH(int, added);
        QFETCH(int, loaderCalls);
        QFETCH(QString, error);
        ComposerFixture f;
        DraftState draft;
        QList<DraftAttachment> before;
        // Each pre-existing attachment is a real photo from an 8-pixel PNG, so it also has a
        // folder on disk that the final folder count includes.
        for (int i = 0; i < present; ++i)
            before << draftattachment::photo(png(8));
        draft.setAttachments(before);
        PasteDraft box(draft, {});
        int calls = 0;
        QList<draftkeys::ImageLoader> loaders;
        for (const QByteArray &image : images)
            loaders << loader(image, &calls);
        box.attach(loaders);
        // attach works asynchronously. QTRY_VERIFY spins the event loop until the draft stops
        // loading, after which the counts and the error are final.
        QTRY_VERIFY(!draft.loading());
        QCOMPARE(calls, loaderCalls);
        QCOMPARE(draft.attachments().size(), present + added);
        QCOMPARE(draft.attachments().mid(0, present), before); // earlier ones untouched, new ones after
        QCOMPARE(draft.error().value_or(QString()), error);
        QCOMPARE(folders(), present + added); // nothing of a failed import stays on disk
    }

    void aListThatGrewMeanwhileDiscardsTheImport()
    {
        ComposerFixture f;
        DraftState draft;
        draft.setAttachments({draftattachment::photo(png(8)), draftattachment::photo(png(8))});
        PasteDraft box(draft, {});
        // Two present plus two new exactly fits four when attach is called, so the import starts
        // and loading turns on.
        box.attach({loader(png(10)), loader(png(11))});
        QVERIFY(draft.loading());
        // Two more arrive from elsewhere while the pictures convert.
        QList<DraftAttachment> grown = draft.attachments();
        grown << draftattachment::photo(png(8)) << draftattachment::photo(png(8));
        // While the pictures convert, the list reaches four from outside. The final check counts
        // again, finds four plus two too many, and discards the import with the limit error.
        draft.setAttachments(grown);
        QTRY_VERIFY(!draft.loading());
        QCOMPARE(draft.attachments(), grown);
        QCOMPARE(draft.error(), std::optional<QString>(QStringLiteral("每条消息最多 4 个附件")));
        // Only the four outside attachments keep folders; the folders made for the two converted
        // images are removed.
        QCOMPARE(folders(), 4);
    }

    void whileLoadingOrDisabledNothingIsImported()
    {
        ComposerFixture f;
        DraftState draft;
        PasteDraft box(draft, {});
        // With the draft already loading, attach must return without calling any loader and
        // without setting an error.
        draft.setLoading(true);
        int calls = 0;
        box.attach({loader(png(10), &calls)});
        QCOMPARE(calls, 0);
        QCOMPARE(draft.error(), std::nullopt);
        draft.setLoading(false);
        // A disabled box likewise ignores attach, and loading stays false because no import was
        // started.
        box.setEnabled(false);
        box.attach({loader(png(10), &calls)});
        QCOMPARE(calls, 0);
        QVERIFY(!draft.loading());
        // A read-only view takes no images from a paste either.
        QMimeData mime;
        mime.setImageData(picture(10, 10));
        // attachImages returns whether the editor took the mime data. False here means the
        // read-only editor refused even a plain image.
        QVERIFY(!box.editor()->attachImages(&mime));
    }

    void aBoxClosedMidImportAddsNothing()
    {
        ComposerFixture f;
        DraftState draft;
        auto box = std::make_unique<PasteDraft>(draft, PasteDraft::Options{});
        // Two 300-pixel images keep the import busy long enough for the box to be destroyed while
        // loading is still true.
        box->attach({loader(png(300)), loader(png(300))});
        QVERIFY(draft.loading());
        // Destroying the box mid-import must still end loading, add nothing and set no error. The
        // folder check also retries, since removing what the import wrote may finish later.
        box.reset();
        QTRY_VERIFY(!draft.loading());
        QVERIFY(draft.attachments().isEmpty());
        QCOMPARE(draft.error(), std::nullopt);
        QTRY_COMPARE(folders(), 0);
    }

    void placeholderAndLabel()
    {
        ComposerFixture f;
        DraftState draft;
        PasteDraft box(draft, {});
        QCOMPARE(box.editor()->accessibleName(), QStringLiteral("消息"));
        QVERIFY(!box.placeholderShown()); // an empty placeholder draws nothing
        box.setPlaceholder(QStringLiteral("写点什么"));
        QVERIFY(box.placeholderShown());
        // Text set on the draft state is mirrored into the editor, and any text hides the
        // placeholder.
        draft.setText(QStringLiteral("有字"));
        QCOMPARE(box.editor()->toPlainText(), QStringLiteral("有字"));
        QVERIFY(!box.placeholderShown());
    }

    void heightFollowsTheLines_data()
    {
        QTest::addColumn<int>("measured");
        QTest::addColumn<int>("height");
        // With arguments 20, 1 and 5, the measured height is clamped between 20 and 100 and then 6
        // is added. So 0 gives 26, 60 gives 66, and 400 gives 106.
        QTest::newRow("empty") << 0 << 20 + 6;
        QTest::newRow("one line") << 20 << 20 + 6;
        QTest::newRow("three lines") << 60 << 60 + 6;
        QTest::newRow("twenty lines stop at five") << 400 << 100 + 6;
    }
    void heightFollowsTheLines()
    {
        QFETCH(int, measured);
        QFETCH(int, height);
        QCOMPARE(draftkeys::height(20, 1, 5, measured), height);
    }

    void aTrailingLineBreakMakesTheBoxTaller()
    {
        ComposerFixture f;
        DraftState draft;
        PasteDraft box(draft, {});
        // The box gets a width and is shown so its height comes from real text layout.
        box.resize(400, 30);
        box.show();
        draft.setText(QStringLiteral("一行"));
        const int one = box.height();
        // A trailing newline adds an empty last line, which must count toward the height.
        draft.setText(QStringLiteral("一行\n"));
        QVERIFY(box.height() > one);
        draft.setText(QString(20, u'\n'));
        const int most = box.height();
        // Twenty and thirty empty lines both pass the line cap, so the height stops growing.
        draft.setText(QString(30, u'\n'));
        QCOMPARE(box.height(), most);
    }

    void imagesOnAPasteboard_data()
    {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QString>("chosen");
        // PNG is chosen over TIFF even when listed second, while TIFF wins over JPEG. Text alone
        // yields an empty string, and text is passed over when an image is present.
        QTest::newRow("tiff then png") << QStringList{"image/tiff", "image/png"} << "image/png";
        QTest::newRow("tiff then jpeg") << QStringList{"image/tiff", "image/jpeg"} << "image/tiff";
        QTest::newRow("text only") << QStringList{"text/plain"} << "";
        QTest::newRow("text and an image") << QStringList{"text/plain", "image/jpeg"} << "image/jpeg";
    }
    void imagesOnAPasteboard()
    {
        QFETCH(QStringList, formats);
        QFETCH(QString, chosen);
        QCOMPARE(draftkeys::imageFormat(formats), chosen);
    }

    void copiedFilesAreImagesByExtension()
    {
        ComposerFixture f;
        // Copied files count as images by extension: the .png yields one loader, and the .txt
        // yields none and reports no images.
        const QString image = writeFile(f.home.path() + QStringLiteral("/shot.png"), png(10));
        const QString text = writeFile(f.home.path() + QStringLiteral("/notes.txt"), "hello");
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(image)});
        QCOMPARE(draftkeys::loaders(&files).size(), 1);
        QMimeData notes;
        notes.setUrls({QUrl::fromLocalFile(text)});
        QVERIFY(draftkeys::loaders(&notes).isEmpty());
        QVERIFY(!draftkeys::hasImages(&notes));
        // A picture over 20 MiB fails before it is read.
        const QString huge = f.home.path() + QStringLiteral("/huge.jpg");
        QFile file(huge);
        // resize sets the size one byte over maxBytes without writing any picture data. The size
        // message, rather than a decode error, shows the size check comes first.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(draftattachment::maxBytes + 1));
        file.close();
        QMimeData big;
        big.setUrls({QUrl::fromLocalFile(huge)});
        DraftState draft;
        PasteDraft box(draft, {});
        // attachImages still returns true because the mime data names an image file. The failure
        // appears later as the draft's error once loading ends.
        QVERIFY(box.editor()->attachImages(&big));
        QTRY_VERIFY(!draft.loading());
        QCOMPARE(draft.error(), std::optional<QString>(QStringLiteral("每张照片最多 20 MB")));
    }
};

} // namespace testdraftbox

QTEST_MAIN(testdraftbox::TestDraftBox)
#include "TestDraftBox.moc"

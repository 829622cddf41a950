// The attachment row: picking files within four attachments (nothing at all
// when too many are chosen), a file that fails keeping those before it,
// photos that no longer fit, chips that remove their copy, and the menu's
// state.
#include "ComposerFixture.h"
#include "compose/AttachmentPicker.h"
#include "compose/core/AttachmentRules.h"

#include <QAbstractButton>
#include <QTest>
#include <QToolButton>

namespace testattachmentpicker {

using namespace composerfixture;

namespace {
// Writes count small files named file-0.txt, file-1.txt and so on under folder, each holding its
// own index as text; a later call with the same folder rewrites the same names.
QStringList files(const QString &folder, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << writeFile(folder + QStringLiteral("/file-%1.txt").arg(i), QByteArray::number(i));
    return paths;
}
} // namespace

class TestAttachmentPicker : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives attachments present and being added, then expectations. A batch is admitted
    // only while the total stays within four (3+2 refused, 3+1 admitted), the menu is enabled
    // below four unless the first argument is true, even at zero, and the photo allowance is four
    // minus present, yet 1 when the list is already full.
    void admissionAndMenu_data()
    {
        QTest::addColumn<int>("present");
        QTest::addColumn<int>("adding");
        QTest::addColumn<bool>("admits");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<int>("photos");
        QTest::newRow("empty") << 0 << 4 << true << true << 4;
        QTest::newRow("three and two") << 3 << 2 << false << true << 1;
        QTest::newRow("three and one") << 3 << 1 << true << true << 1;
        QTest::newRow("two") << 2 << 2 << true << true << 2;
        QTest::newRow("full") << 4 << 1 << false << false << 1;
    }
    void admissionAndMenu()
    {
        QFETCH(int, present);
        QFETCH(int, adding);
        QFETCH(bool, admits);
        QFETCH(bool, menu);
        QFETCH(int, photos);
        QCOMPARE(attachmentrules::admits(present, adding), admits);
        QCOMPARE(attachmentrules::menuEnabled(false, present), menu);
        QVERIFY(!attachmentrules::menuEnabled(true, 0));
        QCOMPARE(attachmentrules::photoAllowance(present), photos);
    }

    // A refused batch adds nothing, sets the limit error, leaves loading off and fires one
    // attention haptic, all without waiting.
    void tooManyFilesImportNothing()
    {
        ComposerFixture f;
        DraftState draft;
        const QStringList three = files(f.home.path(), 3);
        draft.setAttachments({draftattachment::document(three[0]), draftattachment::document(three[1]),
                              draftattachment::document(three[2])});
        AttachmentPicker picker(draft);
        picker.importFiles(files(f.home.path(), 2));
        QCOMPARE(draft.attachments().size(), 3);
        QCOMPARE(draft.error(), std::optional<QString>(QStringLiteral("每条消息最多 4 个附件")));
        QVERIFY(!draft.loading());
        QCOMPARE(f.kit.hapticKinds(), QList<HapticKind>{HapticKind::attention});
        // One more fits, and then the menu closes.
        picker.importFiles(files(f.home.path(), 1));
        QTRY_VERIFY(!draft.loading());
        QCOMPARE(draft.attachments().size(), 4);
        QVERIFY(!picker.addButton()->isEnabled());
    }

    // Importing stops at the first failure: the folder fails, so file-0 stays, file-1 after it is
    // never added, and the error asks for a file.
    void aFailingFileKeepsThoseBeforeIt()
    {
        ComposerFixture f;
        DraftState draft;
        AttachmentPicker picker(draft);
        const QStringList good = files(f.home.path(), 2);
        picker.importFiles({good[0], f.home.path(), good[1]}); // a folder in the middle
        QTRY_VERIFY(!draft.loading());
        QCOMPARE(draft.attachments().size(), 1);
        QCOMPARE(draft.attachments().first().name, QStringLiteral("file-0.txt"));
        QCOMPARE(draft.error(), std::optional<QString>(QStringLiteral("请选择文件")));
        QCOMPARE(f.kit.hapticKinds().last(), HapticKind::attention);
    }

    // The empty q.png fails, so only the first photo is added and the third, though readable, is
    // not.
    void photosThatNoLongerFitFail()
    {
        ComposerFixture f;
        DraftState draft;
        AttachmentPicker picker(draft);
        const QString photo =
            writeFile(f.home.path() + QStringLiteral("/p.png"), encoded(picture(40, 30), "PNG"));
        const QString broken = writeFile(f.home.path() + QStringLiteral("/q.png"), QByteArray());
        picker.importPhotos({photo, broken, photo});
        QTRY_VERIFY(!draft.loading());
        QCOMPARE(draft.attachments().size(), 1);
        QVERIFY(draft.attachments().first().isPhoto);
        QCOMPARE(draft.error(), std::optional<QString>(QStringLiteral("无法读取所选照片")));
        // A full list refuses the next photo with the same text.
        QList<DraftAttachment> full = draft.attachments();
        const QStringList more = files(f.home.path(), 3);
        for (const QString &path : more)
            full << draftattachment::document(path);
        // With four attachments and the error cleared, the next photo is refused and the same read
        // error comes back.
        draft.setAttachments(full);
        draft.setError(std::nullopt);
        picker.importPhotos({photo});
        QTRY_VERIFY(!draft.loading());
        QCOMPARE(draft.attachments().size(), 4);
        QCOMPARE(draft.error(), std::optional<QString>(QStringLiteral("无法读取所选照片")));
    }

    // The chip is found by an object name built from the attachment's id without braces; clicking
    // it removes only b, deletes b's private folder, leaves a's file in place and fires an action
    // haptic.
    void aChipRemovesItsCopy()
    {
        ComposerFixture f;
        DraftState draft;
        const QStringList paths = files(f.home.path(), 3);
        const DraftAttachment a = draftattachment::document(paths[0]);
        const DraftAttachment b = draftattachment::document(paths[1]);
        const DraftAttachment c = draftattachment::document(paths[2]);
        draft.setAttachments({a, b, c});
        AttachmentPicker picker(draft);
        picker.show();
        auto *chip = picker.findChild<QAbstractButton *>(QStringLiteral("attachmentChip-") +
                                                         b.id.toString(QUuid::WithoutBraces));
        QVERIFY(chip);
        QCOMPARE(chip->accessibleName(), QStringLiteral("移除附件 file-1.txt"));
        QTest::mouseClick(chip, Qt::LeftButton);
        QCOMPARE(draft.attachments(), (QList<DraftAttachment>{a, c}));
        QVERIFY(!QFileInfo::exists(draftattachment::folder(b.id)));
        QVERIFY(QFileInfo::exists(a.file));
        QCOMPARE(f.kit.hapticKinds().last(), HapticKind::action);
    }
};

} // namespace testattachmentpicker

// QTEST_MAIN creates a full application here, since the picker and its chips are widgets that get
// shown and clicked.
QTEST_MAIN(testattachmentpicker::TestAttachmentPicker)
#include "TestAttachmentPicker.moc"

// The batch sheet in the window's sheet slot, as main builds the window
// against the stand-in host, while a batch runs: Escape, a close of the
// slot's dialog, a conversation asked for from outside (as a notification
// does) and another screen asked for (as the settings command does) leave
// the sheet where it is, and every conversation is archived; once the batch
// has ended, Escape closes the sheet.
#include "../app/ApplicationWorld.h"
#include "TemporaryHome.h"
#include "library/BatchSessionView.h"
#include "window/MiddleView.h"
#include "window/core/SheetKinds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace testbatchsheetintheslot {

class TestBatchSheetInTheSlot : public QObject
{
    Q_OBJECT

private slots:
    void aRunningBatchKeepsItsSheet()
    {
        TemporaryHome home;
        ApplicationWorld world;
        QStringList conversations;
        for (int i = 0; i < 3; ++i) {
            conversations.append(world.finishedConversation());
            QVERIFY(!conversations.last().isEmpty());
        }
        QVERIFY(world.start());
        MiddleView *desktop = world.desktop();
        desktop->setSheet(SheetKind::batch);
        QPointer<QDialog> slot = desktop->sheetDialog();
        QVERIFY(slot);
        auto *sheet = slot->findChild<BatchSessionView *>();
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->contextIsCurrent() && sheet->candidates().size() == 3, 30000);
        sheet->toggleAll();
        // Each archive takes a while at the host, so everything below is
        // asked for while the batch still has conversations left.
        world.host.injectFaults(
            QJsonArray{QJsonObject{{"method", "PUT"}, {"path", "library"}, {"delayMs", 700}, {"times", 3}}});
        sheet->request(LibraryChoice::Action::archive);
        auto *alert = sheet->findChild<QDialog *>(QStringLiteral("bulkConfirmDialog"));
        QVERIFY(alert);
        QSignalSpy finished(sheet, &BatchSessionView::batchFinished);
        alert->findChild<QAbstractButton *>(QStringLiteral("bulkConfirmAction"))->click();
        QVERIFY(sheet->busy());

        const auto stays = [&] {
            QCoreApplication::processEvents();
            return desktop->sheet() == SheetKind::batch && desktop->sheetDialog() == slot && slot &&
                   slot->isVisible() && sheet->isVisible() && sheet->busy();
        };
        QTest::keyClick(sheet->findChild<QWidget *>(QStringLiteral("bulkSearch")), Qt::Key_Escape);
        QVERIFY(stays());
        QTest::keyClick(slot, Qt::Key_Escape);
        QVERIFY(stays());
        QVERIFY(!slot->close());
        QVERIFY(stays());
        world.workspace().setRequestedSessionID(conversations.first());
        QVERIFY(stays());
        desktop->setSheet(SheetKind::settings);
        QVERIFY(stays());

        QVERIFY(finished.wait(30000));
        QVERIFY(sheet->failures().isEmpty());
        QCOMPARE(world.host.requestCount(QStringLiteral("PUT library")), 3);
        QCOMPARE(*sheet->summary(), L("已归档 {0} 条会话", "3"));
        QVERIFY(slot->isVisible());

        // Ended, Escape closes it as before.
        QTest::keyClick(sheet->findChild<QWidget *>(QStringLiteral("bulkSearch")), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop->sheet(), 10000);
        QTRY_VERIFY(!slot);
    }
};

} // namespace testbatchsheetintheslot

QTEST_MAIN(testbatchsheetintheslot::TestBatchSheetInTheSlot)
#include "TestBatchSheetInTheSlot.moc"

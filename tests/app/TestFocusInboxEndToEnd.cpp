// The focus inbox in the application as main builds it (Application and its
// screens) against the stand-in host, opened from the sidebar's inbox row:
// - on the board of the newer inbox a card is marked done, one is dropped on
//   "放着" and one into the drawer, a live run is ended keeping its queue, a
//   question is copied (the host counts it), a card whose revision moved is
//   refused and says so, and opening an item closes the sheet onto it;
// - in the older inbox the card menu's marks reach the host.
#include "FocusInboxWorld.h"
#include "window/core/SheetKinds.h"
#include "focus/FocusBoard.h"
#include "focus/FocusCard.h"
#include "focus/FocusInboxList.h"
#include "focus/FocusSpring.h"
#include "focus/FocusInboxSheet.h"
#include "focus/core/FocusInboxService.h"
#include "platform/Defaults.h"
#include "ui-kit/Look.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QJsonArray>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace testfocusinboxendtoend {

using namespace focusinbox;

class TestFocusInboxEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // Opened from the sidebar's row, the inbox sheet takes its ideal size as
    // far as the window leaves room; wide enough, it shows the board.
    void theSheetOpensAtItsIdealSize_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("sheet");
        QTest::addColumn<bool>("board");
        QTest::newRow("room for it") << QSize(1400, 900) << QSize(1180, 720) << true;
        QTest::newRow("a smaller window") << QSize(1000, 680) << QSize(1000, 680) << true;
        QTest::newRow("too narrow for the board") << QSize(850, 600) << QSize(850, 600) << false;
    }
    void theSheetOpensAtItsIdealSize()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, sheet);
        QFETCH(bool, board);
        FocusWorld world;
        QVERIFY(world.start());
        world.app->chatWindow()->resize(window);
        QCOMPARE(world.app->chatWindow()->size(), window);
        auto *row =
            world.app->chatWindow()->findChild<QAbstractButton *>(QStringLiteral("sidebarFocusInbox"));
        QVERIFY(row);
        QTRY_VERIFY_WITH_TIMEOUT(row->isEnabled(), 30000);
        row->click();
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop()->sheetDialog(), 30000);
        QDialog *dialog = world.desktop()->sheetDialog();
        QCOMPARE(dialog->objectName(), QStringLiteral("sheet-focusInbox"));
        QCOMPARE(dialog->size(), sheet);
        auto *inbox = dialog->findChild<FocusInboxSheet *>(QStringLiteral("focusInboxSheet"));
        QVERIFY(inbox);
        QTRY_VERIFY_WITH_TIMEOUT(world.inbox().state().focus().has_value(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(inbox->showsBoard(), board, 30000);
    }

    void theBoardTriagesCards()
    {
        FocusWorld world;
        QVERIFY(world.start());
        FocusInboxSheet *sheet = world.openInbox();
        QVERIFY(sheet);
        QVERIFY(world.inbox().state().inboxSheetOpen());
        QTRY_VERIFY_WITH_TIMEOUT(sheet->showsBoard(), 30000);
        FocusBoard *board = sheet->board();
        QTRY_VERIFY_WITH_TIMEOUT(board->card(QStringLiteral("demo:showcase-read")), 30000);

        // Done, from the card's chip.
        auto *done = board->findChild<QAbstractButton *>(QStringLiteral("focusDone-showcase-read"));
        QVERIFY(done);
        done->click();
        QTRY_COMPARE_WITH_TIMEOUT(world.columnOf("showcase-read"), QStringLiteral("settled"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(world.inbox().state().toast().has_value(), 30000);

        // Dropped on "放着": put away until the morning.
        auto *parked = board->findChild<QWidget *>(QStringLiteral("focusBoardColumn-parked"));
        QVERIFY(parked);
        dropText(parked, QStringLiteral("demo:showcase-settled-01"));
        QTRY_COMPARE_WITH_TIMEOUT(world.columnOf("showcase-settled-01"), QStringLiteral("parked"), 30000);
        QCOMPARE(world.host.lastBody("POST union-focus").value("disp").toObject().value("kind").toString(),
                 QStringLiteral("later"));

        // Dropped into the drawer: done and put away.
        QTRY_VERIFY_WITH_TIMEOUT(board->findChild<QWidget *>(QStringLiteral("focusBoardColumn-settled")),
                                 30000);
        dropText(board->findChild<QWidget *>(QStringLiteral("focusBoardColumn-settled")),
                 QStringLiteral("demo:showcase-question"));
        QTRY_COMPARE_WITH_TIMEOUT(world.columnOf("showcase-question"), QStringLiteral("settled"), 30000);
        // A string that names no card is refused without a request.
        const int posts = world.host.requestCount("POST union-focus");
        dropText(board->findChild<QWidget *>(QStringLiteral("focusBoardColumn-parked")),
                 QStringLiteral("nobody"));
        QCOMPARE(world.host.requestCount("POST union-focus"), posts);

        // The drawer opens on its spring and stays open.
        world.look.setReduceMotion(false);
        QAbstractButton *drawer = nullptr;
        for (auto *button : board->findChildren<QAbstractButton *>(QStringLiteral("focusColumn-settled")))
            if (button->isVisible())
                drawer = button;
        QVERIFY(drawer);
        const bool wasOpen = Defaults::shared().boolean(focusboard::drawerKey).value_or(false);
        drawer->click();
        FocusSpringCover *cover = FocusSpringCover::on(board);
        QVERIFY(cover);
        QCOMPARE(cover->spring().response, 0.18);
        QSignalSpy settled(cover, &FocusSpringCover::settled);
        QVERIFY(settled.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(!board->findChild<FocusSpringCover *>(), 30000);
        QCOMPARE(Defaults::shared().boolean(focusboard::drawerKey).value_or(false), !wasOpen);

        // A live run ended, its queue kept.
        FocusCard *running = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((running = board->card(QStringLiteral("demo:showcase-running"))), 30000);
        QMenu menu;
        QAction *endLive = menuAction(running, QStringLiteral("focusEndLive-showcase-running"), menu);
        QVERIFY(endLive);
        QCOMPARE(endLive->text(), QString::fromUtf8("停掉它，不再提醒…"));
        endLive->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(running->openDialog(), 30000);
        auto *keep = running->openDialog()->findChild<QAbstractButton *>(QStringLiteral("focusEndLive-keep"));
        QVERIFY(keep);
        keep->click();
        QTRY_COMPARE_WITH_TIMEOUT(world.host.lastBody("POST union-focus").value("action").toString(),
                                  QStringLiteral("end_live"), 30000);
        const QJsonObject ended = world.host.lastBody("POST union-focus");
        QCOMPARE(ended.value("queue").toString(), QStringLiteral("keep"));
        QCOMPARE(ended.value("jobId").toString(), QStringLiteral("showcase-job-running"));
    }

    void questionsCopiesConflictsAndOpening()
    {
        FocusWorld world;
        QVERIFY(world.start());
        // A real conversation to open, finished before the inbox is read.
        const QJsonObject body{{"kind", "prompt"},
                               {"accountId", "demo"},
                               {"prompt", "你好"},
                               {"cwd", QDir::homePath()},
                               {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        const QString job =
            world.host.call("POST", "jobs", body).value("job").toObject().value("id").toString();
        QString session;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QJsonObject record = world.host.call("GET", "jobs/" + job).value("job").toObject();
                session = record.value("sessionId").toString();
                return record.value("status").toString() == u"exited";
            },
            30000));
        await(world.workspace().sync(true));
        FocusInboxSheet *sheet = world.openInbox();
        QVERIFY(sheet);
        FocusBoard *board = sheet->board();

        // Copying the question's text: the host counts it.
        QAbstractButton *copy = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (copy = board->findChild<QAbstractButton *>(QStringLiteral("copyQuestion-showcase-question"))),
            30000);
        copy->click();
        QCOMPARE(QApplication::clipboard()->text(),
                 QString::fromUtf8("订单要放进哪种数据库？SQLite 还是 Postgres？"));
        QTRY_COMPARE_WITH_TIMEOUT(world.informed().value("took").toArray().size(), 1, 30000);
        const QJsonObject took = world.informed().value("took").toArray().first().toObject();
        QCOMPARE(took.value("how").toString(), QStringLiteral("copied"));
        QCOMPARE(took.value("sessionId").toString(), QStringLiteral("showcase-question"));

        // The card changed on the host since it was read: the host refuses
        // the action, and the card says so once the inbox is read again.
        world.host.injectFaults(QJsonArray{QJsonObject{{"method", "POST"},
                                                       {"path", "union-focus"},
                                                       {"status", 409},
                                                       {"body", "{\"ok\":false,\"conflict\":true}"}}});
        auto *doneChip = board->findChild<QAbstractButton *>(QStringLiteral("focusDone-showcase-running"));
        QVERIFY(doneChip);
        doneChip->click();
        QLabel *error = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (error = board->findChild<QLabel *>(QStringLiteral("focusCardError-showcase-running"))) &&
                error->isVisible(),
            30000);
        QCOMPARE(error->text(), QString::fromUtf8("这张卡刚刚变了，已刷新"));
        QCOMPARE(world.columnOf("showcase-running"), QStringLiteral("running"));

        // Opening an item closes the sheet onto its conversation.
        QAbstractButton *open = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (open = board->findChild<QAbstractButton *>(QStringLiteral("focusItem-") + session)), 30000);
        open->click();
        QTRY_VERIFY_WITH_TIMEOUT(!world.desktop()->sheetDialog(), 30000);
        QVERIFY(world.desktop()->selection());
        QCOMPARE(world.desktop()->selection()->id, session);
        QVERIFY(!world.inbox().state().inboxSheetOpen());
        QTRY_VERIFY_WITH_TIMEOUT(world.informed().value("view").toArray().size() >= 1, 30000);
    }

    void theOlderInboxTakesTheMenusMarks()
    {
        FocusWorld world(true);
        QVERIFY(world.start());
        QVERIFY(!world.app->focusInbox().inboxVersion());
        FocusInboxSheet *sheet = world.openInbox();
        QVERIFY(sheet);
        QVERIFY(!world.inbox().state().focus()->is138());
        // The list, narrower than the board.
        world.desktop()->sheetDialog()->resize(760, 640);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->showsBoard(), 30000);
        FocusInboxList *list = sheet->list();
        FocusCard *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = list->card(QStringLiteral("demo:showcase-read"))), 30000);

        // An inbox of the older model sets no marks by hand: the menu offers
        // following and done.
        QMenu menu;
        card->fillMenu(&menu);
        QStringList texts;
        for (QAction *action : menu.actions())
            texts.append(action->text());
        QCOMPARE(texts, (QStringList{QString::fromUtf8("关注"), QString::fromUtf8("处理完了")}));
        menu.actions().first()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(world.host.lastBody("POST union-focus").value("action").toString(),
                                  QStringLiteral("follow"), 30000);
        QCOMPARE(world.host.lastBody("POST union-focus").value("followed").toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(world.item("showcase-read") && world.item("showcase-read")->followed, 30000);

        QTRY_VERIFY_WITH_TIMEOUT(
            (card = list->card(QStringLiteral("demo:showcase-read"))) && card->item().followed, 30000);
        QMenu second;
        QAction *done = menuAction(card, QStringLiteral("focusMenuDone-showcase-read"), second);
        QVERIFY(done);
        done->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(world.host.lastBody("POST union-focus").value("action").toString(),
                                  QStringLiteral("resolve"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            world.item("showcase-read") && world.item("showcase-read")->bucket == u"resolved", 30000);
    }
};

} // namespace testfocusinboxendtoend

QTEST_MAIN(testfocusinboxendtoend::TestFocusInboxEndToEnd)
#include "TestFocusInboxEndToEnd.moc"

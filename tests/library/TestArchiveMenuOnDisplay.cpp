// The archived list's row menu on a real X server under a window manager, in
// the application as main builds it against the stand-in host: a row's menu
// opened with a real right click on the row, or a real click on the row's
// "…" button, stays open while the list's own refresh (every 4 s while shown)
// finds the host changed and builds its rows again. The menu outlives the row
// it was opened on; an item picked afterwards acts on its conversation while
// that is still archived, and does nothing once the conversation has left the
// list; closed, the menu simply goes.
#include "../app/ApplicationWorld.h"
#include "DisplayInput.h"
#include "TemporaryHome.h"
#include "window/core/SheetKinds.h"
#include "window/MiddleView.h"
#include "library/ArchivedList.h"
#include "library/LibraryConfirmationView.h"
#include "workspace/SessionLists.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace testarchivemenuondisplay {

namespace {
// The row of the conversation the list shows now (rows it replaced may
// linger hidden until they are deleted).
QWidget *shownRow(ArchivedList *archive, const QString &id)
{
    for (QWidget *row : archive->findChildren<QWidget *>(QStringLiteral("archivedRow-") + id))
        if (row->isVisibleTo(archive))
            return row;
    return nullptr;
}

QPoint middle(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Puts the pointer on `widget` once it has come to rest where a person would
// aim at it: the window manager may still be placing its window.
bool aimAt(DisplayInput &input, QWidget *widget)
{
    return QTest::qWaitFor(
        [&] {
            const QPoint aim = middle(widget);
            input.moveTo(aim);
            return middle(widget) == aim && widget->underMouse();
        },
        10000);
}

bool clickAt(DisplayInput &input, QWidget *widget, Qt::MouseButton button = Qt::LeftButton)
{
    if (!aimAt(input, widget))
        return false;
    input.press(button);
    input.release(button);
    return true;
}

// The application opened as main opens it, the host paired while the window
// shows.
struct ArchiveMenuWorld : ApplicationWorld
{
    ArchiveMenuWorld() : ApplicationWorld({StandInHost::Options()}) {}

    bool open()
    {
        return openOnDisplay();
    }

    // Archives, restores or renames a conversation on the host itself, as
    // another computer would; the window hears of it at its next sync.
    bool organizeOnHost(const QString &action, const QString &id)
    {
        const QJsonObject body{{"accountId", host.demoAccount()},
                               {"key", id},
                               {"action", action},
                               {"title", QStringLiteral("改过的标题")}};
        return host.call("PUT", QStringLiteral("library"), body).value("ok").toBool();
    }

    // The archived list as a person reaches it: the window's "设置…" command
    // and the settings screen's "已归档会话", clicked.
    ArchivedList *openArchive(DisplayInput &input)
    {
        QAction *command = app->chatWindow()->findChild<QAction *>(QStringLiteral("commandSettings"));
        if (!command)
            return nullptr;
        command->trigger();
        QAbstractButton *entry = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    for (auto *button : app->chatWindow()->findChildren<QAbstractButton *>(
                             QStringLiteral("settingsArchive")))
                        if (button->isVisible())
                            entry = button;
                    return entry != nullptr;
                },
                10000))
            return nullptr;
        if (!clickAt(input, entry))
            return nullptr;
        ArchivedList *archive = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                QDialog *dialog = desktop()->sheetDialog();
                archive = dialog ? dialog->findChild<ArchivedList *>() : nullptr;
                return desktop()->sheet() == SheetKind::archive && archive && archive->isVisible();
            },
            10000);
        return archive;
    }
};
} // namespace

class TestArchiveMenuOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void aRowMenuOutlivesTheRefreshThatReplacesItsRow_data()
    {
        QTest::addColumn<QString>("onHost");  // what the host does to which conversation
        QTest::addColumn<bool>("toTheOther"); // done to the other conversation, not the row's
        QTest::addColumn<QString>("picked");  // the item then picked; none: the menu is closed
        QTest::addColumn<bool>("asks");       // whether the pick asks to restore the row's conversation
        QTest::addColumn<bool>("byButton");   // opened by the row's "…" button, not by a right click

        QTest::newRow("another archived, restore picked")
            << "archive" << true << "restoreSession" << true << false;
        QTest::newRow("renamed, restore picked") << "rename" << false << "restoreSession" << true << false;
        QTest::newRow("restored elsewhere, restore picked")
            << "restore" << false << "restoreSession" << false << false;
        QTest::newRow("another archived, menu closed") << "archive" << true << QString() << false << false;
        // The button's press used to run the menu in a loop of its own, in
        // which the refresh deleted the button, and the menu with it.
        QTest::newRow("button, another archived, restore picked")
            << "archive" << true << "restoreSession" << true << true;
        QTest::newRow("button, restored elsewhere, restore picked")
            << "restore" << false << "restoreSession" << false << true;
        QTest::newRow("button, another archived, menu closed")
            << "archive" << true << QString() << false << true;
    }

    void aRowMenuOutlivesTheRefreshThatReplacesItsRow()
    {
        QFETCH(QString, onHost);
        QFETCH(bool, toTheOther);
        QFETCH(QString, picked);
        QFETCH(bool, asks);
        QFETCH(bool, byButton);

        DisplayInput input;
        QVERIFY(input.ready());
        TemporaryHome home;
        ArchiveMenuWorld world;
        QVERIFY(world.open());
        const QString id = world.finishedConversation();
        const QString other = world.finishedConversation();
        QVERIFY(!id.isEmpty() && !other.isEmpty());
        QVERIFY(world.organizeOnHost(QStringLiteral("archive"), id));
        await(world.workspace().sync(true));

        ArchivedList *archive = world.openArchive(input);
        QVERIFY(archive);
        QTRY_VERIFY_WITH_TIMEOUT(shownRow(archive, id), 30000);
        QPointer<QWidget> row = shownRow(archive, id);

        // Once the menu shows, the host changes; the list's next refresh
        // reads it and builds its rows again while the menu is open.
        QPointer<QMenu> menu;
        bool opened = false;
        QTimer during;
        during.setInterval(10);
        connect(&during, &QTimer::timeout, [&] {
            auto *shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!shown || !shown->isVisible())
                return;
            during.stop();
            menu = shown;
            opened = true;
            QVERIFY(world.organizeOnHost(onHost, toTheOther ? other : id));
        });
        during.start();
        if (byButton) {
            auto *more = row->findChild<QAbstractButton *>(QStringLiteral("archivedOptions-") + id);
            QVERIFY(more);
            QVERIFY(clickAt(input, more));
        } else {
            QVERIFY(clickAt(input, row, Qt::RightButton));
        }
        QTRY_VERIFY_WITH_TIMEOUT(opened, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!row, 30000);

        // The menu is still there, over the list's new rows.
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(bool(shownRow(archive, id)), onHost != u"restore", 10000);
        if (toTheOther)
            QTRY_VERIFY_WITH_TIMEOUT(shownRow(archive, other), 10000);
        if (picked.isEmpty()) {
            input.key(Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!menu, 10000);
        } else {
            QAction *item = menu->findChild<QAction *>(picked);
            QVERIFY(item);
            input.moveTo(menu->mapToGlobal(menu->actionGeometry(item).center()));
            input.press();
            input.release();
            QTRY_VERIFY_WITH_TIMEOUT(!menu, 10000);
        }

        // The pick reached the list's confirmation only while the row's
        // conversation was still archived, and then asks about that one.
        const LibraryConfirmationView *confirmation = archive->libraryConfirmation();
        QCOMPARE(confirmation->state().item.has_value(), asks);
        QCOMPARE(bool(confirmation->dialog()), asks);
        if (!asks)
            return;
        QCOMPARE(confirmation->state().item->action, LibraryChoice::Action::restore);
        QCOMPARE(confirmation->state().item->key, id);
        QVERIFY(QTest::qWaitForWindowActive(confirmation->dialog(), 10000));
        auto *restore =
            confirmation->dialog()->findChild<QAbstractButton *>(QStringLiteral("libraryConfirmAction"));
        QVERIFY(restore);
        QVERIFY(clickAt(input, restore));
        // Restored on the host: it leaves the list and comes back among the
        // window's conversations.
        QTRY_VERIFY_WITH_TIMEOUT(!shownRow(archive, id), 30000);
        const auto listed = [&] {
            for (const Conversation &conversation : world.workspace().sessionLists().sessions())
                if (conversation.id == id)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), 30000);
    }
};

} // namespace testarchivemenuondisplay

QTEST_MAIN(testarchivemenuondisplay::TestArchiveMenuOnDisplay)
#include "TestArchiveMenuOnDisplay.moc"

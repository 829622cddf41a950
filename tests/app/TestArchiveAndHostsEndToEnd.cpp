// Bringing conversations back and looking after saved hosts, in the
// application as main builds it (Application and its screens) against
// stand-in hosts:
// - a conversation archived from the sidebar's row menu is restored from the
//   archived list and shows in the sidebar again, without a restart;
// - one deleted from the sidebar waits under "recently deleted" with the
//   host's deadline and is recovered from there;
// - an archived one deleted from the archived list moves to "recently
//   deleted" while the list is open;
// - the footer's "主机设置…" opens the selected host's settings: a new name
//   and a typed token are kept across a restart, and the window reaches the
//   host with the new token at once;
// - removing a host there revokes this computer on that host and moves the
//   window to the next saved host; removing the last one brings back the
//   first-run screen.
// The archived list is opened from the settings screen, the host settings
// from the footer's account menu. Renders of the host settings in both looks
// are saved under the build folder's "renders/host-settings".
#include "Await.h"
#include "ApplicationWorld.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/core/SheetKinds.h"
#include "window/Sidebar.h"
#include "window/MiddleView.h"
#include "window/SidebarAccountFooter.h"
#include "window/SidebarList.h"
#include "library/ArchivedList.h"
#include "pairing/HostPairingView.h"
#include "pairing/core/RelayInvite.h"
#include "workspace/SessionLists.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace testarchiveandhostsendtoend {

namespace {
// A visible widget of that name anywhere in the application.
template <class T = QWidget> T *shown(const QString &name)
{
    for (QWidget *widget : QApplication::allWidgets())
        if (widget->objectName() == name && widget->isVisible())
            if (auto *typed = qobject_cast<T *>(widget))
                return typed;
    return nullptr;
}

// Whether a widget of that name under `root` is shown there (rows the list
// replaced may linger hidden until they are deleted).
bool shownIn(QWidget *root, const QString &name)
{
    for (QWidget *widget : root->findChildren<QWidget *>(name))
        if (widget->isVisibleTo(root))
            return true;
    return false;
}

// Runs `open`, which shows a menu (a popup, or one that waits in its own
// loop), and picks the item named `name` once the menu shows. `offered`
// receives the names of the menu's items. False when no menu came or it
// had no such item enabled.
bool pick(const std::function<void()> &open, const QString &name, QStringList *offered = nullptr)
{
    bool came = false;
    QAction *chosen = nullptr;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        came = true;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            if (offered)
                offered->append(action->objectName());
            if (action->objectName() == name && action->isEnabled())
                chosen = action;
        }
        menu->close();
        // The menu is only closed: its actions live until the loop turns.
        if (chosen)
            chosen->trigger();
    });
    poll.start();
    open();
    (void)QTest::qWaitFor([&] { return came; }, 10000);
    poll.stop();
    return chosen != nullptr;
}

// A device token of this computer, handed out by `host` for its own token.
QString deviceToken(StandInHost &host)
{
    return host.call("POST", QStringLiteral("pair?action=exchange&name=%1").arg(pairedDeviceName()))
        .value("token")
        .toString();
}

int devicesOn(StandInHost &host)
{
    return int(host.call("GET", QStringLiteral("pair")).value("devices").toArray().size());
}

struct ArchiveHostsWorld : ApplicationWorld
{
    using ApplicationWorld::ApplicationWorld;

    SidebarListView *list() { return desktop() ? desktop()->sidebarWidget()->list() : nullptr; }
    // The row of the conversation in the sidebar, -1 when it is not listed.
    int sidebarRow(const QString &id)
    {
        SidebarListView *view = list();
        if (!view)
            return -1;
        const QList<SidebarEntry> &entries = view->listModel()->entries();
        for (int row = 0; row < entries.size(); ++row)
            if (entries[row].conversation && entries[row].conversation->id == id)
                return row;
        return -1;
    }
    bool sidebarLists(const QString &id) { return sidebarRow(id) >= 0; }

    // Picks `name` in the conversation's row menu, opened by the menu key.
    bool pickInRowMenu(const QString &id, const QString &name)
    {
        const int row = sidebarRow(id);
        if (row < 0)
            return false;
        SidebarListView *view = list();
        view->setFocus(Qt::OtherFocusReason);
        view->setCurrentIndex(view->listModel()->index(row));
        return pick([view] { QTest::keyClick(view, Qt::Key_Menu); }, name);
    }

    // The archived list, opened as a user reaches it: "设置…" (Ctrl+,) and
    // the settings screen's "已归档会话".
    ArchivedList *openArchive()
    {
        QAction *command = app->chatWindow()->findChild<QAction *>(QStringLiteral("commandSettings"));
        if (!command)
            return nullptr;
        command->trigger();
        QAbstractButton *entry = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (entry = shown<QAbstractButton>(QStringLiteral("settingsArchive"))); }, 10000))
            return nullptr;
        entry->click();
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

    // Picks `name` in the menu of an archived row, opened from the keyboard
    // on its options button.
    bool pickInArchive(ArchivedList *archive, const QString &id, const QString &name, QStringList *offered)
    {
        QToolButton *options = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (auto *button : archive->findChildren<QToolButton *>("archivedOptions-" + id))
                    if (button->isVisibleTo(archive))
                        options = button;
                return options != nullptr;
            },
            10000);
        if (!options)
            return false;
        options->setFocus(Qt::TabFocusReason);
        return pick([options] { QTest::keyClick(options, Qt::Key_Space); }, name, offered);
    }

    // Answers the library's confirmation with its action.
    bool confirmChoice()
    {
        QAbstractButton *action = nullptr;
        if (!QTest::qWaitFor([&] { return (action = shown<QAbstractButton>("libraryConfirmAction")); },
                             10000))
            return false;
        action->click();
        return true;
    }

    bool archivedRowShown(ArchivedList *archive, const QString &id)
    {
        return shownIn(archive, "archivedRow-" + id);
    }

    // The host settings of the window's host, opened from the footer.
    HostPairingView *openHostSettings()
    {
        SidebarAccountFooter *footer = nullptr;
        for (auto *candidate : app->chatWindow()->findChildren<SidebarAccountFooter *>())
            if (candidate->isVisible())
                footer = candidate;
        if (!footer || !pick([footer] { footer->click(); }, QStringLiteral("manageHost")))
            return nullptr;
        HostPairingView *form = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                QDialog *dialog = desktop() ? desktop()->sheetDialog() : nullptr;
                form = dialog ? dialog->findChild<HostPairingView *>() : nullptr;
                return form && form->isVisible();
            },
            10000);
        return form;
    }

    // Removes the window's host through its settings.
    bool removeThroughSettings()
    {
        HostPairingView *form = openHostSettings();
        if (!form)
            return false;
        QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("removeHost")), Qt::LeftButton);
        if (!form->removalConfirmation())
            return false;
        QTest::mouseClick(
            form->removalConfirmation()->findChild<QPushButton *>(QStringLiteral("confirmRemove")),
            Qt::LeftButton);
        return true;
    }

    SavedHost saved(const StandInHost &on)
    {
        for (const SavedHost &entry : workspace().book().hosts)
            if (entry.pairing.address == on.pairing().address)
                return entry;
        return {};
    }
};
} // namespace

class TestArchiveAndHostsEndToEnd : public QObject
{
    Q_OBJECT

    static QString folder()
    {
        const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/host-settings");
        QDir().mkpath(path);
        return QDir(path).absolutePath();
    }

private slots:
    void anArchivedConversationIsRestoredFromTheArchivedList()
    {
        TemporaryHome home;
        ArchiveHostsWorld world;
        QVERIFY(world.start());
        const QString id = world.finishedConversation();
        QVERIFY(!id.isEmpty());
        await(world.workspace().sync(true));
        QTRY_VERIFY_WITH_TIMEOUT(world.sidebarLists(id), 30000);

        // Archiving asks nothing: the row leaves the sidebar at once.
        QVERIFY(world.pickInRowMenu(id, QStringLiteral("archiveSession")));
        QTRY_VERIFY_WITH_TIMEOUT(!world.sidebarLists(id), 30000);

        ArchivedList *archive = world.openArchive();
        QVERIFY(archive);
        QTRY_VERIFY_WITH_TIMEOUT(world.archivedRowShown(archive, id), 30000);
        QVERIFY(shownIn(archive, QStringLiteral("archivedSection-archived")));
        QVERIFY(!shownIn(archive, QStringLiteral("recoverUntil-") + id));
        // An archived conversation can be renamed, restored or deleted.
        QStringList offered;
        QVERIFY(world.pickInArchive(archive, id, QStringLiteral("restoreSession"), &offered));
        QCOMPARE(offered, (QStringList{"renameSession", "restoreSession", "deleteSession"}));
        QVERIFY(world.confirmChoice());

        // Back in the sidebar, gone from the list, and active on the host.
        QTRY_VERIFY_WITH_TIMEOUT(world.sidebarLists(id), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!world.archivedRowShown(archive, id), 30000);
        QVERIFY(shown<QWidget>(QStringLiteral("archivedList")));
        QVERIFY(world.workspace().sessionLists().archived().isEmpty());
    }

    void aDeletedConversationIsRecoveredFromRecentlyDeleted()
    {
        TemporaryHome home;
        ArchiveHostsWorld world;
        QVERIFY(world.start());
        const QString id = world.finishedConversation();
        QVERIFY(!id.isEmpty());
        await(world.workspace().sync(true));
        QTRY_VERIFY_WITH_TIMEOUT(world.sidebarLists(id), 30000);

        // Deleting asks first.
        QVERIFY(world.pickInRowMenu(id, QStringLiteral("deleteSession")));
        QVERIFY(world.confirmChoice());
        QTRY_VERIFY_WITH_TIMEOUT(!world.sidebarLists(id), 30000);

        ArchivedList *archive = world.openArchive();
        QVERIFY(archive);
        QTRY_VERIFY_WITH_TIMEOUT(world.archivedRowShown(archive, id), 30000);
        QVERIFY(shownIn(archive, QStringLiteral("archivedSection-deleted")));
        QVERIFY(!shownIn(archive, QStringLiteral("archivedSection-archived")));
        // The host's deadline under the title.
        QLabel *until = nullptr;
        for (auto *label : archive->findChildren<QLabel *>(QStringLiteral("recoverUntil-") + id))
            if (label->isVisibleTo(archive))
                until = label;
        QVERIFY(until);
        QVERIFY(until->text().startsWith(QStringLiteral("可恢复至 ")));
        // A deleted conversation can only be recovered.
        QStringList offered;
        QVERIFY(world.pickInArchive(archive, id, QStringLiteral("restoreSession"), &offered));
        QCOMPARE(offered, QStringList{"restoreSession"});
        QVERIFY(world.confirmChoice());

        QTRY_VERIFY_WITH_TIMEOUT(world.sidebarLists(id), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!world.archivedRowShown(archive, id), 30000);
        QVERIFY(world.workspace().sessionLists().recentlyDeleted().isEmpty());
    }

    void anArchivedConversationDeletedFromTheListWaitsUnderRecentlyDeleted()
    {
        TemporaryHome home;
        ArchiveHostsWorld world;
        QVERIFY(world.start());
        const QString id = world.finishedConversation();
        QVERIFY(!id.isEmpty());
        await(world.workspace().sync(true));
        QTRY_VERIFY_WITH_TIMEOUT(world.sidebarLists(id), 30000);
        QVERIFY(world.pickInRowMenu(id, QStringLiteral("archiveSession")));
        QTRY_VERIFY_WITH_TIMEOUT(!world.sidebarLists(id), 30000);

        ArchivedList *archive = world.openArchive();
        QVERIFY(archive);
        QTRY_VERIFY_WITH_TIMEOUT(world.archivedRowShown(archive, id), 30000);
        QVERIFY(world.pickInArchive(archive, id, QStringLiteral("deleteSession"), nullptr));
        QVERIFY(world.confirmChoice());

        // The row moves to the other section while the list stays open.
        QTRY_VERIFY_WITH_TIMEOUT(shownIn(archive, QStringLiteral("recoverUntil-") + id), 30000);
        QVERIFY(shownIn(archive, QStringLiteral("archivedSection-deleted")));
        QVERIFY(!shownIn(archive, QStringLiteral("archivedSection-archived")));
        QVERIFY(world.archivedRowShown(archive, id));
        QVERIFY(!world.sidebarLists(id));
        QCOMPARE(world.workspace().sessionLists().recentlyDeleted().size(), 1);
    }

    // The host settings from the footer: a new name and a typed token stay;
    // the window talks to the host with the token the host handed out.
    void hostSettingsRenameAndTakeANewToken()
    {
        TemporaryHome home;
        ArchiveHostsWorld world;
        QVERIFY(world.start());
        const SavedHost before = *world.workspace().selected();
        QVERIFY(!before.pairing.token.startsWith(QStringLiteral("vdt_")));

        HostPairingView *form = world.openHostSettings();
        QVERIFY(form);
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("hostPairingTitle"))->text(),
                 QStringLiteral("主机设置"));
        auto *alias = form->findChild<QLineEdit *>(QStringLiteral("hostAlias"));
        auto *address = form->findChild<QLineEdit *>(QStringLiteral("hostAddress"));
        auto *token = form->findChild<QLineEdit *>(QStringLiteral("hostToken"));
        QCOMPARE(alias->text(), QStringLiteral("studio"));
        QCOMPARE(address->text(), before.id());
        QCOMPARE(token->text(), QString());
        QVERIFY(token->isVisible());

        // The form in both looks; Tab reaches every control, each named.
        for (const bool dark : {false, true}) {
            world.theme.setDark(dark);
            for (int turn = 0; turn < 4; ++turn)
                QCoreApplication::processEvents();
            QVERIFY(world.desktop()->sheetDialog()->grab().save(
                folder() + (dark ? QStringLiteral("/edit-dark.png") : QStringLiteral("/edit-light.png"))));
        }
        world.theme.setDark(false);
        alias->setFocus(Qt::TabFocusReason);
        QStringList reached;
        for (int step = 0; step < 12; ++step) {
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (!focused->objectName().isEmpty() && !reached.contains(focused->objectName())) {
                reached.append(focused->objectName());
                QVERIFY2(!focused->accessibleName().isEmpty(), qPrintable(focused->objectName()));
            }
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        for (const char *control :
             {"hostAlias", "hostAddress", "hostToken", "removeHost", "cancelHost", "saveHost"})
            QVERIFY2(reached.contains(QLatin1String(control)), qPrintable(reached.join(u',')));

        // A new name, as an input method hands it over.
        alias->setFocus(Qt::TabFocusReason);
        alias->selectAll();
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("工作室"));
        QApplication::sendEvent(alias, &typed);
        QCOMPARE(alias->text(), QStringLiteral("工作室"));
        QTest::keyClicks(token, QString::fromUtf8(world.host.token()));
        QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("saveHost")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            world.workspace().selected() &&
                world.workspace().selected()->pairing.token.startsWith(QStringLiteral("vdt_")),
            30000);
        const SavedHost after = *world.workspace().selected();
        QCOMPARE(after.alias, QStringLiteral("工作室"));
        QCOMPARE(after.id(), before.id());
        QCOMPARE(devicesOn(world.host), 1);
        // The window reaches the host with what was saved, not with what it
        // was opened with.
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop() && world.desktop()->host() == *world.workspace().selected(),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop()->sheet() == std::nullopt, 10000);

        // Kept across a restart.
        world.app.reset();
        world.app = std::make_unique<Application>();
        world.app->setStartsMonitor(false);
        QVERIFY(QTest::qWaitFor([&] { return world.workspace().ready(); }, 30000));
        QCOMPARE(world.workspace().selected()->alias, QStringLiteral("工作室"));
        QCOMPARE(world.workspace().selected()->pairing, after.pairing);
    }

    void removingHostsRevokesThisComputerAndEndsOnTheFirstRunScreen()
    {
        TemporaryHome home;
        ArchiveHostsWorld world({appworld::twoAccounts(), StandInHost::Options{}});
        StandInHost &first = world.hosts[0];
        StandInHost &second = world.hosts[1];
        QVERIFY(QTest::qWaitFor([&] { return world.workspace().ready(); }, 30000));
        // Both paired with device tokens of this computer, the first selected.
        await(world.workspace().pair(Pairing(second.pairing().address, deviceToken(second)),
                                     QStringLiteral("second"), std::nullopt));
        await(world.workspace().pair(Pairing(first.pairing().address, deviceToken(first)),
                                     QStringLiteral("studio"), std::nullopt));
        QCOMPARE(devicesOn(first), 1);
        QCOMPARE(devicesOn(second), 1);
        QVERIFY(world.start({}));
        QCOMPARE(world.desktop()->host().id(), world.saved(first).id());

        // The first goes: the host forgets this computer, the window moves on.
        QVERIFY(world.removeThroughSettings());
        QTRY_COMPARE_WITH_TIMEOUT(devicesOn(first), 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop() && world.desktop()->host().id() == world.saved(second).id(),
                                 30000);
        QCOMPARE(world.workspace().book().hosts.size(), 1);
        QCOMPARE(devicesOn(second), 1);

        // The last one goes: the first-run screen again.
        QVERIFY(world.removeThroughSettings());
        QTRY_COMPARE_WITH_TIMEOUT(devicesOn(second), 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(world.app->chat()->content(), MainWindow::Content::firstRun, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(shown<QWidget>(QStringLiteral("firstRun")), 10000);
        QVERIFY(world.workspace().book().hosts.isEmpty());
        QVERIFY(!world.desktop());
        QVERIFY(!shown<HostPairingView>(QStringLiteral("hostPairing")));
    }
};

} // namespace testarchiveandhostsendtoend

QTEST_MAIN(testarchiveandhostsendtoend::TestArchiveAndHostsEndToEnd)
#include "TestArchiveAndHostsEndToEnd.moc"

// The welcome screen's way to a working folder on a first run: with no
// recent folders, a send without a folder opens the host folder picker, and
// the folder chosen there becomes the window's folder.
#include "accounts/core/AccountAvatars.h"
#include "focus/core/FocusInboxService.h"
#include "Await.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/ApplicationScreens.h"
#include "app/ComposeScreens.h"
#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/WindowScreens.h"
#include "window/WelcomeView.h"
#include "window/MiddleView.h"
#include "compose/FolderPicker.h"
#include "host-service/RemoteConnection.h"
#include "platform/Clock.h"
#include "ui-kit/Look.h"
#include "workspace/Workspace.h"
#include "library/core/ConversationLibrary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QTest>

namespace testfolderpickerwelcome {

class TestFolderPickerWelcome : public QObject
{
    Q_OBJECT

private slots:
    void aFirstRunChoosesItsFolderOnTheHost()
    {
        TemporaryHome home;
        ManualClock clock{QDateTime::currentDateTimeUtc()};
        // Clock::setShared hands back the clock it replaces, which is put back at the very end,
        // after the inner block has destroyed everything made while the manual clock was shared.
        Clock *previousClock = Clock::setShared(&clock);
        {
            TestEnvironment environment(Language::chinese);
            Look look;
            // Swapped the same way as the clock, and put back before the local look goes out of
            // scope.
            Look *previousLook = Look::setShared(&look);
            StandInHost host;
            Workspace workspace;
            AccountAvatars avatars{workspace, workspace.backup()};
            FocusInboxService focusInbox{workspace};
            ConversationLibrary library{workspace};
            OutboxSender outbox;
            RemoteConnection remote;
            ApplicationState state;
            // The composer's screens alone.
            WindowScreens screens;
            // Only the composer's screens are added, with a null second argument; the check below
            // makes sure the project sheet is among them.
            composescreens::add(screens, nullptr);
            QVERIFY(screens.available(SheetKind::project));
            await(workspace.restore());
            await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
            await(workspace.sync(true));
            {
                auto *chat = new MainWindow(workspace, avatars, focusInbox, focusInbox.state(), library,
                                            outbox, remote, screens, state);
                // The start monitor is replaced by one that does nothing with the connection and
                // workspace it is given.
                chat->setStartMonitor([](RemoteConnection &, Workspace &) {});
                // The chat window is owned here and destroyed at the end of this block, before the
                // clock is advanced below.
                std::unique_ptr<QMainWindow> window(Application::makeChatWindow(chat));
                window->show();
                QTRY_VERIFY_WITH_TIMEOUT(chat->content() == MainWindow::Content::middle, 10000);
                MiddleView *desktop = chat->middleView();
                auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
                QVERIFY(welcome);
                // An empty directory is the first-run state that makes a send open the picker
                // instead of sending.
                QVERIFY(desktop->directory().isEmpty());

                welcome->prompt()->setPlainText(QStringLiteral("整理一下日志"));
                welcome->submit();
                FolderPicker *picker = nullptr;
                // The picker is made after the submit returns, so it is looked for until it
                // appears.
                QTRY_VERIFY((picker = welcome->findChild<FolderPicker *>()) != nullptr);
                QTRY_COMPARE_WITH_TIMEOUT(picker->loadsFinished(), 1, 30000);
                // No folder yet: the picker starts in the host's home folder.
                const QString realHome = QFileInfo(home.path()).canonicalFilePath();
                // The temporary home is compared by its canonical path, so a symbolic link in it
                // does not make the comparison fail.
                QCOMPARE(picker->listing()->path, realHome);
                // Choosing the listed folder makes it the window's folder at once, with no wait.
                picker->findChild<QAbstractButton *>("selectDirectory")->click();
                QCOMPARE(desktop->directory(), realHome);
                // The prompt typed before the picker opened is still there after a folder is
                // chosen.
                QCOMPARE(welcome->prompt()->toPlainText(), QStringLiteral("整理一下日志"));
            }
            // The manual clock moves on one hour at a time, four times, with events processed
            // after each step, while it is still the shared clock.
            for (int i = 0; i < 4; ++i) {
                clock.advance(3600);
                QCoreApplication::processEvents();
            }
            Look::setShared(previousLook);
            // The default palette is set again after the look is put back, so later tests start
            // from it.
            QApplication::setPalette(QPalette());
        }
        Clock::setShared(previousClock);
    }
};

} // namespace testfolderpickerwelcome

QTEST_MAIN(testfolderpickerwelcome::TestFolderPickerWelcome)
#include "TestFolderPickerWelcome.moc"

// The main window with the keyboard's focus ring showing, light and dark: on
// the welcome screen (the host chip, the folder chip, and the folder panel
// opened with Space and walked with the arrows) and on a conversation screen
// (the composer, and the allow button of an approval card), saved under the
// build folder's "renders/keyboard".
#include "../app/ConversationWindowProbes.h"
#include "TemporaryHome.h"
#include "window/FocusRing.h"
#include "approvals/ApprovalCard.h"
#include "compose/core/ConversationComposerStore.h"
#include "host-client/HostClient.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTest>

namespace testkeyboardrenders {

using namespace conversationwindow;

// Qt test case whose single slot drives the whole keyboard walk in order, so each step starts from
// the focus the step before left.
class TestKeyboardRenders : public QObject
{
    Q_OBJECT

    static QString folder()
    {
        // Relative to the test's build folder, so renders land beside the build and not in the
        // source tree.
        const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/keyboard");
        // Creates the folder and any missing parents, so the first save in a fresh build does not
        // fail.
        QDir().mkpath(path);
        return QDir(path).absolutePath();
    }

    static void key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    // Checks focus before each press, so a control that already has focus gets no Tab; after 120
    // presses it gives up and returns false, and the QVERIFY calling it fails instead of the walk
    // cycling forever.
    static bool tabTo(const QString &objectName)
    {
        for (int i = 0; i < 120; ++i) {
            QWidget *focus = QApplication::focusWidget();
            if (focus && focus->objectName() == objectName)
                return true;
            key(Qt::Key_Tab);
        }
        return false;
    }

private slots:
    void theRingShowsOnTheWindowsControls()
    {
        TemporaryHome home;
        WindowWorld world;
        MainWindow *chat = nullptr;
        std::unique_ptr<QMainWindow> window = world.showWindow(QSize(1280, 820), chat);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The window's content can take up to 30 seconds to reach the middle view.
        QTRY_VERIFY_WITH_TIMEOUT(chat->content() == MainWindow::Content::middle, 30000);
        MiddleView *desktop = chat->middleView();
        auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
        QVERIFY(welcome);
        auto *ring = window->findChild<FocusRing *>();
        QVERIFY(ring);

        // Each moment in both looks, the ring around `target` (or the control
        // of its name that a new look made again).
        auto save = [&](const QString &name, QWidget *target) {
            // The name is taken first because a change of look can rebuild the control and leave
            // `target` pointing at a deleted widget; the ring's target is then matched by name.
            const QString targetName = target ? target->objectName() : QString();
            for (const bool dark : {false, true}) {
                world.theme.setDark(dark);
                // A few event-loop turns let the palette change and the ring's repaint settle
                // before the grab.
                for (int turn = 0; turn < 6; ++turn)
                    QCoreApplication::processEvents();
                QVERIFY(ring->target());
                QCOMPARE(ring->target()->objectName(), targetName);
                const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
                QVERIFY(window->grab().save(folder() + u'/' + name + suffix + QStringLiteral(".png")));
            }
            // Back to light, so the keyboard steps that follow run in the light look.
            world.theme.setDark(false);
        };

        // Focus starts in the welcome prompt, and every Tab walk below starts from there.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(welcome->prompt()),
                                  30000);
        welcome->prompt()->setPlainText(QStringLiteral("把构建脚本里重复的步骤合并一下"));
        QVERIFY(tabTo(QStringLiteral("hostChip")));
        save(QStringLiteral("welcome-host-chip"), welcome->findChild<QWidget *>(QStringLiteral("hostChip")));
        QVERIFY(tabTo(QStringLiteral("folderChip")));
        save(QStringLiteral("welcome-folder-chip"),
             welcome->findChild<QWidget *>(QStringLiteral("folderChip")));
        // Space acts on the focused folder chip.
        key(Qt::Key_Space);
        QTRY_VERIFY(welcome->choosingFolder());
        key(Qt::Key_Down);
        // Down moves focus into the open panel, and whichever widget takes it is the ring's
        // expected target.
        save(QStringLiteral("welcome-folder-panel"), QApplication::focusWidget());
        // The panel is closed before submitting, so the folder is set directly below.
        key(Qt::Key_Escape);
        QTRY_VERIFY(!welcome->choosingFolder());

        // With a folder set, submit starts a conversation instead of opening the folder choice.
        desktop->setDirectory(QFileInfo(home.path()).canonicalFilePath());
        welcome->submit();
        ConversationView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = conversationView(desktop)) != nullptr, 30000);
        // The first job must finish before the composer is used again.
        QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob() && !view->state().latestJob()->running(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() &&
                                     QApplication::focusWidget()->objectName() == u"messageDraft",
                                 30000);
        // Away and back by key: the composer's field with its ring.
        key(Qt::Key_Tab);
        key(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("messageDraft"));
        view->state().composerStore().setDraft(QStringLiteral("清理构建目录 [[demo:approval]]"));
        // The ring outlines the widget `outlined` returns for the focused field, which need not be
        // the focus widget itself.
        save(QStringLiteral("conversation-composer"), FocusRing::outlined(QApplication::focusWidget()));
        key(Qt::Key_Return);
        ApprovalCard *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = view->findChild<ApprovalCard *>()) != nullptr && card->isVisible(),
                                 30000);
        // The approval card appears once the sent draft's job asks for approval.
        QVERIFY(tabTo(QStringLiteral("allowApproval")));
        save(QStringLiteral("conversation-approval"), QApplication::focusWidget());
        // The job is still waiting on the approval, so it is stopped before the world goes.
        await(HostClient(world.host.pairing()).stop(*view->state().latestJob()));
    }
};

} // namespace testkeyboardrenders

QTEST_MAIN(testkeyboardrenders::TestKeyboardRenders)
#include "TestKeyboardRenders.moc"

// Pictures of the whole main window with a conversation open against the
// stand-in host, light and dark: reading a finished reply, a reply
// streaming, an approval waiting, a failed run and a message queued behind
// a running round. Saved under the build folder's "renders/conversation-window".
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/ComposeScreens.h"
#include "app/ConversationScreens.h"
#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/ConversationPane.h"
#include "window/core/SheetKinds.h"
#include "window/WelcomeView.h"
#include "window/MiddleView.h"
#include "approvals/ApprovalCard.h"
#include "compose/FolderPicker.h"
#include "conversation/ConversationView.h"
#include "host-service/RemoteConnection.h"
#include "platform/Clock.h"
#include "compose/core/ConversationComposerStore.h"
#include "timeline/TimelineHost.h"
#include "ui-kit/Look.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTest>

namespace testconversationscreenrenders {

using namespace conversationwindow;

// Its one slot drives a single conversation through five moments in order, each round waiting for
// the one before it to settle, so every picture depends on the steps taken before it.
class TestConversationScreenRenders : public QObject
{
    Q_OBJECT

    static QString folder()
    {
        // mkpath also makes any missing parent folder and succeeds when the folder already exists;
        // absolutePath then gives a path with the ".." step removed.
        const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/conversation-window");
        QDir().mkpath(path);
        return QDir(path).absolutePath();
    }

private slots:
    void windowRenders()
    {
        // The nested scopes make the window go first, then the world, and the temporary home last.
        TemporaryHome home;
        {
            WindowWorld world;
            {
                MainWindow *chat = nullptr;
                std::unique_ptr<QMainWindow> window = world.showWindow(QSize(1280, 820), chat);
                QVERIFY(QTest::qWaitForWindowActive(window.get()));
                // Until the main window shows its middle content, the chat column is not the
                // welcome view, and the qobject_cast below would give null.
                QTRY_VERIFY_WITH_TIMEOUT(chat->content() == MainWindow::Content::middle, 10000);
                MiddleView *desktop = chat->middleView();
                auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
                QVERIFY(welcome);
                desktop->setDirectory(QFileInfo(home.path()).canonicalFilePath());
                welcome->prompt()->setPlainText(QStringLiteral("把构建脚本里重复的步骤合并一下"));
                welcome->submit();
                ConversationView *view = nullptr;
                // Submitting the welcome prompt replaces the welcome view with a conversation
                // view, which appears only after the host answers, hence the polling.
                QTRY_VERIFY_WITH_TIMEOUT((view = conversationView(desktop)) != nullptr, 30000);
                auto *timeline = view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
                // The first round must have ended with exactly one recorded reply, so the
                // "reading" pictures show a settled screen.
                QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob() && replies(*timeline).recorded == 1 &&
                                             !view->state().latestJob()->running(),
                                         30000);
                // Each moment in both looks, the light one first.
                auto save = [&](const QString &name) {
                    for (const bool dark : {false, true}) {
                        world.theme.setDark(dark);
                        // A new look redraws the cards and rows; the list measures
                        // them and lays itself out again over a few turns.
                        for (int turn = 0; turn < 6; ++turn)
                            QCoreApplication::processEvents();
                        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
                        // A failing QVERIFY inside this lambda only returns from the lambda: the
                        // failure is recorded, but the slot runs on to the next moment.
                        QVERIFY(
                            window->grab().save(folder() + u'/' + name + suffix + QStringLiteral(".png")));
                    }
                    // The light look is put back, so the steps between pictures always run in the
                    // light look.
                    world.theme.setDark(false);
                };
                save(QStringLiteral("reading"));

                auto *send = view->findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
                // The draft goes straight into the composer store instead of being typed; the
                // button is polled because it enables only once it sees a sendable draft.
                auto sendText = [&](const QString &text) {
                    view->state().composerStore().setDraft(text);
                    QTRY_VERIFY(send->isEnabled());
                    send->click();
                };
                // A long run streams; a message sent meanwhile waits in the queue.
                QString previous = view->state().latestJob()->id;
                sendText(QStringLiteral("逐行检查日志 [[demo:long]]"));
                QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob()->id != previous &&
                                             view->state().latestJob()->running() &&
                                             replies(*timeline).streaming > 0,
                                         30000);
                save(QStringLiteral("streaming"));
                // Sent while the long round still runs, this message lands in the queue instead of
                // starting a job.
                sendText(QStringLiteral("顺便把缓存目录也清理一下"));
                QTRY_VERIFY_WITH_TIMEOUT(!view->state().queued().isEmpty(), 30000);
                QTRY_VERIFY(view->findChild<QWidget *>(QStringLiteral("queueTray")));
                save(QStringLiteral("queued"));
                // Stopped, the queue pauses; its message is taken off.
                auto *stop = view->findChild<QAbstractButton *>(QStringLiteral("stopMessage"));
                QVERIFY(stop);
                view->sending().stop(*view->state().latestJob());
                QTRY_VERIFY_WITH_TIMEOUT(!view->state().latestJob()->running(), 30000);
                // Each queued message is taken off through the screen's actions; the emptiness of
                // the queue is then polled, not assumed.
                for (const QueuedMessage &item : view->state().queued())
                    view->actions().removeQueued(item);
                QTRY_VERIFY_WITH_TIMEOUT(view->state().queued().isEmpty(), 30000);

                previous = view->state().latestJob()->id;
                sendText(QStringLiteral("清理构建目录 [[demo:approval]]"));
                QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob()->id != previous &&
                                             view->state().latestJob()->approvals &&
                                             !view->state().latestJob()->approvals->isEmpty(),
                                         30000);
                // Approval cards are named "approval-" plus the approval's id, so an id "a1" gives
                // "approval-a1".
                const QString approvalID = view->state().latestJob()->approvals->first().id;
                QTRY_VERIFY(view->findChild<ApprovalCard *>(QStringLiteral("approval-") + approvalID));
                // The card must come into view by itself: the user answers it there.
                // The list lays out the grown cards on its next turn.
                auto *card = view->findChild<ApprovalCard *>(QStringLiteral("approval-") + approvalID);
                // This passes only once the card is shown, has a nonzero height, and its parent is
                // at least as tall, meaning the whole card fits in view.
                QTRY_VERIFY(card->isVisible() && card->parentWidget()->height() >= card->height() &&
                            card->height() > 0);
                save(QStringLiteral("approval"));
                view->findChild<ApprovalCard *>(QStringLiteral("approval-") + approvalID)
                    ->findChild<QAbstractButton *>(QStringLiteral("denyApproval"))
                    ->click();
                // Denying the only pending approval ends the round, which must stop running before
                // the next message is sent.
                QTRY_VERIFY_WITH_TIMEOUT(!view->state().latestJob()->running(), 30000);

                previous = view->state().latestJob()->id;
                sendText(QStringLiteral("再试一次部署 [[demo:fail]]"));
                QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob()->id != previous &&
                                             view->state().latestJob()->status == u"error",
                                         30000);
                // The failed round's streaming rows must clear first, so the picture shows only
                // the recorded outcome.
                QTRY_VERIFY_WITH_TIMEOUT(replies(*timeline).streaming == 0, 30000);
                save(QStringLiteral("failed"));
            }
        }
    }
};

} // namespace testconversationscreenrenders

// QTEST_MAIN builds the application object the widgets need, then runs every private slot in turn.
QTEST_MAIN(testconversationscreenrenders::TestConversationScreenRenders)
#include "TestConversationScreenRenders.moc"

// The road of a first conversation through the main window against the
// stand-in host: a folder chosen with the picker, a first message from the
// welcome screen, the reply streamed into the conversation screen and
// recorded once, an approval answered from its card, and a second message
// sent from the conversation's composer.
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
#include <QMainWindow>
#include <QTest>

namespace testconversationscreenendtoend {

using namespace conversationwindow;

class TestConversationScreenEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void firstConversationThroughTheWindow()
    {
        TemporaryHome home;
        {
            WindowWorld world;
            {
                MainWindow *chat = nullptr;
                std::unique_ptr<QMainWindow> window = world.showWindow(QSize(1200, 800), chat);
                QVERIFY(QTest::qWaitForWindowActive(window.get()));
                QTRY_VERIFY_WITH_TIMEOUT(chat->content() == MainWindow::Content::middle, 10000);
                MiddleView *desktop = chat->middleView();
                auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
                QVERIFY(welcome);

                // The folder comes from the picker.
                welcome->prompt()->setPlainText(QStringLiteral("第一条消息"));
                welcome->submit();
                FolderPicker *picker = nullptr;
                QTRY_VERIFY((picker = welcome->findChild<FolderPicker *>()) != nullptr);
                QTRY_COMPARE_WITH_TIMEOUT(picker->loadsFinished(), 1, 30000);
                picker->findChild<QAbstractButton *>("selectDirectory")->click();
                QVERIFY(!desktop->directory().isEmpty());
                // The picker had the focus; the window takes it back.
                window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(window.get()));
                welcome->submit();

                // The new conversation opens in the conversation screen.
                ConversationView *view = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT((view = conversationView(desktop)) != nullptr, 30000);
                auto *timeline = view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
                QVERIFY(timeline);
                QTRY_VERIFY_WITH_TIMEOUT(!view->showsLoading(), 30000);
                QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob().has_value(), 30000);
                // The reply streams in, ends and is recorded once: one
                // recorded reply, nothing left streaming.
                QTRY_VERIFY_WITH_TIMEOUT(replies(*timeline).recorded == 1 &&
                                             replies(*timeline).streaming == 0 &&
                                             !view->state().latestJob()->running(),
                                         30000);
                QVERIFY(replies(*timeline).text.contains(QStringLiteral("Reply to: 第一条消息")));
                const QString firstJob = view->state().latestJob()->id;

                // A message that asks for an approval, sent from the screen's
                // composer; the approval is answered from its card.
                auto *send = view->findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
                QVERIFY(send);
                view->state().composerStore().setDraft(QStringLiteral("清理构建目录 [[demo:approval]]"));
                QTRY_VERIFY(send->isEnabled());
                send->click();
                ApprovalCard *card = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob() &&
                                             view->state().latestJob()->id != firstJob &&
                                             view->state().latestJob()->approvals &&
                                             !view->state().latestJob()->approvals->isEmpty(),
                                         30000);
                const QString approvalID = view->state().latestJob()->approvals->first().id;
                QTRY_VERIFY(
                    (card = view->findChild<ApprovalCard *>(QStringLiteral("approval-") + approvalID)));
                auto *deny = card->findChild<QAbstractButton *>(QStringLiteral("denyApproval"));
                QVERIFY(deny);
                deny->click();
                QTRY_VERIFY_WITH_TIMEOUT(!view->state().latestJob()->running(), 30000);
                QCOMPARE(view->state().latestJob()->approvals->first().status, QStringLiteral("denied"));
                QTRY_COMPARE_WITH_TIMEOUT(replies(*timeline).recorded, 2, 30000);

                // A second plain message, and its reply recorded once.
                view->state().composerStore().setDraft(QStringLiteral("第二条消息"));
                QTRY_VERIFY(send->isEnabled());
                send->click();
                QTRY_VERIFY_WITH_TIMEOUT(
                    replies(*timeline).text.contains(QStringLiteral("Reply to: 第二条消息")) &&
                        replies(*timeline).streaming == 0 && !view->state().latestJob()->running(),
                    30000);
                QCOMPARE(replies(*timeline).recorded, 3);
                QCOMPARE(replies(*timeline).text.count(QStringLiteral("Reply to: 第二条消息")), 1);
            }
        }
    }
};

} // namespace testconversationscreenendtoend

QTEST_MAIN(testconversationscreenendtoend::TestConversationScreenEndToEnd)
#include "TestConversationScreenEndToEnd.moc"

// The conversation screen as the main window composes it, against the
// stand-in host: what the screen computes reaches the user (the sync's text
// when a transcript cannot be read, the agent's checklist, the acceptance
// entry and sheet of a finished round), and a window that is shown follows
// a streamed reply whether or not it has the keyboard focus, pausing only
// while minimised. Pictures go to the build folder's
// "renders/conversation-window".
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "SettleWork.h"
#include "ShownWidgets.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "window/WelcomeView.h"
#include "conversation/ConversationCardsView.h"
#include "conversation/core/ConversationSync.h"
#include "conversation/ConversationView.h"
#include "platform/Clock.h"
#include "runs/AcceptanceViews.h"
#include "rounds/TaskChecklist.h"
#include "timeline/ConversationComposerBar.h"
#include "compose/core/ConversationComposerStore.h"
#include "timeline/TimelineHost.h"
#include "ui-kit/ErrorLine.h"
#include "workspace/HostSyncFeedback.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QMainWindow>
#include <QScopeGuard>
#include <QTest>

namespace testconversationscreenfollows {

using namespace conversationwindow;

namespace {
QString renderFolder()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/conversation-window");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

void save(QWidget &widget, const QString &name)
{
    for (int turn = 0; turn < 6; ++turn)
        QCoreApplication::processEvents();
    QVERIFY(widget.grab().save(renderFolder() + u'/' + name + QStringLiteral(".png")));
}

// The newest job of a conversation as the host lists it.
QJsonObject newestJob(StandInHost &host, const QString &session)
{
    const QJsonArray jobs = host.call("GET", QStringLiteral("jobs?account=demo&session=") + session)
                                .value(QStringLiteral("jobs"))
                                .toArray();
    return jobs.isEmpty() ? QJsonObject() : jobs.first().toObject();
}
} // namespace

class TestConversationScreenFollows : public QObject
{
    Q_OBJECT

private slots:
    void anUnreadableTranscriptShowsTheSyncsText()
    {
        TemporaryHome home;
        // Time moves by hand: the sync's grace period passes in a moment.
        ManualClock clock{QDateTime::currentDateTimeUtc()};
        Clock *previous = Clock::setShared(&clock);
        const auto restore = qScopeGuard([previous] { Clock::setShared(previous); });
        // Requests still on their way when the window goes read this clock
        // as they end: they end before it does.
        settlework::Settler settler{&clock};
        {
            WindowWorld world;
            world.host.call("POST", QStringLiteral("jobs"),
                            QJsonObject{{"kind", "prompt"},
                                        {"accountId", "demo"},
                                        {"cwd", QFileInfo(home.path()).canonicalFilePath()},
                                        {"prompt", QStringLiteral("检查构建脚本")}});
            QTRY_VERIFY_WITH_TIMEOUT(
                (await(world.workspace.sync(true)), !world.workspace.sessions().isEmpty()), 60000);
            const Conversation conversation = world.workspace.sessions().first();
            QTRY_COMPARE_WITH_TIMEOUT(newestJob(world.host, conversation.id).value("status").toString(),
                                      QStringLiteral("exited"), 30000);
            // From now on the host cannot read this transcript.
            world.host.injectFaults({QJsonObject{{"method", "GET"},
                                                 {"path", QStringLiteral("sessions/demo/") + conversation.id},
                                                 {"status", 500},
                                                 {"body", "{\"error\":\"busy\"}"},
                                                 {"times", 100000}}});
            {
                MainWindow *chat = nullptr;
                std::unique_ptr<QMainWindow> window;
                MiddleView *desktop = world.showWorkspace(QSize(1200, 800), window, chat);
                QVERIFY(desktop);
                desktop->select(conversation, false);
                ConversationView *view = nullptr;
                QTRY_VERIFY_WITH_TIMEOUT((view = conversationView(desktop)) != nullptr, 30000);
                ConversationScreenState &s = view->state();
                // The job list answers; the transcript does not, read after
                // read, until the sync gives up waiting quietly.
                QTRY_VERIFY_WITH_TIMEOUT(s.latestJob().has_value(), 30000);
                QTRY_VERIFY_WITH_TIMEOUT((clock.advance(5), s.syncFeedback().message().has_value()), 60000);
                QVERIFY(!s.transcript());
                QVERIFY(!view->showsLoading());
                auto *timeline = view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
                QTRY_COMPARE(shown<ErrorLine>(timeline).size(), 1);
                QCOMPARE(shown<ErrorLine>(timeline).first()->message(), *s.syncFeedback().message());
                // The rest of the screen stays usable: the round's outcome
                // and the composer.
                QTRY_VERIFY(!shown<QAbstractButton>(view, QStringLiteral("openAcceptanceCard")).isEmpty());
                QVERIFY(!shown<ConversationComposerBar>(view, QStringLiteral("conversationComposerBar")).isEmpty());
                save(*window, QStringLiteral("sync-failure"));

                // The host reads it again: the conversation shows and the
                // text goes.
                world.host.resetTestState();
                QTRY_VERIFY_WITH_TIMEOUT((clock.advance(5), s.transcript().has_value()), 60000);
                QTRY_VERIFY(shown<ErrorLine>(timeline).isEmpty());
                QTRY_VERIFY(replies(*timeline).recorded == 1);
            }
        }
    }

    void theChecklistAndTheAcceptanceOfARound()
    {
        TemporaryHome home;
        WindowWorld world;
        MainWindow *chat = nullptr;
        std::unique_ptr<QMainWindow> window;
        QVERIFY(world.showWorkspace(QSize(1280, 860), window, chat));
        // The agent keeps a checklist that the round leaves open.
        ConversationView *view =
            startConversation(chat->middleView(), home.path(),
                              QStringLiteral("把构建脚本里重复的步骤合并一下 [[demo:checklist]]"));
        QVERIFY(view);
        ConversationScreenState &s = view->state();
        QTRY_VERIFY_WITH_TIMEOUT(s.taskPlan().isCurrent(), 30000);
        auto *checklist = view->cards()->findChild<TaskChecklist *>(QStringLiteral("taskChecklist"));
        QVERIFY(checklist);
        QTRY_VERIFY(checklist->isVisible());
        QCOMPARE(checklist->plan().items.size(), 3);
        QVERIFY(checklist->findChild<QWidget *>(QStringLiteral("taskItem-2")));
        save(*window, QStringLiteral("checklist"));

        // The finished round offers its acceptance card, read from the host.
        QAbstractButton *entry = nullptr;
        QTRY_VERIFY((entry = shown<QAbstractButton>(view, QStringLiteral("openAcceptanceCard")).value(0)));
        entry->click();
        QDialog *sheet = nullptr;
        QTRY_VERIFY((sheet = shown<QDialog>(view, QStringLiteral("acceptanceSheet")).value(0)));
        auto *card = sheet->findChild<AcceptanceCardView *>();
        QVERIFY(card);
        QTRY_VERIFY_WITH_TIMEOUT(card->card().has_value() || card->error().has_value(), 30000);
        QVERIFY2(!card->error(), qPrintable(card->error().value_or(QString())));
        QVERIFY(!card->card()->changes.files.isEmpty());
        save(*sheet, QStringLiteral("acceptance-sheet"));
        sheet->reject();
        QTRY_VERIFY(!s.showsAcceptance());

        // The same conversation open in the desktop application: with the
        // round's outcome put away, the entry stands alone for its last round.
        world.host.call("POST", QStringLiteral("editor-sessions"),
                        QJsonObject{{"accountId", s.session().accountId},
                                    {"sessionId", s.session().id},
                                    {"editor", QJsonObject{{"source", "desktop"}, {"status", "idle"}}}});
        QTRY_VERIFY_WITH_TIMEOUT(s.editor() && s.editor()->isDesktop(), 30000);
        QAbstractButton *dismiss = nullptr;
        QTRY_VERIFY((dismiss = shown<QAbstractButton>(view, QStringLiteral("runOutcomeDismiss")).value(0)));
        dismiss->click();
        QTRY_VERIFY(shown<QWidget>(view, QStringLiteral("runOutcome")).isEmpty());
        QTRY_VERIFY((entry = shown<QAbstractButton>(view, QStringLiteral("openAcceptanceCard")).value(0)));
        save(*window, QStringLiteral("acceptance-entry"));
        entry->click();
        QTRY_VERIFY(s.showsAcceptance());
        QCOMPARE(s.acceptanceJobID(), std::nullopt);
        QTRY_VERIFY((sheet = shown<QDialog>(view, QStringLiteral("acceptanceSheet")).value(0)));
        card = sheet->findChild<AcceptanceCardView *>();
        QTRY_VERIFY_WITH_TIMEOUT(card->card().has_value() || card->error().has_value(), 30000);
        QVERIFY2(!card->error(), qPrintable(card->error().value_or(QString())));
        sheet->reject();
        QTRY_VERIFY(!s.showsAcceptance());
    }

    void aWindowWithoutTheFocusFollowsAReplyToItsEnd()
    {
        TemporaryHome home;
        WindowWorld world;
        MainWindow *chat = nullptr;
        std::unique_ptr<QMainWindow> window;
        QVERIFY(world.showWorkspace(QSize(1200, 800), window, chat));
        ConversationView *view =
            startConversation(chat->middleView(), home.path(), QStringLiteral("第一条消息"));
        QVERIFY(view);
        ConversationScreenState &s = view->state();
        auto *timeline = view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));

        // The user works in another window; this one stays in sight.
        QWidget other;
        other.setWindowTitle(QStringLiteral("another window"));
        other.resize(300, 200);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!window->isActiveWindow());
        QVERIFY(s.sceneActive());

        // A long round sent from the screen streams in while unfocused.
        const QString firstJob = s.latestJob()->id;
        auto *send = view->findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
        QVERIFY(send);
        s.composerStore().setDraft(QStringLiteral("一直写下去 [[demo:long]]"));
        QTRY_VERIFY(send->isEnabled());
        send->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.latestJob()->id != firstJob && s.latestJob()->running(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(view->sync().watchKey().has_value(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            s.streamingState().displayedReply() &&
                s.streamingState().displayedReply()->text.contains(u"still working, step 2"),
            30000);
        QTRY_VERIFY(replies(*timeline).streaming > 0);

        // Minimised, nobody sees it: the watch pauses. Shown again, it
        // follows on.
        window->showMinimized();
        QTRY_VERIFY(!s.sceneActive());
        QVERIFY(!view->sync().watchKey());
        window->showNormal();
        QTRY_VERIFY(s.sceneActive());
        QTRY_VERIFY(view->sync().watchKey().has_value());
        const qsizetype seen = s.streamingState().displayedReply()->text.size();
        QTRY_VERIFY_WITH_TIMEOUT(s.streamingState().displayedReply() &&
                                     s.streamingState().displayedReply()->text.size() > seen + 20,
                                 30000);

        // Stopped: the round ends on screen and its reply is recorded once,
        // the window still without the focus.
        QVERIFY(!window->isActiveWindow());
        view->sending().stop(*s.latestJob());
        QTRY_VERIFY_WITH_TIMEOUT(!s.latestJob()->running() && replies(*timeline).streaming == 0 &&
                                     replies(*timeline).recorded == 2,
                                 30000);
        QVERIFY(replies(*timeline).text.contains(u"still working, step 2"));
    }
};

} // namespace testconversationscreenfollows

QTEST_MAIN(testconversationscreenfollows::TestConversationScreenFollows)
#include "TestConversationScreenFollows.moc"

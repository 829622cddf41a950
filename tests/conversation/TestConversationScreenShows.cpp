// What the conversation screen computes and must also show: the sync's
// text while the transcript cannot be read (with the bottom bar and the
// cards kept), the checklist while the agent's plan is current, the
// acceptance entry of a finished desktop round, the reading position kept
// while the reader scrolls and found again when the conversation opens,
// and the scene that follows the window rather than the keyboard focus.
// The screen runs against a host that answers nothing and a clock that
// stands still. Pictures go to the build folder's "renders/conversation-screen".
#include "ConversationScreenOn.h"
#include "OfflinePort.h"
#include "SettleWork.h"
#include "SharedClock.h"
#include "SharedLook.h"
#include "ShownWidgets.h"
#include "TestEnvironment.h"
#include "conversation/ConversationCardsView.h"
#include "conversation/ConversationView.h"
#include "model/HostError.h"
#include "platform/Clock.h"
#include "rounds/TaskChecklist.h"
#include "rounds/core/ConversationScrollController.h"
#include "rounds/core/ConversationStreamingState.h"
#include "rounds/core/PreparedTranscript.h"
#include "timeline/ConversationComposerBar.h"
#include "timeline/FollowBottomOverlay.h"
#include "timeline/TimelineHost.h"
#include "ui-kit/ErrorLine.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>

namespace testconversationscreenshows {

namespace {
QString renderFolder()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/conversation-screen");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

Conversation conversation(bool desktop = false)
{
    Conversation c;
    c.id = QStringLiteral("s-1");
    c.accountId = QStringLiteral("demo");
    c.title = QStringLiteral("整理构建脚本");
    c.cwd = QStringLiteral("/home/me/projects/atlas");
    c.userTurns = 1;
    if (desktop)
        c.desktopSession = true;
    return c;
}

Transcript::Turn turn(const QString &id, const QString &role, const QString &text, const QString &at)
{
    Transcript::Turn t;
    t.id = id;
    t.role = role;
    t.text = text;
    t.timestamp = at;
    return t;
}

// `rounds` exchanges, each a question and a long answer, so the list scrolls.
Transcript conversationText(int rounds)
{
    Transcript t;
    t.title = QStringLiteral("整理构建脚本");
    for (int i = 0; i < rounds; ++i) {
        const QString at = QStringLiteral("2026-12-14T04:%1:00Z").arg(i, 2, 10, QLatin1Char('0'));
        t.turns.append(turn(QStringLiteral("u%1").arg(i), QStringLiteral("user"),
                            QStringLiteral("第 %1 步该怎么做？").arg(i + 1), at));
        QString answer = QStringLiteral("## 第 %1 步\n\n").arg(i + 1);
        for (int line = 0; line < 6; ++line)
            answer += QStringLiteral("- 把第 %1 处重复的配置合并进共用的脚本，测试与打包共用缓存。\n")
                          .arg(line + 1);
        t.turns.append(turn(QStringLiteral("a%1").arg(i), QStringLiteral("assistant"), answer, at));
    }
    return t;
}

TranscriptTool::TaskChange task(const QString &id, const QString &title, const QString &status,
                                std::optional<QStringList> blockedBy = std::nullopt)
{
    TranscriptTool::TaskChange change;
    change.id = id;
    change.title = title;
    change.status = status;
    change.activeForm = QStringLiteral("正在") + title;
    change.blockedBy = std::move(blockedBy);
    return change;
}

// A round whose agent keeps a checklist the host sends along, updated after
// the prompt: the plan is current.
Transcript planned(const QString &secondStatus = QStringLiteral("in_progress"))
{
    Transcript t = conversationText(1);
    Transcript::Plan plan;
    plan.items = {task(QStringLiteral("1"), QStringLiteral("读取构建脚本"), QStringLiteral("completed")),
                  task(QStringLiteral("2"), QStringLiteral("合并重复的步骤"), secondStatus),
                  task(QStringLiteral("3"), QStringLiteral("运行测试"), QStringLiteral("pending"),
                       QStringList{QStringLiteral("2")})};
    plan.updatedAt = QStringLiteral("2026-12-14T04:00:30Z");
    t.taskPlan = plan;
    return t;
}

Job finishedJob()
{
    Job j;
    j.id = QStringLiteral("job-1");
    j.accountId = QStringLiteral("demo");
    j.sessionId = QStringLiteral("s-1");
    j.kind = QStringLiteral("prompt");
    j.status = QStringLiteral("exited");
    j.exitCode = 0;
    j.startedAt = QDateTime::currentDateTimeUtc().addSecs(-40).toString(Qt::ISODate);
    j.endedAt = QDateTime::currentDateTimeUtc().addSecs(-5).toString(Qt::ISODate);
    j.revision = 4;
    return j;
}

} // namespace

class TestConversationScreenShows : public QObject
{
    Q_OBJECT

    // Preferences, look, clock and workspace shared by the screens of one
    // test, so that a second screen of the same conversation finds what the
    // first one saved.
    struct World
    {
        TestEnvironment environment{Language::chinese};
        OutboxSender outbox;
        SharedLook look;
        ManualClock clock;
        SharedClock sharedClock{clock};
        // Requests and sleeps a screen leaves end before the clock goes.
        settlework::Settler settler{&clock};
        Workspace workspace;
        ConversationMemories memories;

        ~World() { QApplication::setPalette(QPalette()); }

        std::unique_ptr<ConversationView> open(Conversation session = conversation())
        {
            ConversationScreenInputs inputs;
            inputs.session = std::move(session);
            inputs.host.pairing =
                Pairing(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
            inputs.host.alias = QStringLiteral("studio");
            ConversationSyncEnvironment env;
            env.outbox = &outbox;
            env.host = std::make_shared<OfflinePort>();
            // Never the workspace's selection: the screen reads nothing.
            env.workspace = currentWhile(workspace, [] { return false; });
            auto view = conversationScreenOn(workspace, memories, std::move(inputs),
                                             ConversationView::Sheets{}, std::move(env));
            view->resize(900, 760);
            return view;
        }
    };

    static void show(ConversationView &view, const Transcript &t)
    {
        view.state().setTranscript(t, PreparedTranscriptBundle::build(t, false), QStringLiteral("tag"));
    }

    static ConversationTimelineHost *timeline(ConversationView &view)
    {
        return view.findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
    }

    // Shows the screen and lets its list lay itself out.
    static void onScreen(ConversationView &view)
    {
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.showsLoading() || !timeline(view)->rows().isEmpty());
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }

    static void render(World &world, ConversationView &view, const QString &name)
    {
        for (const bool dark : {false, true}) {
            world.look.theme.setDark(dark);
            for (int turn = 0; turn < 6; ++turn)
                QCoreApplication::processEvents();
            QVERIFY(view.grab().save(renderFolder() + u'/' + name +
                                     (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
        }
        world.look.theme.setDark(false);
    }

private slots:
    void aTranscriptThatCannotBeReadSaysSo()
    {
        World world;
        std::unique_ptr<ConversationView> view = world.open();
        ConversationScreenState &s = view->state();
        // The job list answered (the round's outcome is known); the
        // transcript kept failing past the sync's grace period.
        s.setLatestJob(finishedJob());
        HostSyncFeedback &feedback = s.syncFeedback();
        feedback.begin(0);
        for (int attempt = 0; attempt < HostSyncFeedback::failuresBeforeWaiting; ++attempt)
            feedback.failed(std::make_exception_ptr(HostError(QStringLiteral("offline"), true)),
                            HostSyncFeedback::gracePeriod + attempt);
        QCOMPARE(feedback.message(), std::optional<QString>(QStringLiteral("正在等待主机响应，请稍候")));
        onScreen(*view);

        QVERIFY(!view->showsLoading());
        QTRY_COMPARE(shown<ErrorLine>(timeline(*view)).size(), 1);
        QList<ErrorLine *> lines = shown<ErrorLine>(timeline(*view));
        QCOMPARE(lines.first()->message(), QStringLiteral("正在等待主机响应，请稍候"));
        // What else the screen knows stays: the round's outcome, and the
        // composer to write the next message.
        QTRY_VERIFY(!shown<QWidget>(view.get(), QStringLiteral("openAcceptanceCard")).isEmpty());
        auto *composer =
            view->findChild<ConversationComposerBar *>(QStringLiteral("conversationComposerBar"));
        QVERIFY(composer && composer->isVisible());
        render(world, *view, QStringLiteral("sync-failure"));

        // A transcript on screen: the text goes, though the sync has not
        // yet reported its next read.
        show(*view, conversationText(1));
        QTRY_VERIFY(shown<ErrorLine>(timeline(*view)).isEmpty());
        QVERIFY(feedback.message().has_value());
    }

    void theChecklistShowsWhileThePlanIsCurrent()
    {
        World world;
        std::unique_ptr<ConversationView> view = world.open();
        show(*view, planned());
        onScreen(*view);
        auto *checklist = view->cards()->findChild<TaskChecklist *>(QStringLiteral("taskChecklist"));
        QVERIFY(checklist);
        QTRY_VERIFY(checklist->isVisible());
        QCOMPARE(checklist->plan().items.size(), 3);
        for (const QString &id : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")})
            QVERIFY(checklist->findChild<QWidget *>(QStringLiteral("taskItem-") + id));
        render(world, *view, QStringLiteral("checklist"));

        // The agent moves on within the same three tasks: the card follows.
        show(*view, planned(QStringLiteral("completed")));
        QCOMPARE(checklist->plan().completed(), 2);
        auto *second = checklist->findChild<QWidget *>(QStringLiteral("taskItem-2"));
        QVERIFY(second);
        QCOMPARE(second->accessibleDescription(), QStringLiteral("已完成"));

        // Suppressed for the newest round, then a plan from before the
        // latest prompt: no card.
        view->state().setPlanSuppressedForRound(view->state().rounds().last().id);
        QVERIFY(!checklist->isVisible());
        view->state().setPlanSuppressedForRound(std::nullopt);
        QVERIFY(checklist->isVisible());
        Transcript later = planned();
        later.turns.append(turn(QStringLiteral("u9"), QStringLiteral("user"), QStringLiteral("下一步呢？"),
                                QStringLiteral("2026-12-14T05:00:00Z")));
        show(*view, later);
        QVERIFY(!checklist->isVisible());
    }

    void aFinishedDesktopRoundOffersItsAcceptance()
    {
        World world;
        // A desktop conversation whose last round the agent answered, with
        // no job of its own to show: the acceptance entry stands alone.
        std::unique_ptr<ConversationView> desk = world.open(conversation(true));
        show(*desk, conversationText(2));
        onScreen(*desk);
        QTRY_COMPARE(shown<QAbstractButton>(desk.get(), QStringLiteral("openAcceptanceCard")).size(), 1);
        render(world, *desk, QStringLiteral("acceptance-entry"));
        // Not clicked here: the sheet would read the evidence from a host
        // this test does not have. The entry asks for the last round.
        QVERIFY(!desk->state().showsAcceptance());

        // The same round outside the desktop application offers nothing
        // without a job, nor does a round still waiting for the agent.
        std::unique_ptr<ConversationView> plain = world.open();
        show(*plain, conversationText(2));
        onScreen(*plain);
        QVERIFY(shown<QAbstractButton>(plain.get(), QStringLiteral("openAcceptanceCard")).isEmpty());
        Transcript waiting = conversationText(2);
        waiting.turns.removeLast();
        show(*desk, waiting);
        QTRY_VERIFY(shown<QAbstractButton>(desk.get(), QStringLiteral("openAcceptanceCard")).isEmpty());
    }

    void theReadingPositionIsKeptWhileScrollingAndFoundAgain()
    {
        World world;
        const Transcript text = conversationText(12);
        QString saved;
        {
            std::unique_ptr<ConversationView> view = world.open();
            show(*view, text);
            onScreen(*view);
            ConversationTimelineHost *list = timeline(*view);
            QTRY_VERIFY(list->atBottom());
            // The reader wheels up into the conversation, and stays.
            for (int notch = 0; notch < 15; ++notch) {
                const QPoint at = list->viewport()->rect().center();
                QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), {}, QPoint(0, 120 * 3), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(list->viewport(), &wheel);
            }
            QVERIFY(!view->state().scrollController().follow());
            // Saved after a pause, while the screen is still open.
            const QString key = view->state().savedRoundKey();
            QTRY_VERIFY(!world.environment.defaults().string(key).value_or(QString()).isEmpty());
            saved = *world.environment.defaults().string(key);
            QVERIFY(saved != view->state().rounds().last().id);
            QCOMPARE(view->state().scrollController().visibleRoundID(), std::optional<QString>(saved));
        }

        // Opened again: the list starts at that round, not at the bottom.
        std::unique_ptr<ConversationView> again = world.open();
        show(*again, text);
        onScreen(*again);
        ConversationTimelineHost *list = timeline(*again);
        QVERIFY(!again->state().scrollController().follow());
        QVERIFY(again->state().scrollController().restoredPosition);
        QString firstRow;
        for (const ChatTimelineRow &row : list->rows()) {
            if (row.roundID == saved) {
                firstRow = row.id;
                break;
            }
        }
        QVERIFY(!firstRow.isEmpty());
        QTRY_COMPARE(list->scrollPosition(), list->itemRect(firstRow).top());
        QVERIFY(!list->atBottom());

        // Back to the newest output: the saved place is forgotten.
        QTRY_VERIFY(list->followButton()->isVisible());
        list->followButton()->click();
        QTRY_VERIFY(again->state().scrollController().follow());
        QVERIFY(!world.environment.defaults().string(again->state().savedRoundKey()).has_value());
    }

    void theSceneFollowsTheWindowNotTheFocus()
    {
        World world;
        std::unique_ptr<ConversationView> view = world.open();
        show(*view, conversationText(1));
        onScreen(*view);
        ConversationScreenState &s = view->state();
        QVERIFY(s.sceneActive());

        // Another window takes the keyboard: the conversation is still seen.
        QWidget other;
        other.resize(200, 120);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!view->isActiveWindow());
        QVERIFY(s.sceneActive());

        // Minimised: nobody sees it, the wait ends; restored, it is back.
        s.syncFeedback().finish(QStringLiteral("正在等待主机响应，请稍候"));
        view->showMinimized();
        QTRY_VERIFY(!s.sceneActive());
        QVERIFY(!s.syncFeedback().message());
        view->showNormal();
        QTRY_VERIFY(s.sceneActive());
    }
};

} // namespace testconversationscreenshows

QTEST_MAIN(testconversationscreenshows::TestConversationScreenShows)
#include "TestConversationScreenShows.moc"

// The conversation screen as a widget: which face it shows, its toolbar and
// bottom bar by their identifiers, what the controls write, and pictures of
// the screen in each appearance, light and dark. The screen runs against a
// host that answers nothing and a clock that stands still, so every value
// on screen is the one the test put into the state.
#include "ConversationScreenOn.h"
#include "ConversationScreenSample.h"
#include "OfflinePort.h"
#include "SettleWork.h"
#include "SharedClock.h"
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "approvals/ApprovalCard.h"
#include "approvals/RecoveryCenter.h"
#include "compose/core/ConversationComposerStore.h"
#include "conversation/ConversationBottomBar.h"
#include "conversation/ConversationCardsView.h"
#include "conversation/ConversationLoading.h"
#include "conversation/ConversationReadingToolbar.h"
#include "conversation/ConversationView.h"
#include "model/HostError.h"
#include "platform/Clock.h"
#include "rounds/core/ConversationScrollController.h"
#include "rounds/core/PreparedTranscript.h"
#include "timeline/ConversationComposerBar.h"
#include "timeline/TimelineHost.h"
#include "transcript/ExpandedReadingView.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace testconversationscreenview {

namespace {
using conversationsample::conversation;
using conversationsample::job;
using conversationsample::turn;

QString renderFolder()
{
    // The folder sits beside the test build directory rather than inside it; mkpath also succeeds
    // when the folder already exists, so every call is harmless and yields an absolute path that
    // render() joins with the picture's name.
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/conversation-screen");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// The first three turns are fixed: a user question, a markdown answer with a list and a bash
// block, and a second user question. There are two user turns, which is why the rounds menu later
// counts two rounds whether or not the fourth turn is added.
Transcript transcript(bool secondAnswered = true)
{
    Transcript t;
    t.title = QStringLiteral("整理构建脚本");
    t.turns = {
        turn(QStringLiteral("u1"), QStringLiteral("user"), QStringLiteral("把构建脚本里重复的步骤合并一下")),
        turn(QStringLiteral("a1"), QStringLiteral("assistant"),
             QStringLiteral("## 合并了三处重复\n\n- `configure` 只跑一次\n- 测试与打包共用缓存\n\n"
                            "```bash\ncmake --build build --target all\n```\n\n完成。")),
        turn(QStringLiteral("u2"), QStringLiteral("user"), QStringLiteral("再把 CI 的超时调到 90 分钟"))};
    // With secondAnswered false the newest turn is the unanswered user question, which the
    // streaming, approval and queued scenes pair with runningNewest and a running job.
    if (secondAnswered)
        t.turns.append(turn(QStringLiteral("a2"), QStringLiteral("assistant"),
                            QStringLiteral("已把 CI 的超时改为 **90 分钟**，其余设置不变。")));
    return t;
}

} // namespace

// Each slot builds its own Screen or Screens, so no state, preference or palette is meant to carry
// from one slot or data row to the next.
class TestConversationScreenView : public QObject
{
    Q_OBJECT

    struct Screen
    {
        // The environment is built in Chinese, so every expected label, accessible name and notice
        // below is the Chinese text the screen draws.
        TestEnvironment environment{Language::chinese};
        OutboxSender outbox;
        SharedLook look;
        // The manual clock is shared through SharedClock and the settler, so times on screen move
        // only when a test moves them; the screen's own clock stays still here.
        ManualClock clock;
        SharedClock sharedClock{clock};
        // Requests and sleeps a screen leaves end before the clock goes.
        settlework::Settler settler{&clock};
        Workspace workspace;
        ConversationMemories memories;
        // Declared last so it is destroyed first by default; the destructor also resets it
        // explicitly before touching the palette.
        std::unique_ptr<ConversationView> view;

        // Defaults to the sample conversation, not archived; tests pass a starting, desktop or
        // archived session here because these inputs are fixed when the view is built.
        explicit Screen(Conversation session = conversation(), bool archived = false)
        {
            ConversationScreenInputs inputs;
            inputs.session = std::move(session);
            inputs.host.pairing =
                Pairing(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
            inputs.host.alias = QStringLiteral("studio");
            inputs.archived = archived;
            ConversationSyncEnvironment env;
            env.outbox = &outbox;
            // The offline host never answers, so nothing a test sets in the state is overwritten
            // by a reply.
            env.host = std::make_shared<OfflinePort>();
            env.workspace = currentWhile(workspace, [] { return false; });
            view = conversationScreenOn(workspace, memories, std::move(inputs), ConversationView::Sheets{},
                                        std::move(env));
            // A fixed size keeps every picture the same size and lets tests compare layouts across
            // light and dark.
            view->resize(900, 760);
        }
        ~Screen()
        {
            // The view goes before the palette reset so it cannot repaint with the reset palette,
            // and the reset stops a dark theme set in one scene from leaking into the next Screen.
            view.reset();
            QApplication::setPalette(QPalette());
        }
        ConversationScreenState &state() { return view->state(); }
        // runningNewest goes into the prepared bundle, so the newest round is laid out as still
        // running; set it together with a running job.
        void show(const Transcript &t, bool runningNewest = false)
        {
            state().setTranscript(t, PreparedTranscriptBundle::build(t, runningNewest),
                                  QStringLiteral("tag"));
        }
        // findChild searches all descendants by object name and returns null when none matches;
        // the tests dereference the result directly, so a renamed child fails the test by crashing
        // rather than by a message.
        template <class T> T *find(const QString &name) { return view->findChild<T *>(name); }
    };

    // Shows the view, waits until the timeline has rows when the timeline face is the one showing,
    // then grabs the widget and saves it as a PNG named after the scene.
    void render(Screen &screen, const QString &name)
    {
        screen.view->show();
        QCoreApplication::processEvents();
        auto *timeline = screen.find<ConversationTimelineHost>(QStringLiteral("conversationTimeline"));
        // The loading face has no rows to wait for, so the wait is skipped there; otherwise
        // QTRY_VERIFY polls until rows appear or its timeout fails the test.
        if (timeline && !screen.view->showsLoading())
            QTRY_VERIFY(!timeline->rows().isEmpty());
        // One more pass of events after the rows exist lets layout and painting settle before the
        // grab.
        QCoreApplication::processEvents();
        // Saving is verified so that a folder that cannot be written fails the test instead of
        // silently leaving no picture.
        QVERIFY(screen.view->grab().save(renderFolder() + u'/' + name + QStringLiteral(".png")));
    }

private slots:
    void facesFollowWhatIsKnown()
    {
        // A sample conversation with no transcript yet: the screen knows nothing to show, so it
        // starts on the loading face.
        Conversation fresh = conversation();
        Screen screen(fresh);
        auto *faces = screen.view->findChild<QStackedWidget *>();
        QVERIFY(faces);
        QVERIFY(screen.view->showsLoading());
        QCOMPARE(faces->currentWidget()->objectName(), QStringLiteral("conversationLoading"));
        QCOMPARE(faces->currentWidget()->accessibleName(), QStringLiteral("正在读取会话"));
        // An action error is never hidden behind the loading face.
        screen.state().composerStore().setActionError(QStringLiteral("发送失败"));
        // Setting the action error moves the screen to the timeline face even with no transcript,
        // and clearing it to nullopt returns it to loading.
        QCOMPARE(faces->currentWidget()->objectName(), QStringLiteral("conversationTimeline"));
        screen.state().composerStore().setActionError(std::nullopt);
        QCOMPARE(faces->currentWidget()->objectName(), QStringLiteral("conversationLoading"));
        // Once a transcript arrives the timeline face stays, and the window title takes the
        // transcript's title.
        screen.show(transcript());
        QCOMPARE(faces->currentWidget()->objectName(), QStringLiteral("conversationTimeline"));
        QCOMPARE(screen.view->windowTitle(), QStringLiteral("整理构建脚本"));
    }

    void titleFollowsTheTranscript()
    {
        Screen screen;
        QSignalSpy titles(screen.view.get(), &ConversationView::windowTitleChanged);
        Transcript untitled = transcript();
        // With the title cleared, the window title falls back to the name that the toolbar also
        // shows as its project, "atlas".
        untitled.title.clear();
        screen.show(untitled);
        QCOMPARE(screen.view->windowTitle(), QStringLiteral("atlas"));
        // Exactly one title change is emitted for this transcript, carrying the fallback name.
        QCOMPARE(titles.size(), 1);
        QCOMPARE(titles.last().at(0).toString(), QStringLiteral("atlas"));
        auto *toolbar = screen.find<ConversationReadingToolbar>(QStringLiteral("readingToolbar"));
        QCOMPARE(toolbar->state().project, QStringLiteral("atlas"));
        // The toolbar's copy text is the full project path, while the visible project label is
        // only its last part.
        QCOMPARE(toolbar->state().copyText, QStringLiteral("/home/me/projects/atlas"));
    }

    void optionsButtonWaitsForTheConversation()
    {
        // A conversation still starting from a request has no conversation to show options for
        // yet.
        Conversation starting =
            Conversation::starting(QStringLiteral("REQ-1"), QStringLiteral("demo"), QStringLiteral("你好"),
                                   std::nullopt, std::nullopt, QStringLiteral("/home/me"));
        Screen screen(starting);
        // isVisible is true only once every ancestor is shown, so each view is shown before its
        // button is checked.
        screen.view->show();
        QVERIFY(!screen.find<QToolButton>(QStringLiteral("conversationOptions"))->isVisible());
        Screen real;
        real.view->show();
        QVERIFY(real.find<QToolButton>(QStringLiteral("conversationOptions"))->isVisible());
        QCOMPARE(real.find<QToolButton>(QStringLiteral("conversationOptions"))->accessibleName(),
                 QStringLiteral("会话选项"));
    }

    void roundsMenuJumpsAndFocusToggles()
    {
        Screen screen;
        auto *rounds = screen.find<QToolButton>(QStringLiteral("readingRounds"));
        // Before any transcript there are no rounds: the menu button is disabled and its name
        // carries the count 0.
        QVERIFY(!rounds->isEnabled());
        QCOMPARE(rounds->accessibleName(), QStringLiteral("对话轮次 · 0"));
        screen.show(transcript());
        QVERIFY(rounds->isEnabled());
        // The two user turns make two rounds; the menu item for the second is numbered "2."
        // followed by that round's prompt.
        QCOMPARE(rounds->accessibleName(), QStringLiteral("对话轮次 · 2"));
        auto *toolbar = screen.find<ConversationReadingToolbar>(QStringLiteral("readingToolbar"));
        const QList<QAction *> items = toolbar->roundsMenu()->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(1)->text(), QStringLiteral("2. 再把 CI 的超时调到 90 分钟"));
        // A collapsed round opens when chosen from the menu.
        const QString second = screen.state().rounds().at(1).id;
        // The second round is collapsed and bottom-following switched on first, so the trigger is
        // seen to undo both.
        screen.state().setCollapsedRounds({second});
        screen.state().scrollController().requestFollowBottom();
        items.at(1)->trigger();
        // Choosing a round from the menu makes it the focus round, opens every collapsed round,
        // and stops following the bottom so the jump is not pulled back down.
        QCOMPARE(screen.state().focusRound(), std::optional<QString>(second));
        QVERIFY(screen.state().collapsedRounds().isEmpty());
        QVERIFY(!screen.state().scrollController().follow());

        auto *focus = screen.find<QToolButton>(QStringLiteral("readingFocus"));
        // The focus toggle writes reading.focus to the defaults and clears the focus round chosen
        // from the menu; a second click writes false rather than removing the key.
        QTest::mouseClick(focus, Qt::LeftButton);
        QCOMPARE(screen.environment.defaults().boolean(QStringLiteral("reading.focus")),
                 std::optional<bool>(true));
        QCOMPARE(screen.state().focusRound(), std::nullopt);
        QVERIFY(focus->isChecked());
        QTest::mouseClick(focus, Qt::LeftButton);
        QCOMPARE(screen.environment.defaults().boolean(QStringLiteral("reading.focus")),
                 std::optional<bool>(false));
    }

    void textSizeMenuWritesTheReadingPreferences()
    {
        Screen screen;
        auto *toolbar = screen.find<ConversationReadingToolbar>(QStringLiteral("readingToolbar"));
        Defaults &defaults = screen.environment.defaults();
        // Emits aboutToShow as a real opening of the menu would, then looks for the action first
        // among the menu's child objects and then in its action list; it returns null when neither
        // has the name.
        auto action = [&](const QString &name) {
            emit toolbar->textSizeMenu()->aboutToShow();
            QAction *a = toolbar->textSizeMenu()->findChild<QAction *>(name);
            if (!a) {
                for (QAction *candidate : toolbar->textSizeMenu()->actions())
                    if (candidate->objectName() == name)
                        a = candidate;
            }
            return a;
        };
        // From an unset scale of 1.0, one larger step gives 1.1.
        action(QStringLiteral("readingTextLarger"))->trigger();
        QCOMPARE(defaults.number(QStringLiteral("reading.fontScale")), std::optional<double>(1.1));
        // Eleven larger steps in all end at 1.7 rather than 2.1, so the scale stops growing before
        // the loop ends.
        for (int i = 0; i < 10; ++i)
            action(QStringLiteral("readingTextLarger"))->trigger();
        QCOMPARE(defaults.number(QStringLiteral("reading.fontScale")), std::optional<double>(1.7));
        // Choosing the large size writes app.fontSize, and the same action shows as checked when
        // the menu is opened again.
        action(QStringLiteral("readingSize-large"))->trigger();
        QCOMPARE(defaults.string(QStringLiteral("app.fontSize")),
                 std::optional<QString>(QStringLiteral("large")));
        QVERIFY(action(QStringLiteral("readingSize-large"))->isChecked());
        // Default resets both preferences at once: the scale to 1.0 and the app size to standard.
        action(QStringLiteral("readingTextDefault"))->trigger();
        QCOMPARE(defaults.number(QStringLiteral("reading.fontScale")), std::optional<double>(1.0));
        QCOMPARE(defaults.string(QStringLiteral("app.fontSize")),
                 std::optional<QString>(QStringLiteral("standard")));
        // With the scale key removed, the smaller steps start again from the unset value; three of
        // them end at 0.85.
        defaults.remove(QStringLiteral("reading.fontScale"));
        action(QStringLiteral("readingTextSmaller"))->trigger();
        action(QStringLiteral("readingTextSmaller"))->trigger();
        action(QStringLiteral("readingTextSmaller"))->trigger();
        QCOMPARE(defaults.number(QStringLiteral("reading.fontScale")), std::optional<double>(0.85));
    }

    void bottomBarNotices_data()
    {
        // Each row names the one bottom-bar child that should be visible for the given archive,
        // desktop and resumable flags, and the notice text when there is one.
        QTest::addColumn<bool>("archived");
        QTest::addColumn<bool>("desktopSession");
        QTest::addColumn<bool>("resumable");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << false << false << false << QStringLiteral("conversationComposerHolder")
                               << QString();
        QTest::newRow("archived") << true << false << false << QStringLiteral("conversationNotice")
                                  << QStringLiteral("已归档 · 恢复后可继续对话");
        QTest::newRow("desktop without live editor")
            << false << true << false << QStringLiteral("conversationNotice")
            << QStringLiteral("在主机的 Claude 桌面版打开此会话即可继续");
        // An archived desktop session that can be resumed shows the reopen row instead of the
        // archived notice.
        QTest::newRow("archived desktop resumable")
            << true << true << true << QStringLiteral("conversationReopenRow") << QString();
    }
    void bottomBarNotices()
    {
        QFETCH(bool, archived);
        QFETCH(bool, desktopSession);
        QFETCH(bool, resumable);
        QFETCH(QString, shown);
        QFETCH(QString, text);
        Conversation c = conversation();
        // Only the flags a row sets are changed; every other field stays as the sample
        // conversation has it.
        if (desktopSession)
            c.desktopSession = true;
        if (resumable)
            c.resumable = DesktopResumable{true, std::nullopt};
        Screen screen(c, archived);
        screen.view->show();
        auto *bar = screen.find<ConversationBottomBar>(QStringLiteral("conversationBottomBar"));
        // All three children are checked and the last visible one is kept, so the comparison fails
        // when the expected child is hidden.
        QWidget *visible = nullptr;
        for (const QString &name :
             {QStringLiteral("conversationComposerHolder"), QStringLiteral("conversationNotice"),
              QStringLiteral("conversationReopenRow")}) {
            if (bar->findChild<QWidget *>(name)->isVisible())
                visible = bar->findChild<QWidget *>(name);
        }
        QVERIFY(visible);
        QCOMPARE(visible->objectName(), shown);
        if (!text.isEmpty())
            QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("conversationNoticeText"))->text(), text);
        // Clicking reopen only raises the reopen warning in the state; nothing reopens until that
        // warning is answered.
        if (shown == u"conversationReopenRow") {
            auto *reopen = bar->findChild<QAbstractButton *>(QStringLiteral("reopen-desktop-session"));
            QTest::mouseClick(reopen, Qt::LeftButton);
            QVERIFY(screen.state().showingReopenWarning());
        }
        // In the plain case the composer bar inside the holder must also be visible, not just its
        // holder.
        if (shown == u"conversationComposerHolder")
            QVERIFY(bar->findChild<ConversationComposerBar *>(QStringLiteral("conversationComposerBar"))
                        ->isVisible());
    }

    void composerPlaceholderFollowsTheRound()
    {
        Screen screen;
        // The newest round is laid out as running to match the running job that follows.
        screen.show(transcript(false), true);
        auto *bar = screen.find<ConversationComposerBar>(QStringLiteral("conversationComposerBar"));
        Job running = job(QStringLiteral("running"));
        JobApproval approval;
        approval.id = QStringLiteral("ap-1");
        approval.status = QStringLiteral("pending");
        running.approvals = QList<JobApproval>{approval};
        screen.state().setLatestJob(running);
        // A pending approval on a running job makes the placeholder ask for the approval to be
        // handled first, while the bar still counts as running.
        QCOMPARE(bar->inputs().placeholder, QStringLiteral("请先处理上方的确认"));
        QVERIFY(bar->inputs().running);
        // Setting a stopping job ID marks the bar as stopping while the job still runs.
        screen.state().setStoppingJobID(QStringLiteral("job-2"));
        QVERIFY(bar->inputs().stopping);
        // Losing the connection replaces the approval placeholder with the syncing one, even with
        // the approval still pending.
        screen.state().setDisconnected(true);
        QCOMPARE(bar->inputs().placeholder, QStringLiteral("任务同步中…"));
        EditorSession editor;
        editor.status = QStringLiteral("busy");
        // The connection is restored before the editor is set, so the editor's effect is checked
        // apart from the disconnected state.
        screen.state().setDisconnected(false);
        screen.state().setEditor(editor);
        // An editor session runs its own rounds.
        QVERIFY(!bar->inputs().running);
        QVERIFY(!bar->inputs().blocked);
    }

    // Alerts open from the state's flags, one at a time, and clear their flag
    // when they close.
    void alertsFollowTheirFlags()
    {
        Screen screen;
        screen.show(transcript());
        screen.view->show();
        QueuedMessage queued;
        queued.id = QStringLiteral("q-1");
        queued.prompt = QStringLiteral("马上发送");
        screen.state().setStopAndSend(ConversationStopAndSend{queued, job(QStringLiteral("running"))});
        QMessageBox *alert = nullptr;
        // The alert appears from the state flag, so QTRY_VERIFY polls until it exists rather than
        // expecting it as soon as the setter returns.
        QTRY_VERIFY((alert = screen.view->findChild<QMessageBox *>(QStringLiteral("stopAndSendAlert"))));
        QCOMPARE(alert->text(), QStringLiteral("停止这一轮并发送？"));
        // Cancelling clears the stop-and-send request in the state and closes the alert; both are
        // polled because neither need happen at once.
        alert->findChild<QAbstractButton *>(QStringLiteral("stopAndSendCancel"))->click();
        QTRY_VERIFY(!screen.state().stopAndSend());
        QTRY_VERIFY(!screen.view->findChild<QMessageBox *>(QStringLiteral("stopAndSendAlert")));

        // Without a remote-control address the bypass warning has two buttons.
        screen.state().setShowsBypassWarning(true);
        // The bypass warning opens through the same flag-to-alert path as stop-and-send.
        QTRY_VERIFY((alert = screen.view->findChild<QMessageBox *>(QStringLiteral("bypassWarningAlert"))));
        QCOMPARE(alert->buttons().size(), 2);
        QVERIFY(!alert->findChild<QAbstractButton *>(QStringLiteral("bypassOpenRemote")));
        alert->findChild<QAbstractButton *>(QStringLiteral("bypassCancel"))->click();
        QTRY_VERIFY(!screen.state().showsBypassWarning());

        // "了解，继续" remembers that the warning was read.
        screen.state().setShowingReopenWarning(true);
        QTRY_VERIFY((alert = screen.view->findChild<QMessageBox *>(QStringLiteral("reopenWarningAlert"))));
        alert->findChild<QAbstractButton *>(QStringLiteral("reopenContinue"))->click();
        // Continuing both clears the flag and writes desktop.reopenWarningShown to the defaults.
        QTRY_VERIFY(!screen.state().showingReopenWarning());
        QCOMPARE(screen.environment.defaults().boolean(QStringLiteral("desktop.reopenWarningShown")),
                 std::optional<bool>(true));
    }

    void sheetsFollowTheirFlags()
    {
        Screen screen;
        screen.show(transcript());
        screen.view->show();
        // Setting a passage opens the expanded reading view over the screen; rejecting it clears
        // the passage in the state.
        screen.state().setPassage(QStringLiteral("## 展开阅读\n\n一段长文字"));
        ExpandedReadingView *reading = nullptr;
        QTRY_VERIFY((reading = screen.view->findChild<ExpandedReadingView *>()));
        reading->reject();
        QTRY_VERIFY(!screen.state().passage());
        // The recovery center follows the same rule: its flag opens it, and rejecting it clears
        // the flag.
        screen.state().setShowsRecovery(true);
        RecoveryCenter *recovery = nullptr;
        QTRY_VERIFY((recovery = screen.view->findChild<RecoveryCenter *>()));
        recovery->reject();
        QTRY_VERIFY(!screen.state().showsRecovery());
    }

    void renders_data()
    {
        // Each scene is drawn once in light and once in dark; the suffix keeps the two pictures
        // apart.
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void renders()
    {
        QFETCH(bool, dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        {
            // Every scene gets its own Screen in its own block, so the destructor resets the
            // palette before the next scene starts.
            Screen screen;
            // The theme is set before any content or showing, so the first paint already uses the
            // chosen appearance.
            screen.look.theme.setDark(dark);
            render(screen, QStringLiteral("loading") + suffix);
        }
        {
            Screen screen;
            screen.look.theme.setDark(dark);
            screen.show(transcript());
            Job done = job(QStringLiteral("exited"));
            done.exitCode = 0;
            // The end time is taken from the wall clock, five seconds back, rather than from the
            // manual clock.
            done.endedAt = QDateTime::currentDateTimeUtc().addSecs(-5).toString(Qt::ISODate);
            screen.state().setLatestJob(done);
            render(screen, QStringLiteral("reading") + suffix);
        }
        {
            Screen screen;
            screen.look.theme.setDark(dark);
            screen.show(transcript(false), true);
            Job running = job(QStringLiteral("running"));
            // The live reply carries a reply ID and half-written text, drawn as the streaming
            // answer under the unanswered question.
            running.liveReply =
                Job::LiveReply{QStringLiteral("r-2"), QStringLiteral("正在修改 `ci.yml`，把超时")};
            screen.state().setLatestJob(running);
            render(screen, QStringLiteral("streaming") + suffix);
        }
        {
            Screen screen;
            screen.look.theme.setDark(dark);
            screen.show(transcript(false), true);
            Job running = job(QStringLiteral("running"));
            JobApproval approval;
            approval.id = QStringLiteral("ap-1");
            approval.status = QStringLiteral("pending");
            approval.tool = QStringLiteral("Bash");
            approval.preview = QStringLiteral("rm -rf build");
            approval.title = QStringLiteral("运行命令");
            approval.command = QStringLiteral("rm -rf build");
            approval.risk = QStringLiteral("high");
            running.approvals = QList<JobApproval>{approval};
            screen.state().setLatestJob(running);
            // The card's presence is verified before the grab, so the approval picture is known to
            // contain the card.
            QVERIFY(screen.view->cards()->approvalCard(QStringLiteral("ap-1")));
            render(screen, QStringLiteral("approval") + suffix);
        }
        {
            Screen screen;
            screen.look.theme.setDark(dark);
            screen.show(transcript(false));
            Job failed = job(QStringLiteral("error"));
            failed.exitCode = 1;
            // An error status with exit code 1, an error code and a message draws the failed scene
            // over the unanswered question.
            failed.errorCode = QStringLiteral("network");
            failed.error = QStringLiteral("connection reset");
            failed.endedAt = QDateTime::currentDateTimeUtc().addSecs(-5).toString(Qt::ISODate);
            screen.state().setLatestJob(failed);
            render(screen, QStringLiteral("failed") + suffix);
        }
        {
            Screen screen;
            screen.look.theme.setDark(dark);
            screen.show(transcript(false), true);
            Job running = job(QStringLiteral("running"));
            // A steerable running job with one queued message draws the queue; the display text is
            // set equal to the prompt.
            running.steerable = true;
            screen.state().setLatestJob(running);
            QueuedMessage queued;
            queued.id = QStringLiteral("q-1");
            queued.prompt = QStringLiteral("顺便把缓存目录也清理一下");
            queued.display = queued.prompt;
            screen.state().setQueued({queued});
            render(screen, QStringLiteral("queued") + suffix);
        }
        {
            Conversation archived = conversation();
            // The archived flag goes through the Screen constructor, since it is an input fixed
            // when the view is built.
            Screen screen(archived, true);
            screen.look.theme.setDark(dark);
            screen.show(transcript());
            render(screen, QStringLiteral("archived") + suffix);
        }
    }
};

} // namespace testconversationscreenview

// QTEST_MAIN builds the application the widgets need and runs every private slot, feeding each
// _data function's rows to the slot of the same name.
QTEST_MAIN(testconversationscreenview::TestConversationScreenView)
#include "TestConversationScreenView.moc"

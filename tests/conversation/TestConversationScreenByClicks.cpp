// The conversation screen as a person uses it, against the stand-in host
// over real HTTP: a question answered on its card, a long run stopped with
// the composer's stop button, a failed run retried from the failure line, a
// second message sent while a run goes (it waits in the queue tray and is
// sent now from there), and a host restarted in the middle of a run, after
// which the screen reports the unknown outcome, takes the acknowledgement
// and goes on with the next message. Every step is a click on the control
// that carries the step's identifier.
#include "../workspace/WorkspaceFixtures.h"
#include "Await.h"
#include "SharedLook.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "ConversationScreenOn.h"
#include "approvals/ApprovalCard.h"
#include "compose/QueueTray.h"
#include "conversation/ConversationCardsView.h"
#include "conversation/ConversationView.h"
#include "compose/core/ConversationComposerStore.h"
#include "host-client/HostClientJobs.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

namespace testconversationscreenbyclicks {

class TestConversationScreenByClicks final : public QObject
{
    Q_OBJECT
    TemporaryHome m_home;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<SharedLook> m_look;
    std::unique_ptr<StandInHost> m_host;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<ConversationMemories> m_memories;
    OutboxSender m_outbox;
    std::unique_ptr<ConversationView> m_view;

    static ConversationSyncEnvironment sendingThrough(OutboxSender &outbox)
    {
        ConversationSyncEnvironment environment;
        environment.outbox = &outbox;
        return environment;
    }
    ConversationScreenState &state() { return m_view->state(); }
    bool runs() { return state().latestJob() && state().latestJob()->running(); }
    QString lastReply()
    {
        const std::optional<Transcript> &t = state().transcript();
        return t && !t->turns.isEmpty() && t->turns.last().role == u"assistant" ? t->turns.last().text
                                                                                : QString();
    }

    // Finds a control by its identifier once it is on screen and usable.
    QAbstractButton *control(const QString &name)
    {
        QAbstractButton *found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QAbstractButton *button : m_view->findChildren<QAbstractButton *>(name))
                    if (button->isVisible() && button->isEnabled())
                        found = button;
                return found != nullptr;
            },
            20000);
        return found;
    }

    // Types a message and sends it with the composer's send button; returns
    // the job of the round it started (the newest job once it shows).
    QString send(const QString &text)
    {
        const std::optional<QString> before =
            state().latestJob() ? std::optional(state().latestJob()->id) : std::nullopt;
        state().composerStore().setDraft(text);
        QAbstractButton *button = control(QStringLiteral("sendMessage"));
        if (!button)
            return {};
        button->click();
        (void)QTest::qWaitFor([&] { return state().latestJob() && state().latestJob()->id != before; },
                              20000);
        return state().latestJob() && state().latestJob()->id != before ? state().latestJob()->id : QString();
    }

    // A long run that has begun to write its reply.
    QString startLongRun(const QString &text)
    {
        const QString job = send(text + QStringLiteral(" [[demo:long]]"));
        (void)QTest::qWaitFor(
            [&] {
                return runs() && state().latestJob()->liveReply &&
                       !state().latestJob()->liveReply->text.isEmpty();
            },
            20000);
        return runs() ? job : QString();
    }

    void endRunningRound()
    {
        if (!runs())
            return;
        await(HostClient(m_host->pairing()).stop(*state().latestJob()));
        QTRY_VERIFY_WITH_TIMEOUT(!runs(), 20000);
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>(Language::chinese);
        m_look = std::make_unique<SharedLook>();
        StandInHost::Options options;
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_DEMO_STEP_MS"), QStringLiteral("15"));
        m_host = std::make_unique<StandInHost>(options);
        m_workspace = std::make_unique<Workspace>();
        m_memories = std::make_unique<ConversationMemories>();
        await(m_workspace->restore());
        await(m_workspace->pair(m_host->pairing(), QStringLiteral("studio"), std::nullopt));

        // A conversation to talk in, as the host lists it.
        const QJsonObject body{{"kind", "prompt"},
                               {"accountId", m_host->demoAccount()},
                               {"prompt", "你好"},
                               {"cwd", m_home.path()},
                               {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        const HostClient client(m_host->pairing());
        const HostClient::Sent sent = await(client.sendInline(body));
        std::optional<Job> first;
        QVERIFY(QTest::qWaitFor(
            [&] {
                first = await(client.job(sent.job->id));
                return first->sessionId && !first->running();
            },
            20000));
        await(m_workspace->sync(true));
        std::optional<Conversation> session;
        for (const Conversation &listed : m_workspace->sessions())
            if (listed.id == *first->sessionId)
                session = listed;
        QVERIFY(session);

        ConversationScreenInputs inputs;
        inputs.session = *session;
        inputs.host = *m_workspace->selected();
        m_view = conversationScreenOn(*m_workspace, *m_memories, inputs, {}, sendingThrough(m_outbox));
        m_view->resize(900, 760);
        m_view->show();
        // The screen follows runs while its window is the active one.
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QTRY_VERIFY_WITH_TIMEOUT(state().transcript().has_value(), 20000);
    }

    void cleanup() { endRunningRound(); }

    void cleanupTestCase()
    {
        m_view.reset();
        m_workspace.reset();
        m_host.reset();
        m_look.reset();
        m_env.reset();
    }

    void aQuestionIsAnsweredOnItsCard()
    {
        QVERIFY(!send(QStringLiteral("[[demo:question]] 选一种语言")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(state().latestJob()->approvals &&
                                     !state().latestJob()->approvals->isEmpty() &&
                                     state().latestJob()->approvals->first().pending(),
                                 20000);
        const QString id = state().latestJob()->approvals->first().id;
        ApprovalCard *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = m_view->findChild<ApprovalCard *>(QStringLiteral("approval-") + id)),
                                 10000);
        // The second option of the first question, then the card's answer button.
        auto *rust = card->findChild<QAbstractButton *>(QStringLiteral("question-option-0-1"));
        QVERIFY(rust);
        rust->click();
        QAbstractButton *answer = nullptr;
        QTRY_VERIFY((answer = card->findChild<QAbstractButton *>(QStringLiteral("allowApproval"))) &&
                    answer->isEnabled());
        answer->click();
        QTRY_VERIFY_WITH_TIMEOUT(!runs() && lastReply().startsWith(QStringLiteral("You chose: Rust")), 20000);
        QCOMPARE(state().latestJob()->approvals->first().status, QStringLiteral("allowed"));
    }

    void aLongRunIsStoppedFromTheComposer()
    {
        const QString job = startLongRun(QStringLiteral("一直做下去"));
        QVERIFY(!job.isEmpty());
        QAbstractButton *stop = control(QStringLiteral("stopMessage"));
        QVERIFY(stop);
        stop->click();
        QTRY_VERIFY_WITH_TIMEOUT(!runs(), 20000);
        QCOMPARE(state().latestJob()->id, job);
        QCOMPARE(state().latestJob()->status, QStringLiteral("stopped"));
        QVERIFY(!state().stoppingJobID());
    }

    void aFailedRunIsRetriedFromItsFailureLine()
    {
        const QString failed = send(QStringLiteral("[[demo:fail]] 这一轮会失败"));
        QVERIFY(!failed.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(state().latestJob()->failed(), 20000);
        QAbstractButton *retry = control(QStringLiteral("runFailureRetry"));
        QVERIFY(retry);
        const int prompts = m_host->requestCount(QStringLiteral("POST jobs"));
        retry->click();
        // The same words go out as a new request: another job, the failed
        // one's card dismissed.
        QTRY_VERIFY_WITH_TIMEOUT(state().latestJob()->id != failed, 20000);
        QCOMPARE(state().dismissedJobID(), std::optional(failed));
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), prompts + 1);
        const QJsonObject resent = m_host->lastBody(QStringLiteral("POST jobs"));
        QCOMPARE(resent.value(QStringLiteral("prompt")).toString(),
                 QStringLiteral("[[demo:fail]] 这一轮会失败"));
        QTRY_VERIFY_WITH_TIMEOUT(!runs(), 20000);
    }

    void aSecondMessageWaitsInTheQueueAndIsSentNow()
    {
        const QString running = startLongRun(QStringLiteral("先做这个"));
        QVERIFY(!running.isEmpty());
        // While a round runs the send button queues (the running-send
        // preference is to wait).
        state().composerStore().setDraft(QStringLiteral("第二条：顺便看看日志"));
        QAbstractButton *button = control(QStringLiteral("sendMessage"));
        QVERIFY(button);
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(state().queued().size() == 1, 20000);
        QCOMPARE(m_host->lastBody(QStringLiteral("POST jobs")).value(QStringLiteral("delivery")).toString(),
                 QStringLiteral("queue"));
        QVERIFY(state().composerStore().draft().isEmpty());
        QTRY_VERIFY(m_view->findChild<QueueTray *>(QStringLiteral("queueTray")));
        // The demo's rounds take interjections: send-now goes in at once.
        QAbstractButton *now = control(QStringLiteral("sendQueuedNow"));
        QVERIFY(now);
        now->click();
        QTRY_VERIFY_WITH_TIMEOUT(state().queued().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->findChild<QueueTray *>(QStringLiteral("queueTray")), 20000);
        const QJsonObject sendNow = m_host->lastBody(QStringLiteral("POST queue"));
        QCOMPARE(sendNow.value(QStringLiteral("action")).toString(), QStringLiteral("send-now"));
        QCOMPARE(sendNow.value(QStringLiteral("mode")).toString(), QStringLiteral("interject"));
        QCOMPARE(sendNow.value(QStringLiteral("expectedJobId")).toString(), running);
        // The message reaches the transcript once.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                int found = 0;
                for (const Transcript::Turn &turn : state().transcript()->turns)
                    if (turn.role == u"user" && turn.text.contains(QStringLiteral("第二条：顺便看看日志")))
                        ++found;
                return found == 1;
            }(),
            20000);
    }

    // The focus marks of the options menu go to the host's inbox and come
    // back with the next inbox read: follow, unfollow, resolve, reactivate.
    void theFocusMarksGoThroughTheHostsInbox()
    {
        HostInfo info = *m_workspace->info();
        info.focusInbox = true;
        WorkspaceTestAccess::setInfo(*m_workspace, info);
        await(focusInboxOf(*m_workspace).sync());
        QMenu *menu = m_view->optionsMenu();
        auto entry = [&](const QString &id) -> QAction * {
            emit menu->aboutToShow();
            for (QAction *action : menu->actions())
                if (action->objectName() == id)
                    return action;
            return nullptr;
        };
        auto followText = [&] {
            QAction *follow = entry(QStringLiteral("focusFollow"));
            return follow ? follow->text() : QString();
        };
        QCOMPARE(followText(), QStringLiteral("跟进"));
        entry(QStringLiteral("focusFollow"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(followText(), QStringLiteral("取消跟进"), 20000);
        entry(QStringLiteral("focusFollow"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(followText(), QStringLiteral("跟进"), 20000);

        QAction *resolve = entry(QStringLiteral("focusResolve"));
        QVERIFY(resolve);
        resolve->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(entry(QStringLiteral("focusReactivate")) != nullptr, 20000);
        QVERIFY(!entry(QStringLiteral("focusResolve")));
        entry(QStringLiteral("focusReactivate"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(entry(QStringLiteral("focusResolve")) != nullptr, 20000);
        QVERIFY(!state().composerStore().actionError());
    }

    // Chain mode is switched on the host: the toggle shows the host's answer,
    // and only once it has come.
    void chainModeFollowsTheHost()
    {
        QMenu *menu = m_view->optionsMenu();
        auto toggle = [&]() -> QAction * {
            emit menu->aboutToShow();
            for (QAction *action : menu->actions())
                if (action->objectName() == u"chainModeToggle")
                    return action;
            return nullptr;
        };
        QVERIFY(toggle());
        QVERIFY(!toggle()->isChecked());
        toggle()->trigger();
        QVERIFY(!toggle()->isChecked()); // not before the host said so
        QTRY_VERIFY_WITH_TIMEOUT(toggle()->isChecked(), 20000);
        QVERIFY(state().transcript()->handoffChain && state().transcript()->handoffChain->chainMode);
        toggle()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!toggle()->isChecked(), 20000);
        QVERIFY(!state().composerStore().actionError());
    }

    // A conversation that runs in the desktop application with every
    // permission bypassed: the first send asks first and sends nothing;
    // "仍然发送" sends it into the desktop conversation (inline, no delivery
    // and no model selection), and the next send does not ask again. The
    // stand-in host has no desktop application: it names the desktop editor
    // session through its test hook and runs the prompt as any other.
    void aSendIntoABypassingDesktopConversationAsksFirst()
    {
        const Conversation &session = state().session();
        const QJsonObject desktop{{QStringLiteral("status"), QStringLiteral("idle")},
                                  {QStringLiteral("inline"), true},
                                  {QStringLiteral("source"), QStringLiteral("desktop")}};
        m_host->call("POST", QStringLiteral("editor-sessions"),
                     QJsonObject{{QStringLiteral("accountId"), session.accountId},
                                 {QStringLiteral("sessionId"), session.id},
                                 {QStringLiteral("editor"), desktop}});
        // One screen of the conversation at a time: the other one rests.
        m_view->hide();
        ConversationScreenInputs inputs = state().inputs();
        inputs.session.desktopPermissionMode = QStringLiteral("bypassPermissions");
        auto view = conversationScreenOn(*m_workspace, *m_memories, inputs, {}, sendingThrough(m_outbox));
        view->resize(900, 760);
        view->show();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        ConversationScreenState &desk = view->state();
        QTRY_VERIFY_WITH_TIMEOUT(desk.editor() && desk.editor()->isDesktop() && desk.transcript(), 20000);
        QTRY_VERIFY(!desk.latestJob() || !desk.latestJob()->running());

        auto sendButton = [&]() -> QAbstractButton * {
            for (QAbstractButton *button :
                 view->findChildren<QAbstractButton *>(QStringLiteral("sendMessage")))
                if (button->isVisible() && button->isEnabled())
                    return button;
            return nullptr;
        };
        const int prompts = m_host->requestCount(QStringLiteral("POST jobs"));
        desk.composerStore().setDraft(QStringLiteral("桌面会话里的一句"));
        QTRY_VERIFY(sendButton());
        sendButton()->click();
        QMessageBox *alert = nullptr;
        QTRY_VERIFY((alert = view->findChild<QMessageBox *>(QStringLiteral("bypassWarningAlert"))));
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), prompts);
        QCOMPARE(desk.composerStore().draft(), QStringLiteral("桌面会话里的一句"));
        alert->findChild<QAbstractButton *>(QStringLiteral("bypassSendAnyway"))->click();
        // The window takes the activation back from its closed alert (this
        // platform has no window manager to do it).
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTRY_COMPARE_WITH_TIMEOUT(m_host->requestCount(QStringLiteral("POST jobs")), prompts + 1, 20000);
        const QJsonObject sent = m_host->lastBody(QStringLiteral("POST jobs"));
        QCOMPARE(sent.value(QStringLiteral("prompt")).toString(), QStringLiteral("桌面会话里的一句"));
        QCOMPARE(sent.value(QStringLiteral("liveTarget")).toString(), QStringLiteral("desktop"));
        QCOMPARE(sent.value(QStringLiteral("inline")), QJsonValue(true));
        QVERIFY(!sent.contains(QStringLiteral("delivery")));
        QVERIFY(!sent.contains(QStringLiteral("selection")));
        QTRY_VERIFY_WITH_TIMEOUT(
            desk.latestJob() && !desk.latestJob()->running() && desk.transcript() &&
                desk.transcript()->turns.last().text.contains(QStringLiteral("桌面会话里的一句")),
            20000);

        // Acknowledged once: the next message goes without asking.
        desk.composerStore().setDraft(QStringLiteral("第二句"));
        QTRY_VERIFY(sendButton());
        sendButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_host->requestCount(QStringLiteral("POST jobs")), prompts + 2, 20000);
        QVERIFY(!view->findChild<QMessageBox *>(QStringLiteral("bypassWarningAlert")));
        QTRY_VERIFY_WITH_TIMEOUT(desk.latestJob() && !desk.latestJob()->running(), 20000);

        view.reset();
        m_view->show();
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        m_host->call("POST", QStringLiteral("editor-sessions"),
                     QJsonObject{{QStringLiteral("accountId"), session.accountId},
                                 {QStringLiteral("sessionId"), session.id},
                                 {QStringLiteral("editor"), QJsonValue::Null}});
        QTRY_VERIFY_WITH_TIMEOUT(!state().editor(), 20000);
    }

    void aHostRestartedMidRunIsRecoveredFrom()
    {
        const QString running = startLongRun(QStringLiteral("重启前的一轮"));
        QVERIFY(!running.isEmpty());
        m_host->restart();
        // The outcome is unknown now: the screen says so and asks for a check.
        // The stream comes back after its reconnection pauses (up to about
        // five seconds each), which a loaded machine stretches.
        QTRY_VERIFY_WITH_TIMEOUT(
            state().latestJob()->id == running && state().latestJob()->status == u"uncertain", 60000);
        QAbstractButton *acknowledge = control(QStringLiteral("acknowledgeUncertain"));
        QVERIFY(acknowledge);
        acknowledge->click();
        QTRY_VERIFY_WITH_TIMEOUT(state().latestJob()->reconciledAt.has_value(), 20000);
        QTRY_VERIFY(!state().acknowledging());
        QTRY_VERIFY([&] {
            for (QAbstractButton *button :
                 m_view->findChildren<QAbstractButton *>(QStringLiteral("acknowledgeUncertain")))
                if (button->isVisible())
                    return false;
            return true;
        }());
        // And the conversation goes on.
        QVERIFY(!send(QStringLiteral("重启之后继续")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!runs() && lastReply().contains(QStringLiteral("Reply to: 重启之后继续")),
                                 20000);
        QVERIFY(!state().disconnected());
    }
};

} // namespace testconversationscreenbyclicks

QTEST_MAIN(testconversationscreenbyclicks::TestConversationScreenByClicks)
#include "TestConversationScreenByClicks.moc"

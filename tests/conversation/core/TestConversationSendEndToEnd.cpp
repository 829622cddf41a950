#include "../FakeConversationWorkspace.h"
#include "Await.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "compose/core/ConversationComposerStore.h"
#include "conversation/core/ConversationActions.h"
#include "conversation/core/ConversationSync.h"
#include "host-client/HostClientJobs.h"
#include "model/HostInfo.h"
#include "workspace/ConversationWarmCache.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace testconversationsendendtoend {

// The conversation screen's actions against the stand-in host: a long run
// stopped, a failed run retried, a message queued behind a run and sent now,
// an approval and a question answered from their cards.
class TestConversationSendEndToEnd final : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<StandInHost> m_host;
    std::unique_ptr<OutboxSender> m_outbox;
    ConversationWarmCache m_warmCache;
    std::unique_ptr<ConversationSync> m_sync;
    std::unique_ptr<ConversationSending> m_sending;
    std::unique_ptr<ConversationActions> m_actions;
    // Host info from bootstrap, shared with the workspace fake and its approval selection.
    std::optional<HostInfo> m_info;
    // Handed to the sync environment as its workspace. Tests set its handoff callback directly.
    std::shared_ptr<FakeConversationWorkspace> m_workspace = std::make_shared<FakeConversationWorkspace>();
    Conversation m_session;

    HostClient client() const { return HostClient(m_host->pairing()); }
    ConversationScreenState &state() { return m_sync->state(); }

    // Reads the conversation's jobs until `done` holds (the host moves on
    // its own; each read is one real request).
    bool refreshUntil(const std::function<bool()> &done, int timeoutMs = 20000)
    {
        // qWaitFor processes events and calls the lambda until it returns true or the timeout
        // passes. Each call first awaits a full refresh, so every check sees fresh state.
        return QTest::qWaitFor(
            [&] {
                await(m_sync->refresh());
                return done();
            },
            timeoutMs);
    }

    // True only when a latest job exists and is running.
    bool latestRuns() { return state().latestJob() && state().latestJob()->running(); }

    // Types and sends a prompt, then waits until its round is the latest job.
    QString sendPrompt(const QString &text)
    {
        // Remembers the previous latest job id, or nullopt when there is none, so the new round
        // can be told apart from the old one.
        const std::optional<QString> before =
            state().latestJob() ? std::optional(state().latestJob()->id) : std::nullopt;
        state().composerStore().setDraft(text);
        m_sending->send();
        // Returns an empty string when no new latest job shows up in time. Callers check for
        // empty.
        if (!refreshUntil([&] { return state().latestJob() && state().latestJob()->id != before; }))
            return {};
        return state().latestJob()->id;
    }

    void waitForActions()
    {
        // The actions and the sending object each track their own running operations, and the wait
        // needs both at zero.
        QVERIFY(QTest::qWaitFor(
            [&] { return m_actions->runningOperations() == 0 && m_sending->runningOperations() == 0; }, 20000));
    }

    void endRunningRound()
    {
        // Stops the round through the client, not through the screen, then waits until a refresh
        // shows it no longer running.
        if (latestRuns()) {
            await(client().stop(*state().latestJob()));
            QVERIFY(refreshUntil([&] { return !latestRuns(); }));
        }
    }

private slots:
    void initTestCase()
    {
        // Set before any object is built, so their data paths use the temporary directory.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        m_env = std::make_unique<TestEnvironment>(Language::chinese);
        m_host = std::make_unique<StandInHost>();
        m_outbox = std::make_unique<OutboxSender>();
        m_info = await(client().bootstrap());
        // A conversation to talk in.
        const QJsonObject body{{"kind", "prompt"},
                               {"accountId", "demo"},
                               {"prompt", "hello"},
                               {"cwd", m_home.path()},
                               {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        const HostClient::Sent sent = await(client().sendInline(body));
        std::optional<Job> first;
        // Polls the first job until it has a session id and has stopped running. That session id
        // becomes the conversation.
        QVERIFY(QTest::qWaitFor(
            [&] {
                first = await(client().job(sent.job->id));
                return first->sessionId && !first->running();
            },
            20000));
        m_session.id = *first->sessionId;
        m_session.accountId = QStringLiteral("demo");
        m_session.cwd = m_home.path();
        m_session.title = QStringLiteral("hello");

        ConversationScreenInputs inputs;
        inputs.session = m_session;
        inputs.host.pairing = m_host->pairing();
        Account account;
        account.id = QStringLiteral("demo");
        account.engine = QStringLiteral("claude");
        account.signedIn = true;
        // The workspace reports a signed-in claude account named demo.
        m_workspace->currentAccount = account;
        m_workspace->hostInfo = m_info;
        // The host and account of the conversation stay selected.
        m_workspace->selection = ApprovalResponder::Selection{inputs.host, QStringLiteral("demo"), m_info};
        ConversationSyncEnvironment environment;
        environment.outbox = m_outbox.get();
        environment.workspace = m_workspace;
        // The sync is built first because sending and actions take it by reference. One refresh
        // then loads the conversation's state.
        m_sync = std::make_unique<ConversationSync>(inputs, m_warmCache, environment);
        m_sending = std::make_unique<ConversationSending>(*m_sync);
        m_actions = std::make_unique<ConversationActions>(*m_sync, ConversationActionContext{});
        await(m_sync->refresh());
    }

    // Stops a round a test left running, so the next test starts idle.
    void cleanup() { endRunningRound(); }

    void cleanupTestCase()
    {
        // Torn down in reverse dependency order: actions and sending before the sync they
        // reference, and everything before the host.
        m_actions.reset();
        m_sending.reset();
        m_sync.reset();
        m_outbox.reset();
        m_host.reset();
        m_env.reset();
    }

    void aLongRunIsStoppedOnce()
    {
        // With an empty draft nothing can be sent.
        QVERIFY(m_sending->canSend() == false); // nothing typed
        const QString id = sendPrompt(QStringLiteral("[[demo:long]] keep going"));
        QVERIFY(!id.isEmpty());
        // The host's last recorded POST jobs body shows what the send carried.
        const QJsonObject record = m_host->lastBody(QStringLiteral("POST jobs"));
        QCOMPARE(record.value("kind").toString(), QStringLiteral("prompt"));
        QCOMPARE(record.value("sessionId").toString(), m_session.id);
        QVERIFY(!record.contains("delivery")); // no round ran when it was sent
        QVERIFY(state().composerStore().draft().isEmpty());
        QVERIFY(refreshUntil([&] { return latestRuns(); }));

        const Job running = *state().latestJob();
        // Counts earlier DELETE requests for this job, so the check below sees only this test's
        // requests.
        const int stops = m_host->requestCount(QStringLiteral("DELETE jobs/") + running.id);
        // Stop is called twice in a row. The second call must not send another DELETE, which the
        // count below checks by expecting exactly one.
        m_sending->stop(running);
        m_sending->stop(running);
        // The stopping mark is set at once, before the host answers.
        QCOMPARE(state().stoppingJobID(), running.id);
        waitForActions();
        QCOMPARE(m_host->requestCount(QStringLiteral("DELETE jobs/") + running.id) - stops, 1);
        QVERIFY(refreshUntil([&] { return !latestRuns(); }));
        QVERIFY(state().latestJob()->wasInterrupted());
        // Once the round has ended, the stopping mark is cleared.
        QVERIFY(!state().stoppingJobID());
    }

    void aFailedRunIsRetriedAsANewRequest()
    {
        const QString failed = sendPrompt(QStringLiteral("[[demo:fail]] try this"));
        QVERIFY(!failed.isEmpty());
        // The fail-marked prompt makes the round end as failed.
        QVERIFY(refreshUntil([&] { return state().latestJob()->failed(); }));
        const QString firstRequest =
            m_host->lastBody(QStringLiteral("POST jobs")).value("requestId").toString();
        // retryMessage rebuilds the failed round's prompt from the state.
        const auto retry = m_sending->retryMessage();
        QVERIFY(retry);
        QCOMPARE(retry->prompt, QStringLiteral("[[demo:fail]] try this"));
        QVERIFY(m_sending->canRetry());
        state().composerStore().setDraft(QStringLiteral("something else"));
        // A draft with other text blocks retry. Clearing the draft makes retry possible again.
        QVERIFY(!m_sending->canRetry());
        state().composerStore().setDraft(QString());

        m_sending->retry();
        // Retry dismisses the failed job right away.
        QCOMPARE(state().dismissedJobID(), failed);
        QVERIFY(refreshUntil([&] { return state().latestJob()->id != failed; }));
        const QJsonObject again = m_host->lastBody(QStringLiteral("POST jobs"));
        QCOMPARE(again.value("prompt").toString(), QStringLiteral("[[demo:fail]] try this"));
        // The retry is a new request: it carries the same prompt but a different requestId.
        QVERIFY(again.value("requestId").toString() != firstRequest);
        QVERIFY(refreshUntil([&] { return !latestRuns(); }));
    }

    void aSecondMessageWaitsInTheQueueAndIsSentNow()
    {
        QVERIFY(!sendPrompt(QStringLiteral("[[demo:long]] first")).isEmpty());
        QVERIFY(refreshUntil([&] { return latestRuns(); }));
        state().composerStore().setDraft(QStringLiteral("second, while it runs"));
        // While a round runs, sending goes into that run.
        QVERIFY(m_sending->sendsIntoRun());
        m_sending->send();
        QVERIFY(refreshUntil([&] { return state().queued().size() == 1; }));
        // Sent during a run, the body asks for queue delivery.
        QCOMPARE(m_host->lastBody(QStringLiteral("POST jobs")).value("delivery").toString(),
                 QStringLiteral("queue"));
        QVERIFY(m_actions->canSendNow());
        const QueuedMessage item = state().queued().first();

        // A failing send-now with a stop undoes its marks and says why.
        const Job running = *state().latestJob();
        // Makes the host reject the next POST to queue with status 400 and an error body, so the
        // send-now below fails.
        m_host->injectFaults(QJsonArray{QJsonObject{
            {"method", "POST"}, {"path", "queue"}, {"status", 400}, {"body", "{\"error\":\"不行\"}"}}});
        // sendNow marks the running job as both stopping and dismissed before the host answers.
        m_actions->sendNow(item, running);
        QCOMPARE(state().stoppingJobID(), running.id);
        QCOMPARE(state().dismissedJobID(), running.id);
        waitForActions();
        // After the failure both marks are undone, the error reaches the composer and the queue is
        // no longer busy.
        QVERIFY(!state().stoppingJobID());
        QVERIFY(!state().dismissedJobID());
        QVERIFY(state().composerStore().actionError());
        QVERIFY(!state().queueBusy());

        // The round takes interjections: send now interjects without asking.
        QVERIFY(state().latestJob()->steerable.value_or(false));
        state().composerStore().setActionError(std::nullopt);
        // The round is steerable, so requestSendNow sends at once and sets no stop-and-send
        // prompt.
        m_actions->requestSendNow(item);
        QVERIFY(!state().stopAndSend());
        waitForActions();
        const QJsonObject body = m_host->lastBody(QStringLiteral("POST queue"));
        // The body asks to send now by interjecting, and names the job it expects to be running.
        QCOMPARE(body.value("action").toString(), QStringLiteral("send-now"));
        QCOMPARE(body.value("mode").toString(), QStringLiteral("interject"));
        QCOMPARE(body.value("expectedJobId").toString(), running.id);
        QVERIFY(state().queued().isEmpty());
        QVERIFY(!state().composerStore().actionError());
        QVERIFY(!state().sendingNowID());
    }

    void aRoundThatTakesNoInterjectionAsksFirst()
    {
        // A made-up, non-steerable running job is set straight into the state. No request is made
        // for it.
        Job running;
        running.id = QStringLiteral("x");
        running.status = QStringLiteral("running");
        running.steerable = false;
        running.revision = 1;
        state().setLatestJob(running);
        QueuedMessage item;
        item.id = QStringLiteral("q");
        m_actions->requestSendNow(item);
        // For a non-steerable round, a stop-and-send prompt is set for that job and no operation
        // starts.
        QVERIFY(state().stopAndSend());
        QCOMPARE(state().stopAndSend()->job.id, QStringLiteral("x"));
        QCOMPARE(m_actions->runningOperations(), 0);
        // Clears the prompt and refreshes, so the real latest job replaces the made-up one.
        state().setStopAndSend(std::nullopt);
        await(m_sync->refresh());
    }

    void anApprovalAndAQuestionAreAnsweredFromTheirCards()
    {
        // Finds the first pending approval of the latest job, or returns nullopt.
        auto pendingApproval = [&]() -> std::optional<JobApproval> {
            const auto &job = state().latestJob();
            if (!job || !job->approvals)
                return std::nullopt;
            for (const JobApproval &approval : *job->approvals)
                if (approval.pending())
                    return approval;
            return std::nullopt;
        };
        // The text of the transcript's last turn, or empty when there is none.
        auto lastReply = [&] {
            return state().transcript() && !state().transcript()->turns.isEmpty()
                       ? state().transcript()->turns.last().text
                       : QString();
        };

        QVERIFY(!sendPrompt(QStringLiteral("[[demo:approval]] clean up")).isEmpty());
        QVERIFY(refreshUntil([&] { return pendingApproval().has_value(); }));
        QVERIFY(m_actions->hasTailCards());
        ApprovalReply deny;
        deny.decision = QStringLiteral("deny");
        await(m_actions->respond(*state().latestJob(), *pendingApproval(), deny));
        // The answered job is applied at once: its card no longer waits.
        QVERIFY(!pendingApproval());
        // The host reports the denial in the final reply's text.
        QVERIFY(
            refreshUntil([&] { return !latestRuns() && lastReply().contains(QStringLiteral("denied")); }));

        QVERIFY(!sendPrompt(QStringLiteral("[[demo:question]] pick one")).isEmpty());
        QVERIFY(refreshUntil([&] { return pendingApproval().has_value(); }));
        const JobApproval question = *pendingApproval();
        QVERIFY(question.questions && !question.questions->isEmpty());
        ApprovalReply answer;
        answer.decision = QStringLiteral("allow");
        // The answer is keyed by the question's text.
        answer.answers.insert(QStringLiteral("Which language should the example use?"),
                              QStringLiteral("Rust"));
        await(m_actions->respond(*state().latestJob(), question, answer));
        QVERIFY(refreshUntil(
            [&] { return !latestRuns() && lastReply().contains(QStringLiteral("You chose: Rust")); }));
    }

    void aHandoffOpensTheConversationThatTookOver()
    {
        std::optional<QString> opened;
        std::optional<QString> openedIn;
        // Records the session and cwd the handoff would open, instead of opening anything.
        m_workspace->onHandedOff = [&](std::optional<QString> session, QString, std::optional<QString> cwd,
                                       std::optional<QString>) -> QCoro::Task<> {
            opened = session;
            openedIn = cwd;
            co_return;
        };
        ConversationActions actions(*m_sync, {});
        state().composerStore().setDraft(QStringLiteral("  carry on  "));
        await(actions.runSeamlessHandoff(QStringLiteral("demo"), std::nullopt));
        // The handoff opens a different session in the same working directory.
        QVERIFY(opened && *opened != m_session.id);
        QCOMPARE(openedIn, m_session.cwd);
        // The host receives the draft trimmed as the next instruction, while the draft itself
        // keeps its spaces.
        QCOMPARE(m_host->lastBody(QStringLiteral("POST union-talk")).value("nextInstruction").toString(),
                 QStringLiteral("carry on"));
        QCOMPARE(state().composerStore().draft(), QStringLiteral("  carry on  "));
        QVERIFY(!state().busy());
        QVERIFY(!state().handingOff());

        // A target the host cannot start: the failure card's words.
        await(actions.runSeamlessHandoff(QStringLiteral("demo-off"), std::nullopt));
        QVERIFY(state().composerStore().actionError());
        QVERIFY2(state().composerStore().actionError()->contains(QStringLiteral("需要重新登录")),
                 qPrintable(*state().composerStore().actionError()));
        // Resets the draft, the error and the callback, so later tests start clean.
        state().composerStore().setDraft(QString());
        state().composerStore().setActionError(std::nullopt);
        m_workspace->onHandedOff = nullptr;
    }

    void aHandoffEndsQuietlyWhenCancelled()
    {
        ConversationActions actions(*m_sync, {});
        bool done = false;
        // A coroutine invoked on the spot runs the handoff without awaiting it here, and sets done
        // when it returns.
        [](ConversationActions &actions, bool &done) -> QCoro::Task<> {
            co_await actions.runSeamlessHandoff(QStringLiteral("demo"), std::nullopt);
            done = true;
        }(actions, done);
        // The screen becomes busy as soon as the handoff starts.
        QVERIFY(state().busy());
        QVERIFY(QTest::qWaitFor(
            [&] { return state().handingOff() && state().handingOff()->phase == ConversationHandingOff::Phase::waiting; },
            20000));
        // Cancelling during the waiting phase ends the handoff. The coroutine finishes, the screen
        // is no longer busy and no error is shown.
        actions.cancelHandoff();
        QVERIFY(QTest::qWaitFor([&] { return done; }, 20000));
        QVERIFY(!state().busy());
        QVERIFY(!state().composerStore().actionError());
    }

    void resourcesOfAnotherHostComeThroughItsFilesEndpoint()
    {
        QFile file(m_home.filePath(QStringLiteral("notes.md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# notes");
        file.close();
        // The stand-in host is not on 127.0.0.1:43117, so nothing is read
        // from this disk: the bytes come through the host, which confines them.
        QCOMPARE(await(m_actions->loadResourceData(QStringLiteral("notes.md"))), QByteArray("# notes"));
        // Counts earlier GET files requests, so only this call's request is measured.
        const int before = m_host->requestCount(QStringLiteral("GET files"));
        // An absolute path also goes through the host in exactly one request, and yields no data.
        QCOMPARE(await(m_actions->loadResourceData(QStringLiteral("/etc/hostname"))),
                 std::optional<QByteArray>());
        QCOMPARE(m_host->requestCount(QStringLiteral("GET files")) - before, 1);
    }
};

} // namespace testconversationsendendtoend

// QTEST_MAIN creates the application object the test runs in.
QTEST_MAIN(testconversationsendendtoend::TestConversationSendEndToEnd)
#include "TestConversationSendEndToEnd.moc"

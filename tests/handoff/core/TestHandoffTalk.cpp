/*
 * Runs HandoffTalk against a StandInHost: body shapes, starting and settling a handoff, failures,
 * replays, polling limits, cancellation, the deadline, chain mode and export. A ManualClock is
 * made the shared clock for the whole case, and the settle loop sleeps on it. settleDriven
 * therefore advances the clock by hand whenever the wait is asleep, so polls run without real
 * waiting. initTestCase makes one demo conversation whose id every handoff reuses, and cleanup
 * resets the host after each test. Counts of host requests measure how many polls a wait made.
 */
#include "Await.h"
#include "ExpectThrow.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "handoff/core/HandoffTalk.h"
#include "host-client/HostClientJobs.h"
#include "host-client/HostClientTranscript.h"
#include "model/Conversation.h"
#include "model/HostError.h"
#include "platform/CancelToken.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace testhandofftalk {

namespace {
// Stub for transcript fetches: only the id and the demo account are set.
Conversation named(const QString &id)
{
    Conversation conversation;
    conversation.id = id;
    conversation.accountId = QStringLiteral("demo");
    return conversation;
}

// Runs a settle wait to its end while moving the manual clock past every
// sleep it takes; `onSleep` runs before each advance (the n-th sleep).
HandoffSubmitResponse settleDriven(ManualClock &clock, QCoro::Task<HandoffSubmitResponse> task,
                                 const std::function<void(int)> &onSleep = {},
                                 double step = HandoffTalk::settleInterval)
{
    bool done = false;
    std::optional<HandoffSubmitResponse> result;
    std::exception_ptr error;
    QEventLoop loop;
    // The task runs under drive, which fills done, result or error, so this loop stays free to
    // watch the clock.
    auto driver = testawait::drive(std::move(task), done, result, error, loop);
    int sleeps = 0;
    while (!done) {
        // Wait until the task either ends or parks a sleeper on the clock; 20 s with neither means
        // the wait is stuck.
        if (!QTest::qWaitFor([&] { return done || clock.sleepers() > 0; }, 20000))
            throw std::runtime_error("the settle wait neither slept nor ended");
        // Checking done first means a finished task never gets another onSleep call or clock
        // advance.
        if (done)
            break;
        if (onSleep)
            onSleep(sleeps);
        ++sleeps;
        // Advancing by step wakes the sleeper so the next poll runs; the default step is one
        // settle interval.
        clock.advance(step);
    }
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
} // namespace

class TestHandoffTalk final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};
    // Replaces the shared clock for the case; m_previous holds the old one so it can be put back
    // at the end.
    ManualClock m_clock;
    Clock *m_previous = nullptr;
    std::unique_ptr<StandInHost> m_host;
    QString m_session;

    HostClient client() const { return HostClient(m_host->pairing()); }

    // Hands the shared conversation from demo to target. The instruction keeps its surrounding
    // spaces so tests can see what is sent.
    HandoffSubmitResponse startHandoff(const QString &target, const QString &requestId = {})
    {
        return await(HandoffTalk::seamless(client(), QStringLiteral("demo"), m_session, target, std::nullopt,
                                         QStringLiteral("  go on  "), std::nullopt, QStringLiteral("default"),
                                         requestId));
    }

private slots:
    void initTestCase()
    {
        // The manual clock is shared before the host is created and before anything can sleep.
        m_previous = Clock::setShared(&m_clock);
        m_host = std::make_unique<StandInHost>();
        // A conversation to hand over: the demo engine answers one prompt.
        QJsonObject body{{"kind", "prompt"},
                         {"accountId", "demo"},
                         {"prompt", "hello"},
                         {"cwd", m_env.tempPath()},
                         {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        const HostClient::Sent sent = await(client().sendInline(body));
        QVERIFY(sent.job);
        // The demo engine names the conversation once the round begins.
        std::optional<QString> session;
        // Polls the job until the host reports a session id; the assignment inside the lambda
        // keeps the last value read.
        QVERIFY(QTest::qWaitFor(
            [&] { return (session = await(client().job(sent.job->id)).sessionId).has_value(); }, 20000));
        m_session = *session;
    }
    // No fault outlives the test that asked for it.
    void cleanup() { m_host->resetTestState(); }
    void cleanupTestCase()
    {
        m_host.reset();
        Clock::setShared(m_previous);
    }

    void seamlessBodiesLeaveEmptyOptionalsOut_data()
    {
        QTest::addColumn<std::optional<QString>>("turn");
        QTest::addColumn<std::optional<QString>>("instruction");
        QTest::addColumn<std::optional<QString>>("cwd");
        QTest::addColumn<QStringList>("keys");
        using O = std::optional<QString>;
        // Keys every seamless body carries.
        const QStringList always{"action",          "permissionMode",  "requestId",
                                 "sourceAccountId", "sourceSessionId", "targetAccountId"};
        QTest::newRow("none") << O() << O() << O() << always;
        // Empty strings count as absent, just like nullopt.
        QTest::newRow("empty texts") << O(QString()) << O(QString()) << O(QString()) << always;
        QStringList all = always + QStringList{"cwd", "nextInstruction", "upToTurnId"};
        // Sorted because QJsonObject::keys returns keys in sorted order.
        all.sort();
        QTest::newRow("all") << O("t1") << O("next") << O("/w") << all;
    }
    void seamlessBodiesLeaveEmptyOptionalsOut()
    {
        QFETCH(std::optional<QString>, turn);
        QFETCH(std::optional<QString>, instruction);
        QFETCH(std::optional<QString>, cwd);
        QFETCH(QStringList, keys);
        const QJsonObject body =
            HandoffTalk::seamlessBody("a", "s", "b", turn, instruction, cwd, "default", QString());
        QCOMPARE(body.keys(), keys);
        const QString requestId = body.value("requestId").toString();
        QCOMPARE(requestId, requestId.toUpper());
        QVERIFY(!QUuid::fromString(requestId).isNull());
    }

    void theModeSwitchSendsAnEmptyTitle()
    {
        // The title key is present even though it is empty, while a missing cwd is left out.
        const QJsonObject body = HandoffTalk::toggleBody("a", "s", true, QString(), std::nullopt);
        QVERIFY(body.contains("title"));
        QVERIFY(!body.contains("cwd"));
        QCOMPARE(body.value("enabled").toBool(), true);
    }

    void aHandoffSettlesAfterTheHostStopsStarting()
    {
        const HandoffSubmitResponse started = startHandoff(QStringLiteral("demo"));
        QCOMPARE(started.state, QStringLiteral("starting"));
        QVERIFY(started.prepId);
        const int before = m_host->requestCount(QStringLiteral("GET union-talk"));
        // A starting reply with a prep id is polled until it is ready.
        const HandoffSubmitResponse settled = settleDriven(m_clock, HandoffTalk::settle(client(), started));
        QCOMPARE(settled.state, QStringLiteral("ready"));
        // The target is a new conversation, not the source.
        QVERIFY(settled.targetSessionId && *settled.targetSessionId != m_session);
        // Two polls answered "starting", the third settled: three requests.
        QCOMPARE(m_host->requestCount(QStringLiteral("GET union-talk")) - before, 3);
        // HandoffTalk::seamless sends the instruction with its spaces intact.
        QCOMPARE(m_host->lastBody(QStringLiteral("POST union-talk")).value("nextInstruction").toString(),
                 QStringLiteral("  go on  "));
        // The new conversation opens with the baton and carries the chain.
        const auto fetched =
            await(client().transcript(named(*settled.targetSessionId), std::nullopt, std::nullopt));
        QVERIFY(fetched);
        QVERIFY(fetched->transcript.handoffChain);
        QCOMPARE(fetched->transcript.handoffChain->segments.size(), 2);
        QVERIFY(fetched->transcript.turns.value(0).handoff);
    }

    void aRepeatedRequestIsAnsweredWithTheEarlierHandoff()
    {
        // With the same request id twice, the host answers the second with the first handoff and
        // marks it as a replay.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const HandoffSubmitResponse first = startHandoff(QStringLiteral("demo"), id);
        const HandoffSubmitResponse again = startHandoff(QStringLiteral("demo"), id);
        QCOMPARE(again.prepId, first.prepId);
        QCOMPARE(again.idempotentReplay, true);
    }

    void aFailedHandoffThrowsItsFailure()
    {
        // The demo-off target fails on the host, and settle throws a HandoffError carrying the
        // host's failure code.
        const HandoffSubmitResponse started = startHandoff(QStringLiteral("demo-off"));
        EXPECT_THROW(HandoffError, error, settleDriven(m_clock, HandoffTalk::settle(client(), started)));
        QCOMPARE(error->failure().code, QStringLiteral("auth_required"));
    }

    void aFailedReplyWithoutFailureSaysUnknown()
    {
        // A reply already failed without failure details gets the default code unknown and the
        // localized not-finished message.
        HandoffSubmitResponse reply;
        reply.state = QStringLiteral("failed");
        reply.targetAccountId = QStringLiteral("b");
        EXPECT_THROW(HandoffError, error, settleDriven(m_clock, HandoffTalk::settle(client(), reply)));
        QCOMPARE(error->failure().code, QStringLiteral("unknown"));
        QCOMPARE(error->failure().message, QStringLiteral("任务未正常结束"));
    }

    void settledRepliesCostNoRequest_data()
    {
        QTest::addColumn<std::optional<QString>>("state");
        QTest::addColumn<std::optional<QString>>("prepId");
        using O = std::optional<QString>;
        // Each row needs no waiting: no state, no prep id to poll, or already ready. settle
        // returns the state unchanged, with no request and no sleep.
        QTest::newRow("no state") << O() << O("p");
        QTest::newRow("starting without prep") << O("starting") << O();
        QTest::newRow("ready") << O("ready") << O("p");
    }
    void settledRepliesCostNoRequest()
    {
        QFETCH(std::optional<QString>, state);
        QFETCH(std::optional<QString>, prepId);
        HandoffSubmitResponse reply;
        reply.state = state;
        reply.prepId = prepId;
        reply.targetAccountId = QStringLiteral("b");
        const int before = m_host->requestCount(QStringLiteral("GET union-talk"));
        const HandoffSubmitResponse out = settleDriven(m_clock, HandoffTalk::settle(client(), reply));
        QCOMPARE(out.state, state);
        QCOMPARE(m_host->requestCount(QStringLiteral("GET union-talk")), before);
        QCOMPARE(m_clock.sleepers(), 0);
    }

    void nineteenFailedPollsAreForgivenTwentyAreNot()
    {
        const HandoffSubmitResponse started = startHandoff(QStringLiteral("demo"));
        // A run of nineteen failing polls is tolerated and the twentieth poll succeeds; a run of
        // twenty ends the wait with the HostError.
        m_host->injectFaults(QJsonArray{QJsonObject{{"method", "GET"},
                                                    {"path", "union-talk"},
                                                    {"status", 400},
                                                    {"body", "{\"error\":\"nope\"}"},
                                                    {"times", 19}}});
        const HandoffSubmitResponse settled = settleDriven(m_clock, HandoffTalk::settle(client(), started));
        QCOMPARE(settled.state, QStringLiteral("ready"));

        const HandoffSubmitResponse second = startHandoff(QStringLiteral("demo"));
        m_host->injectFaults(QJsonArray{QJsonObject{{"method", "GET"},
                                                    {"path", "union-talk"},
                                                    {"status", 400},
                                                    {"body", "{\"error\":\"nope\"}"},
                                                    {"times", 20}}});
        QVERIFY_THROWS_EXCEPTION(HostError, settleDriven(m_clock, HandoffTalk::settle(client(), second)));
    }

    void cancellingEndsTheWaitWithoutAnotherPoll()
    {
        const HandoffSubmitResponse started = startHandoff(QStringLiteral("demo"));
        auto cancel = CancelToken::make();
        const int before = m_host->requestCount(QStringLiteral("GET union-talk"));
        QVERIFY_THROWS_EXCEPTION(
            CancellationError,
            settleDriven(m_clock, HandoffTalk::settle(client(), started, cancel), [&](int n) {
                // The wait sleeps before each poll, so cancelling at the second sleep (n == 1)
                // comes after exactly one poll.
                if (n == 1)
                    cancel->cancel();
            }));
        // One poll before the cancel, none after it.
        QCOMPARE(m_host->requestCount(QStringLiteral("GET union-talk")) - before, 1);
    }

    void aHandoffThatNeverSettlesEndsAtTheDeadline()
    {
        HandoffSubmitResponse reply;
        reply.state = QStringLiteral("starting");
        reply.prepId = QStringLiteral("p");
        reply.targetAccountId = QStringLiteral("demo");
        // The host keeps answering "starting" for this prep id.
        m_host->injectFaults(QJsonArray{
            QJsonObject{{"method", "GET"},
                        {"path", "union-talk"},
                        {"status", 200},
                        {"body", "{\"state\":\"starting\",\"prepId\":\"p\",\"targetAccountId\":\"demo\"}"},
                        {"times", 1000}}});
        const int before = m_host->requestCount(QStringLiteral("GET union-talk"));
        // Jump a minute per sleep: the wait gives up once five have passed.
        EXPECT_THROW(HandoffError, error,
                     settleDriven(m_clock, HandoffTalk::settle(client(), reply), {}, 60));
        // Running out of time is reported as a HandoffError with code timeout, not as a host
        // error.
        QCOMPARE(error->failure().code, QStringLiteral("timeout"));
        // A sleeper wakes at its own deadline within an advance: the checks
        // come at 0.7, 60.7, … 240.7 s (five polls) and 300.7 s, which ends it.
        QCOMPARE(m_host->requestCount(QStringLiteral("GET union-talk")) - before, 5);
    }

    void chainModeIsKeptByTheHostAndShownInTheTranscript()
    {
        // Turning chain mode on returns the host's chain with one segment, and a fetched
        // transcript then shows chain mode on.
        const Transcript::HandoffChain on = await(HandoffTalk::toggleChainMode(
            client(), QStringLiteral("demo"), m_session, true, QStringLiteral("title"), std::nullopt));
        QVERIFY(on.chainMode);
        QCOMPARE(on.segments.size(), 1);
        const auto fetched = await(client().transcript(named(m_session), std::nullopt, std::nullopt));
        QVERIFY(fetched && fetched->transcript.handoffChain);
        QCOMPARE(fetched->transcript.handoffChain->chainMode, true);
        const Transcript::HandoffChain off = await(HandoffTalk::toggleChainMode(
            client(), QStringLiteral("demo"), m_session, false, std::nullopt, std::nullopt));
        QVERIFY(!off.chainMode);
        // Turning it off keeps the same logical chain id.
        QCOMPARE(off.logicalId, on.logicalId);
    }

    void anUnknownConversationIsRefused()
    {
        // The host rejects an unknown session id, which surfaces as a HostError.
        QVERIFY_THROWS_EXCEPTION(HostError, await(HandoffTalk::toggleChainMode(client(), QStringLiteral("demo"),
                                                                             QStringLiteral("nope"), true,
                                                                             std::nullopt, std::nullopt)));
    }

    void anExportNamesItsTurns()
    {
        // The export's checkpoint names the source session and counts at least the one demo turn.
        const HandoffExportBundleResponse bundle =
            await(HandoffTalk::exportBundle(client(), QStringLiteral("demo"), m_session, std::nullopt));
        QVERIFY(bundle.turnsCount >= 1);
        QCOMPARE(bundle.checkpoint.source.sessionId, m_session);
    }
};

} // namespace testhandofftalk

QTEST_GUILESS_MAIN(testhandofftalk::TestHandoffTalk)
#include "TestHandoffTalk.moc"

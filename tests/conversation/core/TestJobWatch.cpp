/*
 * Drives a conversation screen's watchJobLoop coroutine against the fake host and manual clock
 * from the conversation fixtures. Each test applies a job and starts the loop with a cancel token.
 * It then pushes lines into or ends the fake streams, resolves or fails polls, and advances the
 * clock past the waits the loop asked for. settle keeps the event loop turning until the coroutine
 * has reacted. Checks read the streams and polls the host saw, the query of each reopened stream,
 * and the health and failure count of the screen's streaming state.
 */
#include "../ConversationSyncFixtures.h"

#include "rounds/core/ConversationStreamingState.h"

namespace testjobwatch {

using namespace conversationfixtures;

namespace {
// The waits of the watch itself, without the watchdog's 2 s ticks.
QList<double> loopSleeps(const World &world)
{
    // Keeps requested sleeps in order but drops each one exactly equal to the watchdog interval,
    // so last() is the loop's own latest wait.
    QList<double> sleeps;
    for (double seconds : world.clock.requestedSleeps())
        if (seconds != ConversationSync::watchdogInterval)
            sleeps.append(seconds);
    return sleeps;
}
} // namespace

// The watch of a running job: reopening a stream that ended, back-off after
// failures with a poll from the second failure on, the 404 that switches a
// host to polling for good, the watchdog on a silent stream, and the watch
// key that follows the job, the window and the network.
class TestJobWatch final : public QObject
{
    Q_OBJECT

private slots:
    void aStreamThatEndsIsReopenedWithItsResumePoint()
    {
        World world;
        auto screen = world.screen();
        screen->apply(job(R"({"revision":2})"));
        auto token = CancelToken::make();
        QCoro::Task<> watch = screen->watchJobLoop(token);
        QCOMPARE(world.host->streams.size(), 1);
        // Nothing has been received yet, so the first stream carries no resume point.
        QVERIFY(world.host->streams[0]->query.isEmpty());
        world.host->streams[0]->push(R"({"type":"reply","id":"r1","append":"Hé 😀 中文"})");
        QVERIFY(settle([&] { return screen->state().latestJob()->liveReply.has_value(); }));
        world.host->streams[0]->end();
        QVERIFY(settle([&] { return loopSleeps(world).size() == 1; }));
        // A stream that ends cleanly is reopened after a fixed 0.12 s with no jitter, unlike the
        // failure waits in the next test.
        QCOMPARE(loopSleeps(world).last(), 0.12);
        // Advancing one millisecond short of the wait opens nothing; the last millisecond opens
        // the second stream.
        world.clock.advance(0.119);
        QCOMPARE(world.host->streams.size(), 1);
        world.clock.advance(0.001);
        QVERIFY(settle([&] { return world.host->streams.size() == 2; }));
        // The reopened stream resumes the reply it saw last, r1, at the length of text already
        // appended.
        QCOMPARE(world.host->streams[1]->queryValue(QStringLiteral("replyId")), QStringLiteral("r1"));
        // UTF-16 units: "Hé " 3, the emoji 2, " " 1, two characters 2.
        QCOMPARE(world.host->streams[1]->queryValue(QStringLiteral("offset")), QStringLiteral("8"));
        // replyId comes before offset in the query.
        QCOMPARE(world.host->streams[1]->query.first().name, QStringLiteral("replyId"));
        token->cancel();
        QVERIFY(settle([&] { return watch.isReady(); }));
    }

    void failuresBackOffAndPollFromTheSecondOn()
    {
        World world;
        auto screen = world.screen();
        screen->apply(job(R"({"revision":2})"));
        auto token = CancelToken::make();
        QCoro::Task<> watch = screen->watchJobLoop(token);
        // One 502 error is reused for every failure in this test.
        const auto broken = std::make_exception_ptr(HostError(QStringLiteral("bad gateway"), true, 502));

        world.host->streams[0]->end(broken);
        QVERIFY(settle([&] { return loopSleeps(world).size() == 1; }));
        QVERIFY(world.host->pollCalls.isEmpty()); // the first failure does not poll
        // Health is reconnecting after one failure and becomes stalled after the second.
        QCOMPARE(screen->state().streamingState().health(), ConversationStreamingState::Health::reconnecting);
        const double first = loopSleeps(world).last();
        // The first wait lies within 15% of 0.25 s: 0.25 × 0.85 = 0.2125 and 0.25 × 1.15 = 0.2875.
        QVERIFY2(first >= 0.2125 && first <= 0.2875, qPrintable(QString::number(first)));
        world.clock.advance(first);
        QVERIFY(settle([&] { return world.host->streams.size() == 2; }));

        world.host->streams[1]->end(broken);
        // The second failure polls once before waiting, passing the revision the screen holds.
        QVERIFY(settle([&] { return world.host->pollCalls.size() == 1; }));
        QCOMPARE(world.host->pollCalls[0].first, 2); // the revision held
        world.host->pollCalls[0].second.fail(broken);
        QVERIFY(settle([&] { return loopSleeps(world).size() == 2; }));
        QCOMPARE(screen->state().streamingState().health(), ConversationStreamingState::Health::stalled);
        const double second = loopSleeps(world).last();
        // The second wait lies within 15% of 0.6 s, so the wait grows with the run of failures.
        QVERIFY2(second >= 0.51 && second <= 0.69, qPrintable(QString::number(second)));
        world.clock.advance(second);
        QVERIFY(settle([&] { return world.host->streams.size() == 3; }));

        // An event ends the run of failures.
        world.host->streams[2]->push(R"({"type":"ping"})");
        // Any decoded event, here a ping, resets the failure count to zero and health to live.
        QVERIFY(settle([&] { return screen->state().streamingState().consecutiveFailures() == 0; }));
        QCOMPARE(screen->state().streamingState().health(), ConversationStreamingState::Health::live);
        token->cancel();
        QVERIFY(settle([&] { return watch.isReady(); }));
    }

    void aHostWithoutEventStreamIsPolledFromThenOn()
    {
        World world;
        world.host->transcriptAnswer = [] { return std::optional<HostClient::TranscriptFetch>(); };
        auto screen = world.screen();
        screen->apply(job(R"({"revision":2})"));
        auto token = CancelToken::make();
        QCoro::Task<> watch = screen->watchJobLoop(token);
        // A 404 on the first stream marks the host unsupported and switches straight to polling,
        // with no wait first.
        world.host->streams[0]->end(std::make_exception_ptr(HostError(QStringLiteral("no"), false, 404)));
        QVERIFY(settle([&] { return world.host->pollCalls.size() == 1; }));
        QVERIFY(world.host->unsupported);
        world.host->pollCalls[0].second.resolve(job(R"({"revision":3,"liveReply":{"id":"r","text":"a"}})"));
        QVERIFY(settle([&] { return loopSleeps(world).size() == 1; }));
        // The polled job replaces the one held, and the next poll passes its revision 3.
        QCOMPARE(screen->state().latestJob()->revision, 3);
        // Between polls of a host without streams, the loop waits 0.16 s.
        QCOMPARE(loopSleeps(world).last(), 0.16);
        world.clock.advance(0.16);
        QVERIFY(settle([&] { return world.host->pollCalls.size() == 2; }));
        QCOMPARE(world.host->pollCalls[1].first, 3);
        // A failed poll backs off like a failed stream.
        world.host->pollCalls[1].second.fail(
            std::make_exception_ptr(HostError(QStringLiteral("x"), true, 503)));
        QVERIFY(settle([&] { return loopSleeps(world).size() == 2; }));
        // A failed poll counts as one failure, just like a failed stream.
        QCOMPARE(screen->state().streamingState().consecutiveFailures(), 1);
        token->cancel();
        QVERIFY(settle([&] { return watch.isReady(); }));
        // After the 404 no stream was opened again.
        QCOMPARE(world.host->streams.size(), 1);

        // Another conversation on the same host polls from its first round.
        auto other = world.screen(conversation(QStringLiteral("s2")));
        other->apply(job(R"({"id":"j9","revision":1})"));
        auto otherToken = CancelToken::make();
        QCoro::Task<> otherWatch = other->watchJobLoop(otherToken);
        QCOMPARE(world.host->pollCalls.size(), 3);
        QCOMPARE(world.host->streams.size(), 1);
        otherToken->cancel();
        // The pending poll is answered with nothing after cancelling so the loop can return and
        // its task become ready.
        world.host->pollCalls[2].second.resolve(std::nullopt);
        QVERIFY(settle([&] { return otherWatch.isReady(); }));
    }

    void aSlowPollIsFollowedSooner()
    {
        World world;
        // The host is marked unsupported beforehand, so the loop polls from its first round.
        world.host->unsupported = true;
        auto screen = world.screen();
        screen->apply(job(R"({"revision":2})"));
        auto token = CancelToken::make();
        QCoro::Task<> watch = screen->watchJobLoop(token);
        world.clock.advance(0.2); // the poll took 0.2 s
        world.host->pollCalls[0].second.resolve(std::nullopt);
        QVERIFY(settle([&] { return loopSleeps(world).size() == 1; }));
        // After a poll that took 0.2 s the wait is 0.1 s, shorter than the 0.16 s that followed
        // the instantly answered poll in the test above.
        QCOMPARE(loopSleeps(world).last(), 0.1);
        token->cancel();
        QVERIFY(settle([&] { return watch.isReady(); }));
    }

    void theWatchdogReopensASilentStream()
    {
        World world;
        auto screen = world.screen();
        screen->apply(job(R"({"revision":2})"));
        auto token = CancelToken::make();
        QCoro::Task<> watch = screen->watchJobLoop(token);
        // A ping at 10 s keeps it alive; an undecodable line does not.
        for (int i = 0; i < 5; ++i)
            world.clock.advance(2);
        world.host->streams[0]->push(R"({"type":"ping"})");
        // The fake stream's lines empty once the loop has read them, so the clock moves on only
        // after the line was handled.
        QVERIFY(settle([&] { return world.host->streams[0]->lines.isEmpty(); }));
        for (int i = 0; i < 6; ++i)
            world.clock.advance(2);
        // At 22 s an undecodable line arrives; it does not count as a sign of life.
        world.host->streams[0]->push("not json");
        QVERIFY(settle([&] { return world.host->streams[0]->lines.isEmpty(); }));
        world.clock.advance(2); // 24 s: 14 s of silence
        QVERIFY(!world.host->streams[0]->cancelled);
        world.clock.advance(2); // 26 s: 16 s of silence
        // The silence limit therefore lies between 14 and 16 s, and the watchdog cancels the
        // stream on the first tick past it.
        QVERIFY(settle([&] { return world.host->streams[0]->cancelled; }));
        QVERIFY(settle([&] { return loopSleeps(world).size() == 1; }));
        QCOMPARE(world.host->streams.size(), 1);
        world.clock.advance(0.3);
        QVERIFY(settle([&] { return world.host->streams.size() == 2; }));
        token->cancel();
        QVERIFY(settle([&] { return watch.isReady(); }));
    }

    void aWatchForAnotherSelectionOpensNothing()
    {
        World world;
        world.current = false;
        auto screen = world.screen();
        screen->apply(job(R"({"revision":2})"));
        QCoro::Task<> watch = screen->watchJobLoop(CancelToken::make());
        // The loop returns at once, without suspending, and opens no stream.
        QVERIFY(watch.isReady());
        QVERIFY(world.host->streams.isEmpty());
    }

    void theWatchEndsWhenTheJobEnds()
    {
        World world;
        auto screen = world.screen();
        screen->apply(job(R"({"revision":2})"));
        QCoro::Task<> watch = screen->watchJobLoop(CancelToken::make());
        // A job event with status exited and a newer revision, followed by a clean end.
        world.host->streams[0]->push(R"({"type":"job","job":{"id":"j1","accountId":"acc","kind":"prompt",
                                         "status":"exited","log":"","revision":3}})");
        world.host->streams[0]->end();
        // The loop ends instead of reopening: there is one stream and the watch id is cleared.
        QVERIFY(settle([&] { return watch.isReady(); }));
        QCOMPARE(world.host->streams.size(), 1);
        QVERIFY(!screen->watchID());
    }

    void theWatchKeyFollowsJobWindowAndNetwork()
    {
        World world;
        world.host->activityAnswer = [] { return JobsResult{{job(R"({"revision":2})")}, {}, {}}; };
        world.host->transcriptAnswer = [] { return std::optional<HostClient::TranscriptFetch>(); };
        auto screen = world.screen();
        screen->start();
        QVERIFY(settle([&] { return world.host->streams.size() == 1; }));
        // start() found the running job through the activity answer rather than a job applied by
        // hand.
        QCOMPARE(screen->watchKey(), std::optional<QString>("j1#0"));
        // A changed network starts the stream again at once.
        screen->state().streamingState().pathUpdated(QStringLiteral("wifi"), true);
        // The change from wifi to ethernet cancels the first stream and opens a second without any
        // wait.
        screen->state().streamingState().pathUpdated(QStringLiteral("ethernet"), true);
        QVERIFY(settle([&] { return world.host->streams.size() == 2; }));
        QVERIFY(world.host->streams[0]->cancelled);
        // An inactive window watches nothing.
        screen->state().setSceneActive(false);
        QVERIFY(settle([&] { return world.host->streams[1]->cancelled; }));
        // While the scene is inactive, the stream is cancelled and there is no watch key.
        QVERIFY(!screen->watchKey());
        screen->stop();
    }
};

} // namespace testjobwatch

// Runs the slots with a non-GUI application object.
QTEST_GUILESS_MAIN(testjobwatch::TestJobWatch)
#include "TestJobWatch.moc"

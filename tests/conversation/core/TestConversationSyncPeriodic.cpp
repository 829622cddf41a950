/*
 * Tests the periodic loop of ConversationSync against the World fixture's controllable clock.
 * periodicInterval is checked on its own as a pure function of the window's active state, the
 * latest job and the presence of an editor. The loop itself is run with start and stop and
 * observed through the periodicRound signal and the number of activity calls the scripted host
 * receives. Moving world.clock forward fires the loop's waits, and settle or processEvents lets
 * the rounds they trigger run before any count is compared.
 */
#include "../ConversationSyncFixtures.h"

#include "TemporaryHome.h"

namespace testconversationsyncperiodic {

using namespace conversationfixtures;

// The periodic sync: the 12/4/2 s cadence chosen after every round, every
// third round while the outbox still sends a message of the conversation,
// the kept copy shown on a cold open, and the loop's life with the window's
// active state.
class TestConversationSyncPeriodic final : public QObject
{
    Q_OBJECT

private slots:
    void interval_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("job");
        QTest::addColumn<bool>("editor");
        QTest::addColumn<double>("seconds");
        // In an active window the wait is 4 s with nothing running and 2 s with an editor. A job
        // with a revision that has not finished makes it 12 s, even with an editor. A job without
        // a revision, or a finished one, falls back to 4 s or 2 s, and an inactive window gives 4
        // s.
        QTest::newRow("nothing runs") << true << "" << false << 4.0;
        QTest::newRow("an editor on the Mac") << true << "" << true << 2.0;
        QTest::newRow("a watched job") << true << R"({"revision":3})" << true << 12.0;
        QTest::newRow("a job without revision") << true << R"({})" << false << 4.0;
        QTest::newRow("a job without revision, editor") << true << R"({})" << true << 2.0;
        QTest::newRow("a finished job") << true << R"({"status":"exited","revision":3})" << false << 4.0;
        QTest::newRow("inactive window with a watched job") << false << R"({"revision":3})" << false << 4.0;
    }
    void interval()
    {
        QFETCH(bool, active);
        QFETCH(QString, job);
        QFETCH(bool, editor);
        QFETCH(double, seconds);
        const std::optional<Job> latest =
            job.isEmpty() ? std::nullopt : std::optional<Job>(conversationfixtures::job(job));
        QCOMPARE(ConversationSync::periodicInterval(active, latest, editor), seconds);
    }

    void readsAtOnceThenEveryFourSeconds()
    {
        World world;
        answerEverything(world);
        auto screen = world.screen();
        QSignalSpy rounds(screen.get(), &ConversationSync::periodicRound);
        screen->start();
        // The first round runs at start without waiting.
        QVERIFY(settle([&] { return rounds.size() == 1; }));
        QCOMPARE(world.host->activityCalls.size(), 1);
        // 3.9 s is short of the 4 s wait, so no second read is made until the last 0.1 s passes.
        world.clock.advance(3.9);
        QCOMPARE(world.host->activityCalls.size(), 1);
        world.clock.advance(0.1);
        QVERIFY(settle([&] { return rounds.size() == 2; }));
        QCOMPARE(world.host->activityCalls.size(), 2);
        // An editor appears: the next wait is 2 s.
        EditorSession editor;
        editor.status = QStringLiteral("idle");
        world.host->activityAnswer = [editor] {
            JobsResult jobs;
            jobs.editor = editor;
            return jobs;
        };
        // Round 3 takes in the editor, so round 4 follows only 2 s later.
        world.clock.advance(4);
        QVERIFY(settle([&] { return rounds.size() == 3; }));
        world.clock.advance(2);
        QVERIFY(settle([&] { return rounds.size() == 4; }));
        screen->stop();
    }

    void aWatchedJobSlowsTheLoopToTwelveSeconds()
    {
        World world;
        world.host->activityAnswer = [] { return JobsResult{{job(R"({"revision":2})")}, {}, {}}; };
        world.host->transcriptAnswer = [] { return std::optional<HostClient::TranscriptFetch>(); };
        auto screen = world.screen();
        QSignalSpy rounds(screen.get(), &ConversationSync::periodicRound);
        screen->start();
        QVERIFY(settle([&] { return rounds.size() == 1; }));
        // 11.9 s passes without a round; the 12 s wait ends only with the next 0.1 s.
        world.clock.advance(11.9);
        QCoreApplication::processEvents();
        QCOMPARE(rounds.size(), 1);
        world.clock.advance(0.1);
        QVERIFY(settle([&] { return rounds.size() == 2; }));
        screen->stop();
    }

    void whileTheOutboxSendsOnlyEveryThirdRoundReads()
    {
        TemporaryHome home;
        World world;
        answerEverything(world);
        auto screen = world.screen();
        // A transcript on screen and a message of this conversation on its
        // way (its host does not answer, so it stays in flight).
        screen->show(transcript(1), PreparedTranscriptBundle::build(transcript(1), false), "t", 1);
        const QString request =
            world.outbox.send(OutboxSender::Prompt{.client = screen->state().client(),
                                                   .job = promptJob(QStringLiteral("hi")),
                                                   .files = {},
                                                   .text = QStringLiteral("hi"),
                                                   .session = screen->state().session().id});
        // parkOutbox keeps the request in flight, so isSending stays true for this session and
        // scope.
        QVERIFY(parkOutbox(world, request));
        QVERIFY(world.outbox.isSending(screen->state().session().id, screen->state().client().localScope()));
        QSignalSpy rounds(screen.get(), &ConversationSync::periodicRound);
        screen->start();
        QList<int> readsAfterRound;
        // With nothing running the wait is 4 s, so each 4 s step brings one more round; the
        // activity read count is taken after each round.
        for (int round = 1; round <= 7; ++round) {
            QVERIFY(settle([&] { return rounds.size() == round; }));
            readsAfterRound.append(int(world.host->activityCalls.size()));
            world.clock.advance(4);
        }
        // No read in rounds 1 and 2, one in round 3, then every third.
        QCOMPARE(readsAfterRound, (QList<int>{0, 0, 1, 1, 1, 2, 2}));
        screen->stop();
    }

    void aColdScreenShowsTheKeptCopyBeforeTheHostAnswers()
    {
        World world;
        world.host->kept = fetched(transcript(2, QStringLiteral("kept")), "kept");
        auto screen = world.screen();
        screen->start();
        QVERIFY(settle([&] { return screen->state().transcript().has_value(); }));
        QCOMPARE(screen->state().etag(), std::optional<QString>("kept"));
        QCOMPARE(screen->state().sync().shownTranscriptRead, 0); // the copy counts as no read
        // The kept copy is also written into the warm cache.
        QVERIFY(world.warmCache.lookup(screen->state().warmKey()).has_value());
        // The first read sends the kept tag and replaces the copy.
        QVERIFY(settle([&] { return world.host->transcriptCalls.size() == 1; }));
        QCOMPARE(world.host->transcriptCalls[0].etag, std::optional<QString>("kept"));
        world.host->activityCalls[0].resolve(JobsResult{});
        world.host->transcriptCalls[0].reply.resolve(fetched(transcript(3, QStringLiteral("host")), "host"));
        QVERIFY(settle([&] { return screen->state().etag() == std::optional<QString>("host"); }));
        screen->stop();
    }

    void theLoopFollowsTheWindowsActiveState()
    {
        World world;
        answerEverything(world);
        auto screen = world.screen();
        QSignalSpy rounds(screen.get(), &ConversationSync::periodicRound);
        screen->start();
        QVERIFY(settle([&] { return rounds.size() == 1; }));
        // An inactive window ends the loop, so even 60 s later there is no second read.
        screen->state().setSceneActive(false);
        world.clock.advance(60);
        QCoreApplication::processEvents();
        QCOMPARE(world.host->activityCalls.size(), 1);
        // Active again: a new loop reads at once.
        screen->state().setSceneActive(true);
        QVERIFY(settle([&] { return world.host->activityCalls.size() == 2; }));
        // After stop, another 60 s brings no further read.
        screen->stop();
        world.clock.advance(60);
        QCoreApplication::processEvents();
        QCOMPARE(world.host->activityCalls.size(), 2);
    }

    void aConversationStillStartingIsNeverRead()
    {
        World world;
        answerEverything(world);
        // The loop runs for a starting conversation but sends neither call during 30 s.
        auto screen = world.screen(conversation(QStringLiteral("starting-abc")));
        screen->start();
        world.clock.advance(30);
        QCoreApplication::processEvents();
        QVERIFY(world.host->activityCalls.isEmpty());
        QVERIFY(world.host->transcriptCalls.isEmpty());
        screen->stop();
    }

private:
    // Answers every call with an empty job list and an unchanged transcript.
    static void answerEverything(World &world)
    {
        world.host->activityAnswer = [] { return JobsResult{}; };
        world.host->transcriptAnswer = [] { return std::optional<HostClient::TranscriptFetch>(); };
    }
};

} // namespace testconversationsyncperiodic

QTEST_GUILESS_MAIN(testconversationsyncperiodic::TestConversationSyncPeriodic)
#include "TestConversationSyncPeriodic.moc"

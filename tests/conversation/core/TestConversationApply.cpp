/*
 * Tests how a conversation screen applies the host's latest job record. A `World` fixture with a
 * manual clock drives each test. Job records are built from small JSON fragments and fed through
 * `screen->apply`, or `std::nullopt` is passed for no job, with `world.clock` advanced between
 * calls. Each test then reads the screen state: the latest job, the confirmation and progress
 * timestamps, the lost-running-job mark, the stopping job ID, the streaming state, the scroll
 * controller's new-content flag and the shared haptics log. Order matters in every test, because
 * each check depends on what the earlier applies left in the state.
 */
#include "../ConversationSyncFixtures.h"
#include "SharedHaptics.h"

#include "rounds/core/ConversationScrollController.h"
#include "rounds/core/ConversationStreamingState.h"

namespace testconversationapply {

using namespace conversationfixtures;

// The one writer of the screen's latest job: older revisions of the same job
// are refused, the progress clocks move only when the running job advances,
// a running job that vanishes is marked lost, a pending stop ends with its
// job, and the live reply follows the job.
class TestConversationApply final : public QObject
{
    Q_OBJECT

private slots:
    // Each row applies a first record, then a second one marked exited; `taken` says whether the
    // second replaced the first. A missing revision compares as 0, so 3 then none is refused, and
    // so is 7 then 5. Equal or higher revisions are taken. A record with a different id is taken
    // whatever its revision, as 9 then 1 shows.
    void revisionsOfOneJob_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("taken");
        QTest::newRow("7 then 5") << R"({"revision":7})"
                                  << R"({"revision":5,"status":"exited"})" << false;
        QTest::newRow("3 then none (counts as 0)") << R"({"revision":3})"
                                                   << R"({"status":"exited"})" << false;
        QTest::newRow("5 then 5") << R"({"revision":5})"
                                  << R"({"revision":5,"status":"exited"})" << true;
        QTest::newRow("5 then 6") << R"({"revision":5})"
                                  << R"({"revision":6,"status":"exited"})" << true;
        QTest::newRow("another job with a lower revision")
            << R"({"revision":9})"
            << R"({"id":"j2","revision":1,"status":"exited"})" << true;
    }
    void revisionsOfOneJob()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, taken);
        World world;
        auto screen = world.screen();
        screen->apply(job(first));
        // Marking the screen disconnected first lets the check below show that any answer, even a
        // refused one, clears the mark.
        screen->state().setDisconnected(true);
        // Only one second passes here, less than the two-second spacing the next test checks, yet
        // `confirmedAt` still moves to now; the disconnected mark set above is the only difference
        // from that test.
        world.clock.advance(1);
        screen->apply(job(second));
        // The first record has no status, so `exited` can only come from the second record, and
        // only if it was taken.
        QCOMPARE(screen->state().latestJob()->status == u"exited", taken);
        // Even a refused record shows the host answered.
        QVERIFY(!screen->state().disconnected());
        QCOMPARE(screen->state().confirmedAt(), std::optional<QDateTime>(world.clock.now()));
    }

    // Throttle trace: the first apply writes `start`. At start+1.5 s the write is skipped. At
    // start+2.0 s it lands, so a gap of exactly two seconds is enough.
    void confirmationIsWrittenAtMostEveryTwoSeconds()
    {
        World world;
        auto screen = world.screen();
        const QDateTime start = world.clock.now();
        screen->apply(job(R"({"revision":1})"));
        world.clock.advance(1.5);
        screen->apply(job(R"({"revision":2})"));
        QCOMPARE(screen->state().confirmedAt(), std::optional<QDateTime>(start));
        world.clock.advance(0.5);
        screen->apply(job(R"({"revision":3})"));
        QCOMPARE(screen->state().confirmedAt(), std::optional<QDateTime>(world.clock.now()));
    }

    // Both clocks stay empty for a new job and for a repeat of the same revision. `lastJobChange`
    // stamps now only on a higher revision. `lastTextChange` moves only when the live reply's text
    // changes, so revision 4 with the same "hi" keeps the time of revision 3.
    void progressClocksMoveOnlyWithANewRevision()
    {
        World world;
        auto screen = world.screen();
        screen->apply(job(R"({"revision":1})"));
        QVERIFY(!screen->state().lastJobChange()); // a new job starts without clocks
        world.clock.advance(3);
        screen->apply(job(R"({"revision":1})"));
        QVERIFY(!screen->state().lastJobChange());
        screen->apply(job(R"({"revision":2})"));
        QCOMPARE(screen->state().lastJobChange(), std::optional<QDateTime>(world.clock.now()));
        QVERIFY(!screen->state().lastTextChange());
        world.clock.advance(3);
        screen->apply(job(R"({"revision":3,"liveReply":{"id":"r","text":"hi"}})"));
        QCOMPARE(screen->state().lastTextChange(), std::optional<QDateTime>(world.clock.now()));
        const QDateTime textAt = world.clock.now();
        world.clock.advance(3);
        screen->apply(job(R"({"revision":4,"liveReply":{"id":"r","text":"hi"}})"));
        QCOMPARE(screen->state().lastJobChange(), std::optional<QDateTime>(world.clock.now()));
        QCOMPARE(screen->state().lastTextChange(), std::optional<QDateTime>(textAt));
        // Another job clears both.
        screen->apply(job(R"({"id":"j2","revision":1})"));
        QVERIFY(!screen->state().lastJobChange());
        QVERIFY(!screen->state().lastTextChange());
    }

    void lostRunningJob_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("lost");
        // A job with no status counts as running here. When it vanishes it is marked lost, while
        // an exited job that vanishes is not, and neither is one replaced by a different job.
        QTest::newRow("a running job vanishes") << R"({"revision":2})"
                                                << "" << true;
        QTest::newRow("a finished job vanishes") << R"({"status":"exited"})"
                                                 << "" << false;
        QTest::newRow("another job replaces it") << R"({"revision":2})"
                                                 << R"({"id":"j2"})" << false;
    }
    void lostRunningJob()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, lost);
        World world;
        auto screen = world.screen();
        screen->apply(job(before));
        // An empty string in the data stands for no job and is applied as `std::nullopt`.
        screen->apply(after.isEmpty() ? std::nullopt : std::optional<Job>(job(after)));
        QCOMPARE(screen->state().lostRunningJob(), lost);
    }

    void aVanishedJobClearsTheLiveReplyAndTheRun()
    {
        World world;
        auto screen = world.screen();
        // A record with a live reply starts a run in the streaming state; losing the job must drop
        // both the raw reply and the run.
        screen->apply(job(R"({"revision":2,"liveReply":{"id":"r","text":"partial"}})"));
        QVERIFY(screen->state().streamingState().isRunning());
        screen->apply(std::nullopt);
        QVERIFY(screen->state().lostRunningJob());
        QVERIFY(!screen->state().streamingState().rawReply());
        QVERIFY(!screen->state().streamingState().isRunning());
        // The same absence again keeps the mark.
        screen->apply(std::nullopt);
        QVERIFY(screen->state().lostRunningJob());
        // A new job clears it.
        screen->apply(job(R"({"id":"j3","status":"exited"})"));
        QVERIFY(!screen->state().lostRunningJob());
    }

    // After a stop is requested for j1, the stopping ID survives only while the same job keeps
    // running. A non-running status, a different job or no job at all clears it.
    void aPendingStopEndsWithItsJob_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("stays");
        QTest::newRow("still running") << R"({"revision":3})" << true;
        QTest::newRow("no longer running") << R"({"revision":3,"status":"stopped"})" << false;
        QTest::newRow("another job") << R"({"id":"j2"})" << false;
        QTest::newRow("no job") << "" << false;
    }
    void aPendingStopEndsWithItsJob()
    {
        QFETCH(QString, next);
        QFETCH(bool, stays);
        World world;
        auto screen = world.screen();
        screen->apply(job(R"({"revision":2})"));
        // The stop is pinned to j1, the id the "still running" row expects to be kept when the
        // record has no id of its own.
        screen->state().setStoppingJobID(QStringLiteral("j1"));
        screen->apply(next.isEmpty() ? std::nullopt : std::optional<Job>(job(next)));
        QCOMPARE(screen->state().stoppingJobID().has_value(), stays);
    }

    void newContentIsMarkedOnlyWhenTheReplyChanged()
    {
        World world;
        auto screen = world.screen();
        ConversationScrollController &scroll = screen->state().scrollController();
        // Scrolling away is what lets new content be flagged. A revision without a live reply
        // leaves the flag off; the first reply text sets it.
        scroll.userScrolledAway();
        QVERIFY(!scroll.hasNewContent());
        screen->apply(job(R"({"revision":1})"));
        QVERIFY(!scroll.hasNewContent());
        screen->apply(job(R"({"revision":2,"liveReply":{"id":"r","text":"a"}})"));
        QVERIFY(scroll.hasNewContent());
    }

    // The job that ended at the same instant as the shown transcript's `updatedAt` has its live
    // reply dropped. The job that ended five seconds later still shows its reply.
    void anEndedJobWithTheTranscriptsTimeShowsNoLiveReply()
    {
        World world;
        auto screen = world.screen();
        Transcript t = transcript(1);
        t.updatedAt = QStringLiteral("2027-01-01T10:00:00Z");
        screen->show(t, PreparedTranscriptBundle::build(t, false), "a", 1);
        screen->apply(
            job(R"({"status":"exited","endedAt":"2027-01-01T10:00:00Z","liveReply":{"id":"r","text":"x"}})"));
        QVERIFY(!screen->state().streamingState().rawReply());
        screen->apply(job(R"({"id":"j2","status":"exited","endedAt":"2027-01-01T10:00:05Z",
                              "liveReply":{"id":"r","text":"x"}})"));
        QVERIFY(screen->state().streamingState().rawReply());
    }

    // The pending approval plays `attention` once and the exit with code 0 plays `success`.
    // Applying the same exited revision again adds nothing, so exactly two entries are logged, in
    // that order.
    void feedbackForAnEndedRoundIsFeltOnce()
    {
        World world;
        // Declared before the screen, so it is destroyed after it.
        SharedHaptics haptics;
        auto screen = world.screen();
        screen->apply(job(R"({"revision":1})"));
        screen->apply(job(
            R"({"revision":2,"approvals":[{"id":"ap","status":"pending","tool":"Bash","title":"t","preview":"p"}]})"));
        screen->apply(job(R"({"revision":3,"status":"exited","exitCode":0})"));
        screen->apply(job(R"({"revision":3,"status":"exited","exitCode":0})"));
        QList<HapticKind> kinds;
        for (const Haptics::Played &played : Haptics::shared().played())
            kinds.append(played.kind);
        QCOMPARE(kinds, (QList<HapticKind>{HapticKind::attention, HapticKind::success}));
    }
};

} // namespace testconversationapply

// Runs the test class with a `QCoreApplication`, without a GUI application object.
QTEST_GUILESS_MAIN(testconversationapply::TestConversationApply)
#include "TestConversationApply.moc"

/*
 * Tests ConversationSync against the World fixture instead of a real host. The fixture's scripted
 * host either answers each activity and transcript call through activityAnswer and
 * transcriptAnswer, or keeps the call pending so the test can resolve or fail it later. World also
 * supplies a controllable clock, a shared warm cache and an outbox. Keeping calls pending lets a
 * test choose the order in which job lists and transcripts arrive, and overlap refresh with
 * refreshTranscriptOnly. Results are read back through screen->state(): transcript, etag, latest
 * job, queue, editor and the sync counters.
 */
#include "../ConversationSyncFixtures.h"

#include "rounds/core/ConversationScrollController.h"
#include "rounds/core/ConversationStreamingState.h"

namespace testconversationsync {

using namespace conversationfixtures;

// Transcript reads of one screen: the job list before the transcript, read
// numbers that keep an older read from replacing a newer one, generations
// that void reads a newer refresh overtook, the warm start and the change of
// conversation within one screen.
class TestConversationSync final : public QObject
{
    Q_OBJECT

private slots:
    // A screen hears of the outbox's prompts of its own conversation and of
    // no other, and of the new one once the conversation changes within the
    // screen.
    void aScreenHearsOnlyOfItsOwnPrompts()
    {
        World world;
        auto first = world.screen(conversation(QStringLiteral("s1")));
        auto second = world.screen(conversation(QStringLiteral("s2")));
        // Each spy counts how many times its own screen was told that its pending prompts changed.
        QSignalSpy firstHeard(first.get(), &ConversationSync::pendingChanged);
        QSignalSpy secondHeard(second.get(), &ConversationSync::pendingChanged);
        // Both echoes carry the first screen's local scope, so the screens are told apart only by
        // session.
        const QString scope = first->state().client().localScope();
        const auto echo = [&](const QString &queued, const QString &session) {
            world.outbox.echo(queued, scope, QStringLiteral("acc"), session, QStringLiteral("x"), {},
                              std::nullopt, std::nullopt);
        };
        // Q1 belongs to s1, so only the first screen hears of it.
        echo(QStringLiteral("Q1"), QStringLiteral("s1"));
        QCOMPARE(firstHeard.size(), 1);
        QCOMPARE(secondHeard.size(), 0);

        ConversationScreenInputs inputs;
        inputs.session = conversation(QStringLiteral("s3"));
        inputs.host = savedHost();
        // After the change, the second screen should follow s3 instead of s2.
        second->changeConversation(std::move(inputs));
        // s2 is now the old conversation of the second screen, so Q2 reaches nobody.
        echo(QStringLiteral("Q2"), QStringLiteral("s2"));
        QCOMPARE(secondHeard.size(), 0);
        echo(QStringLiteral("Q3"), QStringLiteral("s3"));
        QCOMPARE(secondHeard.size(), 1);
        QCOMPARE(firstHeard.size(), 1);
        // Dismissing Q1 changes s1's pending prompts again, bringing the first screen to two
        // notices while the second stays at one.
        world.outbox.dismiss(QStringLiteral("Q1"));
        QCOMPARE(firstHeard.size(), 2);
        QCOMPARE(secondHeard.size(), 1);
    }

    void coldScreenStartsEmpty()
    {
        World world;
        auto screen = world.screen();
        // A fresh World has an empty warm cache, so a screen has nothing to open warm from.
        QVERIFY(!screen->state().openedWarm());
        QVERIFY(!screen->state().transcript());
        QVERIFY(!screen->state().etag());
        QVERIFY(screen->state().taskPlan().items.isEmpty());
    }

    void aPreparedTranscriptIsFoundWarmByTheNextScreen()
    {
        World world;
        {
            auto first = world.screen();
            Transcript t = transcript(2);
            // prepareTranscriptOffMain returns a task; settle spins the event loop until it is
            // ready, and waitFor then only takes the finished result.
            QCoro::Task<PreparedTranscriptBundle> prepared = first->prepareTranscriptOffMain(t, false);
            QVERIFY(settle([&] { return prepared.isReady(); }));
            PreparedTranscriptBundle bundle = QCoro::waitFor(std::move(prepared));
            // Showing with read number 1 leaves a warm entry, and that entry outlives the first
            // screen, which is destroyed at the end of the block.
            first->show(t, bundle, "t1", 1);
        }
        auto again = world.screen();
        // Both screens use the fixture's default conversation and therefore look up the same warm
        // key.
        QVERIFY(again->state().openedWarm());
    }

    void warmEntriesAreKeyedByArchive()
    {
        World world;
        {
            auto first = world.screen();
            world.host->transcriptAnswer = [] {
                return fetched(transcript(2, QStringLiteral("active")), "t1");
            };
            world.host->activityAnswer = [] { return JobsResult{}; };
            refreshNow(*first);
            QCOMPARE(first->state().etag(), std::optional<QString>("t1"));
        }
        auto again = world.screen();
        QVERIFY(again->state().openedWarm());
        // transcript(2) carries four turns and two user turns, the fixture's two turns per round;
        // transcript(3) below gives six turns the same way.
        QCOMPARE(again->state().transcript()->turns.size(), 4);
        QCOMPARE(again->state().etag(), std::optional<QString>("t1"));
        QCOMPARE(again->state().sync().userTurnCount, 2);
        // A warm open shows the cached transcript without counting it as a read.
        QCOMPARE(again->state().sync().transcriptReads, 0);
        // The same conversation opened archived uses another warm key, so the entry written above
        // is not found.
        auto archived = world.screen(conversation(), true);
        QVERIFY(!archived->state().openedWarm());
        QVERIFY(!archived->state().transcript());
    }

    void warmTagIsSentAndAnUnchangedReplyKeepsTheTranscript()
    {
        World world;
        world.host->activityAnswer = [] { return JobsResult{}; };
        world.host->transcriptAnswer = [] { return fetched(transcript(3), "t1"); };
        refreshNow(*world.screen());
        auto screen = world.screen();
        // An empty fetch stands for the host's reply that the transcript under the sent tag is
        // unchanged.
        world.host->transcriptAnswer = [] { return std::optional<HostClient::TranscriptFetch>(); };
        refreshNow(*screen);
        // The second screen opened warm with t1 and sent that tag on its read.
        QCOMPARE(world.host->transcriptCalls.last().etag, std::optional<QString>("t1"));
        QCOMPARE(screen->state().transcript()->turns.size(), 6);
        // Nothing new was shown, so the shown read stays 0, yet the refresh time still moves to
        // the clock's current uptime.
        QCOMPARE(screen->state().sync().shownTranscriptRead, 0);
        QCOMPARE(screen->state().sync().lastTranscriptRefresh, world.clock.uptime());
    }

    void editorAtConstruction_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("adopted");
        // A desktop-sourced editor in the conversation is not taken when the screen is built; an
        // editor from any other source, or with no source, is.
        QTest::newRow("desktop bridge") << "desktop" << false;
        QTest::newRow("editor on the Mac") << "vscode" << true;
        QTest::newRow("no source") << "" << true;
    }
    void editorAtConstruction()
    {
        QFETCH(QString, source);
        QFETCH(bool, adopted);
        World world;
        Conversation session = conversation();
        EditorSession editor;
        editor.status = QStringLiteral("idle");
        if (!source.isEmpty())
            editor.source = source;
        session.editor = std::optional<EditorSession>(editor);
        auto screen = world.screen(session);
        QCOMPARE(screen->state().editor().has_value(), adopted);
        // The job list's editor is taken whatever its source.
        JobsResult jobs;
        // The same editor, this time arriving in the job list.
        jobs.editor = editor;
        world.host->activityAnswer = [jobs] { return jobs; };
        world.host->transcriptAnswer = [] { return std::optional<HostClient::TranscriptFetch>(); };
        refreshNow(*screen);
        QCOMPARE(screen->state().editor(), std::optional<EditorSession>(editor));
    }

    void theJobListIsAppliedBeforeTheTranscriptIsShown()
    {
        World world;
        auto screen = world.screen();
        // refresh sends both reads at once; the fixture keeps them pending because no answers are
        // set.
        QCoro::Task<> running = screen->refresh();
        QCOMPARE(world.host->activityCalls.size(), 1);
        QCOMPARE(world.host->transcriptCalls.size(), 1); // both reads went out at once
        // The transcript arrives first; it waits for the job list.
        world.host->transcriptCalls[0].reply.resolve(fetched(transcript(1), "t1"));
        // processEvents lets the coroutine take in the transcript, which still must not appear
        // without the job list.
        QCoreApplication::processEvents();
        QVERIFY(!screen->state().transcript());
        JobsResult jobs;
        jobs.jobs = {job(R"({"id":"j1","status":"exited","revision":4})")};
        QueuedMessage queued;
        queued.id = QStringLiteral("q1");
        jobs.queue = QList<QueuedMessage>{queued};
        world.host->activityCalls[0].resolve(jobs);
        // Once the job list is applied the held transcript goes through, together with the job,
        // the queue, its tag, read number 1 and a warm cache entry.
        QVERIFY(settle([&] { return screen->state().transcript().has_value(); }));
        QCOMPARE(screen->state().latestJob()->id, QStringLiteral("j1"));
        QCOMPARE(screen->state().queued().size(), 1);
        QCOMPARE(screen->state().etag(), std::optional<QString>("t1"));
        QCOMPARE(screen->state().sync().shownTranscriptRead, 1);
        QVERIFY(world.warmCache.lookup(screen->state().warmKey()).has_value());
    }

    void anEqualQueueIsNotWrittenAgain()
    {
        World world;
        auto screen = world.screen();
        QueuedMessage queued;
        queued.id = QStringLiteral("q1");
        JobsResult jobs;
        jobs.queue = QList<QueuedMessage>{queued};
        world.host->activityAnswer = [jobs] { return jobs; };
        world.host->transcriptAnswer = [] { return std::optional<HostClient::TranscriptFetch>(); };
        QSignalSpy queueChanged(&screen->state(), &ConversationScreenState::queueChanged);
        refreshNow(*screen);
        refreshNow(*screen);
        // The second refresh brings an equal queue, so queueChanged fires only once for the two
        // refreshes.
        QCOMPARE(queueChanged.size(), 1);
        world.host->activityAnswer = [] { return JobsResult{}; }; // no queue: an empty one
        refreshNow(*screen);
        // A missing queue clears the one held, which counts as a change.
        QCOMPARE(queueChanged.size(), 2);
        QVERIFY(screen->state().queued().isEmpty());
    }

    void aNewerRefreshVoidsAnOlderOne()
    {
        World world;
        auto screen = world.screen();
        QCoro::Task<> older = screen->refresh();
        QCoro::Task<> newer = screen->refresh();
        // Each refresh bumps the generation, so two refreshes give 2 and the older one's results
        // belong to generation 1.
        QCOMPARE(screen->state().sync().generation, 2);
        // The newer refresh's calls sit at index 1 of each list, the older one's at index 0.
        world.host->activityCalls[1].resolve(JobsResult{{job(R"({"id":"new","revision":2})")}, {}, {}});
        world.host->transcriptCalls[1].reply.resolve(fetched(transcript(2, QStringLiteral("new")), "new"));
        QVERIFY(settle([&] { return screen->state().etag() == std::optional<QString>("new"); }));
        // The older one's answers come late: neither its job list nor its
        // transcript is applied.
        world.host->activityCalls[0].resolve(JobsResult{{job(R"({"id":"old","revision":9})")}, {}, {}});
        world.host->transcriptCalls[0].reply.resolve(fetched(transcript(1, QStringLiteral("old")), "old"));
        // The older task still finishes; only its results are dropped.
        QVERIFY(settle([&] { return older.isReady(); }));
        QCOMPARE(screen->state().latestJob()->id, QStringLiteral("new"));
        QCOMPARE(screen->state().etag(), std::optional<QString>("new"));
    }

    void aTranscriptOnlyReadStartedBeforeARefreshAppliesNothing()
    {
        World world;
        auto screen = world.screen();
        QCoro::Task<> only = screen->refreshTranscriptOnly();
        QCoro::Task<> full = screen->refresh();
        world.host->transcriptCalls[0].reply.resolve(fetched(transcript(1, QStringLiteral("only")), "only"));
        QVERIFY(settle([&] { return only.isReady(); }));
        // The full refresh started after the transcript-only read and voids it, so its answer
        // shows nothing.
        QVERIFY(!screen->state().transcript());
        world.host->activityCalls[0].resolve(JobsResult{});
        // Index 1 is the full refresh's transcript call; index 0 belonged to the transcript-only
        // read.
        world.host->transcriptCalls[1].reply.resolve(fetched(transcript(2, QStringLiteral("full")), "full"));
        QVERIFY(settle([&] { return full.isReady(); }));
        QCOMPARE(screen->state().etag(), std::optional<QString>("full"));
    }

    void aLaterReadShownFirstWinsOverTheSlowerRefresh()
    {
        World world;
        auto screen = world.screen();
        QCoro::Task<> full = screen->refresh();               // read 1
        QCoro::Task<> only = screen->refreshTranscriptOnly(); // read 2, same generation
        QCOMPARE(world.host->transcriptCalls.size(), 2);
        world.host->transcriptCalls[1].reply.resolve(fetched(transcript(2, QStringLiteral("only")), "only"));
        QVERIFY(settle([&] { return only.isReady(); }));
        QCOMPARE(screen->state().etag(), std::optional<QString>("only"));
        world.host->activityCalls[0].resolve(JobsResult{});
        world.host->transcriptCalls[0].reply.resolve(fetched(transcript(1, QStringLiteral("full")), "full"));
        QVERIFY(settle([&] { return full.isReady(); }));
        // The full refresh's read 1 arrives after read 2 was shown and is older, so it is dropped
        // and the shown read stays 2.
        QCOMPARE(screen->state().etag(), std::optional<QString>("only"));
        QCOMPARE(screen->state().sync().shownTranscriptRead, 2);
    }

    void readsThatMustNotHappen_data()
    {
        QTest::addColumn<bool>("starting");
        QTest::addColumn<bool>("current");
        // The first row uses a starting conversation on the current host; the second uses an
        // ordinary session while the world's current flag is off.
        QTest::newRow("a conversation still starting") << true << true;
        QTest::newRow("another host or account selected") << false << false;
    }
    void readsThatMustNotHappen()
    {
        QFETCH(bool, starting);
        QFETCH(bool, current);
        World world;
        world.current = current;
        Conversation session = conversation(starting ? QStringLiteral("starting-req") : QStringLiteral("s1"));
        auto screen = world.screen(session);
        QCoro::Task<> full = screen->refresh();
        // The task is ready at once, with no call sent and the generation left at 0.
        QVERIFY(full.isReady());
        QVERIFY(world.host->activityCalls.isEmpty());
        QCOMPARE(screen->state().sync().generation, 0);
        // A transcript-only read is checked only in the starting case.
        if (starting) {
            QCoro::Task<> only = screen->refreshTranscriptOnly();
            QVERIFY(only.isReady());
            QVERIFY(world.host->transcriptCalls.isEmpty());
        }
    }

    void aFailedJobListMarksTheScreenDisconnectedAndKeepsTheTranscript()
    {
        World world;
        world.host->activityAnswer = [] { return JobsResult{}; };
        world.host->transcriptAnswer = [] { return fetched(transcript(1), "t1"); };
        auto screen = world.screen();
        refreshNow(*screen);
        // With no answers set, the next calls stay pending so the test can fail the job list.
        world.host->activityAnswer = {};
        world.host->transcriptAnswer = {};
        QCoro::Task<> full = screen->refresh();
        world.host->activityCalls.last().fail(
            std::make_exception_ptr(HostError(QStringLiteral("down"), true)));
        // Failing the job list ends the refresh and marks the screen disconnected.
        QVERIFY(settle([&] { return full.isReady(); }));
        QVERIFY(screen->state().disconnected());
        // The transcript read of that refresh is not heard any more.
        world.host->transcriptCalls.last().reply.resolve(fetched(transcript(5), "t5"));
        QCoreApplication::processEvents();
        QCOMPARE(screen->state().etag(), std::optional<QString>("t1"));
        // The next job applied clears the mark.
        screen->apply(std::nullopt);
        QVERIFY(!screen->state().disconnected());
    }

    void transcriptFailures_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("quiet");
        // A missing session, told apart by a 404 or by its message alone, stays quiet while a job
        // runs. With neither job nor editor it is reported, and a 500 is always reported.
        QTest::newRow("missing session with a running job") << "没有这条会话" << 404 << true << true;
        QTest::newRow("missing session by its words") << "没有这条会话" << 0 << true << true;
        QTest::newRow("missing session without job or editor") << "没有这条会话" << 404 << false << false;
        QTest::newRow("another failure") << "服务器出错" << 500 << true << false;
    }
    void transcriptFailures()
    {
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(bool, running);
        QFETCH(bool, quiet);
        World world;
        auto screen = world.screen();
        JobsResult jobs;
        if (running)
            jobs.jobs = {job(R"({"id":"j1","revision":1})")};
        world.host->activityAnswer = [jobs] { return jobs; };
        // Four failures in a row after the grace period show the waiting
        // line; a quiet case never counts.
        for (int i = 0; i < 5; ++i) {
            // Five refreshes, each with a failed transcript read and 30 s of clock between them,
            // carry the failures past the grace period.
            QCoro::Task<> full = screen->refresh();
            world.host->transcriptCalls.last().reply.fail(std::make_exception_ptr(
                HostError(message, false, status ? std::optional<int>(status) : std::nullopt)));
            QVERIFY(settle([&] { return full.isReady(); }));
            world.clock.advance(30);
        }
        QCOMPARE(screen->state().syncFeedback().message().has_value(), !quiet);
        QVERIFY(!screen->state().transcript());
    }

    void scrollReanchorsOnlyOnJumpsOfTwoRounds_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("bumped");
        // The scroll generation changes only when a position was restored and the round count
        // moves by two or more. 3 to 4 keeps it; 3 to 5 and 5 to 3 change it; no restored position
        // or no earlier transcript keeps it.
        QTest::newRow("one new round") << 3 << 4 << true << false;
        QTest::newRow("two new rounds") << 3 << 5 << true << true;
        QTest::newRow("two rounds fewer") << 5 << 3 << true << true;
        QTest::newRow("no restored position") << 3 << 5 << false << false;
        QTest::newRow("first transcript") << 0 << 5 << true << false;
    }
    void scrollReanchorsOnlyOnJumpsOfTwoRounds()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        QFETCH(bool, restored);
        QFETCH(bool, bumped);
        World world;
        auto screen = world.screen();
        // A before value of 0 skips the first show, so the second show is the screen's first
        // transcript.
        if (before > 0)
            screen->show(transcript(before), PreparedTranscriptBundle::build(transcript(before), false), "a",
                         1);
        // The scroll controller's restored position is set directly, as if a saved position had
        // been put back.
        screen->state().scrollController().restoredPosition = restored;
        const int generation = screen->state().scrollGeneration();
        screen->show(transcript(after), PreparedTranscriptBundle::build(transcript(after), false), "b", 2);
        QCOMPARE(screen->state().scrollGeneration() != generation, bumped);
    }

    void anOlderReadNumberIsNotShown()
    {
        World world;
        auto screen = world.screen();
        // Read 2 is shown. Read 1 is older and dropped, and a second read 2 is not newer and is
        // dropped too, so the tag stays two.
        screen->show(transcript(2), PreparedTranscriptBundle::build(transcript(2), false), "two", 2);
        screen->show(transcript(1), PreparedTranscriptBundle::build(transcript(1), false), "one", 1);
        screen->show(transcript(3), PreparedTranscriptBundle::build(transcript(3), false), "again", 2);
        QCOMPARE(screen->state().etag(), std::optional<QString>("two"));
    }

    void aLiveReplyEndsWhenTheTranscriptHoldsTheFinalText()
    {
        World world;
        auto screen = world.screen();
        // An exited job still carrying its live reply, with an end time set.
        screen->apply(job(R"({"status":"exited","revision":5,"endedAt":"2027-01-01T10:00:00Z",
                              "liveReply":{"id":"r1","text":"final"}})"));
        QVERIFY(screen->state().streamingState().rawReply().has_value());
        Transcript older = transcript(1);
        // A transcript last updated before the job ended does not yet hold the final text, so the
        // live reply stays.
        older.updatedAt = QStringLiteral("2027-01-01T09:59:00Z");
        screen->show(older, PreparedTranscriptBundle::build(older, false), "a", 1);
        QVERIFY(screen->state().streamingState().rawReply().has_value());
        Transcript caughtUp = transcript(1);
        // Once the transcript's update time reaches the job's end time, the live reply is dropped.
        caughtUp.updatedAt = QStringLiteral("2027-01-01T10:00:00Z");
        screen->show(caughtUp, PreparedTranscriptBundle::build(caughtUp, false), "b", 2);
        QVERIFY(!screen->state().streamingState().rawReply().has_value());
    }

    void aChangedConversationDropsEveryReadOfTheOldOne()
    {
        World world;
        auto screen = world.screen();
        world.host->activityAnswer = [] { return JobsResult{{job(R"({"id":"old","revision":1})")}, {}, {}}; };
        world.host->transcriptAnswer = [] { return fetched(transcript(2, QStringLiteral("old")), "old"); };
        // The first refresh is answered; with the answers cleared, the refresh and the
        // transcript-only read after it stay pending.
        refreshNow(*screen);
        world.host->activityAnswer = {};
        world.host->transcriptAnswer = {};
        QCoro::Task<> full = screen->refresh();
        QCoro::Task<> only = screen->refreshTranscriptOnly();

        ConversationScreenInputs next;
        next.session = conversation(QStringLiteral("s2"));
        next.host = savedHost();
        // Changing conversation clears everything shown from the old one before any of its pending
        // answers come back.
        screen->changeConversation(next);
        QCOMPARE(screen->state().session().id, QStringLiteral("s2"));
        QVERIFY(!screen->state().transcript());
        QVERIFY(!screen->state().etag());
        QVERIFY(!screen->state().latestJob());
        QVERIFY(screen->state().rounds().isEmpty());
        QCOMPARE(screen->state().sync().userTurnCount, 0);

        // The old conversation's answers arrive after the change.
        world.host->activityCalls[1].resolve(JobsResult{{job(R"({"id":"old","revision":2})")}, {}, {}});
        for (qsizetype i = 1; i < world.host->transcriptCalls.size(); ++i)
            world.host->transcriptCalls[i].reply.resolve(
                fetched(transcript(3, QStringLiteral("old")), "old3"));
        QVERIFY(settle([&] { return full.isReady() && only.isReady(); }));
        QVERIFY(!screen->state().transcript());
        QVERIFY(!screen->state().latestJob());
        // The new conversation's first read is a full one.
        world.host->activityAnswer = [] { return JobsResult{}; };
        world.host->transcriptAnswer = [] { return fetched(transcript(1, QStringLiteral("new")), "new"); };
        refreshNow(*screen);
        // The old tag was dropped with the old conversation, so the first read of the new one
        // sends no tag.
        QCOMPARE(world.host->transcriptCalls.last().etag, std::nullopt);
        QCOMPARE(screen->state().etag(), std::optional<QString>("new"));
    }

private:
    // Runs one refresh to its end. A failed QVERIFY here only returns from this helper, not from
    // the calling test.
    static void refreshNow(ConversationSync &screen)
    {
        QCoro::Task<> task = screen.refresh();
        QVERIFY(settle([&] { return task.isReady(); }));
    }
};

} // namespace testconversationsync

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(testconversationsync::TestConversationSync)
#include "TestConversationSync.moc"

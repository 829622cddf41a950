/*
 * Checks what the conversation screen reports about work in progress: whether a job is watched
 * live, whether a job is shown, and which outgoing messages are listed as pending. Each test
 * builds a fresh World and gets a screen from it. It then drives the screen through apply for a
 * job, show for a transcript, and the state setters, in that order. watchID and visibleJob are
 * table-driven: each row gives a job as JSON (empty for none) and some context, and the test
 * compares only whether an optional result is present. The pendingHere tests send prompts through
 * the world's outbox, park them, and read back what the screen lists for its own conversation.
 */
#include "../ConversationSyncFixtures.h"

#include "TemporaryHome.h"

namespace testrunningjob {

using namespace conversationfixtures;

// What the screen says about work in progress: the job watched live, the
// job the end of the conversation reports on, and the outgoing messages still
// shown as pending.
class TestRunningJob final : public QObject
{
    Q_OBJECT

private slots:
    void watchID_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("watched");
        // Only this row expects a watch ID. The job has no status, carries a revision, and the
        // scene is active. Each of the next three rows drops one of these conditions, and the last
        // row has no job at all; none of them gets an ID.
        QTest::newRow("running with a revision") << R"({"revision":1})" << true << true;
        QTest::newRow("running without a revision") << R"({})" << true << false;
        QTest::newRow("inactive window") << R"({"revision":1})" << false << false;
        QTest::newRow("finished") << R"({"revision":1,"status":"exited"})" << true << false;
        QTest::newRow("no job") << "" << true << false;
    }
    void watchID()
    {
        QFETCH(QString, job);
        QFETCH(bool, active);
        QFETCH(bool, watched);
        World world;
        auto screen = world.screen();
        screen->state().setSceneActive(active);
        // An empty row value stands for no job, so apply receives std::nullopt instead of a parsed
        // job.
        screen->apply(job.isEmpty() ? std::nullopt : std::optional<Job>(conversationfixtures::job(job)));
        QCOMPARE(screen->watchID().has_value(), watched);
    }

    void visibleJob_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("lastTurnStamp"); // empty: no transcript; "-": no stamped turn
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("visible");
        // One finished job shared by many rows: it started and ended a minute apart. Its end time
        // is what the last turn's stamp is measured against.
        const QString ended =
            R"({"status":"exited","startedAt":"2027-01-01T10:00:00Z","endedAt":"2027-01-01T10:01:00Z"})";
        QTest::newRow("no job") << ""
                                << ""
                                << "" << false;
        QTest::newRow("running") << R"({"revision":1})"
                                 << "2027-01-01T12:00:00Z"
                                 << "" << true;
        // An uncertain job stays visible whether or not it carries reconciledAt, and even while a
        // queued message is being sent.
        QTest::newRow("uncertain, not acknowledged") << R"({"status":"uncertain"})"
                                                     << ""
                                                     << "sendingNow" << true;
        QTest::newRow("uncertain, acknowledged")
            << R"({"status":"uncertain","reconciledAt":"2027-01-01T10:00:00Z"})"
            << ""
            << "" << true;
        // The same ended job that is visible with no setup is hidden while a queued message is
        // being sent now.
        QTest::newRow("while a queued message is sent now") << ended << ""
                                                            << "sendingNow" << false;
        // A stopped job is hidden while messages wait in the queue, and visible once the queue is
        // empty.
        QTest::newRow("stopped with messages queued") << R"({"status":"stopped"})"
                                                      << ""
                                                      << "queue" << false;
        QTest::newRow("stopped with an empty queue") << R"({"status":"stopped"})"
                                                     << ""
                                                     << "" << true;
        QTest::newRow("dismissed") << ended << ""
                                   << "dismiss" << false;
        // A finished job with no start or end time stays visible even with a later stamped turn,
        // because there is no time to compare the stamp with.
        QTest::newRow("no times at all") << R"({"status":"exited"})"
                                         << "2027-01-01T12:00:00Z"
                                         << "" << true;
        QTest::newRow("no transcript") << ended << ""
                                       << "" << true;
        QTest::newRow("no stamped turn") << ended << "-"
                                         << "" << true;
        // The margin is inclusive. With the end at 10:01:00, a turn stamped 10:01:02 keeps the job
        // visible, while one stamped a millisecond later hides it.
        QTest::newRow("turn exactly 2 s after the end") << ended << "2027-01-01T10:01:02Z"
                                                        << "" << true;
        QTest::newRow("turn more than 2 s after the end") << ended << "2027-01-01T10:01:02.001Z"
                                                          << "" << false;
        // A stamp that cannot be parsed counts as no stamp and leaves the job visible.
        QTest::newRow("unreadable stamp") << ended << "yesterday"
                                          << "" << true;
        // Without an end time the start time is used instead. Start 10:00:00 and turn 10:00:03
        // differ by 3 s, which exceeds the 2 s margin and hides the job.
        QTest::newRow("start time when no end time")
            << R"({"status":"exited","startedAt":"2027-01-01T10:00:00Z"})"
            << "2027-01-01T10:00:03Z"
            << "" << false;
    }
    void visibleJob()
    {
        QFETCH(QString, job);
        QFETCH(QString, lastTurnStamp);
        QFETCH(QString, setup);
        QFETCH(bool, visible);
        World world;
        auto screen = world.screen();
        // An empty stamp means no transcript is shown at all. A dash shows a transcript whose
        // first turn keeps whatever stamp the fixture gives it.
        if (!lastTurnStamp.isEmpty()) {
            Transcript t = transcript(1);
            // The newest stamped turn counts; unstamped ones after it are passed over.
            if (lastTurnStamp != u"-")
                t.turns[0].timestamp = lastTurnStamp;
            t.turns.append(turn(QStringLiteral("n"), QStringLiteral("notice"), QStringLiteral("x")));
            screen->show(t, PreparedTranscriptBundle::build(t, false), "t", 1);
        }
        // The job is applied after the transcript, and the setup row's state is set last, so
        // visibleJob is read with all three in place.
        if (!job.isEmpty())
            screen->apply(conversationfixtures::job(job));
        if (setup == u"sendingNow")
            screen->state().setSendingNowID(QStringLiteral("q1"));
        if (setup == u"queue") {
            QueuedMessage queued;
            queued.id = QStringLiteral("q1");
            screen->state().setQueued({queued});
        }
        // Setting the dismissed job ID to j1 is what hides the ended job in the dismiss row.
        if (setup == u"dismiss")
            screen->state().setDismissedJobID(QStringLiteral("j1"));
        QCOMPARE(screen->visibleJob().has_value(), visible);
    }

    // Two prompts go to different sessions, s1 and s2, and both are parked. Only first comes back
    // for the default screen, so pendingHere lists the outbox items of its own conversation, not
    // the whole outbox.
    void pendingHere()
    {
        TemporaryHome home;
        World world;
        auto screen = world.screen();
        const HostClient &client = screen->state().client();
        const QString first = world.outbox.send(OutboxSender::Prompt{.client = client,
                                                                     .job = promptJob(QStringLiteral("one")),
                                                                     .files = {},
                                                                     .text = QStringLiteral("one"),
                                                                     .session = QStringLiteral("s1")});
        const QString other =
            world.outbox.send(OutboxSender::Prompt{.client = client,
                                                   .job = promptJob(QStringLiteral("other")),
                                                   .files = {},
                                                   .text = QStringLiteral("other"),
                                                   .session = QStringLiteral("s2")});
        // Each parkOutbox must succeed before the pending list is read; QVERIFY ends the test
        // early if either fails.
        QVERIFY(parkOutbox(world, first));
        QVERIFY(parkOutbox(world, other));
        const QList<OutboxSender::Item> pending = screen->pendingHere();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending[0].id, first);
    }

    void aDeliveredMessageGoesOnceTheTranscriptRecordsIt()
    {
        World world;
        auto screen = world.screen();
        const QString scope = screen->state().client().localScope();
        world.outbox.echo(QStringLiteral("REQ-Delivered"), scope, QStringLiteral("acc"), QStringLiteral("s1"),
                          QStringLiteral("queued text"), {}, 1, QStringLiteral("u1"));
        // Without a transcript a delivered message stays pending.
        QCOMPARE(screen->pendingHere().size(), 1);
        Transcript t = transcript(1);
        screen->show(t, PreparedTranscriptBundle::build(t, false), "a", 1);
        QCOMPARE(screen->pendingHere().size(), 1); // the transcript does not show it yet
        Transcript recorded = transcript(2);
        // The echoed request ID is REQ-Delivered, but the transcript records req-delivered, so the
        // match between outbox item and turn ignores case.
        recorded.turns[2].requestId = QStringLiteral("req-delivered");
        screen->show(recorded, PreparedTranscriptBundle::build(recorded, false), "b", 2);
        // Once a shown turn carries the request ID, the delivered item drops out of the pending
        // list.
        QVERIFY(screen->pendingHere().isEmpty());
    }

    void aStartingConversationShowsExactlyItsFirstMessage()
    {
        TemporaryHome home;
        World world;
        auto probe = world.screen();
        const QString request =
            world.outbox.send(OutboxSender::Prompt{.client = probe->state().client(),
                                                   .job = promptJob(QStringLiteral("first")),
                                                   .files = {},
                                                   .text = QStringLiteral("first")});
        QVERIFY(parkOutbox(world, request));
        // The first prompt names no session, so its conversation is opened by an ID of starting-
        // followed by the request ID. The session then reports that request as its starting
        // request, and only that item is pending.
        auto screen = world.screen(conversation(QStringLiteral("starting-") + request));
        QCOMPARE(screen->state().session().startingRequestID(), std::optional<QString>(request));
        const QList<OutboxSender::Item> pending = screen->pendingHere();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending[0].id, request);
        // A starting- ID that names no sent request lists nothing as pending.
        auto unknown = world.screen(conversation(QStringLiteral("starting-nothing")));
        QVERIFY(unknown->pendingHere().isEmpty());
    }
};

} // namespace testrunningjob

// QTEST_GUILESS_MAIN runs the slots without a GUI application. The moc include supplies the
// Q_OBJECT code for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(testrunningjob::TestRunningJob)
#include "TestRunningJob.moc"

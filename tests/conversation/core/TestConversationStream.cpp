/*
 * Drives a conversation screen through the `World` fixture, whose fake host hands out push-driven
 * streams, counts transcript reads and shares a controllable clock. Most slots apply a starting
 * job snapshot with `apply`, then push event lines through `feed` or a running `watchJobLoop` and
 * inspect the latest job's live reply and revision. `feed` opens one `streamJob` attempt, pushes
 * to the newest fake stream, ends it and waits with `settle` until the attempt finishes, so each
 * call consumes exactly one new stream. Other slots check the shared diagnostic breadcrumbs for
 * the first-text measurement and the streaming state's network epoch.
 */
#include "../ConversationSyncFixtures.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "relay/NetworkPath.h"
#include "rounds/core/ConversationStreamingState.h"

namespace testconversationstream {

using namespace conversationfixtures;

// What each line of a job's event stream does to the screen: replies merged
// by text or append, a resumed "job" snapshot that keeps the held reply only
// at the exact resume point, the transcript reads the stream asks for, and
// the first streamed text measured once.
class TestConversationStream final : public QObject
{
    Q_OBJECT

private slots:
    void replyEvents_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("revision");
        // The held reply sits at revision 4; a "text" field on the same id replaces its text and
        // takes the event's revision.
        QTest::newRow("text replaces") << R"({"id":"r1","text":"old"})"
                                       << R"({"type":"reply","id":"r1","text":"new","revision":5})"
                                       << "new" << qint64(5);
        QTest::newRow("append to the same reply")
            << R"({"id":"r1","text":"你好"})"
            << R"({"type":"reply","id":"r1","append":"🌍!","revision":5})"
            << "你好🌍!" << qint64(5);
        // An append for a different id starts from empty rather than adding to the held text.
        QTest::newRow("append to another reply starts empty")
            << R"({"id":"r1","text":"old"})"
            << R"({"type":"reply","id":"r2","append":"fresh","revision":5})"
            << "fresh" << qint64(5);
        // Without a revision the job keeps revision 4; without an id the event is dropped; a
        // revision below 4 is refused and leaves the text as it was.
        QTest::newRow("no revision keeps the job's") << R"({"id":"r1","text":"a"})"
                                                     << R"({"type":"reply","id":"r1","append":"b"})"
                                                     << "ab" << qint64(4);
        QTest::newRow("without id: ignored") << R"({"id":"r1","text":"a"})"
                                             << R"({"type":"reply","append":"b"})"
                                             << "a" << qint64(4);
        QTest::newRow("a lower revision is refused")
            << R"({"id":"r1","text":"a"})"
            << R"({"type":"reply","id":"r1","append":"b","revision":3})"
            << "a" << qint64(4);
    }
    void replyEvents()
    {
        QFETCH(QString, held);
        QFETCH(QString, event);
        QFETCH(QString, text);
        QFETCH(qint64, revision);
        World world;
        auto screen = world.screen();
        // Every row starts from the held reply at revision 4, so the expected revisions compare
        // against that value.
        screen->apply(job(QStringLiteral(R"({"revision":4,"liveReply":%1})").arg(held)));
        feed(world, *screen, {event.toUtf8()});
        QCOMPARE(screen->state().latestJob()->liveReply->text, text);
        QCOMPARE(screen->state().latestJob()->revision, revision);
    }

    void aResumedSnapshotKeepsTheReplyOnlyAtItsExactEnd_data()
    {
        QTest::addColumn<QString>("resume");
        QTest::addColumn<bool>("kept");
        QTest::newRow("same id, exact UTF-16 length") << R"({"id":"r1","offset":4})" << true;
        QTest::newRow("another offset") << R"({"id":"r1","offset":3})" << false;
        QTest::newRow("another reply") << R"({"id":"r2","offset":4})" << false;
    }
    void aResumedSnapshotKeepsTheReplyOnlyAtItsExactEnd()
    {
        QFETCH(QString, resume);
        QFETCH(bool, kept);
        World world;
        auto screen = world.screen();
        // "ab😀" is 4 UTF-16 units.
        screen->apply(job(R"({"revision":4,"liveReply":{"id":"r1","text":"ab😀"}})"));
        // The resumed "job" snapshot arrives first, then an append of "c"; the held text survives
        // only when both id and offset match its exact UTF-16 end, otherwise the reply restarts
        // from "c".
        feed(world, *screen,
             {QStringLiteral(
                  R"({"type":"job","resumeReply":%1,"job":{"id":"j1","accountId":"acc","kind":"prompt",
                                  "status":"running","log":"","revision":5}})")
                  .arg(resume)
                  .toUtf8(),
              R"({"type":"reply","id":"r1","append":"c"})"});
        const std::optional<Job::LiveReply> reply = screen->state().latestJob()->liveReply;
        QVERIFY(reply.has_value());
        QCOMPARE(reply->text, kept ? QStringLiteral("ab😀c") : QStringLiteral("c"));
    }

    void aSnapshotWithItsOwnReplyIsTakenWhole()
    {
        World world;
        auto screen = world.screen();
        screen->apply(job(R"({"revision":4,"liveReply":{"id":"r1","text":"held"}})"));
        // Although the resume point matches the held reply exactly, a snapshot that carries its
        // own live reply replaces it wholesale.
        feed(world, *screen,
             {R"({"type":"job","resumeReply":{"id":"r1","offset":4},"job":{"id":"j1","accountId":"acc",
                  "kind":"prompt","status":"running","log":"","revision":5,"liveReply":{"id":"r1","text":"host"}}})"});
        QCOMPARE(screen->state().latestJob()->liveReply->text, QStringLiteral("host"));
    }

    void transcriptReadsTheStreamAsksFor()
    {
        World world;
        auto screen = world.screen();
        world.clock.advance(100);
        screen->apply(job(R"({"revision":1})"));
        auto token = CancelToken::make();
        QCoro::Task<> watch = screen->watchJobLoop(token);
        // Counts transcript fetches made by the fake host so each push can be checked for whether
        // it triggered one.
        const auto reads = [&] { return world.host->transcriptCalls.size(); };
        // Pushes one line to the single stream the watch loop opened and waits until it has been
        // consumed, so the read count is stable before comparing.
        const auto push = [&](const QByteArray &line) {
            world.host->streams[0]->push(line);
            QVERIFY(settle([&] { return world.host->streams[0]->lines.isEmpty(); }));
        };
        push(R"({"type":"reply","id":"r1","append":"a","revision":2})"); // a new reply: at once
        QCOMPARE(reads(), 1);
        push(R"({"type":"reply","id":"r1","append":"b","revision":3})"); // the same reply within 6 s
        QCOMPARE(reads(), 1);
        world.clock.advance(6.5);
        push(R"({"type":"reply","id":"r1","append":"c","revision":4})"); // more than 6 s later
        QCOMPARE(reads(), 2);
        // Activity has its own throttle, separate from replies: it reads at once although a reply
        // read just happened, skips a repeat 1 s later, and reads again 2 s after the first.
        push(R"({"type":"activity"})"); // first activity
        QCOMPARE(reads(), 3);
        world.clock.advance(1);
        push(R"({"type":"activity"})"); // within 1.5 s
        QCOMPARE(reads(), 3);
        world.clock.advance(1);
        push(R"({"type":"activity"})");
        QCOMPARE(reads(), 4);
        // Pings and tool events never trigger a read.
        push(R"({"type":"ping"})");
        push(R"({"type":"tool","name":"x"})");
        QCOMPARE(reads(), 4);
        push(R"({"type":"job","job":{"id":"j1","accountId":"acc","kind":"prompt","status":"exited","log":"",
                 "revision":9}})"); // the job ended: at once
        QCOMPARE(reads(), 5);
        // Cancelling and ending the stream lets the watch task finish, and `settle` confirms it is
        // ready before `world` is torn down.
        token->cancel();
        world.host->streams[0]->end();
        QVERIFY(settle([&] { return watch.isReady(); }));
    }

    void theFirstStreamedTextIsMeasuredOnce()
    {
        World world;
        // The breadcrumb store is shared, so it is cleared first to count only this test's events.
        DiagnosticBreadcrumbs::shared().clear();
        auto screen = world.screen();
        screen->apply(job(R"({"revision":1})"));
        screen->state().sync().awaitingFirstReply = world.clock.uptime();
        world.clock.advance(0.25);
        // The empty append carries no text and is not measured; "first" produces the one
        // measurement and " more" adds none.
        feed(world, *screen,
             {R"({"type":"reply","id":"r1","append":"","revision":2})",
              R"({"type":"reply","id":"r1","append":"first","revision":3})",
              R"({"type":"reply","id":"r1","append":" more","revision":4})"});
        QList<Breadcrumb> firsts;
        for (const Breadcrumb &crumb : DiagnosticBreadcrumbs::shared().snapshot())
            if (crumb.event == u"first_delta")
                firsts.append(crumb);
        QCOMPARE(firsts.size(), 1);
        QCOMPARE(firsts[0].category, QStringLiteral("send"));
        // Measuring clears the awaiting marker, which is why later text cannot record a second
        // breadcrumb.
        QVERIFY(!screen->state().sync().awaitingFirstReply);
    }

    void linesOfAnotherJobEndTheAttempt()
    {
        World world;
        auto screen = world.screen();
        screen->apply(job(R"({"revision":1})"));
        auto token = CancelToken::make();
        QSignalSpy ends(screen.get(), &ConversationSync::streamEnded);
        QCoro::Task<ConversationSync::StreamEnd> attempt = screen->streamJob(QStringLiteral("j1"), token);
        // The latest job becomes "j2" after the attempt for "j1" has started.
        screen->apply(job(R"({"id":"j2","revision":1})"));
        // A line on j1's stream ends the attempt as `ended` instead of being applied, so j2 gets
        // no live reply.
        world.host->streams[0]->push(R"({"type":"reply","id":"r1","append":"late"})");
        QVERIFY(settle([&] { return attempt.isReady(); }));
        QCOMPARE(ends.first().first().value<ConversationSync::StreamEnd>(), ConversationSync::StreamEnd::ended);
        QVERIFY(!screen->state().latestJob()->liveReply);
    }

    // The screen's live reply follows the network path the screen is given
    // while it watches: another network starts a new epoch (and so a new
    // stream). A screen given no path hears of no change.
    void theStreamFollowsTheGivenNetworkPath_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<int>("epochs");
        QTest::newRow("a path given") << true << 1;
        QTest::newRow("no path") << false << 0;
    }
    void theStreamFollowsTheGivenNetworkPath()
    {
        QFETCH(bool, given);
        QFETCH(int, epochs);
        World world;
        NetworkPath path;
        path.report(true, QStringLiteral("WiFi"));
        ConversationScreenInputs inputs;
        inputs.session = conversation();
        inputs.host = savedHost();
        inputs.networkPath = given ? &path : nullptr;
        ConversationScreenState state(std::move(inputs), world.warmCache);
        state.streamingState().startNetworkMonitor();
        // Reporting the same WiFi path after the monitor starts leaves the epoch at 0; only the
        // switch to Ethernet moves it, and only when a path was given.
        path.report(true, QStringLiteral("WiFi"));
        QCOMPARE(state.streamingState().networkEpoch(), 0);
        path.report(true, QStringLiteral("Ethernet"));
        QCOMPARE(state.streamingState().networkEpoch(), epochs);
        state.streamingState().stopNetworkMonitor();
        // After the monitor stops, further path changes leave the epoch unchanged.
        path.report(true, QStringLiteral("Cellular"));
        QCOMPARE(state.streamingState().networkEpoch(), epochs);
    }

private:
    // Reads `lines` through one stream attempt, then ends it.
    static void feed(World &world, ConversationSync &screen, const QList<QByteArray> &lines)
    {
        auto token = CancelToken::make();
        QCoro::Task<ConversationSync::StreamEnd> attempt = screen.streamJob(screen.state().latestJob()->id, token);
        for (const QByteArray &line : lines)
            world.host->streams.last()->push(line);
        world.host->streams.last()->end();
        QVERIFY(settle([&] { return attempt.isReady(); }));
    }
};

} // namespace testconversationstream

QTEST_GUILESS_MAIN(testconversationstream::TestConversationStream)
#include "TestConversationStream.moc"

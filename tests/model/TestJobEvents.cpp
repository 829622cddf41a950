/*
 * Tests JobEventFold, which folds single lines of a job's event stream into an optional held Job
 * for one job id. Each `apply` call takes the raw line and the current time in seconds, and
 * returns a step saying whether to stop, whether the line was received, whether the held job
 * changed and whether the transcript should refresh. `fold_data` pairs a held job with one line
 * and gives the reply and revision expected afterwards. The other slots cover stopping on a job-id
 * mismatch, time-based refresh throttling, the resume query built from a held reply, and decoding
 * errors that report a dotted field path.
 */
#include "ExpectThrow.h"
#include "model/JobEvent.h"
#include "platform/JsonReader.h"

#include <QTest>

namespace testjobevents {

namespace {
// A running job "j" at revision 5 whose live reply "r1" holds `text`.
QByteArray heldJob(const QByteArray &text, const QByteArray &extra = {})
{
    // `text` is spliced in raw, so callers pass a quoted JSON string literal, escapes included,
    // and `extra` lands inside the job object after `liveReply`.
    return R"({"id":"j","accountId":"a","kind":"prompt","status":"running","log":"","revision":5,"liveReply":{"id":"r1","text":)" +
           text + "}" + extra + "}";
}
QByteArray snapshot(const QByteArray &fields)
{
    // `fields` follows a trailing comma, so it must be non-empty for the result to be valid JSON;
    // it supplies status, revision and any reply.
    return R"({"id":"j","accountId":"a","kind":"prompt","log":"",)" + fields + "}";
}
} // namespace

class TestJobEvents : public QObject
{
    Q_OBJECT

private slots:
    void fold_data()
    {
        QTest::addColumn<QByteArray>("held"); // empty: no held job
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("received");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("replyId"); // "-": no live reply
        QTest::addColumn<QString>("replyText");
        QTest::addColumn<qint64>("revision"); // -1: absent
        // Baseline for most rows: reply "r1" holding "ab" at revision 5; rows that change nothing
        // expect exactly these values back.
        const QByteArray held = heldJob(R"("ab")");
        QTest::newRow("ping") << held << QByteArray(R"({"type":"ping"})") << true << false << "r1"
                              << "ab" << qint64(5);
        // A line without a type, malformed JSON, or a `seq` given as a string is not received at
        // all, and the held job stays as it was.
        QTest::newRow("no type") << held << QByteArray(R"({"id":"r1","append":"x"})") << false << false
                                 << "r1"
                                 << "ab" << qint64(5);
        QTest::newRow("not JSON") << held << QByteArray("{\"type\":") << false << false << "r1"
                                  << "ab" << qint64(5);
        QTest::newRow("seq as text") << held << QByteArray(R"({"type":"ping","seq":"1"})") << false << false
                                     << "r1"
                                     << "ab" << qint64(5);
        QTest::newRow("unknown type")
            << held << QByteArray(R"({"type":"other","id":"r1","text":"zz"})") << true << false << "r1"
            << "ab" << qint64(5);
        // `append` extends the held text ("ab" + "cd" = "abcd"), and the event's revision 6
        // replaces the held 5.
        QTest::newRow("append") << held
                                << QByteArray(R"({"type":"reply","id":"r1","append":"cd","revision":6})")
                                << true << true << "r1"
                                << "abcd" << qint64(6);
        // When both are present, `text` replaces the whole text and `append` is ignored; with no
        // revision on the event, the held 5 stays.
        QTest::newRow("text wins over append")
            << held << QByteArray(R"({"type":"reply","id":"r1","text":"T","append":"cd"})") << true << true
            << "r1"
            << "T" << qint64(5);
        // A different reply id starts from empty text, so appending "cd" gives "cd" rather than
        // "abcd".
        QTest::newRow("new reply, append alone")
            << held << QByteArray(R"({"type":"reply","id":"r2","append":"cd"})") << true << true << "r2"
            << "cd" << qint64(5);
        // A reply event with neither text nor append still counts as a change; the same id keeps
        // "ab", while a new id gets empty text.
        QTest::newRow("same id, nothing")
            << held << QByteArray(R"({"type":"reply","id":"r1"})") << true << true << "r1"
            << "ab" << qint64(5);
        QTest::newRow("new id, nothing")
            << held << QByteArray(R"({"type":"reply","id":"r2"})") << true << true << "r2"
            << "" << qint64(5);
        // The event's revision 4 is below the held 5, so it is received but discarded, and nothing
        // changes.
        QTest::newRow("stale reply") << held
                                     << QByteArray(R"({"type":"reply","id":"r1","append":"cd","revision":4})")
                                     << true << false << "r1"
                                     << "ab" << qint64(5);
        QTest::newRow("reply without id")
            << held << QByteArray(R"({"type":"reply","append":"cd"})") << true << false << "r1"
            << "ab" << qint64(5);
        // With no held job, a reply event has nothing to attach to; the job stays absent, so the
        // revision check in `fold` is skipped.
        QTest::newRow("reply, nothing held")
            << QByteArray() << QByteArray(R"({"type":"reply","id":"r1","text":"x"})") << true << false << "-"
            << "" << qint64(-1);
        QTest::newRow("job event without job")
            << held << QByteArray(R"({"type":"job"})") << true << false << "r1"
            << "ab" << qint64(5);
        // A job event carrying a snapshot replaces the held job wholesale, reply included, at the
        // snapshot's revision.
        QTest::newRow("snapshot with its reply")
            << held
            << "{\"type\":\"job\",\"job\":" +
                   snapshot(R"("status":"running","revision":7,"liveReply":{"id":"r9","text":"new"})") + "}"
            << true << true << "r9"
            << "new" << qint64(7);
        QTest::newRow("snapshot without reply")
            << held << "{\"type\":\"job\",\"job\":" + snapshot(R"("status":"exited","revision":8)") + "}"
            << true << true << "-"
            << "" << qint64(8);
        // The resume matches held reply "r1" at offset 4, which is the UTF-16 length of "a", a
        // surrogate pair and "b" (1 + 2 + 1). The held text is kept across the new snapshot.
        QTest::newRow("resume in step, utf-16 offset")
            << heldJob(R"("a\ud83d\ude00b")")
            << "{\"type\":\"job\",\"resumeReply\":{\"id\":\"r1\",\"offset\":4},\"job\":" +
                   snapshot(R"("status":"running","revision":6)") + "}"
            << true << true << "r1" << QStringLiteral("a\U0001F600b") << qint64(6);
        // The held text is one surrogate pair, two UTF-16 units long; an offset of 1 does not keep
        // it, so the reply is dropped.
        QTest::newRow("resume offset counts code points")
            << heldJob(R"("\ud83d\ude00")")
            << "{\"type\":\"job\",\"resumeReply\":{\"id\":\"r1\",\"offset\":1},\"job\":" +
                   snapshot(R"("status":"running","revision":6)") + "}"
            << true << true << "-"
            << "" << qint64(6);
        // A resume naming a reply other than the held one drops the held reply.
        QTest::newRow("resume other reply")
            << held
            << "{\"type\":\"job\",\"resumeReply\":{\"id\":\"r0\",\"offset\":2},\"job\":" +
                   snapshot(R"("status":"running","revision":6)") + "}"
            << true << true << "-"
            << "" << qint64(6);
        // A resume without an offset makes the whole line rejected, as though it was never
        // received.
        QTest::newRow("resume without offset")
            << held
            << "{\"type\":\"job\",\"resumeReply\":{\"id\":\"r1\"},\"job\":" +
                   snapshot(R"("status":"running","revision":6)") + "}"
            << false << false << "r1"
            << "ab" << qint64(5);
        // Snapshot revision 3 is below the held 5, so the snapshot is ignored and the held reply
        // survives.
        QTest::newRow("stale snapshot keeps the reply")
            << held
            << "{\"type\":\"job\",\"resumeReply\":{\"id\":\"r1\",\"offset\":2},\"job\":" +
                   snapshot(R"("status":"running","revision":3)") + "}"
            << true << false << "r1"
            << "ab" << qint64(5);
        // Once the held job has a revision, a snapshot with no revision is ignored.
        QTest::newRow("snapshot without revision after one")
            << held << "{\"type\":\"job\",\"job\":" + snapshot(R"("status":"running")") + "}" << true << false
            << "r1"
            << "ab" << qint64(5);
        // With nothing held, a snapshot without a revision is accepted as is.
        QTest::newRow("first snapshot")
            << QByteArray() << "{\"type\":\"job\",\"job\":" + snapshot(R"("status":"running")") + "}" << true
            << true << "-"
            << "" << qint64(-1);
    }
    void fold()
    {
        QFETCH(QByteArray, held);
        QFETCH(QByteArray, line);
        QFETCH(bool, received);
        QFETCH(bool, changed);
        QFETCH(QString, replyId);
        QFETCH(QString, replyText);
        QFETCH(qint64, revision);
        JobEventFold fold(QStringLiteral("j"),
                          held.isEmpty() ? std::nullopt : std::optional(decodeJson<Job>(held)));
        // The second argument is the current time in seconds; `transcriptRefreshes` relies on it.
        const auto step = fold.apply(line, 100.0);
        QVERIFY(!step.stop);
        QCOMPARE(step.received, received);
        QCOMPARE(step.changed, changed);
        const auto &job = fold.held();
        // "-" means the held job, if any, must have no live reply.
        if (replyId == u"-") {
            QVERIFY(!job || !job->liveReply);
        } else {
            QCOMPARE(job->liveReply->id, replyId);
            QCOMPARE(job->liveReply->text, replyText);
        }
        // The revision is checked only when a job is held; -1 stands for an absent revision.
        if (job)
            QCOMPARE(job->revision.value_or(-1), revision);
    }

    void stopsForAnotherJob()
    {
        // The held job's id is "j" but the fold tracks "other", so the fold asks to stop and does
        // not take the line.
        JobEventFold fold(QStringLiteral("other"), decodeJson<Job>(heldJob(R"("ab")")));
        const auto step = fold.apply(QByteArray(R"({"type":"ping"})"), 0);
        QVERIFY(step.stop);
        QVERIFY(!step.received);
        // With no held job, nothing conflicts, so there is no stop.
        JobEventFold empty(QStringLiteral("other"));
        QVERIFY(!empty.apply(QByteArray(R"({"type":"ping"})"), 0).stop);
    }

    void transcriptRefreshes()
    {
        JobEventFold fold(QStringLiteral("j"), decodeJson<Job>(heldJob(R"("ab")")));
        // Marks the last transcript refresh at time 0, the base for the throttling below.
        fold.noteTranscriptRefreshed(0);
        auto reply = [&](const char *json, double now) {
            return fold.apply(QByteArray(json), now).refreshTranscript;
        };
        // Activity: at most every 1.5 s.
        QVERIFY(reply(R"({"type":"activity"})", 10));
        // 11.5 is exactly 1.5 s after the refresh at 10, and it does not refresh; 11.6 does, so
        // the gap must exceed 1.5 s.
        QVERIFY(!reply(R"({"type":"activity"})", 11.5));
        QVERIFY(reply(R"({"type":"activity"})", 11.6));
        // The same reply growing: every 6 s; a new reply at once.
        QVERIFY(!reply(R"({"type":"reply","id":"r1","append":"x"})", 15));
        QVERIFY(reply(R"({"type":"reply","id":"r1","append":"x"})", 17.7));
        QVERIFY(!reply(R"({"type":"reply","id":"r1","append":"x"})", 18));
        // 18 is only 0.3 s after 17.7, yet reply "r2" refreshes at once because its id differs
        // from "r1".
        QVERIFY(reply(R"({"type":"reply","id":"r2","append":"x"})", 18.1));
        // A stale reply changes nothing and asks for nothing.
        QVERIFY(!reply(R"({"type":"reply","id":"r3","append":"x","revision":1})", 30));
        // A job that is no longer running: at once.
        const QByteArray ended =
            "{\"type\":\"job\",\"job\":" + snapshot(R"("status":"exited","revision":9)") + "}";
        // The snapshot's "exited" status triggers a refresh regardless of the previous one at
        // 18.1.
        QVERIFY(fold.apply(ended, 30.1).refreshTranscript);
    }

    void resumeQuery()
    {
        // The query is empty with no held job, and also when the held reply's text is empty.
        QVERIFY(jobEventResumeQuery(std::nullopt).isEmpty());
        QVERIFY(jobEventResumeQuery(decodeJson<Job>(heldJob(R"("")"))).isEmpty());
        const auto query = jobEventResumeQuery(decodeJson<Job>(heldJob(R"("a\ud83d\ude00")")));
        QCOMPARE(query.size(), 2);
        QCOMPARE(query.at(0), std::pair(QStringLiteral("replyId"), QStringLiteral("r1")));
        // The offset is the UTF-16 length of "a" plus a surrogate pair: 1 + 2 = 3.
        QCOMPARE(query.at(1), std::pair(QStringLiteral("offset"), QStringLiteral("3")));
    }

    void eventDecoding()
    {
        const auto ping = decodeJson<JobEvent>(R"({"type":"ping"})");
        // A ping decodes with every optional field absent.
        QVERIFY(!ping.job && !ping.id && !ping.append && !ping.text && !ping.resumeReply && !ping.seq);
        EXPECT_THROW(DecodingError, e,
                     decodeJson<JobEvent>("{\"type\":\"job\",\"job\":" +
                                          snapshot(R"("status":"running","liveReply":{"id":"r"})") + "}"));
        // A live reply missing `text` fails, and the error path names the nested field.
        QCOMPARE(e->path(), QStringLiteral("job.liveReply.text"));
    }
};

} // namespace testjobevents

QTEST_GUILESS_MAIN(testjobevents::TestJobEvents)
#include "TestJobEvents.moc"

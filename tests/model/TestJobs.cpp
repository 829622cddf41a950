/*
 * Tests decoding of the Job model and its related results from JSON. It covers the status-based
 * predicates `running`, `wasInterrupted` and `failed`, and rejection of malformed fields with a
 * dotted, indexed error path. It also checks which fields are optional, equality and `pending` on
 * approvals, and queued messages with queue and send-now results.
 */
#include "ExpectThrow.h"
#include "model/Job.h"
#include "model/QueueResult.h"
#include "platform/JsonReader.h"

#include <QTest>

namespace testjobs {

namespace {
QByteArray job(const QByteArray &extra)
{
    // An empty `extra` adds no comma, which keeps the JSON valid; the result has no status unless
    // `extra` supplies one.
    return R"({"id":"j","accountId":"a","kind":"prompt","log":"")" +
           (extra.isEmpty() ? QByteArray() : "," + extra) + "}";
}
const QByteArray approvalJson =
    R"({"id":"p1","tool":"Bash","title":"Run","preview":"ls","status":"pending"})";
} // namespace

class TestJobs : public QObject
{
    Q_OBJECT

private slots:
    void outcome_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<bool>("failed");
        QTest::newRow("running") << QByteArray(R"("status":"running")") << true << false << false;
        // A stop request on a running job counts as interrupted, while the job still reports
        // running.
        QTest::newRow("running, stop asked")
            << QByteArray(R"("status":"running","stopRequested":true)") << true << true << false;
        // An explicit false behaves like an absent stop request; the failure here comes only from
        // exit code 2.
        QTest::newRow("stop false is absent")
            << QByteArray(R"("status":"exited","stopRequested":false,"exitCode":2)") << false << false
            << true;
        // An error whose text is "Interrupted" wrapped in whitespace counts as an interruption,
        // not a failure.
        QTest::newRow("error interrupted text")
            << QByteArray(R"("status":"error","error":" Interrupted\n")") << false << true << false;
        QTest::newRow("error") << QByteArray(R"("status":"error","error":"boom")") << false << false << true;
        QTest::newRow("exit 0") << QByteArray(R"("status":"exited","exitCode":0)") << false << false << false;
        QTest::newRow("exit 2") << QByteArray(R"("status":"exited","exitCode":2)") << false << false << true;
        QTest::newRow("exit none") << QByteArray(R"("status":"exited")") << false << false << false;
        // Exit code 0 wins over error text, so the job is not failed.
        QTest::newRow("error text, exit 0")
            << QByteArray(R"("status":"exited","error":"x","exitCode":0)") << false << false << false;
        QTest::newRow("uncertain") << QByteArray(R"("status":"uncertain")") << false << false << false;
        // Status matching is case-sensitive; "Running" matches none of the predicates.
        QTest::newRow("capital Running") << QByteArray(R"("status":"Running")") << false << false << false;
        // "stopped" counts as interrupted, even with a nonzero exit code and error text.
        QTest::newRow("stopped, exit 1")
            << QByteArray(R"("status":"stopped","exitCode":1,"error":"x")") << false << true << false;
    }
    void outcome()
    {
        QFETCH(QByteArray, fields);
        QFETCH(bool, running);
        QFETCH(bool, interrupted);
        QFETCH(bool, failed);
        const Job j = decodeJson<Job>(job(fields));
        QCOMPARE(j.running(), running);
        QCOMPARE(j.wasInterrupted(), interrupted);
        QCOMPARE(j.failed(), failed);
    }

    void decodeRejects_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        // `log` is required and must not be null, and every path is rooted at the result's `job`
        // key.
        QTest::newRow("no log") << QByteArray(
                                       R"({"job":{"id":"j","accountId":"a","kind":"k","status":"running"}})")
                                << "job.log";
        QTest::newRow("log null")
            << QByteArray(R"({"job":{"id":"j","accountId":"a","kind":"k","status":"running","log":null}})")
            << "job.log";
        QTest::newRow("live reply without text")
            << "{\"job\":" + job(R"("status":"running","liveReply":{"id":"r"})") + "}"
            << "job.liveReply.text";
        // `revision` must be a whole JSON number; both a string and 3.5 are rejected.
        QTest::newRow("revision as text") << "{\"job\":" + job(R"("status":"running","revision":"3")") + "}"
                                          << "job.revision";
        QTest::newRow("revision fractional")
            << "{\"job\":" + job(R"("status":"running","revision":3.5)") + "}"
            << "job.revision";
        // Paths index into arrays as `[n]` and join names with dots, down to the missing field.
        QTest::newRow("question without multiSelect")
            << "{\"job\":" +
                   job(R"("status":"running","approvals":[{"id":"p","tool":"AskUserQuestion","title":"t","preview":"p","status":"pending","questions":[{"question":"q","options":[]}]}])") +
                   "}"
            << "job.approvals[0].questions[0].multiSelect";
        QTest::newRow("patch file without kind")
            << "{\"job\":" +
                   job(R"("status":"running","approvals":[{"id":"p","tool":"apply_patch","title":"t","preview":"p","status":"pending","patch":{"files":[{"path":"a"}],"total":1}}])") +
                   "}"
            << "job.approvals[0].patch.files[0].kind";
        QTest::newRow("answers not text")
            << "{\"job\":" +
                   job(R"("status":"running","approvals":[{"id":"p","tool":"t","title":"t","preview":"p","status":"allowed","answers":{"q":1}}])") +
                   "}"
            << "job.approvals[0].answers.q";
    }
    void decodeRejects()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        // EXPECT_THROW binds the caught DecodingError to `e` so its path can be compared.
        EXPECT_THROW(DecodingError, e, decodeJson<JobResult>(json));
        QCOMPARE(e->path(), path);
    }

    void minimalJobAndList()
    {
        // A null `sessionId` decodes as absent, just as the other missing optionals do.
        const Job j = decodeJson<Job>(job(R"("status":"running","sessionId":null)"));
        QVERIFY(!j.sessionId && !j.revision && !j.liveReply && !j.approvals && !j.retry);
        // With no revision, `revisionOrZero` falls back to 0.
        QCOMPARE(j.revisionOrZero(), 0);
        // JobsResult requires `jobs`; `editor` and `queue` are optional.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<JobsResult>(R"({"queue":[]})"));
        const auto list = decodeJson<JobsResult>(R"({"jobs":[]})");
        QVERIFY(!list.editor && !list.queue);
    }

    void approvals()
    {
        const auto a = decodeJson<JobApproval>(approvalJson);
        // `pending` needs the exact lowercase status "pending"; both "answering" and "Pending"
        // fail.
        QVERIFY(a.pending());
        auto answering = a;
        answering.status = QStringLiteral("answering");
        QVERIFY(!answering.pending());
        answering.status = QStringLiteral("Pending");
        QVERIFY(!answering.pending());
        auto signedCopy = a;
        signedCopy.digest = QStringLiteral("d");
        // `digest` takes part in equality.
        QVERIFY(!(signedCopy == a));

        const auto settled = decodeJson<JobApproval>(
            R"({"id":"q","tool":"AskUserQuestion","title":"t","preview":"p","status":"allowed",
            "answers":{"Which?":"A"},"questions":[{"question":"Which?","multiSelect":false,"options":[]}],
            "patch":{"files":[{"path":"a","kind":"update","movedTo":"b","hidden":0},{"path":"c","kind":"add"},{"path":"d","kind":"delete"}],"total":12},
            "edits":[{"old":"x","new":"y"}],"scopes":[{"id":"s","kind":"mode","label":"edits"}],"risk":"extreme"})");
        QCOMPARE(settled.answers->value(QStringLiteral("Which?")), QStringLiteral("A"));
        QCOMPARE(settled.patch->files.size(), 3);
        QCOMPARE(settled.patch->total, 12);
        // The JSON key "new" decodes into the `replacement` field.
        QCOMPARE(settled.edits->first().replacement, QStringLiteral("y"));
        QCOMPARE(settled.risk, std::optional<QString>(QStringLiteral("extreme")));
        // A zero is a value, not an absent count.
        auto hiddenAbsent = settled;
        hiddenAbsent.patch->files[0].hidden.reset();
        // `hidden` 0 differs from an absent `hidden`, so resetting it breaks equality.
        QVERIFY(!(hiddenAbsent == settled));
    }

    void queue()
    {
        const QByteArray message =
            R"({"id":"m","prompt":"p","display":"d","state":"paused","queuedAt":"t","attachments":[]})";
        const auto m = decodeJson<QueuedMessage>(message);
        // `paused` needs the exact lowercase "paused", as the "Paused" check below shows.
        QVERIFY(m.paused());
        QVERIFY(m.attachments.isEmpty());
        auto other = m;
        other.error = QStringLiteral("e");
        QVERIFY(!(other == m));
        other = m;
        other.state = QStringLiteral("Paused");
        QVERIFY(!other.paused());

        // A queued message without `display` is rejected.
        QVERIFY_THROWS_EXCEPTION(
            DecodingError, decodeJson<QueuedMessage>(
                               R"({"id":"m","prompt":"p","state":"s","queuedAt":"t","attachments":[]})"));
        // Null `attachments` is rejected rather than read as empty, and the path gives the array
        // index.
        EXPECT_THROW(
            DecodingError, e,
            decodeJson<QueueResult>(
                R"({"queue":[{"id":"m","prompt":"p","display":"d","state":"s","queuedAt":"t","attachments":null}]})"));
        QCOMPARE(e->path(), QStringLiteral("queue[0].attachments"));
        // QueueResult requires `queue`; `job` is optional.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<QueueResult>(R"({"job":null})"));
        const auto empty = decodeJson<QueueResult>(R"({"queue":[]})");
        QVERIFY(empty.queue.isEmpty() && !empty.job);
        // `wasNotSteerable` reflects the `notSteerable` flag, and `reason` is accepted alongside
        // it.
        QVERIFY(!decodeJson<SendNowResult>(R"({"queue":[],"notSteerable":false})").wasNotSteerable());
        QVERIFY(decodeJson<SendNowResult>(R"({"queue":[],"notSteerable":true,"reason":"busy"})")
                    .wasNotSteerable());
        // A default-constructed SendNowResult starts with an empty queue.
        QVERIFY(SendNowResult().queue.isEmpty());
    }
};

} // namespace testjobs

QTEST_GUILESS_MAIN(testjobs::TestJobs)
#include "TestJobs.moc"

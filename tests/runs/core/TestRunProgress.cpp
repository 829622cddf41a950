/*
 * Checks RunProgress, the live state of a run. current combines a job, editor session, transcript,
 * last change time, last text delta and start time into a progress or nothing. display maps that
 * progress at a given moment to a phase, title, note, offline flag and elapsed time, and
 * phaseTransitionDates lists the moments when that display will next change. The helpers in the
 * anonymous namespace build jobs, turns, tools, editor sessions and approvals around one fixed
 * start time, and every moment in the tests is an offset from it.
 */
#include "TestEnvironment.h"
#include "model/HostInfo.h"
#include "model/Job.h"
#include "model/Transcript.h"
#include "runs/core/RunProgress.h"

#include <QTest>

namespace testrunprogress {

namespace {
// Fixed UTC start; each test moment is a number of seconds or milliseconds after it.
const QDateTime kStart = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate);

// Model timestamps are ISO strings, so fixtures store their times in UTC ISO form.
QString iso(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODate);
}

Job runningJob()
{
    Job job;
    job.id = QStringLiteral("job-1");
    job.status = QStringLiteral("running");
    job.startedAt = iso(kStart);
    return job;
}

// The id joins the role and the tool count, and a missing stamp leaves the timestamp unset.
Transcript::Turn turn(const QString &role, std::optional<QDateTime> stamp, QList<TranscriptTool> tools = {})
{
    Transcript::Turn t;
    t.id = role + QString::number(tools.size());
    t.role = role;
    if (stamp)
        t.timestamp = iso(*stamp);
    t.tools = std::move(tools);
    return t;
}

TranscriptTool tool(const QString &name, std::optional<QString> state)
{
    TranscriptTool t;
    t.id = QStringLiteral("t-") + name;
    t.name = name;
    t.state = std::move(state);
    return t;
}

EditorSession editor(const QString &status)
{
    EditorSession e;
    e.status = status;
    return e;
}

// A negative count leaves questions unset, zero gives an empty list and n gives n placeholder
// questions. The empty list is what stepPrecedence treats as a permission request.
JobApproval approval(const QString &status, int questions)
{
    JobApproval a;
    a.id = QStringLiteral("a");
    a.status = status;
    if (questions >= 0) {
        a.questions = QList<JobApproval::Question>();
        for (int i = 0; i < questions; ++i)
            a.questions->append(JobApproval::Question{QStringLiteral("q"), std::nullopt, false, {}});
    }
    return a;
}

// Calls current with no change time or text delta, kStart as the start and both trailing flags
// false.
std::optional<RunProgress> currentOf(const std::optional<Job> &job,
                                     const std::optional<EditorSession> &ed = {},
                                     const std::optional<Transcript> &transcript = {})
{
    return RunProgress::current(job, ed, transcript, std::nullopt, std::nullopt, kStart, false, false);
}
} // namespace

class TestRunProgress final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    // No job, or an exited job with an idle or connected editor, gives no progress. A busy editor
    // with no job and no start still gives a progress, whose display shows the waiting title and
    // no elapsed time.
    void nothingRunsGivesNoProgress()
    {
        QVERIFY(!currentOf(std::nullopt));
        Job done = runningJob();
        done.status = QStringLiteral("exited");
        QVERIFY(!currentOf(done, editor(QStringLiteral("idle"))));
        QVERIFY(!currentOf(done, editor(QStringLiteral("connected"))));
        // A busy editor window alone is a round without a start.
        const auto busy = RunProgress::current(std::nullopt, editor(QStringLiteral("busy")), std::nullopt,
                                               std::nullopt, std::nullopt, std::nullopt, false, false);
        QVERIFY(busy);
        QVERIFY(!busy->started);
        const auto shown = busy->display(kStart);
        QCOMPARE(shown.title, QStringLiteral("等待中…"));
        QVERIFY(!shown.elapsed);
    }

    // Rows check which step the progress reports and whether it waits for the user. In the
    // transcript, a requested tool gives the command step and a background tool the background
    // wait. A returned tool, a later user turn or a turn stamped before the start gives thinking,
    // and notice turns are skipped. A waiting editor beats the transcript, and an approval being
    // answered beats the editor. A pending approval with an empty question list asks for approval,
    // and an allowed approval is ignored.
    void stepPrecedence_data()
    {
        QTest::addColumn<Transcript>("transcript");
        QTest::addColumn<std::optional<EditorSession>>("editorSession");
        QTest::addColumn<QList<JobApproval>>("approvals");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("waiting");

        const QDateTime after = kStart.addSecs(5);
        Transcript running;
        running.turns = {turn(QStringLiteral("user"), kStart),
                         turn(QStringLiteral("assistant"), after,
                              {tool(QStringLiteral("Bash"), QStringLiteral("requested"))})};
        Transcript background;
        background.turns = {turn(QStringLiteral("assistant"), after,
                                 {tool(QStringLiteral("Bash"), QStringLiteral("background"))})};
        Transcript userLast;
        userLast.turns = {turn(QStringLiteral("assistant"), after,
                               {tool(QStringLiteral("Bash"), QStringLiteral("requested"))}),
                          turn(QStringLiteral("user"), after)};
        // A notice turn appended after the running tool must not hide it.
        Transcript noticeLast = running;
        noticeLast.turns.append(turn(QStringLiteral("notice"), after));
        Transcript stampedBefore;
        // Stamped one second before kStart, so its requested tool is not counted.
        stampedBefore.turns = {turn(QStringLiteral("assistant"), kStart.addSecs(-1),
                                    {tool(QStringLiteral("Bash"), QStringLiteral("requested"))})};
        Transcript finishedTool;
        finishedTool.turns = {turn(QStringLiteral("assistant"), after,
                                   {tool(QStringLiteral("Bash"), QStringLiteral("returned"))})};

        const QString runCommand = QStringLiteral("正在运行命令…");
        QTest::newRow("running tool")
            << running << std::optional<EditorSession>() << QList<JobApproval>() << runCommand << false;
        QTest::newRow("background tool") << background << std::optional<EditorSession>()
                                         << QList<JobApproval>() << QStringLiteral("等待后台任务…") << false;
        QTest::newRow("user turn last keeps thinking")
            << userLast << std::optional<EditorSession>() << QList<JobApproval>() << QStringLiteral("思考中…")
            << false;
        QTest::newRow("other roles skipped")
            << noticeLast << std::optional<EditorSession>() << QList<JobApproval>() << runCommand << false;
        QTest::newRow("stamped before start") << stampedBefore << std::optional<EditorSession>()
                                              << QList<JobApproval>() << QStringLiteral("思考中…") << false;
        QTest::newRow("finished tool") << finishedTool << std::optional<EditorSession>()
                                       << QList<JobApproval>() << QStringLiteral("思考中…") << false;
        QTest::newRow("editor waiting beats transcript")
            << running << std::optional<EditorSession>(editor(QStringLiteral("waiting")))
            << QList<JobApproval>() << QStringLiteral("原窗口等待处理") << true;
        QTest::newRow("answering question beats editor")
            << running << std::optional<EditorSession>(editor(QStringLiteral("waiting")))
            << QList<JobApproval>{approval(QStringLiteral("answering"), 2)} << QStringLiteral("等你回答")
            << true;
        QTest::newRow("empty questions is a permission")
            << running << std::optional<EditorSession>()
            << QList<JobApproval>{approval(QStringLiteral("pending"), 0)} << QStringLiteral("等你审批")
            << true;
        QTest::newRow("settled approval ignored")
            << running << std::optional<EditorSession>()
            << QList<JobApproval>{approval(QStringLiteral("allowed"), 1)} << runCommand << false;
    }

    void stepPrecedence()
    {
        QFETCH(Transcript, transcript);
        QFETCH(std::optional<EditorSession>, editorSession);
        QFETCH(QList<JobApproval>, approvals);
        Job job = runningJob();
        job.approvals = approvals;
        const auto progress = currentOf(job, editorSession, transcript);
        QVERIFY(progress);
        QTEST(progress->step, "step");
        QTEST(progress->waitingForUser, "waiting");
    }

    // lastOutput takes the transcript's update at 20 s over the change time at 10 s, textDelta is
    // the 3 s passed in, and no stop was requested.
    void outputAndStopping()
    {
        Job job = runningJob();
        Transcript transcript;
        transcript.updatedAt = iso(kStart.addSecs(20));
        const auto changed = kStart.addSecs(10);
        auto progress = RunProgress::current(job, std::nullopt, transcript, changed, kStart.addSecs(3),
                                             kStart, false, false);
        QVERIFY(progress);
        QCOMPARE(progress->lastOutput, kStart.addSecs(20));
        QCOMPARE(progress->textDelta, kStart.addSecs(3));
        QVERIFY(!progress->stopping);
        // An update from before the start does not count as output.
        transcript.updatedAt = iso(kStart.addSecs(-30));
        progress = RunProgress::current(job, std::nullopt, transcript, std::nullopt, std::nullopt, kStart,
                                        false, false);
        QCOMPARE(progress->lastOutput, kStart);
        // A stop request alone, with no transcript, makes the progress stopping; its display then
        // shows the stopping phase and title.
        job.stopRequested = true;
        progress = RunProgress::current(job, std::nullopt, std::nullopt, std::nullopt, std::nullopt, kStart,
                                        false, false);
        QVERIFY(progress->stopping);
        QCOMPARE(progress->display(kStart).phase, RunProgress::Phase::stopping);
        QCOMPARE(progress->display(kStart).title, QStringLiteral("停止中…"));
    }

    // Rows fix display at moments after kStart, with the phase stored as an int for the table. A
    // confirmation 22 s old is still online, but at 22.5 s the display goes offline with the
    // reconnecting title in the waiting phase. A disconnected flag is offline at once. Without
    // confirmation it never goes offline and shows the waiting title. Text under 3 s old streams,
    // and output at least 12 s old adds the still-waiting note. Waiting for the user shows the
    // step with no note, and a starting progress is never offline, even at 500 s.
    void displayThresholds_data()
    {
        QTest::addColumn<RunProgress>("progress");
        QTest::addColumn<double>("at");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("offline");

        RunProgress base;
        base.started = kStart;
        base.lastOutput = kStart;
        base.confirmed = kStart;
        base.step = QStringLiteral("思考中…");
        const int working = int(RunProgress::Phase::working);
        const int streaming = int(RunProgress::Phase::streaming);
        const int waiting = int(RunProgress::Phase::waiting);

        QTest::newRow("confirmed 22 s ago is online")
            << base << 22.0 << working << base.step << QStringLiteral("仍在等待…") << false;
        QTest::newRow("confirmed 22.5 s ago is offline")
            << base << 22.5 << waiting << QStringLiteral("正在重新连接主机…") << QString() << true;
        RunProgress disconnected = base;
        disconnected.confirmed.reset();
        disconnected.disconnected = true;
        QTest::newRow("disconnected without confirmation")
            << disconnected << 1.0 << waiting << QStringLiteral("正在重新连接主机…") << QString() << true;
        RunProgress unconfirmed = base;
        unconfirmed.confirmed.reset();
        QTest::newRow("unconfirmed") << unconfirmed << 30.0 << working << QStringLiteral("等待中…")
                                     << QString() << false;
        RunProgress streamingProgress = base;
        streamingProgress.textDelta = kStart;
        QTest::newRow("text 2.9 s ago streams")
            << streamingProgress << 2.9 << streaming << QStringLiteral("回复中…") << QString() << false;
        QTest::newRow("text 3.0 s ago falls back")
            << streamingProgress << 3.0 << working << base.step << QString() << false;
        QTest::newRow("output exactly 12 s ago notes")
            << base << 12.0 << working << base.step << QStringLiteral("仍在等待…") << false;
        QTest::newRow("output 11.9 s ago") << base << 11.9 << working << base.step << QString() << false;
        RunProgress waitingUser = base;
        waitingUser.waitingForUser = true;
        waitingUser.step = QStringLiteral("等你审批");
        QTest::newRow("waiting for the user")
            << waitingUser << 15.0 << waiting << QStringLiteral("等你审批") << QString() << false;
        const RunProgress starting = RunProgress::starting(QStringLiteral("思考中…"), kStart);
        QTest::newRow("starting never offline") << starting << 500.0 << working << QStringLiteral("思考中…")
                                                << QStringLiteral("仍在等待…") << false;
    }

    void displayThresholds()
    {
        QFETCH(RunProgress, progress);
        QFETCH(double, at);
        QFETCH(QString, note);
        // at is in seconds and becomes milliseconds after kStart. An absent note compares as
        // empty, and elapsed must exist exactly when a start is set.
        const auto shown = progress.display(kStart.addMSecs(qint64(at * 1000)));
        QTEST(int(shown.phase), "phase");
        QTEST(shown.title, "title");
        QCOMPARE(shown.note.value_or(QString()), note);
        QTEST(shown.offline, "offline");
        QCOMPARE(shown.elapsed.has_value(), progress.started.has_value());
    }

    // With now at 5 s, each limit is listed 50 ms past its threshold. Text at 4 s plus 3 s gives
    // 7.05 s, output at 2 s plus 12 s gives 14.05 s, and confirmation at 1 s plus 22 s gives 23.05
    // s, all after now itself.
    void transitionDates()
    {
        RunProgress progress;
        progress.started = kStart;
        progress.lastOutput = kStart.addSecs(2);
        progress.textDelta = kStart.addSecs(4);
        progress.confirmed = kStart.addSecs(1);
        const QDateTime now = kStart.addSecs(5);
        const QList<QDateTime> expected{now, kStart.addMSecs(7050), kStart.addMSecs(14050),
                                        kStart.addMSecs(23050)};
        QCOMPARE(progress.phaseTransitionDates(now), expected);
        // Past moments are left out, and a disconnected screen waits for no confirmation.
        progress.disconnected = true;
        QCOMPARE(progress.phaseTransitionDates(kStart.addSecs(13)),
                 (QList<QDateTime>{kStart.addSecs(13), kStart.addMSecs(14050)}));
        // A starting progress lists its far-future confirmation harmlessly.
        const auto starting = RunProgress::starting(std::nullopt);
        QCOMPARE(starting.phaseTransitionDates(kStart).last(), RunProgress::distantFuture().addMSecs(22050));
        QCOMPARE(starting.display(kStart).title, QStringLiteral("等待中…"));
    }

    // Fractions are dropped, so 59.9 gives 0:59 and 59 seconds. From one hour the clock gains an
    // hours field and the duration drops seconds, so 7199 gives 1:59:59 and 1 hour 59 minutes.
    // Negative input reads as zero.
    void clockAndDuration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("duration");
        QTest::newRow("0") << 0.0 << QStringLiteral("0:00") << QStringLiteral("0 秒");
        QTest::newRow("59.9") << 59.9 << QStringLiteral("0:59") << QStringLiteral("59 秒");
        QTest::newRow("3599") << 3599.0 << QStringLiteral("59:59") << QStringLiteral("59 分 59 秒");
        QTest::newRow("3600") << 3600.0 << QStringLiteral("1:00:00") << QStringLiteral("1 小时 0 分");
        QTest::newRow("7199") << 7199.0 << QStringLiteral("1:59:59") << QStringLiteral("1 小时 59 分");
        QTest::newRow("-5") << -5.0 << QStringLiteral("0:00") << QStringLiteral("0 秒");
    }

    void clockAndDuration()
    {
        QFETCH(double, seconds);
        QTEST(RunProgress::clock(seconds), "clock");
        QTEST(RunProgress::duration(seconds), "duration");
    }
};

} // namespace testrunprogress

QTEST_GUILESS_MAIN(testrunprogress::TestRunProgress)
#include "TestRunProgress.moc"

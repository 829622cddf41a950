/*
 * Checks the widget-free rules behind the run inspector with Qt Test. It covers the Inspection
 * summary built from a transcript, ReplyLink collection from reply text, InspectionMemo caching
 * per scope key, the header status from runinspector::status and the error pane text from
 * runinspector::errorText. Each _data slot fills a table, and Qt Test feeds its rows one at a time
 * to the slot of the same name, which fetches the columns and compares them. The environment
 * member is built with Language::chinese, so every expected label in the tables is Chinese text.
 */
#include "../RunTranscripts.h"
#include "TestEnvironment.h"
#include "model/Job.h"
#include "model/Transcript.h"
#include "runs/core/Inspection.h"
#include "runs/core/InspectorRules.h"

#include <QTest>

namespace testinspectorrules {

// What the run inspector shows, decided without widgets: the summary of a
// run's activity, the links of its replies and their memo, the header's
// status and the error pane.
class TestInspectorRules final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    // Traces busyTranscript through Inspection. It expects seven calls and the touched files in
    // the listed order. The deleted file stays in files but is also flagged in deleted, and only
    // the written file is an output. It also expects exactly one agent and the integrations as
    // ordered pairs.
    void inspectionSummary()
    {
        const Inspection inspection(busyTranscript());
        QCOMPARE(inspection.calls.size(), 7);
        QCOMPARE(inspection.files,
                 (QStringList{QStringLiteral("docs/report.md"), QStringLiteral("src/old.cpp")}));
        QVERIFY(inspection.deleted.contains(QStringLiteral("src/old.cpp")));
        QCOMPARE(inspection.outputs, QStringList{QStringLiteral("docs/report.md")});
        QCOMPARE(inspection.agents.size(), 1);
        // Each integration is a (label, value) pair. A namespaced skill such as docs:write also
        // yields its namespace, and an MCP call shows server and tool joined by a middle dot
        // (U+00B7), followed by a plugin MCP entry naming the server.
        const QList<QPair<QString, QString>> integrations{
            {QStringLiteral("Skill"), QStringLiteral("docs:write")},
            {QStringLiteral("插件命名空间"), QStringLiteral("docs")},
            {QStringLiteral("MCP"), QStringLiteral("plugin_github \u00B7 search__code")},
            {QStringLiteral("插件 MCP"), QStringLiteral("plugin_github")}};
        QCOMPARE(inspection.integrations, integrations);
        QCOMPARE(inspection.backgroundInOrder().first().id, QStringLiteral("c5"));

        // Files count only for finished calls; an empty change list wins over `file`.
        Transcript t;
        // Still running, so its a.md change must stay out of files even though it lists one.
        TranscriptTool running = edit(QStringLiteral("r"), {{QStringLiteral("a.md"), QStringLiteral("add")}},
                                      QStringLiteral("running"));
        TranscriptTool emptyChanges = edit(QStringLiteral("e"), {}, QStringLiteral("completed"));
        emptyChanges.file = QStringLiteral("b.md");
        // The Write call with only a file field is the one entry left, so small.files is exactly
        // {c.md}.
        TranscriptTool single =
            call(QStringLiteral("s"), QStringLiteral("Write"), QStringLiteral("returned"));
        single.file = QStringLiteral("c.md");
        // The name task in lower case must not count as an agent, which keeps small.agents empty.
        TranscriptTool lower = call(QStringLiteral("l"), QStringLiteral("task"), QStringLiteral("returned"));
        // An mcp__ name with a single part after the prefix yields no MCP integration.
        TranscriptTool shortMcp =
            call(QStringLiteral("m"), QStringLiteral("mcp__only"), QStringLiteral("returned"));
        // A skill text starting with a colon yields only the Skill pair, without the namespace
        // entry that docs:write produced above.
        TranscriptTool colonFirst =
            call(QStringLiteral("k"), QStringLiteral("Skill"), QStringLiteral("returned"));
        colonFirst.skill = QStringLiteral(":x");
        t.turns = {turn(QStringLiteral("a"), QStringLiteral("assistant"), QString(),
                        {running, emptyChanges, single, lower, shortMcp, colonFirst})};
        const Inspection small(t);
        QCOMPARE(small.files, QStringList{QStringLiteral("c.md")});
        QVERIFY(small.agents.isEmpty());
        QCOMPARE(small.integrations,
                 (QList<QPair<QString, QString>>{{QStringLiteral("Skill"), QStringLiteral(":x")}}));
        // An absent transcript gives an inspection with no calls instead of failing.
        QVERIFY(Inspection(std::nullopt).calls.isEmpty());
    }

    // Rows pair a turn's role, phase and text with the destinations ReplyLink::collect must
    // return, in order. Only assistant turns without a phase are read, and a link needs markdown
    // link syntax. Relative paths need an extension, while anchors, mailto and ftp links are
    // dropped. Web links keep their original case, image links count, and a title split by bold
    // markup still yields its destination.
    void replyLinks_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("destinations");
        QTest::newRow("relative file") << "assistant"
                                       << ""
                                       << "See [r](docs/r.md)." << QStringList{"docs/r.md"};
        QTest::newRow("no extension, anchor") << "assistant"
                                              << ""
                                              << "[a](docs/readme) [b](#top)" << QStringList{};
        QTest::newRow("web in capitals")
            << "assistant"
            << ""
            << "[x](HTTPS://Example.com/a)" << QStringList{"HTTPS://Example.com/a"};
        QTest::newRow("mailto and ftp") << "assistant"
                                        << ""
                                        << "[m](mailto:a@b.c) [f](ftp://h/x)" << QStringList{};
        QTest::newRow("image") << "assistant"
                               << ""
                               << "![shot](out/shot.png)" << QStringList{"out/shot.png"};
        QTest::newRow("user turn") << "user"
                                   << ""
                                   << "[r](docs/r.md)" << QStringList{};
        QTest::newRow("commentary") << "assistant"
                                    << "commentary"
                                    << "[r](docs/r.md)" << QStringList{};
        QTest::newRow("no link marker") << "assistant"
                                        << ""
                                        << "docs/r.md" << QStringList{};
        QTest::newRow("split title keeps first run") << "assistant"
                                                     << ""
                                                     << "[**bold** rest](a.txt)" << QStringList{"a.txt"};
    }

    // Builds one turn per row and lists the destinations collected from it in order.
    void replyLinks()
    {
        QFETCH(QString, role);
        QFETCH(QString, phase);
        QFETCH(QString, text);
        QFETCH(QStringList, destinations);
        Transcript::Turn t = turn(QStringLiteral("x"), role, text);
        // Only the commentary row sets a phase, so every other row keeps the turn's default phase.
        if (!phase.isEmpty())
            t.phase = phase;
        QStringList found;
        for (const ReplyLink &link : ReplyLink::collect({t}))
            found << link.destination;
        QCOMPARE(found, destinations);
    }

    // A destination repeated across turns is listed once and keeps the title from its first turn,
    // so a.md keeps first, not second. A title split by bold markup keeps only its first run, so
    // [**b**old] gives b.
    void replyLinksOnceWithFirstTitle()
    {
        const auto links = ReplyLink::collect(
            {turn(QStringLiteral("1"), QStringLiteral("assistant"), QStringLiteral("[first](a.md)")),
             turn(QStringLiteral("2"), QStringLiteral("assistant"),
                  QStringLiteral("[second](a.md) [**b**old](b.md)"))});
        QCOMPARE(links.size(), 2);
        QCOMPARE(links.first().title, QStringLiteral("first"));
        QCOMPARE(links.last().title, QStringLiteral("b"));
    }

    // InspectionMemo caches one Inspection per scope key and counts its computations. A tool state
    // change in an earlier turn must force a new computation even when the last turn is unchanged.
    // An unchanged transcript, or a return to a key seen before, must not.
    void memoRefreshesOnAnyToolStateAndKeepsScopes()
    {
        InspectionMemo memo;
        Transcript t = busyTranscript();
        t.turns.prepend(
            turn(QStringLiteral("a0"), QStringLiteral("assistant"), QString(),
                 {edit(QStringLiteral("early"), {{QStringLiteral("late.md"), QStringLiteral("add")}},
                       QStringLiteral("requested"))}));
        // First lookup computes (count 1); the edit is only requested, so late.md is not yet a
        // file.
        QVERIFY(
            !memo.value(QStringLiteral("hostA|acc"), t).inspection.files.contains(QStringLiteral("late.md")));
        // The call in the earlier turn finishes; the last turn and the plan stay the same.
        t.turns[0].tools[0].state = QStringLiteral("completed");
        QVERIFY(
            memo.value(QStringLiteral("hostA|acc"), t).inspection.files.contains(QStringLiteral("late.md")));
        // Two computations: the first lookup and the one after the state change.
        QCOMPARE(memo.computations(), 2);
        // Same key with an unchanged transcript is answered from the memo, leaving the count at 2.
        memo.value(QStringLiteral("hostA|acc"), t);
        QCOMPARE(memo.computations(), 2);
        // Another host keeps its own entry: switching back does not recompute.
        Transcript other = busyTranscript();
        other.id = QStringLiteral("tr-2");
        // A new key with a different transcript id is the third computation.
        memo.value(QStringLiteral("hostB|acc"), other);
        memo.value(QStringLiteral("hostA|acc"), t);
        QCOMPARE(memo.computations(), 3);
    }

    // Rows give the editor and job status, whether a stop was requested and whether a transcript
    // is loaded, plus the expected text, symbol and colour name. With no transcript the header
    // reads as loading; with one but no editor or job, as history. An editor supplies the text and
    // always the text colour, and a waiting editor shows hand.raised. Otherwise the symbol follows
    // the job, or bubble.left with no job. Without an editor the job decides: uncertain and
    // stopped are muted, a stop request shows stopping, error is danger, exited is success and
    // another finished status is muted.
    void headerStatus_data()
    {
        QTest::addColumn<QString>("editorStatus"); // empty: none
        QTest::addColumn<QString>("jobStatus");    // empty: none
        QTest::addColumn<bool>("stopRequested");
        QTest::addColumn<bool>("transcript");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("color");
        QTest::newRow("reading") << ""
                                 << "" << false << false << "正在读取会话"
                                 << "bubble.left"
                                 << "text";
        QTest::newRow("history") << ""
                                 << "" << false << true << "历史会话"
                                 << "bubble.left"
                                 << "text";
        QTest::newRow("editor waiting, running job") << "waiting"
                                                     << "running" << false << true << "原窗口等待处理"
                                                     << "hand.raised"
                                                     << "text";
        QTest::newRow("editor idle, failed job") << "idle"
                                                 << "error" << false << true << "原窗口等待输入"
                                                 << "exclamationmark.circle"
                                                 << "text";
        QTest::newRow("editor busy, no job") << "busy"
                                             << "" << false << true << "原窗口执行中"
                                             << "bubble.left"
                                             << "text";
        QTest::newRow("editor other") << "connected"
                                      << "exited" << false << true << "原窗口已连接"
                                      << "checkmark.circle"
                                      << "text";
        QTest::newRow("uncertain") << ""
                                   << "uncertain" << false << true << "状态待确认"
                                   << "questionmark.circle"
                                   << "muted";
        QTest::newRow("stopping") << ""
                                  << "running" << true << true << "停止中"
                                  << "circle.dotted"
                                  << "text";
        QTest::newRow("running") << ""
                                 << "running" << false << true << "正在执行"
                                 << "circle.dotted"
                                 << "text";
        QTest::newRow("failed") << ""
                                << "error" << false << true << "执行失败"
                                << "exclamationmark.circle"
                                << "danger";
        QTest::newRow("stopped") << ""
                                 << "stopped" << false << true << "已停止"
                                 << "stop.circle"
                                 << "muted";
        QTest::newRow("exited") << ""
                                << "exited" << false << true << "执行完成"
                                << "checkmark.circle"
                                << "success";
        QTest::newRow("other finish") << ""
                                      << "done" << false << true << "执行完成"
                                      << "checkmark.circle"
                                      << "muted";
    }

    // Turns the row into optional editor and job values; an empty status string means the value is
    // absent.
    void headerStatus()
    {
        QFETCH(QString, editorStatus);
        QFETCH(QString, jobStatus);
        QFETCH(bool, stopRequested);
        QFETCH(bool, transcript);
        QFETCH(QString, color);
        std::optional<EditorSession> editor;
        if (!editorStatus.isEmpty())
            editor = EditorSession{editorStatus, std::nullopt, std::nullopt, std::nullopt};
        std::optional<Job> job;
        if (!jobStatus.isEmpty()) {
            job = Job{};
            job->status = jobStatus;
            if (stopRequested)
                job->stopRequested = true;
        }
        // The transcript flag passes an empty Transcript or nothing, so these rows test only
        // whether one is present.
        const auto status = runinspector::status(
            editor, job, transcript ? std::optional<Transcript>(Transcript{}) : std::nullopt);
        QTEST(status.text, "text");
        QTEST(status.symbol, "symbol");
        // InkRole values other than text, danger and success all map to muted, so a muted row
        // would also pass for any unlisted role.
        const QString colorName = status.color == InkRole::text      ? QStringLiteral("text")
                                  : status.color == InkRole::danger  ? QStringLiteral("danger")
                                  : status.color == InkRole::success ? QStringLiteral("success")
                                                                     : QStringLiteral("muted");
        QCOMPARE(colorName, color);
    }

    // Rows show which text the error pane takes for a failed job. A present errorDetail wins, and
    // a present but empty one hides the pane even when error text exists. With no detail, a
    // 12000-character log is cut to its last 5000 characters, and with no log the error text
    // shows. Uncertain and stopped jobs show nothing despite a log and an error.
    void errorPane_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<int>("logLength");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<std::optional<QString>>("shown");
        using O = std::optional<QString>;
        QTest::newRow("detail wins") << "error" << O(QStringLiteral("detail")) << 100 << O()
                                     << O(QStringLiteral("detail"));
        QTest::newRow("empty detail hides the pane")
            << "error" << O(QString()) << 100 << O(QStringLiteral("e")) << O();
        QTest::newRow("log tail") << "error" << O() << 12000 << O() << O(QString(5000, u'x'));
        QTest::newRow("error text") << "error" << O() << 0 << O(QStringLiteral("boom"))
                                    << O(QStringLiteral("boom"));
        QTest::newRow("uncertain") << "uncertain" << O() << 10 << O(QStringLiteral("boom")) << O();
        QTest::newRow("stopped") << "stopped" << O() << 10 << O(QStringLiteral("boom")) << O();
    }

    // Every row uses exit code 1 and a log of logLength x characters, so the log tail row expects
    // exactly 5000 of them.
    void errorPane()
    {
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, detail);
        QFETCH(int, logLength);
        QFETCH(std::optional<QString>, error);
        Job job;
        job.status = status;
        job.exitCode = 1;
        job.errorDetail = detail;
        job.log = QString(logLength, u'x');
        job.error = error;
        QTEST(runinspector::errorText(job), "shown");
    }
};

} // namespace testinspectorrules

// QTEST_GUILESS_MAIN supplies main without a GUI application; the moc include is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(testinspectorrules::TestInspectorRules)
#include "TestInspectorRules.moc"

// The run inspector while it is open: it follows the values its owner hands
// it (status, progress, counts and panes change as the run does) and keeps
// what it holds of its own across the redraws: open panes, the counts that
// show their change, and a produced-file row with its action under way.
#include "../ui-kit/KitFixture.h"
#include "StandInHost.h"
#include "runs/RunInspector.h"
#include "runs/RunProgressLabel.h"
#include "runs/core/InspectorRules.h"
#include "ui-kit/Counts.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace testruninspectorfollows {

namespace {
Conversation session(const QString &id = QStringLiteral("s1"))
{
    Conversation c;
    c.id = id;
    c.accountId = QStringLiteral("demo");
    c.cwd = QStringLiteral("/work/proj");
    c.projectKey = QStringLiteral("/work/proj");
    return c;
}

SavedHost host(const Pairing &pairing = Pairing{QUrl(QStringLiteral("http://127.0.0.1:43117")),
                                                QStringLiteral("t"), std::nullopt})
{
    SavedHost h;
    h.pairing = pairing;
    h.alias = QStringLiteral("Studio");
    return h;
}

TranscriptTool call(const QString &id, const QString &name)
{
    TranscriptTool t;
    t.id = id;
    t.name = name;
    t.state = QStringLiteral("completed");
    return t;
}

TranscriptTool writes(const QString &id, const QString &path)
{
    TranscriptTool t = call(id, QStringLiteral("Write"));
    t.fileChanges = QList<TranscriptTool::FileChange>{{path, QStringLiteral("add")}};
    return t;
}

// A transcript whose turns hold the given calls, one turn each list.
Transcript transcript(const QList<QList<TranscriptTool>> &turns, const QString &updatedAt, int planItems = 0)
{
    Transcript t;
    t.id = QStringLiteral("tr-live");
    t.updatedAt = updatedAt;
    int n = 0;
    for (const QList<TranscriptTool> &tools : turns) {
        Transcript::Turn turn;
        turn.id = QStringLiteral("t%1").arg(++n);
        turn.role = QStringLiteral("assistant");
        turn.text = QStringLiteral("step %1").arg(n);
        turn.tools = tools;
        t.turns.append(turn);
    }
    if (planItems > 0) {
        Transcript::Plan plan;
        for (int i = 1; i <= planItems; ++i)
            plan.items.append({QStringLiteral("p%1").arg(i), QStringLiteral("task %1").arg(i),
                               i == 1 ? QStringLiteral("completed") : QStringLiteral("in_progress"),
                               std::nullopt, std::nullopt, std::nullopt, std::nullopt});
        plan.updatedAt = updatedAt;
        t.taskPlan = plan;
    }
    return t;
}

Job job(const QString &status)
{
    Job j;
    j.id = QStringLiteral("job-1");
    j.status = status;
    if (status == u"error")
        j.error = QStringLiteral("The agent stopped: rate limited");
    return j;
}

QString status(RunInspector &inspector)
{
    auto *label = inspector.findChild<QLabel *>(QStringLiteral("runInspectorStatus"));
    return label ? label->text() : QString();
}

// The badge of a pane, or null when it shows none.
LiveCount *badge(RunInspector &inspector, const QString &pane)
{
    auto *frame = inspector.findChild<QWidget *>(QStringLiteral("paneCount-") + pane);
    return frame ? frame->findChild<LiveCount *>() : nullptr;
}

QString badgeText(RunInspector &inspector, const QString &pane)
{
    LiveCount *count = badge(inspector, pane);
    return count ? count->valueText() : QString();
}

QStringList texts(QWidget *root)
{
    QStringList out;
    if (root)
        for (QLabel *label : root->findChildren<QLabel *>())
            out.append(label->text());
    return out;
}
} // namespace

class TestRunInspectorFollows final : public QObject
{
    Q_OBJECT
    KitFixture m_kit{Language::chinese};
    InspectionMemo m_memo;

private slots:
    void init() { m_memo.clear(); }

    void followsTheRunWhileOpen()
    {
        RunInspector inspector(m_memo, session(), host(), nullptr, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, {});
        inspector.resize(380, 900);
        inspector.show();
        inspector.setExpanded(QStringLiteral("calls"), true);
        inspector.setExpanded(QStringLiteral("progress"), true);
        QCOMPARE(status(inspector), QStringLiteral("正在读取会话"));
        QVERIFY(!badge(inspector, QStringLiteral("calls")));

        // The run starts with a first call.
        inspector.setInputs(session(), host(),
                            transcript({{call(QStringLiteral("c1"), QStringLiteral("Read"))}},
                                       QStringLiteral("2026-03-01T10:00:00Z")),
                            std::nullopt, job(QStringLiteral("running")), std::nullopt);
        QTRY_COMPARE(status(inspector), QStringLiteral("正在执行"));
        QCOMPARE(badgeText(inspector, QStringLiteral("calls")), QStringLiteral("1"));
        QPointer<LiveCount> calls = badge(inspector, QStringLiteral("calls"));

        // While a turn runs, its progress stands in the header.
        RunProgress progress;
        progress.started = m_kit.clock.now();
        progress.lastOutput = m_kit.clock.now();
        inspector.setInputs(session(), host(),
                            transcript({{call(QStringLiteral("c1"), QStringLiteral("Read"))}},
                                       QStringLiteral("2026-03-01T10:00:00Z")),
                            std::nullopt, job(QStringLiteral("running")), progress);
        QTRY_VERIFY(inspector.findChild<RunProgressLabel *>());
        QVERIFY(status(inspector).isEmpty());

        // More calls, an edit, a plan; the run ends.
        inspector.setInputs(session(), host(),
                            transcript({{call(QStringLiteral("c1"), QStringLiteral("Read"))},
                                        {call(QStringLiteral("c2"), QStringLiteral("Grep")),
                                         writes(QStringLiteral("c3"), QStringLiteral("docs/report.md"))}},
                                       QStringLiteral("2026-03-01T10:02:00Z"), 2),
                            std::nullopt, job(QStringLiteral("exited")), std::nullopt);
        QTRY_COMPARE(status(inspector), QStringLiteral("执行完成"));
        QVERIFY(!inspector.findChild<RunProgressLabel *>());
        QCOMPARE(badgeText(inspector, QStringLiteral("calls")), QStringLiteral("3"));
        QCOMPARE(badgeText(inspector, QStringLiteral("progress")), QStringLiteral("2"));
        QCOMPARE(badgeText(inspector, QStringLiteral("files")), QStringLiteral("1"));
        QCOMPARE(badgeText(inspector, QStringLiteral("outputs")), QStringLiteral("1"));
        // The calls count is the one shown before: it shows by how much it moved.
        QVERIFY(calls);
        QCOMPARE(badge(inspector, QStringLiteral("calls")), calls.data());
        QCOMPARE(calls->shownChange(), std::optional<qint64>(2));
        // The panes the user opened stay open and list what is new.
        QVERIFY(inspector.isExpanded(QStringLiteral("calls")));
        QVERIFY(texts(inspector.findChild<QWidget *>(QStringLiteral("paneBody-calls")))
                    .contains(QStringLiteral("Write")));
        QVERIFY(inspector.findChild<QLabel *>(QStringLiteral("taskItem-p2")));
        QVERIFY(!inspector.findChild<QWidget *>(QStringLiteral("paneBody-files")));

        // A picture of the panel that followed the run, its counts showing their change.
        QTRY_VERIFY(inspector.findChild<QWidget *>(QStringLiteral("paneBody-calls"))->isVisible());
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/runs");
        QDir().mkpath(folder);
        QVERIFY(
            inspector.grab().save(QDir(folder).filePath(QStringLiteral("inspector-following-light.png"))));

        // The run fails on a later turn: the error pane comes.
        QVERIFY(!inspector.findChild<QWidget *>(QStringLiteral("pane-error")));
        inspector.setInputs(session(), host(),
                            transcript({{call(QStringLiteral("c1"), QStringLiteral("Read"))}},
                                       QStringLiteral("2026-03-01T10:05:00Z")),
                            std::nullopt, job(QStringLiteral("error")), std::nullopt);
        QTRY_COMPARE(status(inspector), QStringLiteral("执行失败"));
        QVERIFY(inspector.findChild<QWidget *>(QStringLiteral("pane-error")));
        QCOMPARE(calls->shownChange(), std::optional<qint64>(-2));
    }

    // A produced file being opened is still being opened in the same row
    // after the run moved on, and the answer reaches that row; a row whose
    // conversation is no longer shown ends with its action.
    void aPendingOpenSurvivesARedraw()
    {
        StandInHost stand;
        const SavedHost saved = host(stand.pairing());
        const Transcript first =
            transcript({{writes(QStringLiteral("c1"), QStringLiteral("docs/report.md"))}},
                       QStringLiteral("2026-03-01T10:00:00Z"));
        RunInspector inspector(m_memo, session(), saved, nullptr, first, std::nullopt,
                               job(QStringLiteral("running")), std::nullopt, {});
        inspector.resize(380, 900);
        inspector.show();
        inspector.setExpanded(QStringLiteral("outputs"), true);
        QWidget *body = inspector.findChild<QWidget *>(QStringLiteral("paneBody-outputs"));
        QVERIFY(body);
        QPointer<OutputRow> row = body->findChild<OutputRow *>();
        QVERIFY(row);

        // The host takes its time over the file and then does not find it.
        stand.injectFaults({QJsonObject{{"method", "GET"},
                                        {"path", "files"},
                                        {"status", 404},
                                        {"body", "{\"error\":\"not here\"}"},
                                        {"delayMs", 5000},
                                        {"times", 1}}});
        QSignalSpy finished(row.data(), &OutputRow::actionFinished);
        row->run(OutputRow::Action::open);
        QVERIFY(row->pending());

        inspector.setInputs(session(), saved,
                            transcript({{writes(QStringLiteral("c1"), QStringLiteral("docs/report.md"))},
                                        {call(QStringLiteral("c2"), QStringLiteral("Read"))}},
                                       QStringLiteral("2026-03-01T10:01:00Z")),
                            std::nullopt, job(QStringLiteral("exited")), std::nullopt);
        QTRY_COMPARE(status(inspector), QStringLiteral("执行完成"));
        QVERIFY(row);
        QVERIFY(row->pending());
        body = inspector.findChild<QWidget *>(QStringLiteral("paneBody-outputs"));
        QCOMPARE(body->findChild<OutputRow *>(), row.data());
        QTRY_VERIFY(row->isVisible());
        QVERIFY(row->findChild<QWidget *>(QStringLiteral("outputRowBusy")));
        QVERIFY(!row->findChild<QWidget *>(QStringLiteral("outputRowMenu"))->isEnabled());
        QCOMPARE(stand.requestCount(QStringLiteral("GET files")), 1);

        QVERIFY(finished.wait(30000));
        QVERIFY(!row->pending());
        QVERIFY(row->failure().has_value());

        // Another conversation: its rows are its own.
        inspector.setInputs(session(QStringLiteral("s2")), saved, first, std::nullopt,
                            job(QStringLiteral("exited")), std::nullopt);
        QTRY_VERIFY(!row);
        QVERIFY(inspector.findChild<QWidget *>(QStringLiteral("paneBody-outputs"))->findChild<OutputRow *>());
    }
};

} // namespace testruninspectorfollows

QTEST_MAIN(testruninspectorfollows::TestRunInspectorFollows)
#include "TestRunInspectorFollows.moc"

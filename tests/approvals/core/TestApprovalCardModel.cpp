// What the approval card shows: the open form's icon, pill, texts and
// controls, the settled row, and the detail's presentation, diff lines,
// command marks and clock.
#include "../ApprovalFixtures.h"
#include "TestEnvironment.h"
#include "approvals/core/ApprovalCardModel.h"
#include "approvals/core/ApprovalDetailModel.h"

#include <QTest>

namespace testapprovalcardmodel {

using approvalcard::AllowControl;
using approvaldetail::DiffLine;
using approvaldetail::Presentation;

namespace {
// One one-pick question with a single option, enough to make an approval count as a question
// approval.
const QJsonArray oneQuestion{question("q", false, {"A"})};
// Two scope entries; the settled rows look up "dir" by id and show its label /srv.
const QJsonArray scopes{QJsonObject{{"id", "acceptEdits"}, {"kind", "mode"}, {"label", "acceptEdits"}},
                        QJsonObject{{"id", "dir"}, {"kind", "directory"}, {"label", "/srv"}}};
} // namespace

// The environment is Chinese, so every expected label below is the Chinese text.
class TestApprovalCardModel : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    // Questions decide the icon before the tool does: Bash with questions shows
    // questionmark.bubble, not terminal. A tool named like mcp__github__create_issue gets the
    // extension piece, and an unlisted tool such as Task gets the wrench.
    void icons_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("icon");
        QTest::newRow("questions") << QJsonObject{{"tool", "Bash"}, {"questions", oneQuestion}}
                                   << "questionmark.bubble";
        QTest::newRow("bash") << QJsonObject{{"tool", "Bash"}} << "terminal";
        QTest::newRow("notebook") << QJsonObject{{"tool", "NotebookEdit"}} << "pencil.line";
        QTest::newRow("write") << QJsonObject{{"tool", "Write"}} << "doc.badge.plus";
        QTest::newRow("enter plan") << QJsonObject{{"tool", "EnterPlanMode"}} << "list.bullet.clipboard";
        QTest::newRow("web search") << QJsonObject{{"tool", "WebSearch"}} << "globe";
        QTest::newRow("glob") << QJsonObject{{"tool", "Glob"}} << "doc.text.magnifyingglass";
        QTest::newRow("mcp") << QJsonObject{{"tool", "mcp__github__create_issue"}} << "puzzlepiece.extension";
        QTest::newRow("other") << QJsonObject{{"tool", "Task"}} << "wrench.and.screwdriver";
    }
    void icons()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, icon);
        QCOMPARE(approvalcard::icon(approvalFrom(extra)), icon);
    }

    // Questions and plans outrank risk: both get a quiet pill with no identifier even at high
    // risk. Otherwise the pill follows the risk, and a missing or unknown value reads as medium,
    // in warning tone with identifier risk-medium.
    void pills_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("questions, high")
            << QJsonObject{{"risk", "high"}, {"questions", oneQuestion}} << "提问" << Tone::quiet << "";
        QTest::newRow("plan, high") << QJsonObject{{"risk", "high"}, {"tool", "ExitPlanMode"}} << "计划"
                                    << Tone::quiet << "";
        QTest::newRow("high") << QJsonObject{{"risk", "high"}} << "高风险" << Tone::danger
                              << "risk-high";
        QTest::newRow("low") << QJsonObject{{"risk", "low"}} << "低风险" << Tone::quiet << "risk-low";
        QTest::newRow("medium") << QJsonObject{{"risk", "medium"}} << "中风险" << Tone::warning
                                << "risk-medium";
        QTest::newRow("missing") << QJsonObject() << "中风险" << Tone::warning << "risk-medium";
        QTest::newRow("unknown") << QJsonObject{{"risk", "extreme"}} << "中风险" << Tone::warning
                                 << "risk-medium";
    }
    void pills()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, text);
        QFETCH(Tone, tone);
        QFETCH(QString, identifier);
        const approvalcard::Pill pill = approvalcard::pill(approvalFrom(extra));
        QCOMPARE(pill.text, text);
        QCOMPARE(pill.tone, tone);
        QCOMPARE(pill.identifier, identifier);
    }

    // A null subtitle in the data means none is shown.
    void subtitles_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("subtitle"); // null: none
        QTest::newRow("one question") << QJsonObject{{"questions", oneQuestion}} << QString();
        // One question gives no subtitle; two or more give their count.
        QTest::newRow("two questions")
            << QJsonObject{{"questions", QJsonArray{question("a", false, {}), question("b", true, {"x"})}}}
            << "2 个问题";
        QTest::newRow("plan") << QJsonObject{{"tool", "ExitPlanMode"}} << "批准后，Claude 将继续执行该计划。";
        QTest::newRow("file in a folder") << QJsonObject{{"path", "docs/notes.md"}} << "notes.md · docs";
        // A path shows its file name and only the nearest folder, so "/srv/app/docs/notes.md"
        // gives "notes.md · docs"; a file directly under the root shows "/" and a bare name shows
        // alone.
        QTest::newRow("deep path") << QJsonObject{{"path", "/srv/app/docs/notes.md"}} << "notes.md · docs";
        QTest::newRow("bare file") << QJsonObject{{"path", "notes.md"}} << "notes.md";
        QTest::newRow("file in the root") << QJsonObject{{"path", "/notes.md"}} << "notes.md · /";
        QTest::newRow("note") << QJsonObject{{"note", "from the docs"}} << "from the docs";
        QTest::newRow("nothing") << QJsonObject() << QString();
    }
    void subtitles()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, subtitle);
        const auto shown = approvalcard::subtitle(approvalFrom(extra), std::nullopt);
        // Presence is compared first so a missing subtitle is never dereferenced below.
        QCOMPARE(shown.has_value(), !subtitle.isNull());
        if (shown)
            QCOMPARE(*shown, subtitle);
    }

    // Which controls the open form shows and how they read.
    void openForm_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("deny");
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<bool>("explain");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<QString>("allow");
        QTest::addColumn<bool>("scopeMenu");
        QTest::addColumn<bool>("raw");
        // Each row lists the deny text, whether deny is destructive, the explain button, whether
        // allow is a hold control, the allow text, the scope menu and the raw request. High risk
        // turns allow into a hold control and hides the scope menu even when scopes exist; a high
        // plan keeps the plain button, and questions drop the explain button and the raw request
        // at any risk.
        QTest::newRow("command with scopes") << QJsonObject{{"scopes", scopes}} << "拒绝" << true << true
                                             << false << "允许这一次" << true << true;
        QTest::newRow("command without scopes")
            << QJsonObject() << "拒绝" << true << true << false << "允许这一次" << false << true;
        QTest::newRow("high risk hides the scope menu")
            << QJsonObject{{"risk", "high"}, {"scopes", scopes}} << "拒绝" << true << true << true
            << "按住允许" << false << true;
        QTest::newRow("high plan keeps the plain button")
            << QJsonObject{{"risk", "high"}, {"tool", "ExitPlanMode"}} << "继续规划" << true << true << false
            << "批准计划" << false << true;
        QTest::newRow("questions, whatever the risk")
            << QJsonObject{{"risk", "high"}, {"scopes", scopes}, {"questions", oneQuestion}} << "暂不回答"
            << false << false << false << "提交回答" << false << false;
    }
    void openForm()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, deny);
        QFETCH(bool, destructive);
        QFETCH(bool, explain);
        QFETCH(bool, hold);
        QFETCH(QString, allow);
        QFETCH(bool, scopeMenu);
        QFETCH(bool, raw);
        // The two last flags are whether a reply is being sent and whether the reason field is
        // open, going by the calls in the next slot; both are off here.
        const auto form =
            approvalcard::openForm(approvalFrom(extra), AnswerState(), std::nullopt, false, false);
        QCOMPARE(form.denyText, deny);
        QCOMPARE(form.denyDestructive, destructive);
        QCOMPARE(form.explainButton, explain);
        QCOMPARE(form.allow == AllowControl::hold, hold);
        // danger follows the hold control in every row.
        QCOMPARE(form.danger, hold);
        QCOMPARE(form.allowText, allow);
        QCOMPARE(form.scopeMenu, scopeMenu);
        QCOMPARE(form.rawRequest, raw);
        // No row carries warnings or a reason, so the block stays hidden throughout.
        QCOMPARE(form.warningsBlock, false);
    }

    // Allow stays disabled until every question is answered; sending, or a status of answering,
    // shows progress and locks the inputs instead.
    void enablementFollowsAnswersSendingAndAnswering()
    {
        const JobApproval questions = approvalFrom({{"questions", oneQuestion}});
        auto form = approvalcard::openForm(questions, AnswerState(), std::nullopt, false, false);
        QVERIFY(!form.allowEnabled);
        QVERIFY(form.inputEnabled);
        QVERIFY(!form.progress);
        AnswerState answered;
        answered.selections["q"] = {"A"};
        QVERIFY(approvalcard::openForm(questions, answered, std::nullopt, false, false).allowEnabled);
        form = approvalcard::openForm(questions, answered, std::nullopt, true, false);
        QVERIFY(form.progress && !form.inputEnabled);
        form =
            approvalcard::openForm(approvalFrom({{"status", "answering"}}), {}, std::nullopt, false, false);
        QVERIFY(form.progress && !form.inputEnabled);
        // The explain button goes once the reason field is open.
        QVERIFY(!approvalcard::openForm(approvalFrom(), {}, std::nullopt, false, true).explainButton);
        // Warnings or a reason show their block; questions never do.
        QVERIFY(approvalcard::openForm(approvalFrom({{"reason", "why"}}), {}, std::nullopt, false, false)
                    .warningsBlock);
        QVERIFY(!approvalcard::openForm(
                     approvalFrom({{"warnings", QJsonArray{"system"}}, {"questions", oneQuestion}}), {},
                     std::nullopt, false, false)
                     .warningsBlock);
    }

    // A settled row's pill follows the status; its summary takes only the first line of the
    // command, then either the scope's label or "仅这一次", and an id matching no offered scope falls
    // back to "仅这一次". Plans and questions use a fixed phrase, and a denied path shows its file
    // name.
    void settledRow_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<Tone>("tone");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("summary");
        QTest::newRow("allowed once") << QJsonObject{{"status", "allowed"}, {"command", "ls -la\nwc"}}
                                      << "已允许" << Tone::success << "checkmark"
                                      << "ls -la · 仅这一次";
        QTest::newRow("allowed for a scope")
            << QJsonObject{{"status", "allowed"}, {"command", "ls"}, {"scope", "dir"}, {"scopes", scopes}}
            << "已允许" << Tone::success << "checkmark"
            << "ls · 本会话内允许访问 /srv";
        QTest::newRow("allowed, unknown scope")
            << QJsonObject{{"status", "allowed"}, {"command", "ls"}, {"scope", "gone"}, {"scopes", scopes}}
            << "已允许" << Tone::success << "checkmark"
            << "ls · 仅这一次";
        QTest::newRow("plan approved") << QJsonObject{{"status", "allowed"}, {"tool", "ExitPlanMode"}}
                                       << "已批准计划" << Tone::success << "checkmark"
                                       << "Claude 拟好了计划";
        QTest::newRow("answers submitted") << QJsonObject{{"status", "allowed"}, {"questions", oneQuestion}}
                                           << "已提交回答" << Tone::success << "checkmark"
                                           << "Claude 想确认";
        QTest::newRow("plan denied") << QJsonObject{{"status", "denied"}, {"tool", "ExitPlanMode"}}
                                     << "继续规划" << Tone::danger << "xmark"
                                     << "Claude 拟好了计划";
        QTest::newRow("answers skipped") << QJsonObject{{"status", "denied"}, {"questions", oneQuestion}}
                                         << "已跳过回答" << Tone::danger << "xmark"
                                         << "Claude 想确认";
        QTest::newRow("denied") << QJsonObject{{"status", "denied"}, {"path", "/a/b.txt"}} << "已拒绝"
                                << Tone::danger << "xmark"
                                << "b.txt";
        QTest::newRow("lapsed plan") << QJsonObject{{"status", "expired"}, {"tool", "ExitPlanMode"}}
                                     << "请求已失效" << Tone::quiet << "clock"
                                     << "Claude 拟好了计划";
    }
    void settledRow()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, pill);
        QFETCH(Tone, tone);
        QFETCH(QString, symbol);
        QFETCH(QString, summary);
        const JobApproval approval = approvalFrom(extra);
        const approvalcard::Pill shown = approvalcard::settledPill(approval);
        QCOMPARE(shown.text, pill);
        QCOMPARE(shown.tone, tone);
        // symbol is optional, so a missing one compares as an empty string.
        QCOMPARE(shown.symbol.value_or(QString()), symbol);
        // Every settled pill carries the same identifier whatever its status.
        QCOMPARE(shown.identifier, QStringLiteral("approvalStatus"));
        QCOMPARE(approvalcard::settledSummary(approval, std::nullopt), summary);
    }

    // The answer list shows for an allowed question card even without answers from the host; the
    // copy button needs those answers and an allowed status, so the denied card gets none.
    void theCopyButtonNeedsTheHostsAnswers()
    {
        const QJsonArray two{question("First?", false, {"A"}), question("Second?", false, {})};
        const JobApproval without = approvalFrom({{"status", "allowed"}, {"questions", two}});
        QVERIFY(!approvalcard::showsCopy(without));
        QVERIFY(approvalcard::showsAnswerList(without));
        const JobApproval with = approvalFrom(
            {{"status", "allowed"}, {"questions", two}, {"answers", QJsonObject{{"First?", "A"}}}});
        QVERIFY(approvalcard::showsCopy(with));
        // copyText puts each title over its answer with a blank line between questions; Second?
        // has no answer, so an empty line follows its title.
        QCOMPARE(approvalcard::copyText(with), QStringLiteral("First?\nA\n\nSecond?\n"));
        QVERIFY(!approvalcard::showsCopy(approvalFrom(
            {{"status", "denied"}, {"questions", two}, {"answers", QJsonObject{{"First?", "A"}}}})));
    }

    // The detail picks one presentation in a fixed order: a patch wins over a command, a command
    // over edits, and edits over content. An empty edits list or an empty plan counts as absent
    // and falls through; a risk alone shows nothing, while an approval with nothing at all shows
    // the preview.
    void presentation_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<Presentation>("shown");
        const QJsonObject patch{{"files", QJsonArray()}, {"total", 0}};
        const QJsonArray edits{QJsonObject{{"old", "a"}, {"new", "b"}}};
        QTest::newRow("patch before command")
            << QJsonObject{{"patch", patch}, {"command", "ls"}} << Presentation::patch;
        QTest::newRow("command before edits")
            << QJsonObject{{"command", "ls"}, {"edits", edits}} << Presentation::command;
        QTest::newRow("edits") << QJsonObject{{"edits", edits}, {"content", "x"}} << Presentation::edits;
        QTest::newRow("empty edits fall through")
            << QJsonObject{{"edits", QJsonArray()}, {"content", "x"}} << Presentation::content;
        QTest::newRow("plan") << QJsonObject{{"plan", "# Plan"}, {"url", "u"}} << Presentation::plan;
        QTest::newRow("empty plan falls through")
            << QJsonObject{{"plan", ""}, {"url", "u"}} << Presentation::address;
        QTest::newRow("fields") << QJsonObject{{"fields",
                                                QJsonArray{QJsonObject{{"key", "k"}, {"value", "v"}}}}}
                                << Presentation::fields;
        QTest::newRow("risk alone shows nothing") << QJsonObject{{"risk", "low"}} << Presentation::nothing;
        QTest::newRow("preview otherwise") << QJsonObject() << Presentation::preview;
    }
    void presentation()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(Presentation, shown);
        QCOMPARE(approvaldetail::presentation(approvalFrom(extra)), shown);
    }

    void editAndContentLines()
    {
        using L = QList<DiffLine>;
        // Old text becomes "-" lines and new text "+" lines, an empty side adding none; a trailing
        // newline in the new text yields one more empty "+" line.
        QCOMPARE(approvaldetail::editLines({{"", "one\ntwo"}}), (L{{"+", "one"}, {"+", "two"}}));
        QCOMPARE(approvaldetail::editLines({{"a", "b\n"}}), (L{{"-", "a"}, {"+", "b"}, {"+", ""}}));
        QCOMPARE(approvaldetail::editLines({{"a\n\nb", ""}}), (L{{"-", "a"}, {"-", ""}, {"-", "b"}}));
        // contentLines of an empty string still gives one empty "+" line, unlike an empty side of
        // an edit.
        QCOMPARE(approvaldetail::contentLines(""), (L{{"+", ""}}));
        QCOMPARE(approvaldetail::contentLines("x\ny"), (L{{"+", "x"}, {"+", "y"}}));
        // counts tallies "+" and "-" lines separately.
        const auto onlyAdded = approvaldetail::counts({{"+", "a"}, {"+", "b"}});
        QCOMPARE(onlyAdded.added, 2);
        QCOMPARE(onlyAdded.removed, 0);
        QCOMPARE(approvaldetail::counts({{"-", "a"}}).added, 0);
        // The diff title is the file name from the path, and there is none without a path.
        QCOMPARE(approvaldetail::diffTitle(approvalFrom({{"path", "/srv/a.txt"}})),
                 std::optional<QString>("a.txt"));
        QVERIFY(!approvaldetail::diffTitle(approvalFrom()));
    }

    void diffFooter()
    {
        // Twelve lines show in full; at 13 the footer offers the 1 line past twelve, and once
        // expanded it offers to collapse instead.
        QVERIFY(!approvaldetail::diffFooter(12, false));
        QCOMPARE(approvaldetail::diffFooter(13, false), std::optional<QString>("再显示 1 行"));
        QCOMPARE(approvaldetail::diffFooter(13, true), std::optional<QString>("收起"));
    }

    void longCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("isLong");
        // A command is long past 360 characters or past 8 lines; eight "ls" lines are only 23
        // characters, so the line rule alone decides those rows.
        QTest::newRow("360 characters") << QString(360, u'x') << false;
        QTest::newRow("361 characters") << QString(361, u'x') << true;
        QTest::newRow("8 lines") << QStringList(8, "ls").join('\n') << false;
        QTest::newRow("9 lines") << QStringList(9, "ls").join('\n') << true;
    }
    void longCommands()
    {
        QFETCH(QString, command);
        QFETCH(bool, isLong);
        QCOMPARE(approvaldetail::commandIsLong(command), isLong);
    }

    void highlights()
    {
        using R = QList<QPair<qsizetype, qsizetype>>;
        const QString command = QStringLiteral("rm -rf a && rm -rf b");
        // Ranges are start and length of each match, so "rm -rf" is found at 0 and 12, six units
        // each; matching is case-sensitive and an empty entry finds nothing.
        QCOMPARE(approvaldetail::highlightRanges(command, {"rm -rf"}), (R{{0, 6}, {12, 6}}));
        QCOMPARE(approvaldetail::highlightRanges(command, {"RM -RF", ""}), R{});
        // Entries may overlap; each is searched on its own.
        QCOMPARE(approvaldetail::highlightRanges("aaa", {"aa", "a"}), (R{{0, 2}, {0, 1}, {1, 1}, {2, 1}}));
    }

    // The clock cuts fractions, pads seconds to two digits, adds an hour field from 3600 on (7199
    // gives 1:59:59) and shows a negative time as 0:00.
    void clock_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("cut, not rounded") << 59.9 << "0:59";
        QTest::newRow("two minutes") << 125.0 << "2:05";
        QTest::newRow("last before an hour") << 3599.0 << "59:59";
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        QTest::newRow("hour and more") << 7199.0 << "1:59:59";
        QTest::newRow("negative") << -5.0 << "0:00";
    }
    void clock()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(approvaldetail::clock(seconds), text);
        // elapsedText is the same clock with the waiting prefix in front.
        QCOMPARE(approvaldetail::elapsedText(seconds), QStringLiteral("已等待 ") + text);
    }
};

} // namespace testapprovalcardmodel

// Only model functions are tested, so no GUI application is needed.
QTEST_GUILESS_MAIN(testapprovalcardmodel::TestApprovalCardModel)
#include "TestApprovalCardModel.moc"

/*
 * Checks how ToolActivity classifies a single transcript tool call into a Kind, with a target, a
 * file list, a finished title and an ongoing text. It also checks the static helpers words,
 * shortText and symbol. make() expands a compact Call spec into a TranscriptTool and uses the
 * extra string to attach at most one optional record or state. classifies_data is grouped by
 * numbered rules in precedence order, so a record matched by an earlier rule wins over a name
 * matched by a later one. Expected texts are Chinese because each test installs a Chinese
 * TestEnvironment.
 */
#include "../ConversationFixtures.h"
#include "TestEnvironment.h"
#include "rounds/core/ToolActivity.h"

#include <QTest>

namespace testtoolactivity {

using namespace fixtures;
using Kind = ToolActivity::Kind;

namespace {
// A compact description of one tool call. file stays nullopt when the call has no file, and
// fileChanges is a count that make() expands into generated changes.
struct Call
{
    QString name;
    QString preview;
    std::optional<QString> file;
    int fileChanges = 0;
    QString extra; // "agent:<title>", "todos", "task", "tasks", "close", "open", "skill:<name>", "failed",
                   // "Failed"
};

// Generated changes are "modify" entries named /p/f0.c, /p/f1.c and so on. Edit rows therefore
// expect those paths in files rather than the call's own file.
TranscriptTool make(const Call &spec)
{
    TranscriptTool tool = call(u"t1"_qs, spec.name);
    tool.preview = spec.preview;
    tool.file = spec.file;
    if (spec.fileChanges > 0) {
        QList<TranscriptTool::FileChange> changes;
        for (int i = 0; i < spec.fileChanges; ++i)
            changes.append(
                TranscriptTool::FileChange{u"/p/f"_qs + QString::number(i) + u".c"_qs, u"modify"_qs});
        tool.fileChanges = changes;
    }
    const QString &x = spec.extra;
    // mid(6) strips the six-character "agent:" prefix, and the "skill:" prefix below has the same
    // length.
    if (x.startsWith(u"agent:"_qs))
        tool.agent = TranscriptTool::Agent{x.mid(6), {}, {}};
    if (x == u"todos"_qs)
        tool.todos = QList<TranscriptTool::Todo>{};
    if (x == u"task"_qs)
        tool.task = TranscriptTool::TaskChange{};
    if (x == u"tasks"_qs)
        tool.tasks = QList<TranscriptTool::TaskChange>{};
    if (x == u"close"_qs)
        tool.closesPlan = true;
    // An explicit false, so that a closesPlan field that is present but false can be told apart
    // from a closing call.
    if (x == u"open"_qs)
        tool.closesPlan = false;
    if (x.startsWith(u"skill:"_qs))
        tool.skill = x.mid(6);
    // Both spellings are stored as given, so failedOnlyForExactState can check that only the
    // lowercase one counts. Any other extra leaves the state as call() set it.
    if (x == u"failed"_qs || x == u"Failed"_qs)
        tool.state = x;
    return tool;
}
} // namespace

class TestToolActivity : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    // String columns use "-" for "none" because QFETCH cannot carry an optional.
    void classifies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("file"); // "-" for none
        QTest::addColumn<int>("fileChanges");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("target"); // "-" for none
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("ongoing");
        const QString none = u"-"_qs;
        // Rule 1 and 2: sub-agents.
        QTest::newRow("agent record wins over any name")
            << u"Task"_qs << QString() << none << 0 << u"agent:Review"_qs << Kind::agent << u"Review"_qs
            << QStringList{} << u"子智能体 · Review"_qs << u"子智能体工作中…"_qs;
        // The agent record wins even on a Read call with a file. The title is cut to 28 characters
        // including the ellipsis: "A very long sub-agent title" is 27 characters, followed by "…".
        QTest::newRow("agent record on a Read call")
            << u"Read"_qs << QString() << u"/a/b"_qs << 0
            << u"agent:A very long sub-agent title beyond limit"_qs << Kind::agent
            << u"A very long sub-agent title…"_qs << QStringList{}
            << u"子智能体 · A very long sub-agent title…"_qs << u"子智能体工作中…"_qs;
        // A "Task" name without an agent record is still an agent, but with no target and a bare
        // title.
        QTest::newRow("agent by name") << u"Task"_qs << QString() << none << 0 << QString() << Kind::agent
                                       << none << QStringList{} << u"子智能体"_qs << u"子智能体工作中…"_qs;
        // Rule 3 and 4: plan.
        QTest::newRow("empty todos on any call")
            << u"Bash"_qs << u"ls"_qs << none << 0 << u"todos"_qs << Kind::plan << none << QStringList{}
            << u"更新了计划"_qs << u"正在更新计划…"_qs;
        QTest::newRow("task") << u"x"_qs << QString() << none << 0 << u"task"_qs << Kind::plan << none
                              << QStringList{} << u"更新了计划"_qs << u"正在更新计划…"_qs;
        QTest::newRow("tasks") << u"x"_qs << QString() << none << 0 << u"tasks"_qs << Kind::plan << none
                               << QStringList{} << u"更新了计划"_qs << u"正在更新计划…"_qs;
        QTest::newRow("closes plan") << u"x"_qs << QString() << none << 0 << u"close"_qs << Kind::plan << none
                                     << QStringList{} << u"更新了计划"_qs << u"正在更新计划…"_qs;
        // With closesPlan false and no other match, the call falls through to other, and its title
        // comes from words() of the name.
        QTest::newRow("closesPlan false is not enough")
            << u"frobnicate_all"_qs << QString() << none << 0 << u"open"_qs << Kind::other << none
            << QStringList{} << u"Frobnicate all"_qs << u"正在使用工具…"_qs;
        QTest::newRow("TodoWrite by key")
            << u"TodoWrite"_qs << QString() << none << 0 << QString() << Kind::plan << none << QStringList{}
            << u"更新了计划"_qs << u"正在更新计划…"_qs;
        QTest::newRow("update_plan by key")
            << u"update_plan"_qs << QString() << none << 0 << QString() << Kind::plan << none << QStringList{}
            << u"更新了计划"_qs << u"正在更新计划…"_qs;
        // An MCP-style name whose tool part is a plan name is classified as plan, because the plan
        // rules come before the MCP rule.
        QTest::newRow("MCP tool part that is a plan name")
            << u"mcp__x__update_plan"_qs << QString() << none << 0 << QString() << Kind::plan << none
            << QStringList{} << u"更新了计划"_qs << u"正在更新计划…"_qs;
        // Rule 5: skill.
        QTest::newRow("skill field") << u"Anything"_qs << QString() << none << 0 << u"skill:pdf-tools"_qs
                                     << Kind::skill << u"pdf-tools"_qs << QStringList{}
                                     << u"使用技能 pdf-tools"_qs << u"正在使用技能…"_qs;
        QTest::newRow("skill by name") << u"Skill"_qs << QString() << none << 0 << QString() << Kind::skill
                                       << none << QStringList{} << u"使用技能"_qs << u"正在使用技能…"_qs;
        // Rule 6: MCP.
        QTest::newRow("mcp server and tool")
            << u"mcp__github__create_issue"_qs << QString() << none << 0 << QString() << Kind::external
            << u"github: create issue"_qs << QStringList{} << u"使用工具 github: create issue"_qs
            << u"正在使用工具…"_qs;
        // A uuid server is left out, and the tool words are capitalised on their own.
        QTest::newRow("mcp server as uuid")
            << u"mcp__0f8fad5b-d9cb-469f-a165-70867728950e__create_issue"_qs << QString() << none << 0
            << QString() << Kind::external << u"Create issue"_qs << QStringList{}
            << u"使用工具 Create issue"_qs << u"正在使用工具…"_qs;
        // Hyphens in the server survive. The extra "__" inside the tool part becomes a space.
        QTest::newRow("mcp hyphenated server keeps hyphens, tool pieces joined")
            << u"mcp__my-server__do__thing"_qs << QString() << none << 0 << QString() << Kind::external
            << u"my-server: do thing"_qs << QStringList{} << u"使用工具 my-server: do thing"_qs
            << u"正在使用工具…"_qs;
        // The "mcp__" prefix is matched case-sensitively, so this is other. Its words keep the
        // leading capitals "MCP".
        QTest::newRow("MCP in capitals is no MCP call")
            << u"MCP__github__x"_qs << QString() << none << 0 << QString() << Kind::other << none
            << QStringList{} << u"MCP github x"_qs << u"正在使用工具…"_qs;
        // Rules 7 to 10: files.
        QTest::newRow("read with file")
            << u"Read"_qs << QString() << u"/a/b/c.txt"_qs << 0 << QString() << Kind::read << u"c.txt"_qs
            << QStringList{u"/a/b/c.txt"_qs} << u"读取 c.txt"_qs << u"正在读取 c.txt"_qs;
        // Empty lines are skipped. The first remaining line is trimmed to "src/main.c", which
        // becomes the path, and its last component becomes the target.
        QTest::newRow("read from the first non-empty preview line")
            << u"read_file"_qs << u"\n  src/main.c  \nrest"_qs << none << 0 << QString() << Kind::read
            << u"main.c"_qs << QStringList{u"src/main.c"_qs} << u"读取 main.c"_qs << u"正在读取 main.c"_qs;
        QTest::newRow("read without anything")
            << u"view"_qs << QString() << none << 0 << QString() << Kind::read << none << QStringList{}
            << u"读取文件"_qs << u"正在查看文件…"_qs;
        // The line of spaces counts as the first line and trims to an empty path, so files holds
        // one empty string and there is no target.
        QTest::newRow("read of a blank line keeps an empty path")
            << u"Read"_qs << u"   \nx"_qs << none << 0 << QString() << Kind::read << none
            << QStringList{QString()} << u"读取文件"_qs << u"正在查看文件…"_qs;
        // The trailing slash is ignored when picking the last component, so "/srv/app/" gives
        // "app".
        QTest::newRow("list") << u"LS"_qs << u"/srv/app/"_qs << none << 0 << QString() << Kind::list
                              << u"app"_qs << QStringList{u"/srv/app/"_qs} << u"查看 app"_qs
                              << u"正在查看文件…"_qs;
        // With more than one change, the target is a count and files lists the changed paths, not
        // the call's file.
        QTest::newRow("edit with three changes")
            << u"Edit"_qs << QString() << u"/p/x.c"_qs << 3 << QString() << Kind::edit << u"3 个文件"_qs
            << QStringList{u"/p/f0.c"_qs, u"/p/f1.c"_qs, u"/p/f2.c"_qs} << u"编辑 3 个文件"_qs
            << u"正在编辑 3 个文件"_qs;
        // With exactly one change, the target names the call's file (x.c) while files holds the
        // change's path (f0.c).
        QTest::newRow("edit with one change names the file")
            << u"apply_patch"_qs << QString() << u"/p/x.c"_qs << 1 << QString() << Kind::edit << u"x.c"_qs
            << QStringList{u"/p/f0.c"_qs} << u"编辑 x.c"_qs << u"正在编辑 x.c"_qs;
        // With no changes, files falls back to the call's file.
        QTest::newRow("edit without changes")
            << u"MultiEdit"_qs << QString() << u"/p/x.c"_qs << 0 << QString() << Kind::edit << u"x.c"_qs
            << QStringList{u"/p/x.c"_qs} << u"编辑 x.c"_qs << u"正在编辑 x.c"_qs;
        QTest::newRow("write") << u"Write"_qs << QString() << u"/p/new.md"_qs << 0 << QString() << Kind::write
                               << u"new.md"_qs << QStringList{u"/p/new.md"_qs} << u"写入 new.md"_qs
                               << u"正在写入 new.md"_qs;
        // Rules 11 to 15.
        QTest::newRow("command cut to 36")
            << u"Bash"_qs << QString(50, u'x') << none << 0 << QString() << Kind::command
            << QString(35, u'x') + u"…"_qs << QStringList{} << u"运行 "_qs + QString(35, u'x') + u"…"_qs
            << u"正在运行 "_qs + QString(35, u'x') + u"…"_qs;
        // Spaces and tabs collapse to single spaces.
        QTest::newRow("command whitespace collapsed")
            << u"exec_command"_qs << u"git   status\t -s"_qs << none << 0 << QString() << Kind::command
            << u"git status -s"_qs << QStringList{} << u"运行 git status -s"_qs
            << u"正在运行 git status -s"_qs;
        // A BashOutput call has no target even though its preview is set.
        QTest::newRow("monitor") << u"BashOutput"_qs << u"id"_qs << none << 0 << QString() << Kind::monitor
                                 << none << QStringList{} << u"查看了命令输出"_qs << u"正在运行命令…"_qs;
        // 40 characters exceed the 28 limit, so 27 are kept plus "…".
        QTest::newRow("search cut to 28") << u"Grep"_qs << QString(40, u'g') << none << 0 << QString()
                                          << Kind::search << QString(27, u'g') + u"…"_qs << QStringList{}
                                          << u"搜索 "_qs + QString(27, u'g') + u"…"_qs << u"正在搜索代码…"_qs;
        QTest::newRow("web") << u"WebFetch"_qs << u"https://example.org"_qs << none << 0 << QString()
                             << Kind::web << u"https://example.org"_qs << QStringList{}
                             << u"联网搜索 https://example.org"_qs << u"正在联网搜索…"_qs;
        QTest::newRow("other") << u"frobnicate_all"_qs << u"x"_qs << none << 0 << QString() << Kind::other
                               << none << QStringList{} << u"Frobnicate all"_qs << u"正在使用工具…"_qs;
    }
    // Besides the fetched columns, this checks that isBookkeeping is true exactly for the plan and
    // monitor kinds.
    void classifies()
    {
        QFETCH(QString, name);
        QFETCH(QString, preview);
        QFETCH(QString, file);
        QFETCH(int, fileChanges);
        QFETCH(QString, extra);
        QFETCH(Kind, kind);
        QFETCH(QString, target);
        QFETCH(QStringList, files);
        QFETCH(QString, title);
        QFETCH(QString, ongoing);
        const ToolActivity activity(
            make({name, preview, file == u"-"_qs ? std::nullopt : std::optional(file), fileChanges, extra}));
        QCOMPARE(activity.kind, kind);
        QCOMPARE(activity.target.value_or(u"-"_qs), target);
        QCOMPARE(activity.files, files);
        QCOMPARE(activity.title(), title);
        QCOMPARE(activity.ongoing(), ongoing);
        QCOMPARE(activity.isBookkeeping(), kind == Kind::plan || kind == Kind::monitor);
    }

    // Only the exact lowercase state "failed" marks a failure. A capitalised state or a missing
    // one does not.
    void failedOnlyForExactState()
    {
        QVERIFY(ToolActivity(make({u"Bash"_qs, {}, {}, 0, u"failed"_qs})).failed);
        QVERIFY(!ToolActivity(make({u"Bash"_qs, {}, {}, 0, u"Failed"_qs})).failed);
        QVERIFY(!ToolActivity(make({u"Bash"_qs, {}, {}, 0, {}})).failed);
    }

    void words_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepHyphens");
        QTest::addColumn<bool>("capitalised");
        QTest::addColumn<QString>("expected");
        QTest::newRow("snake") << u"read_file"_qs << false << true << u"Read file"_qs;
        QTest::newRow("camel") << u"TodoWrite"_qs << false << true << u"Todo write"_qs;
        // Each capital that follows a lowercase letter starts a new lowercased word, so "URL"
        // becomes "u r l".
        QTest::newRow("capitals after lower split letter by letter")
            << u"getURL"_qs << false << true << u"Get u r l"_qs;
        // A run of capitals at the start is left joined, including the "V" of "Value".
        QTest::newRow("capitals at the start stay") << u"JSONValue"_qs << false << true << u"JSONValue"_qs;
        QTest::newRow("hyphens kept") << u"my-server"_qs << true << false << u"my-server"_qs;
        // Underscores and hyphens act as separators. Runs of them collapse and the ends are
        // trimmed, and with capitalised false the text stays lowercase.
        QTest::newRow("hyphens dropped, runs collapsed") << u"__a--b__"_qs << false << false << u"a b"_qs;
        QTest::newRow("empty") << QString() << false << true << QString();
    }
    void words()
    {
        QFETCH(QString, text);
        QFETCH(bool, keepHyphens);
        QFETCH(bool, capitalised);
        QFETCH(QString, expected);
        QCOMPARE(ToolActivity::words(text, keepHyphens, capitalised), expected);
    }

    // The limit counts user-visible characters. The text holds six such characters, five family
    // emoji and an "e" with a combining accent, so a limit of 6 returns it unchanged. A limit of 5
    // keeps four emoji and spends the last place on "…". Whitespace-only text and nullopt both
    // give nullopt.
    void shortCountsCharactersNotUnits()
    {
        // Five family emoji (each several code points) and an accented letter
        // with a combining mark: the cut never splits one.
        const QString family = u"👨‍👩‍👧"_qs;
        const QString text = family.repeated(5) + u"e\u0301"_qs;
        QCOMPARE(ToolActivity::shortText(text, 6), text);
        QCOMPARE(ToolActivity::shortText(text, 5), family.repeated(4) + u"…"_qs);
        QCOMPARE(ToolActivity::shortText(u"  \n "_qs, 5), std::nullopt);
        QCOMPARE(ToolActivity::shortText(std::nullopt, 5), std::nullopt);
    }

    // command and monitor share one symbol, and so do external and other.
    void symbols()
    {
        const QList<std::pair<Kind, QString>> table{{Kind::read, u"doc.text"_qs},
                                                    {Kind::list, u"folder"_qs},
                                                    {Kind::edit, u"pencil"_qs},
                                                    {Kind::write, u"doc.badge.plus"_qs},
                                                    {Kind::command, u"terminal"_qs},
                                                    {Kind::monitor, u"terminal"_qs},
                                                    {Kind::search, u"magnifyingglass"_qs},
                                                    {Kind::web, u"globe"_qs},
                                                    {Kind::agent, u"person.2"_qs},
                                                    {Kind::plan, u"checklist"_qs},
                                                    {Kind::skill, u"sparkles"_qs},
                                                    {Kind::external, u"wrench.and.screwdriver"_qs},
                                                    {Kind::other, u"wrench.and.screwdriver"_qs}};
        for (const auto &[kind, symbol] : table)
            QCOMPARE(ToolActivity::symbol(kind), symbol);
    }
};

} // namespace testtoolactivity

QTEST_GUILESS_MAIN(testtoolactivity::TestToolActivity)
#include "TestToolActivity.moc"

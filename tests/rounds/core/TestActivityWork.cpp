#include "../ConversationFixtures.h"
#include "TestEnvironment.h"
#include "rounds/core/ActivityWork.h"

#include <QTest>

namespace testactivitywork {

using namespace fixtures;
using Step = ReadingRound::Step;

namespace {
// Gives each tool call its own id "c1", "c2", ...; it is never reset between tests, so tests
// compare against read.asTool().id rather than a literal id.
int g_next = 0;

// A tool step: "Read:/a.txt", "Bash", "Edit:/x.c", "Write:/n.md", "TodoWrite!" (a
// trailing "!" marks a failed call).
Step tool(QString spec)
{
    const bool failed = spec.endsWith(u'!');
    if (failed)
        spec.chop(1);
    const qsizetype colon = spec.indexOf(u':');
    // The text before the first colon is the tool name and the rest is its file: "Edit:/x.c" gives
    // name "Edit" and file "/x.c", while "Bash" has no colon and keeps the whole spec as its name
    // with no file.
    TranscriptTool t = call(u"c"_qs + QString::number(++g_next), colon < 0 ? spec : spec.left(colon));
    if (colon >= 0)
        t.file = spec.mid(colon + 1);
    if (failed)
        t.state = u"failed"_qs;
    return Step::tool(t);
}

QList<Step> tools(const QStringList &specs)
{
    QList<Step> steps;
    for (const QString &spec : specs)
        steps << tool(spec);
    return steps;
}

// An assistant turn with text "note"; in segments it closes the work block in progress instead of
// joining it.
Step update(const QString &id)
{
    return Step::update(turn(id, u"assistant"_qs, u"note"_qs));
}
} // namespace

class TestActivityWork : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    // A new environment for every test function, so no test sees language or state from another;
    // cleanup destroys it.
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    void segments()
    {
        const Step think = Step::thinking(u"a1"_qs, u"Plan it"_qs);
        const Step read = tool(u"Read:/a"_qs);
        const Step bash = tool(u"Bash"_qs);
        // The thought and the read merge into one work segment whose id comes from its first step;
        // the update stands alone; the bash after it opens a second work segment, so 3 segments in
        // all.
        const auto got = ActivitySegment::segments({think, read, update(u"a2"_qs), bash});
        QCOMPARE(got.size(), 3);
        QCOMPARE(got[0].id(), u"work-thinking-a1"_qs);
        QCOMPARE(got[0].asWork().entries.size(), 2);
        QCOMPARE(got[0].asWork().entries[0].id(), u"thought-thinking-a1"_qs);
        QCOMPARE(got[0].asWork().entries[1].id(), u"call-"_qs + read.asTool().id);
        QCOMPARE(got[1].id(), u"update-a2"_qs);
        QCOMPARE(got[2].id(), u"work-tool-"_qs + bash.asTool().id);

        // Two updates in a row give two segments and no empty work between them.
        QCOMPARE(ActivitySegment::segments({update(u"a1"_qs), update(u"a2"_qs)}).size(), 2);
        QVERIFY(ActivitySegment::segments({}).isEmpty());
        // A thought without any letter or digit gives no entry, so no work.
        QVERIFY(ActivitySegment::segments({Step::thinking(u"a1"_qs, u"---\n\n***"_qs)}).isEmpty());
    }

    void workIdComesFromTheFirstStepEvenWithoutEntry()
    {
        // "---" yields no thought entry, yet the work still takes its id from that thinking step;
        // only the Bash call becomes an entry.
        const auto work = ActivityWork::make({Step::thinking(u"a1"_qs, u"---"_qs), tool(u"Bash"_qs)});
        QVERIFY(work);
        QCOMPARE(work->id, u"work-thinking-a1"_qs);
        QCOMPARE(work->entries.size(), 1);
    }

    void titles_data()
    {
        QTest::addColumn<QStringList>("specs");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        // The number of failed calls in the work.
        QTest::addColumn<int>("failed");
        QTest::newRow("one visible call")
            << QStringList{u"Read:/a/b.txt"_qs} << u"读取 b.txt"_qs << u"doc.text"_qs << 0;
        QTest::newRow("bookkeeping only: the plan call")
            << QStringList{u"BashOutput"_qs, u"TodoWrite"_qs} << u"更新了计划"_qs << u"checklist"_qs << 0;
        QTest::newRow("bookkeeping only, no plan: the first call")
            << QStringList{u"BashOutput"_qs, u"KillShell!"_qs} << u"查看了命令输出"_qs << u"terminal"_qs << 1;
        QTest::newRow("one visible read among plan calls, failed plan counts")
            << QStringList{u"TodoWrite"_qs, u"Read:/x/a.md"_qs, u"TodoWrite!"_qs, u"update_plan"_qs}
            << u"读取 a.md"_qs << u"doc.text"_qs << 1;
        QTest::newRow("three reads of one path name the file")
            << QStringList{u"Read:/p/same.txt"_qs, u"Read:/p/same.txt"_qs, u"Read:/p/same.txt"_qs}
            << u"读了 same.txt"_qs << u"doc.text"_qs << 0;
        // Both reads name one path, so they count as one file, but a name this long is not put in
        // the title and the count is shown instead.
        QTest::newRow("a name longer than 28 characters is counted")
            << QStringList{u"Read:/p/a_really_long_file_name_over_28.txt"_qs,
                           u"Read:/p/a_really_long_file_name_over_28.txt"_qs}
            << u"读了 1 个文件"_qs << u"doc.text"_qs << 0;
        QTest::newRow("a read without a path is a unit of its own")
            << QStringList{u"Read:/p/a.txt"_qs, u"Read"_qs} << u"读了 2 个文件"_qs << u"doc.text"_qs << 0;
        QTest::newRow("writes only") << QStringList{u"Write:/p/a.md"_qs, u"Write:/p/b.md"_qs}
                                     << u"写了 2 个文件"_qs << u"doc.badge.plus"_qs << 0;
        QTest::newRow("edit and write are changes, symbol pencil")
            << QStringList{u"Write:/p/a.md"_qs, u"Edit:/p/a.md"_qs} << u"改了 a.md"_qs << u"pencil"_qs << 0;
        // Three groups are named (reads, edits, commands) and the leftover Grep and WebFetch
        // become "还有 2 步"; the symbol is pencil even though edits are not the first group listed.
        QTest::newRow("the example of five groups")
            << QStringList{u"Edit:/a.txt"_qs, u"Edit:/b.txt"_qs, u"Bash"_qs, u"Read:/r1"_qs,
                           u"Read:/r2"_qs,    u"Read:/r3"_qs,    u"Grep"_qs, u"WebFetch"_qs}
            << u"读了 3 个文件，改了 2 个文件，运行 1 条命令，还有 2 步"_qs << u"pencil"_qs << 0;
        // Here one group more is named before the rest is counted, so only Grep is left: "还有 1 步".
        QTest::newRow("one step more")
            << QStringList{u"Bash"_qs, u"Task"_qs, u"Read:/r"_qs, u"Grep"_qs}
            << u"读了 r，派出 1 个子智能体，运行 1 条命令，还有 1 步"_qs << u"terminal"_qs << 0;
        QTest::newRow("counts in every group")
            << QStringList{u"Grep"_qs, u"Glob"_qs, u"WebSearch"_qs, u"WebSearch"_qs}
            << u"搜索 2 次，联网查了 2 次"_qs << u"magnifyingglass"_qs << 0;
        QTest::newRow("tools, skills and lists")
            << QStringList{u"mcp__s__t"_qs, u"frob"_qs, u"Skill"_qs, u"ls:/d1"_qs, u"ls:/d2"_qs}
            << u"看了 2 个目录，用了 1 个技能，调用工具 2 次"_qs << u"wrench.and.screwdriver"_qs << 0;
    }
    void titles()
    {
        QFETCH(QStringList, specs);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(int, failed);
        // Only tool steps go in, so the title comes from the calls alone.
        const auto work = ActivityWork::make(tools(specs));
        QVERIFY(work);
        QCOMPARE(work->title, title);
        QCOMPARE(work->symbol, symbol);
        QCOMPARE(work->failed, failed);
    }

    void thoughtsOnly()
    {
        const QString longLine = QString(200, u'字');
        // A blank first line, a heading marker and bold stars around a 200-character line.
        const auto work =
            ActivityWork::make({Step::thinking(u"a1"_qs, u"\n## **"_qs + longLine + u"**\nmore"_qs),
                                Step::thinking(u"a2"_qs, u"second"_qs)});
        QVERIFY(work);
        // After the markup is stripped the headline is cut to 160 characters.
        QCOMPARE(work->title, QString(160, u'字'));
        QCOMPARE(work->symbol, u"sparkle"_qs);
        QCOMPARE(work->entries.first().asThought().rest, u"more"_qs);
    }

    void englishJoinsAndCapitalises()
    {
        // A local English environment for this test, so the title comes out joined with a comma
        // and capitalised.
        TestEnvironment english(Language::english);
        const auto work = ActivityWork::make(tools({u"Read:/a"_qs, u"Bash"_qs}));
        QCOMPARE(work->title, u"Read a, ran 1 command"_qs);
    }

    void plain_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("heading with bold") << u"## **Plan**"_qs << u"Plan"_qs;
        QTest::newRow("quote") << u"> quoted"_qs << u"quoted"_qs;
        QTest::newRow("star bullet") << u"* item"_qs << u"• item"_qs;
        QTest::newRow("dash bullet keeps code text") << u"  - `run` it"_qs << u"• run it"_qs;
        // A horizontal rule, like a table delimiter, has no text left and becomes empty.
        QTest::newRow("rule") << u"---"_qs << QString();
        QTest::newRow("table delimiter") << u"|---|:---:|"_qs << QString();
        QTest::newRow("numbered line unchanged") << u"1. step"_qs << u"1. step"_qs;
        // Leading "=", "~" and "|" signs go as well as the underscore emphasis around "bold".
        QTest::newRow("underscores and leading signs") << u"=~|__bold__"_qs << u"bold"_qs;
    }
    void plain()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(ActivityWork::plain(line), expected);
    }

    void thoughtHeadline()
    {
        // Leading rules and blank lines are skipped to reach "Title"; in the rest "- a" becomes "•
        // a", the inner rule becomes an empty line, "b  " loses its trailing spaces and the final
        // empty line is dropped, giving "• a\n\n\nb".
        const auto headline = ActivityWork::thought(u"---\n\n# Title\n- a\n\n---\nb  \n"_qs);
        QVERIFY(headline);
        QCOMPARE(headline->line, u"Title"_qs);
        QCOMPARE(headline->rest, u"• a\n\n\nb"_qs);
        // Text with nothing but markup gives no headline at all.
        QVERIFY(!ActivityWork::thought(u"***\n>"_qs));
    }
};

} // namespace testactivitywork

QTEST_GUILESS_MAIN(testactivitywork::TestActivityWork)
#include "TestActivityWork.moc"

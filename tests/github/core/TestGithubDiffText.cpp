/*
 * Checks the diff text helpers. sections() splits a unified diff at each "diff --git " header into
 * sections titled by path, and runs() groups a patch into plain, added and removed runs, colouring
 * only inside hunks. exceedsLimit() and shownPrefix() cap the shown text by characters rather than
 * UTF-16 units. The data rows cover the edge cases: empty input, headers with nothing after them,
 * and text before the first header.
 */
#include "github/core/GithubDiffText.h"

#include <QTest>

namespace testgithubdifftext {

using githubdiff::Run;
using githubdiff::RunKind;
using githubdiff::Section;

namespace {
// The second file is deleted ("+++ /dev/null") but must still be titled gone.txt.
const QString twoFiles = QStringLiteral("diff --git a/one.txt b/one.txt\n"
                                        "index 1..2 100644\n"
                                        "--- a/one.txt\n"
                                        "+++ b/one.txt\n"
                                        "@@ -1 +1 @@\n"
                                        "-old\n"
                                        "+new\n"
                                        "diff --git a/gone.txt b/gone.txt\n"
                                        "deleted file mode 100644\n"
                                        "--- a/gone.txt\n"
                                        "+++ /dev/null\n"
                                        "@@ -1 +0,0 @@\n"
                                        "-bye\n");
} // namespace

// A diff cut into one section per file, titled by path, and coloured by
// runs of added and removed lines inside hunks only.
class TestGithubDiffText final : public QObject
{
    Q_OBJECT

private slots:
    void sections_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("titles");
        // Even empty text yields one section, with an empty title.
        QTest::newRow("empty text: one blank section") << QString() << QStringList{QString()};
        // Headers with nothing after them yield no sections.
        QTest::newRow("only headers") << QStringLiteral("diff --git \ndiff --git ") << QStringList();
        QTest::newRow("two files, one deleted") << twoFiles << QStringList{"one.txt", "gone.txt"};
        // With no ---/+++ lines, the title falls back to the rest of the header line.
        QTest::newRow("mode change titled by its header")
            << QStringLiteral("diff --git a/s.sh b/s.sh\nold mode 100644\nnew mode 100755\n")
            << QStringList{"a/s.sh b/s.sh"};
        // Text before the first header gets its own untitled section ahead of the files.
        QTest::newRow("text before the first header")
            << (QStringLiteral("note\n") + twoFiles) << QStringList{QString(), "one.txt", "gone.txt"};
        // A path line in the prelude titles it, with "b/" stripped from "b/early.txt".
        QTest::newRow("prelude with a path line")
            << QStringLiteral("+++ b/early.txt\ndiff --git a/x b/x\n") << QStringList{"early.txt", "a/x b/x"};
    }
    void sections()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, titles);
        QStringList got;
        for (const Section &section : githubdiff::sections(text))
            got.append(section.title);
        QCOMPARE(got, titles);
    }

    void sectionTextKeepsItsHeaderLine()
    {
        const QList<Section> sections = githubdiff::sections(twoFiles);
        QVERIFY(sections.first().text.startsWith(QStringLiteral("a/one.txt b/one.txt\nindex")));
        QVERIFY(!sections.first().text.contains(QStringLiteral("diff --git")));
        // A section's text starts with a line feed, so empty input gives "\n" and "x" gives "\nx".
        QCOMPARE(githubdiff::sections(QString()).first().text, QStringLiteral("\n"));
        QCOMPARE(githubdiff::sections(QStringLiteral("x")).first().text, QStringLiteral("\nx"));
    }

    void lengthLimit()
    {
        // Exactly displayLimit characters is still within the limit, and shownPrefix returns it
        // whole.
        const QString exact(githubdiff::displayLimit, u'a');
        QVERIFY(!githubdiff::exceedsLimit(exact));
        QCOMPARE(githubdiff::shownPrefix(exact), exact);
        const QString longer = exact + u'z';
        QVERIFY(githubdiff::exceedsLimit(longer));
        QCOMPARE(githubdiff::shownPrefix(longer), exact);
        // The cut also applies to the section text, so the extra 'z' never appears.
        QVERIFY(!githubdiff::sections(longer).last().text.endsWith(u'z'));
        // Characters, not code units: 200000 characters of two units each
        // are all shown.
        QString wide;
        // Each emoji is two UTF-16 units, so this string has twice displayLimit units and yet is
        // not over the limit.
        for (qsizetype i = 0; i < githubdiff::displayLimit; ++i)
            wide += QStringLiteral("😀");
        QVERIFY(!githubdiff::exceedsLimit(wide));
        QVERIFY(githubdiff::exceedsLimit(wide + u'x'));
        QCOMPARE(githubdiff::shownPrefix(wide + u'x'), wide);
    }

    void runs_data()
    {
        QTest::addColumn<QString>("patch");
        QTest::addColumn<QList<Run>>("runs");
        // The ---, +++ and @@ lines before the first hunk stay plain even though they start with -
        // or +. A line feed is added to the last line.
        QTest::newRow("headers stay plain before the first hunk")
            << QStringLiteral("--- a/x\n+++ b/x\n@@ -1 +1 @@\n-old\n+new")
            << QList<Run>{{"--- a/x\n+++ b/x\n@@ -1 +1 @@\n", RunKind::plain},
                          {"-old\n", RunKind::removed},
                          {"+new\n", RunKind::added}};
        // A trailing line feed leaves an empty last line, which becomes a final plain "\n" run.
        QTest::newRow("two added lines are one run; context ends it")
            << QStringLiteral("@@\n+a\n+b\n c\n+d\n")
            << QList<Run>{{"@@\n", RunKind::plain},
                          {"+a\n+b\n", RunKind::added},
                          {" c\n", RunKind::plain},
                          {"+d\n", RunKind::added},
                          {"\n", RunKind::plain}};
        // An empty patch yields a single plain line feed.
        QTest::newRow("empty patch") << QString() << QList<Run>{{"\n", RunKind::plain}};
        // An empty line between removed lines splits them into two runs.
        QTest::newRow("an empty line inside a hunk is plain") << QStringLiteral("@@\n-a\n\n-b")
                                                              << QList<Run>{{"@@\n", RunKind::plain},
                                                                            {"-a\n", RunKind::removed},
                                                                            {"\n", RunKind::plain},
                                                                            {"-b\n", RunKind::removed}};
    }
    void runs()
    {
        QFETCH(QString, patch);
        QFETCH(QList<Run>, runs);
        QCOMPARE(githubdiff::runs(patch), runs);
    }
};

} // namespace testgithubdifftext

QTEST_GUILESS_MAIN(testgithubdifftext::TestGithubDiffText)
#include "TestGithubDiffText.moc"

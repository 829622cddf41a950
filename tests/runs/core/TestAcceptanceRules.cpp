/*
 * Checks the pure rules behind the acceptance card without creating widgets: verdict wording and
 * symbols, code and note texts, which pull request addresses may open, file-row trailers and diff
 * line marking. The environment is set to Chinese, and most cases are data-driven rows that QFETCH
 * and QTEST compare against the rule's result.
 */
#include "TestEnvironment.h"
#include "model/AcceptanceEvidence.h"
#include "runs/core/AcceptanceRules.h"

#include <QTest>
#include <utility>

namespace testacceptancerules {

namespace {
// The removed count and binary flag keep their defaults. added is optional, so that cases with and
// without line counts can be built.
AcceptanceCard::File file(const QString &path, std::optional<qint64> added, bool confirmed = true)
{
    AcceptanceCard::File f;
    f.path = path;
    f.kind = QStringLiteral("modified");
    f.confirmed = confirmed;
    f.added = added;
    return f;
}
} // namespace

// What the acceptance card says about a run's evidence: the verdict, the
// notes, the links it opens, the file rows and the marked lines of a diff.
class TestAcceptanceRules final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    // A lowercase "verified" gives the verified text whatever the evidence. For "partial",
    // deliverables with no commit and no file give the produced-only text. A single file or commit
    // switches to the changed text, and so does having no deliverables at all. A git part with no
    // commits counts the same as no git. Matching is case-sensitive, so "Verified" and an empty
    // verdict fall to the unverified text.
    void verdicts_data()
    {
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<int>("deliverables");
        QTest::addColumn<bool>("git");
        QTest::addColumn<int>("commits");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        const QString produced = QStringLiteral("产出了文件，没有代码改动");
        const QString changed = QStringLiteral("改了文件，还没有完整的检查结果");
        const QString half = QStringLiteral("circle.lefthalf.filled");
        QTest::newRow("verified") << "verified" << 0 << false << 0 << 0 << QStringLiteral("有提交，检查通过")
                                  << QStringLiteral("checkmark.seal");
        QTest::newRow("partial, produced only") << "partial" << 1 << true << 0 << 0 << produced << half;
        QTest::newRow("partial, no git part") << "partial" << 1 << false << 0 << 0 << produced << half;
        QTest::newRow("partial with a file") << "partial" << 1 << true << 0 << 1 << changed << half;
        QTest::newRow("partial with a commit") << "partial" << 1 << true << 1 << 0 << changed << half;
        QTest::newRow("partial without deliverables") << "partial" << 0 << false << 0 << 0 << changed << half;
        const QString unverified = QStringLiteral("只有 AI 的说法，没有可核对的证据");
        QTest::newRow("capital V") << "Verified" << 0 << false << 0 << 0 << unverified
                                   << QStringLiteral("questionmark.circle");
        QTest::newRow("empty") << "" << 0 << false << 0 << 0 << unverified
                               << QStringLiteral("questionmark.circle");
    }

    // Builds only the evidence a row asks for, so each row isolates one input of
    // acceptancecard::verdict.
    void verdicts()
    {
        QFETCH(QString, verdict);
        QFETCH(int, deliverables);
        QFETCH(bool, git);
        QFETCH(int, commits);
        QFETCH(int, files);
        AcceptanceCard card;
        card.verdict = verdict;
        for (int i = 0; i < deliverables; ++i)
            card.deliverables.append(
                {QStringLiteral("d%1").arg(i), QStringLiteral("doc"), QStringLiteral("agent"), 1});
        if (git) {
            card.git = AcceptanceCard::Git{};
            for (int i = 0; i < commits; ++i)
                card.git->commits.append(
                    {QStringLiteral("sha%1").arg(i), QStringLiteral("s"), QStringLiteral("t")});
        }
        for (int i = 0; i < files; ++i)
            card.changes.files.append(file(QStringLiteral("f%1").arg(i), 1));
        const auto shown = acceptancecard::verdict(card);
        QTEST(shown.text, "text");
        QTEST(shown.symbol, "symbol");
    }

    void codesAndNotes()
    {
        QCOMPARE(acceptancecard::missingText(QStringLiteral("tests_failed")),
                 QStringLiteral("测试或构建没通过"));
        QCOMPARE(acceptancecard::missingText(QStringLiteral("checks_pending")), QStringLiteral("检查还在跑"));
        // An unknown code is returned unchanged as its own text.
        QCOMPARE(acceptancecard::missingText(QStringLiteral("brand_new")), QStringLiteral("brand_new"));

        AcceptanceCard card;
        QVERIFY(acceptancecard::attributionLines(card).isEmpty());
        card.changes.shared = QStringList{QStringLiteral("other_files"), QStringLiteral("later_commits"),
                                          QStringLiteral("x_y")};
        // A header comes first, then one bullet for each shared code, in order. other_files counts
        // 0 on this otherwise empty card, and an unknown code is shown raw.
        const QStringList lines = acceptancecard::attributionLines(card);
        QCOMPARE(lines, (QStringList{QStringLiteral("下面的情况会让这些改动不全是这一轮做的："),
                                     QStringLiteral("· 还有 0 个文件也变了，不是这一轮用编辑工具改的"),
                                     QStringLiteral("· 这一轮结束后又有新的提交"), QStringLiteral("· x_y")}));
        // Once a git part exists, the first line becomes the note on how line counts are measured.
        card.git = AcceptanceCard::Git{};
        QCOMPARE(acceptancecard::attributionLines(card).first(),
                 QStringLiteral("行数从这一轮开始时的提交算到现在的文件，开始前没提交的改动也算在内。"));

        AcceptanceCard::Git git;
        // No commits and no uncommitted changes give a single note. Uncommitted changes add a
        // final note with their count, and one commit with nothing uncommitted gives no notes.
        QVERIFY(acceptancecard::commitNotes(git) == QStringList{QStringLiteral("这一轮没有新提交")});
        git.uncommitted = 2;
        QCOMPARE(acceptancecard::commitNotes(git).last(), QStringLiteral("还有未提交的改动：2"));
        git.commits.append({QStringLiteral("abcdef0123"), QStringLiteral("s"), QStringLiteral("t")});
        git.uncommitted = 0;
        QVERIFY(acceptancecard::commitNotes(git).isEmpty());
        // Keeps the first 7 characters: "abcdef0123" becomes "abcdef0".
        QCOMPARE(acceptancecard::shortSha(QStringLiteral("abcdef0123")), QStringLiteral("abcdef0"));

        QCOMPARE(acceptancecard::checksText({0, 0, 0}), QStringLiteral("✓ 0  ✗ 0  … 0"));
        QCOMPARE(acceptancecard::pullHeader(12), QStringLiteral("PR #12"));
    }

    // Only http or https, in any letter case and with a host, yields a link. Other schemes, an
    // empty host and text that is not an address all yield nothing.
    void pullRequestLinkOpensOnlyWebPages_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("link");
        QTest::newRow("https") << "https://github.com/o/r/pull/1" << true;
        QTest::newRow("http in capitals") << "HTTP://example.com/x" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "vscode://open?x" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("not an address") << "pull 12" << false;
    }

    void pullRequestLinkOpensOnlyWebPages()
    {
        QFETCH(QString, url);
        QTEST(acceptancecard::pullLink(url).has_value(), "link");
    }

    // Binary wins over line counts, because the binary file here also has 3 added. Without counts,
    // an unconfirmed file shows unseen and a confirmed one shows nothing.
    void fileRows()
    {
        AcceptanceCard::File binary = file(QStringLiteral("a.png"), 3);
        binary.binary = true;
        QCOMPARE(acceptancefile::trailing(binary), acceptancefile::Trailing::binary);
        QCOMPARE(acceptancefile::trailing(file(QStringLiteral("a"), 3)), acceptancefile::Trailing::counts);
        QCOMPARE(acceptancefile::trailing(file(QStringLiteral("a"), std::nullopt, false)),
                 acceptancefile::Trailing::unseen);
        QCOMPARE(acceptancefile::trailing(file(QStringLiteral("a"), std::nullopt, true)),
                 acceptancefile::Trailing::none);
        AcceptanceCard::File moved = file(QStringLiteral("b"), 1);
        QVERIFY(!acceptancefile::movedLine(moved));
        moved.from = QStringLiteral("old/b");
        QCOMPARE(*acceptancefile::movedLine(moved), QStringLiteral("原名：old/b"));
        // Only relative files with line counts open their diff.
        QVERIFY(acceptancecard::opensDiff(file(QStringLiteral("src/a.cpp"), 1)));
        QVERIFY(!acceptancecard::opensDiff(file(QStringLiteral("/etc/a"), 1)));
        QVERIFY(!acceptancecard::opensDiff(file(QStringLiteral("src/a.cpp"), std::nullopt)));
        QCOMPARE(acceptancecard::lastComponent(QStringLiteral("src/dir/a.cpp")), QStringLiteral("a.cpp"));
    }

    // Splitting keeps the empty entry after a trailing newline. A hidden count of 0 still yields
    // its note, because the note depends on the count being present rather than on its value.
    void diffLinesAndNotes()
    {
        QCOMPARE(acceptancediff::lines(QStringLiteral("+a\n-b\n")),
                 (QStringList{QStringLiteral("+a"), QStringLiteral("-b"), QString()}));
        AcceptanceDiff diff;
        QVERIFY(acceptancediff::notes(diff).isEmpty());
        diff.hidden = 0;
        diff.clipped = true;
        QCOMPARE(acceptancediff::notes(diff), (QStringList{QStringLiteral("还有 0 行没有显示"),
                                                           QStringLiteral("有的行太长，只显示了开头")}));
    }

    // Marks are chosen from the line's prefix, so a "--- a/x" header is coloured like a removed
    // line. Hunk headers and the "\" note are muted with no background. An empty line becomes a
    // single space. With colouring off, a removed line keeps the plain text colour.
    void markedLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("coloured");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        QTest::newRow("removed header") << "--- a/x" << true << "danger"
                                        << "dangerSoft"
                                        << "--- a/x";
        QTest::newRow("added") << "+new" << true << "success"
                               << "successSoft"
                               << "+new";
        QTest::newRow("hunk") << "@@ -1 +1 @@" << true << "muted"
                              << ""
                              << "@@ -1 +1 @@";
        QTest::newRow("no newline note") << "\\ No newline" << true << "muted"
                                         << ""
                                         << "\\ No newline";
        QTest::newRow("context") << " same" << true << "text"
                                 << ""
                                 << " same";
        QTest::newRow("empty keeps its height") << "" << true << "text"
                                                << ""
                                                << " ";
        QTest::newRow("not coloured") << "-gone" << false << "text"
                                      << ""
                                      << "-gone";
    }

    void markedLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, coloured);
        QFETCH(QString, color);
        QFETCH(QString, background);
        // Maps only the roles the rows use. Any other role, and an absent background, compare as
        // the empty string.
        const auto name = [](InkRole field) {
            const std::pair<InkRole, const char *> names[] = {
                {InkRole::danger, "danger"},         {InkRole::success, "success"},
                {InkRole::muted, "muted"},           {InkRole::text, "text"},
                {InkRole::dangerSoft, "dangerSoft"}, {InkRole::successSoft, "successSoft"}};
            for (const auto &[f, n] : names) {
                if (f == field)
                    return QString::fromLatin1(n);
            }
            return QString();
        };
        const auto mark = markedlines::mark(line, coloured);
        QCOMPARE(name(mark.color), color);
        QCOMPARE(mark.background ? name(*mark.background) : QString(), background);
        QTEST(mark.text, "text");
    }
};

} // namespace testacceptancerules

// The rules need no widgets, so no QApplication is created.
QTEST_GUILESS_MAIN(testacceptancerules::TestAcceptanceRules)
#include "TestAcceptanceRules.moc"

/*
 * Table-driven checks of the pure functions in githubrules, each fed plain values and compared
 * with the expected tone, flag, text or conversation. Tones are compared as ints because the data
 * columns store the enum that way. The overview helper fills only the four GithubOverview fields
 * that the gate cases vary. The environment's Chinese language decides the translated words the
 * text checks expect.
 */
#include "TestEnvironment.h"
#include "github/core/GithubRules.h"

#include <QTest>

namespace testgithubrules {

using githubrules::Tone;

namespace {
GithubOverview overview(QString login, QString branch, QString head, QString defaultBranch)
{
    GithubOverview o;
    o.login = std::move(login);
    o.branch = std::move(branch);
    o.head = std::move(head);
    o.defaultBranch = std::move(defaultBranch);
    return o;
}
} // namespace

// The decisions of the GitHub screens: colours of statuses and checks, when
// a draft pull request or a review may be written, the texts of rows, which
// host links open, and the conversation a started review opens in.
class TestGithubRules final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    void statusTones_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("tone");
        QTest::newRow("D") << "D" << int(Tone::danger);
        QTest::newRow("space D") << " D" << int(Tone::danger);
        QTest::newRow("D space") << "D " << int(Tone::danger);
        QTest::newRow("A") << "A" << int(Tone::success);
        QTest::newRow("untracked") << "??" << int(Tone::success);
        QTest::newRow("M") << "M" << int(Tone::muted);
        QTest::newRow("R") << "R" << int(Tone::muted);
        QTest::newRow("UU") << "UU" << int(Tone::muted);
        QTest::newRow("empty") << "" << int(Tone::muted);
        QTest::newRow("lower d") << "d" << int(Tone::muted);
    }
    void statusTones()
    {
        QFETCH(QString, status);
        QFETCH(int, tone);
        QCOMPARE(int(githubrules::statusTone(status)), tone);
    }

    // Check results are matched without regard to case, as FaIlUrE shows. Failure, error, timed
    // out and startup failure are danger, success is success, and pending, cancelled, skipped or
    // empty stay muted.
    void checkTones_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("tone");
        QTest::newRow("success lower") << "success" << int(Tone::success);
        QTest::newRow("failure mixed") << "FaIlUrE" << int(Tone::danger);
        QTest::newRow("error") << "ERROR" << int(Tone::danger);
        QTest::newRow("timed out") << "TIMED_OUT" << int(Tone::danger);
        QTest::newRow("startup failure") << "startup_failure" << int(Tone::danger);
        QTest::newRow("pending") << "PENDING" << int(Tone::muted);
        QTest::newRow("cancelled") << "CANCELLED" << int(Tone::muted);
        QTest::newRow("skipped") << "SKIPPED" << int(Tone::muted);
        QTest::newRow("empty") << "" << int(Tone::muted);
    }
    void checkTones()
    {
        QFETCH(QString, result);
        QFETCH(int, tone);
        QCOMPARE(int(githubrules::checkTone(result)), tone);
    }

    // A draft needs login, branch, head and default branch all non-empty. Being on the default
    // branch is no bar, and an empty branch stands for a detached head.
    void draftGate_data()
    {
        QTest::addColumn<GithubOverview>("overview");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("complete") << overview("octo", "feature", "abc", "main") << true;
        QTest::newRow("on the default branch too") << overview("octo", "main", "abc", "main") << true;
        QTest::newRow("detached head") << overview("octo", "", "abc", "main") << false;
        QTest::newRow("no login") << overview("", "feature", "abc", "main") << false;
        QTest::newRow("no head") << overview("octo", "feature", "", "main") << false;
        QTest::newRow("no default branch") << overview("octo", "feature", "abc", "") << false;
    }
    void draftGate()
    {
        QFETCH(GithubOverview, overview);
        QFETCH(bool, allowed);
        QCOMPARE(githubrules::canCreateDraft(overview), allowed);
    }

    // A review may be submitted only when the state is exactly upper-case OPEN and an overview
    // with a non-empty login exists; lower-case open, merged, closed, an empty login or no
    // overview all refuse.
    void submissionGate_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("hasOverview");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("open with login") << "OPEN"
                                         << "octo" << true << true;
        QTest::newRow("open in lower case") << "open"
                                            << "octo" << true << false;
        QTest::newRow("merged") << "MERGED"
                                << "octo" << true << false;
        QTest::newRow("closed") << "CLOSED"
                                << "octo" << true << false;
        QTest::newRow("open without login") << "OPEN"
                                            << "" << true << false;
        QTest::newRow("open without overview") << "OPEN"
                                               << "octo" << false << false;
    }
    void submissionGate()
    {
        QFETCH(QString, state);
        QFETCH(QString, login);
        QFETCH(bool, hasOverview);
        QFETCH(bool, allowed);
        GithubPull pull;
        pull.state = state;
        const std::optional<GithubOverview> seen =
            hasOverview ? std::optional<GithubOverview>(overview(login, "b", "h", "main")) : std::nullopt;
        QCOMPARE(githubrules::canSubmitReview(pull, seen), allowed);
    }

    void texts()
    {
        GithubPull pull;
        pull.number = 12;
        pull.state = QStringLiteral("OPEN");
        pull.headRefName = QStringLiteral("feature");
        pull.baseRefName = QStringLiteral("main");
        // Meta text is number, state, and head → base, separated by middle dots.
        QCOMPARE(githubrules::pullMeta(pull), QStringLiteral("#12 · OPEN · feature → main"));
        pull.isDraft = true;
        // A draft shows the translated draft word in place of the state, while the branch line
        // still ends with the raw state.
        QCOMPARE(githubrules::pullMeta(pull), QStringLiteral("#12 · 草稿 · feature → main"));
        QCOMPARE(githubrules::pullBranchLine(pull), QStringLiteral("feature → main · OPEN"));

        GithubPull::Check check;
        // The check label prefers the name, then the context, and falls back to the literal Check
        // when both are empty.
        QCOMPARE(githubrules::checkLabel(check), QStringLiteral("Check"));
        check.context = QStringLiteral("ci/lint");
        QCOMPARE(githubrules::checkLabel(check), QStringLiteral("ci/lint"));
        check.name = QStringLiteral("build");
        QCOMPARE(githubrules::checkLabel(check), QStringLiteral("build"));

        GithubPull::Review review;
        review.state = QStringLiteral("APPROVED");
        // Without an author the header starts with GitHub, and with one it starts with the
        // author's login.
        QCOMPARE(githubrules::reviewHeader(review), QStringLiteral("GitHub · APPROVED"));
        review.author = GithubPull::Review::Author{QStringLiteral("octo")};
        QCOMPARE(githubrules::reviewHeader(review), QStringLiteral("octo · APPROVED"));

        GithubOverview o;
        // The repository label prefers the overview's repository, then the given repo name, then
        // the last part of the folder path: here project, app, then octo/app.
        QCOMPARE(githubrules::repositoryLabel(o, std::nullopt, QStringLiteral("/w/project")),
                 QStringLiteral("project"));
        QCOMPARE(githubrules::repositoryLabel(o, QStringLiteral("app"), QStringLiteral("/w/project")),
                 QStringLiteral("app"));
        o.repository = QStringLiteral("octo/app");
        QCOMPARE(githubrules::repositoryLabel(o, QStringLiteral("app"), QStringLiteral("/w/project")),
                 QStringLiteral("octo/app"));
    }

    // Only http or https links, in any letter case, that have a host and parse as a URL are
    // opened. File links, other schemes, a bare scheme, a host with a space and empty text are
    // refused.
    void webLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://github.com/o/r/pull/1" << true;
        QTest::newRow("http upper case") << "HTTP://example.com/x" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("application address") << "vscode://file/x" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("not a URL") << "http://exa mple.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void webLinks()
    {
        QFETCH(QString, text);
        QFETCH(bool, opens);
        QCOMPARE(githubrules::webLink(text).has_value(), opens);
    }

    // The cwd joins folder and repo with exactly one slash even when the folder ends with one,
    // while projectKey keeps the folder exactly as given. A review conversation starts with one
    // user turn, the translated title and an empty preview.
    void reviewConversations()
    {
        Conversation c =
            githubrules::reviewConversation("s1", QStringLiteral("2026-01-01T00:00:00Z"), "acct", "/w/p/",
                                            QStringLiteral("app"), QStringLiteral("claude"));
        QCOMPARE(c.id, "s1");
        QCOMPARE(c.accountId, "acct");
        QCOMPARE(c.projectKey, "/w/p/");
        QCOMPARE(*c.cwd, "/w/p/app");
        QCOMPARE(*c.updatedAt, "2026-01-01T00:00:00Z");
        QCOMPARE(c.userTurns, 1);
        QCOMPARE(c.title, QStringLiteral("AI 代码评审"));
        QCOMPARE(*c.engine, "claude");
        QVERIFY(c.preview.isEmpty());
        // Without a repo the cwd is just the folder, and a missing timestamp or engine stays
        // unset.
        c = githubrules::reviewConversation("s1", std::nullopt, "acct", "/w/p", std::nullopt, std::nullopt);
        QCOMPARE(*c.cwd, "/w/p");
        QCOMPARE(c.projectKey, "/w/p");
        QVERIFY(!c.engine && !c.updatedAt);
    }
};

} // namespace testgithubrules

// A GUI-less main is enough, since only functions are called.
QTEST_GUILESS_MAIN(testgithubrules::TestGithubRules)
#include "TestGithubRules.moc"

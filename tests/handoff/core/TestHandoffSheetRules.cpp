/*
 * Checks the pure rules behind the handoff, export and import sheets. These cover how a candidate
 * account row is labelled, which accounts are seeded and preselected, and how the local brief, its
 * preview and the request body are built. They also cover how export formats, contents and targets
 * are chosen, and how import filters sessions and empty projects and picks a target. Small
 * builders make accounts, candidates, conversations and source sessions that set only the fields
 * the tests read. The test object holds a TestEnvironment in Chinese, so expected labels and
 * badges are the Chinese texts. Each `_data` table feeds the slot of the same name.
 */
#include "TestEnvironment.h"
#include "handoff/core/HandoffSheetRules.h"
#include "platform/JsonReader.h"
#include "text/Localization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace testhandoffsheetrules {

namespace {
// Builds an account whose label is the upper-cased id ("src" gives "SRC"), so tests can tell a
// label from an id. The engine defaults to claude but can be passed as nullopt to test the
// no-engine case.
Account sheetAccount(const QString &id, bool signedIn = true, bool demo = false,
                     std::optional<QString> engine = QStringLiteral("claude"))
{
    Account a;
    a.id = id;
    a.label = id.toUpper();
    a.engine = std::move(engine);
    a.signedIn = signedIn;
    a.demo = demo;
    return a;
}

Account apiAccount(const QString &id)
{
    Account a = sheetAccount(id);
    // Giving the account an API value is what makes it an API account in the chip tests; the
    // value's contents stay default.
    a.api = Account::API{};
    return a;
}

// Candidate whose label equals its id and whose engine is always claude; only sign-in,
// recommendation and score vary between rows.
HandoffCandidateAccount candidate(const QString &id, bool signedIn, bool recommended, qint64 score)
{
    HandoffCandidateAccount c;
    c.accountId = id;
    c.label = id;
    c.engine = QStringLiteral("claude");
    c.signedIn = signedIn;
    c.recommended = recommended;
    c.score = score;
    return c;
}

// The title defaults to "T", so tests that ignore titles still get a non-empty one.
Conversation conversation(const QString &id, const QString &account,
                          const QString &title = QStringLiteral("T"))
{
    Conversation c;
    c.id = id;
    c.accountId = account;
    c.title = title;
    return c;
}

// Every source session belongs to account "a" with engine claude; the search tests vary only
// title, project key, account label and preview.
HandoffSourceSession source(const QString &id, const QString &title, const QString &project,
                                 const QString &label, std::optional<QString> preview = std::nullopt)
{
    HandoffSourceSession s;
    s.id = id;
    s.accountId = QStringLiteral("a");
    s.title = title;
    s.projectKey = project;
    s.accountLabel = label;
    s.engine = QStringLiteral("claude");
    s.preview = std::move(preview);
    return s;
}

// Reduces a list to its ids so order and membership can be checked in one comparison.
QStringList ids(const QList<HandoffSourceSession> &list)
{
    QStringList out;
    for (const auto &s : list)
        out.append(s.id);
    return out;
}
} // namespace

// The Chinese environment makes L() and the rules' own badge texts resolve to the strings the rows
// spell out.
class TestHandoffSheetRules final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    // The candidate line: a problem replaces the badge, usage follows either.
    void candidateLine_data()
    {
        // badge and problem are inputs: the raw recommendation badge and the problem passed to
        // status. The last three columns are what the status must show.
        QTest::addColumn<std::optional<QString>>("badge");
        QTest::addColumn<bool>("recommended");
        QTest::addColumn<std::optional<QString>>("problem");
        QTest::addColumn<std::optional<QString>>("shownProblem");
        QTest::addColumn<std::optional<QString>>("shownBadge");
        QTest::addColumn<bool>("emphasised");
        using O = std::optional<QString>;
        QTest::newRow("recommended badge") << O("✓ 可接力") << true << O() << O() << O("✓ 可接力") << true;
        QTest::newRow("plain badge") << O("✓ 可接力") << false << O() << O() << O("✓ 可接力") << false;
        // A fire badge is not shown as given: its minute count is read and rewritten into the
        // localized reset text, so "🔥 42 min" shows as "🔥 42 分钟后重置 · 优先消耗".
        QTest::newRow("fire badge by its number")
            << O("🔥 42 min") << true << O() << O() << O("🔥 42 分钟后重置 · 优先消耗") << true;
        // With a problem the badge is dropped, and emphasis is off even for a recommended
        // candidate.
        QTest::newRow("problem wins")
            << O("✓ 可接力") << true << O("额度用完") << O("额度用完") << O() << false;
        // A recommended candidate without a badge is not emphasised: emphasis needs a shown badge.
        QTest::newRow("nothing") << O() << true << O() << O() << O() << false;
    }
    void candidateLine()
    {
        QFETCH(std::optional<QString>, badge);
        QFETCH(bool, recommended);
        QFETCH(std::optional<QString>, problem);
        HandoffCandidateAccount c = candidate("x", true, recommended, 1);
        c.recommendationBadge = badge;
        // Usage is set the same in every row, so the usage checks below hold whatever the row.
        c.fiveHourUsedPercent = 12;
        c.sevenDayUsedPercent = 0;
        const CandidateStatus status = candidaterow::status(c, problem);
        QTEST(status.problem, "shownProblem");
        QTEST(status.badge, "shownBadge");
        QTEST(status.badgeEmphasised, "emphasised");
        // A zero usage is still a usage: both windows show.
        QCOMPARE(status.usage, (QStringList{"5h: 12%", "7d: 0%"}));
        // Clearing the seven-day value removes only its entry; the five-hour entry stays.
        c.sevenDayUsedPercent.reset();
        QCOMPARE(candidaterow::status(c, problem).usage, QStringList{"5h: 12%"});
    }

    void engineChipOnlyWhenTheLabelDiffers()
    {
        // The chip shows the engine's display name only when the label differs from it. The
        // comparison is case-sensitive, so "claude code" still gets a chip.
        HandoffCandidateAccount c = candidate("x", true, true, 1);
        c.label = QStringLiteral("Claude Code");
        QCOMPARE(candidaterow::engineChip(c), std::nullopt);
        c.label = QStringLiteral("claude code");
        QCOMPARE(candidaterow::engineChip(c), std::optional<QString>("Claude Code"));
    }

    // Seeding: −100 not signed in, 75 the source, 90 any other; demo accounts
    // are never offered.
    void seededCandidates()
    {
        // Input order is kept and the demo account is dropped, leaving src, off and b at indexes 0
        // to 2.
        const QList<HandoffCandidateAccount> seeded =
            handoffsheet::seededCandidates({sheetAccount("src"), sheetAccount("off", false),
                                            sheetAccount("demo", true, true), sheetAccount("b")},
                                           "src");
        QCOMPARE(seeded.size(), 3);
        QCOMPARE(seeded[0].score, 75);
        QVERIFY(!seeded[0].recommended);
        QCOMPARE(seeded[0].recommendationBadge, std::nullopt);
        QCOMPARE(seeded[1].score, -100);
        QVERIFY(!seeded[1].recommended);
        // A signed-out account gets the localized sign-in-needed text as its badge instead of the
        // ready badge.
        QCOMPARE(seeded[1].recommendationBadge, std::optional<QString>(L("需先登录")));
        QCOMPARE(seeded[2].accountId, QStringLiteral("b"));
        QCOMPARE(seeded[2].score, 90);
        QVERIFY(seeded[2].recommended);
        QCOMPARE(seeded[2].recommendationBadge, std::optional<QString>("✓ 可接力"));
        // An account without an engine is a claude account.
        QCOMPARE(handoffsheet::seededCandidate(sheetAccount("n", true, false, std::nullopt), "src").engine,
                 QStringLiteral("claude"));
    }

    void defaultSelection_data()
    {
        QTest::addColumn<QList<HandoffCandidateAccount>>("candidates");
        QTest::addColumn<QString>("chosen");
        // Scores and flags copy what seeding gives these kinds of account, so the rows mirror a
        // seeded list.
        const auto src = candidate("src", true, false, 75);
        const auto off = candidate("off", false, false, -100);
        const auto other = candidate("b", true, true, 90);
        // The rows set the order of preference: a signed-in account other than the source, then
        // the signed-in source, then the first candidate, then an empty id.
        QTest::newRow("signed in, not the source") << QList{src, off, other} << "b";
        QTest::newRow("only the source signed in") << QList{off, src} << "src";
        QTest::newRow("nobody signed in: the first") << QList{off} << "off";
        QTest::newRow("no candidate") << QList<HandoffCandidateAccount>{} << "";
    }
    void defaultSelection()
    {
        QFETCH(QList<HandoffCandidateAccount>, candidates);
        QTEST(handoffsheet::defaultSelection(candidates, "src"), "chosen");
    }

    void preparedSelection()
    {
        HandoffPrepareResponse reply;
        reply.candidates = {candidate("off", false, false, 0), candidate("b", true, false, 5),
                            candidate("c", true, true, 9)};
        // With no target in the preparation, the recommended candidate wins over an earlier
        // signed-in one.
        QCOMPARE(handoffsheet::preparedSelection(reply), QStringLiteral("c"));
        reply.preparation.targetAccountId = QStringLiteral("t");
        // A target id in the preparation takes precedence even though no candidate has that id.
        QCOMPARE(handoffsheet::preparedSelection(reply), QStringLiteral("t"));
        reply.preparation.targetAccountId.reset();
        reply.candidates[2].recommended = false;
        // With nothing recommended, the first signed-in candidate is taken and the signed-out one
        // is skipped.
        QCOMPARE(handoffsheet::preparedSelection(reply), QStringLiteral("b"));
        reply.candidates = {candidate("off", false, false, 0)};
        // With only signed-out candidates the result is empty; unlike defaultSelection, it does
        // not fall back to the first candidate.
        QCOMPARE(handoffsheet::preparedSelection(reply), QString());
    }

    void localBrief()
    {
        Conversation c = conversation("s1", "a", "修复登录");
        c.cwd = QStringLiteral("/w/app");
        c.preview = QStringLiteral("最后一句");
        // The brief is Markdown: a heading with the title, bullet lines with the source id and
        // working folder, then the goal section holding the preview.
        QCOMPARE(handoffsheet::localBrief(c), QStringLiteral("# Union Talk 联合接力简报 (修复登录)\n\n"
                                                             "- **来源会话**: `s1`\n"
                                                             "- **工作目录**: `/w/app`\n\n"
                                                             "## 1. 核心目标与最近上下文\n最后一句"));
        // No folder line for an empty folder; the title stands in for an empty
        // preview.
        c.cwd = QString();
        c.preview.clear();
        QCOMPARE(handoffsheet::localBrief(c), QStringLiteral("# Union Talk 联合接力简报 (修复登录)\n\n"
                                                             "- **来源会话**: `s1`\n\n"
                                                             "## 1. 核心目标与最近上下文\n修复登录"));
    }

    void previewCuts()
    {
        // 4000 characters exceed both caps, so each call returns exactly its cap: 360 characters,
        // or 3200 when the second argument is true.
        const QString brief(4000, u'x');
        QCOMPARE(handoffsheet::preview(brief, false).size(), 360);
        QCOMPARE(handoffsheet::preview(brief, true).size(), 3200);
        // Text under the cap comes back unchanged.
        QCOMPARE(handoffsheet::preview(QStringLiteral("short"), false), QStringLiteral("short"));
    }

    // The untouched local brief goes as "seamless"; anything else as "submit".
    void bodies_data()
    {
        // placeholder is the local brief as first filled in and brief is the text as submitted;
        // equal values mean the brief was left untouched.
        QTest::addColumn<QString>("brief");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<std::optional<QString>>("cwd");
        QTest::addColumn<QString>("body");
        using O = std::optional<QString>;
        // A whitespace-only instruction is dropped rather than sent empty. A seamless body carries
        // the turn id but no brief, cwd or prepId.
        QTest::newRow("seamless, blank instruction, no folder")
            << "local"
            << "local"
            << "   " << O()
            << R"({"action":"seamless","permissionMode":"default","requestId":"R","sourceAccountId":"a",)"
               R"("sourceSessionId":"s","targetAccountId":"t","upToTurnId":"turn"})";
        // The instruction is trimmed (" go " becomes "go") and an empty folder is left out.
        QTest::newRow("seamless, empty folder left out")
            << "local"
            << "local"
            << " go " << O("")
            << R"({"action":"seamless","nextInstruction":"go","permissionMode":"default","requestId":"R",)"
               R"("sourceAccountId":"a","sourceSessionId":"s","targetAccountId":"t","upToTurnId":"turn"})";
        // A submit sends cwd and prompt even when empty, uses the trimmed instruction as the
        // prompt, sends prepId and handoffMarkdown, and omits upToTurnId.
        QTest::newRow("submit: empty prompt and folder still sent, no turn")
            << "host brief"
            << ""
            << "   " << O("")
            << R"({"action":"submit","cwd":"","handoffMarkdown":"host brief","permissionMode":"default",)"
               R"("prepId":"P","prompt":"","requestId":"R","sourceAccountId":"a","sourceSessionId":"s",)"
               R"("targetAccountId":"t"})";
        // Any difference from the placeholder makes it a submit, even when the brief begins with
        // the same text.
        QTest::newRow("edited local brief is a submit")
            << "local, edited"
            << "local"
            << "next" << O("/w")
            << R"({"action":"submit","cwd":"/w","handoffMarkdown":"local, edited","permissionMode":"default",)"
               R"("prepId":"P","prompt":"next","requestId":"R","sourceAccountId":"a","sourceSessionId":"s",)"
               R"("targetAccountId":"t"})";
    }
    void bodies()
    {
        QFETCH(QString, brief);
        QFETCH(QString, placeholder);
        QFETCH(QString, instruction);
        QFETCH(std::optional<QString>, cwd);
        QFETCH(QString, body);
        handoffsheet::BodyInput in;
        in.session = conversation("s", "a");
        in.targetAccountId = QStringLiteral("t");
        in.brief = brief;
        in.placeholder = placeholder;
        in.nextInstruction = instruction;
        in.sourceCwd = cwd;
        in.prepId = QStringLiteral("P");
        in.upToTurnId = QStringLiteral("turn");
        in.permissionMode = QStringLiteral("default");
        in.requestId = QStringLiteral("R");
        // QJsonObject keeps its keys sorted, so the compact JSON and the expected strings list
        // keys alphabetically.
        QCOMPARE(QString::fromUtf8(QJsonDocument(handoffsheet::body(in)).toJson(QJsonDocument::Compact)),
                 body);
    }

    void submitFallsBackToTheConversationsFolder()
    {
        handoffsheet::BodyInput in;
        in.session = conversation("s", "a");
        in.session.cwd = QStringLiteral("/own");
        in.brief = QStringLiteral("b");
        // An empty placeholder and the brief "b" make this a submit. Without a source cwd, the
        // conversation's own folder is sent.
        QCOMPARE(handoffsheet::body(in).value("cwd").toString(), QStringLiteral("/own"));
        in.sourceCwd = QStringLiteral("/checkpoint");
        // A source cwd, when set, overrides the conversation's folder.
        QCOMPARE(handoffsheet::body(in).value("cwd").toString(), QStringLiteral("/checkpoint"));
    }

    void formats()
    {
        // Raw values must match exactly: a change in case or a file name is not a format.
        QCOMPARE(exportsheet::fromRawValue("bundle"), std::optional(exportsheet::Format::bundle));
        QCOMPARE(exportsheet::fromRawValue("Bundle"), std::nullopt);
        QCOMPARE(exportsheet::fromRawValue("transcript.md"), std::nullopt);
        QCOMPARE(exportsheet::fromRawValue(""), std::nullopt);
        // Every format round-trips through its raw value.
        for (exportsheet::Format f : exportsheet::allFormats)
            QCOMPARE(exportsheet::fromRawValue(exportsheet::rawValue(f)), std::optional(f));
        QCOMPARE(exportsheet::label(exportsheet::Format::bundle), QStringLiteral("接力包 (.uniontalk.json)"));
    }

    void contentPerFormat()
    {
        // Without a bundle, every format yields an empty string.
        QCOMPARE(exportsheet::content(std::nullopt, exportsheet::Format::handoff), QString());
        HandoffExportBundleResponse bundle;
        bundle.handoffMarkdown = QStringLiteral("brief");
        bundle.transcriptMarkdown = QStringLiteral("all of it");
        bundle.checkpoint.source.cwd = QStringLiteral("/w/a");
        QCOMPARE(exportsheet::content(bundle, exportsheet::Format::handoff), QStringLiteral("brief"));
        QCOMPARE(exportsheet::content(bundle, exportsheet::Format::transcript), QStringLiteral("all of it"));
        const QString json = exportsheet::content(bundle, exportsheet::Format::bundle);
        // The bundle format is the bundle's own raw JSON: slashes come out escaped, and the full
        // transcript is not part of it.
        QCOMPARE(json, bundle.rawJSONString());
        QVERIFY(json.contains(QStringLiteral("\\/w\\/a")));
        QVERIFY(!json.contains(QStringLiteral("all of it")));
    }

    void defaultTarget_data()
    {
        // signedInAccounts drops signed-out and demo accounts first. Among the rest, the first
        // account that isn't the own one wins, then the own account, then an empty id.
        QTest::addColumn<QList<Account>>("accounts");
        QTest::addColumn<QString>("target");
        QTest::newRow("first other signed-in")
            << QList{sheetAccount("own"), sheetAccount("off", false), sheetAccount("b")} << "b";
        QTest::newRow("only the own account") << QList{sheetAccount("own")} << "own";
        QTest::newRow("a demonstration is no target") << QList{sheetAccount("d", true, true)} << "";
        QTest::newRow("nobody signed in") << QList{sheetAccount("off", false)} << "";
    }
    void defaultTarget()
    {
        QFETCH(QList<Account>, accounts);
        QTEST(exportsheet::defaultTarget(exportsheet::signedInAccounts(accounts), "own"), "target");
    }

    void chips()
    {
        const Account cli = sheetAccount("c");
        // A CLI chip reads the engine's display name, a middle dot, and the account label ("C",
        // the upper-cased id).
        QCOMPARE(exportsheet::chipTitle(cli), QStringLiteral("Claude Code · C"));
        // Tags show only when the accounts mix kinds: all CLI shows none, CLI plus API shows tags.
        QVERIFY(!exportsheet::chipsShowTag({cli, sheetAccount("d")}));
        const Account api = apiAccount("api");
        // An API account's chip uses its API title instead.
        QCOMPARE(exportsheet::chipTitle(api), api.apiTitle());
        QVERIFY(exportsheet::chipsShowTag({cli, api}));
        QCOMPARE(exportsheet::targetEngineName({cli, api}, "c"), QStringLiteral("Claude Code"));
        // An id not in the list falls back to the generic CLI name.
        QCOMPARE(exportsheet::targetEngineName({cli, api}, "gone"), QStringLiteral("CLI"));
    }

    void search()
    {
        const QList<HandoffSourceSession> sessions{
            source("1", "Fix Login", "app", "Work"),
            source("2", "其他", "site", "Home", "mentions LOGIN here"), source("3", "x", "y", "z")};
        // A blank query keeps every session. Queries are trimmed and matched without regard to
        // case against title and preview ("login"), project key ("site") and account label
        // ("home").
        QCOMPARE(ids(importsheet::filterSessions(sessions, "   ")), (QStringList{"1", "2", "3"}));
        QCOMPARE(ids(importsheet::filterSessions(sessions, " LOGIN ")), (QStringList{"1", "2"}));
        QCOMPARE(ids(importsheet::filterSessions(sessions, "login")), (QStringList{"1", "2"}));
        QCOMPARE(ids(importsheet::filterSessions(sessions, "site")), QStringList{"2"});
        QCOMPARE(ids(importsheet::filterSessions(sessions, "home")), QStringList{"2"});
        QVERIFY(importsheet::filterSessions(sessions, "nothing").isEmpty());

        HandoffEmptyProject project;
        project.id = QStringLiteral("acct-9:/w/site");
        project.accountId = QStringLiteral("acct-9");
        project.engine = QStringLiteral("codex");
        project.accountLabel = QStringLiteral("Work");
        project.cwd = QStringLiteral("/w/site");
        project.title = QStringLiteral("site");
        // For an empty project the folder path is searched without regard to case, so "W/SI"
        // matches /w/site; the account label is searched too.
        QCOMPARE(importsheet::filterEmptyProjects({project}, "W/SI").size(), 1);
        QCOMPARE(importsheet::filterEmptyProjects({project}, "work").size(), 1);
        // Neither its account id nor its engine is searched.
        QVERIFY(importsheet::filterEmptyProjects({project}, "acct-9").isEmpty());
        QVERIFY(importsheet::filterEmptyProjects({project}, "codex").isEmpty());
    }

    void localSessionsNameTheirAccount()
    {
        Conversation own = conversation("1", "a", "own");
        own.cwd = QStringLiteral("/w/app");
        own.userTurns = 21;
        Account a = sheetAccount("a");
        a.engine = QStringLiteral("codex");
        // With a current account, only its conversations are offered; conversation 2 of account b
        // is left out.
        const QList<HandoffSourceSession> current =
            importsheet::localSessions({own, conversation("2", "b")}, {a, sheetAccount("b")}, a);
        QCOMPARE(current.size(), 1);
        // Label and engine come from the matching account ("A", codex), not from the claude
        // default.
        QCOMPARE(current[0].accountLabel, QStringLiteral("A"));
        QCOMPARE(current[0].engine, QStringLiteral("codex"));
        // The project key comes from the cwd: /w/app gives app.
        QCOMPARE(current[0].projectKey, QStringLiteral("app"));
        QCOMPARE(current[0].userTurns, std::optional<qint64>(21));
        // Without a current account every conversation is offered; one of an
        // unknown account is named after its engine.
        const QList<HandoffSourceSession> all =
            importsheet::localSessions({own, conversation("2", "ghost")}, {a}, std::nullopt);
        QCOMPARE(all.size(), 2);
        // An account id with no matching account is labelled by its engine's name, Claude, with
        // engine claude.
        QCOMPARE(all[1].accountLabel, QStringLiteral("Claude"));
        QCOMPARE(all[1].engine, QStringLiteral("claude"));
    }

    void localEmptyProjects()
    {
        // The third field marks a group that has conversations. Only the /w/site group without any
        // survives; the group with path "x" is dropped as well.
        const LibraryProject empty{QStringLiteral("/w/site"), QStringLiteral("site"), false};
        const LibraryProject placeholder{QStringLiteral("x"), QStringLiteral("x"), false};
        const LibraryProject busy{QStringLiteral("/w/app"), QStringLiteral("app"), true};
        const QList<LibraryProject> groups{empty, placeholder, busy};
        Account current = sheetAccount("cur");
        current.engine = QStringLiteral("codex");
        QList<HandoffEmptyProject> out = importsheet::localEmptyProjects(groups, {}, current);
        QCOMPARE(out.size(), 1);
        // The id is the account id, a colon, then the folder, and label and engine come from the
        // current account.
        QCOMPARE(out[0].id, QStringLiteral("cur:/w/site"));
        QCOMPARE(out[0].accountLabel, QStringLiteral("CUR"));
        QCOMPARE(out[0].engine, QStringLiteral("codex"));
        QCOMPARE(out[0].title, QStringLiteral("site"));
        // Without a current account, the first account supplies the id prefix, while the label
        // reads CLI and the engine claude.
        out = importsheet::localEmptyProjects(groups, {sheetAccount("first")}, std::nullopt);
        QCOMPARE(out[0].id, QStringLiteral("first:/w/site"));
        QCOMPARE(out[0].accountLabel, QStringLiteral("CLI"));
        QCOMPARE(out[0].engine, QStringLiteral("claude"));
        // With no accounts at all, the prefix is "default".
        QCOMPARE(importsheet::localEmptyProjects(groups, {}, std::nullopt)[0].id,
                 QStringLiteral("default:/w/site"));
    }

    void localCandidates()
    {
        // Signed-in accounts score 80 and signed-out ones 0. The demo account is left out and
        // input order is kept.
        const QList<HandoffCandidateAccount> out =
            importsheet::localCandidates({sheetAccount("cur"), sheetAccount("b"), sheetAccount("off", false),
                                          sheetAccount("d", true, true)},
                                         sheetAccount("cur"));
        QCOMPARE(out.size(), 3);
        QCOMPARE(out[0].score, 80);
        QVERIFY(!out[0].recommended); // the current account is offered, not recommended
        QCOMPARE(out[1].score, 80);
        QVERIFY(out[1].recommended);
        QCOMPARE(out[1].recommendationBadge, std::optional<QString>("✓ 可接力"));
        // The signed-out account gets the sign-in-needed badge.
        QCOMPARE(out[2].score, 0);
        QVERIFY(!out[2].recommended);
        QCOMPARE(out[2].recommendationBadge, std::optional<QString>(L("需先登录")));
    }

    void targetFor_data()
    {
        QTest::addColumn<QList<HandoffCandidateAccount>>("candidates");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("target");
        const auto src = candidate("src", true, true, 80);
        const auto b = candidate("b", true, true, 80);
        const auto negative = candidate("neg", true, false, -5);
        const auto off = candidate("off", false, false, 0);
        const auto plain = candidate("plain", true, false, 3);
        // The current target is kept when it is signed in, isn't the source and scores at least
        // zero, or when no candidate has its id.
        QTest::newRow("a good target is kept") << QList{src, b, plain} << "plain"
                                               << "plain";
        QTest::newRow("an unknown target is kept") << QList{src, b} << "gone"
                                                   << "gone";
        QTest::newRow("the source itself moves on") << QList{src, b} << "src"
                                                    << "b";
        QTest::newRow("a negative score moves on") << QList{negative, src, b} << "neg"
                                                   << "b";
        QTest::newRow("signed out moves on") << QList{off, plain} << "off"
                                             << "plain";
        // When a new target is picked, the order is: signed in with a score of at least zero, then
        // signed in with a negative score, then any other non-source, then the source, then empty.
        QTest::newRow("signed in, score >= 0 before signed in") << QList{negative, plain} << ""
                                                                << "plain";
        QTest::newRow("signed in with a negative score before signed out") << QList{off, negative} << ""
                                                                           << "neg";
        QTest::newRow("any other before the source") << QList{src, off} << ""
                                                     << "off";
        QTest::newRow("only the source") << QList{src} << ""
                                         << "src";
        QTest::newRow("no candidate") << QList<HandoffCandidateAccount>{} << ""
                                      << "";
    }
    void targetFor()
    {
        QFETCH(QList<HandoffCandidateAccount>, candidates);
        QFETCH(QString, current);
        QTEST(importsheet::targetFor(candidates, current, "src"), "target");
    }

    // A chosen conversation is matched in the host's list by id and account;
    // a title names no conversation.
    void refreshedSelection()
    {
        // fresh shares id and account with chosen but has a newer preview; sameTitle shares the
        // title but not the id.
        HandoffSourceSession chosen = source("1", "新对话", "p", "L");
        HandoffSourceSession fresh = chosen;
        fresh.preview = QStringLiteral("newer");
        HandoffSourceSession sameTitle = source("2", "新对话", "p", "L");
        // The host's entry is returned, so the newer preview replaces the stale one.
        QCOMPARE(importsheet::refreshedSelection({sameTitle, fresh}, chosen), std::optional(fresh));
        QCOMPARE(importsheet::refreshedSelection({sameTitle}, chosen), std::nullopt);
        HandoffSourceSession otherAccount = fresh;
        otherAccount.accountId = QStringLiteral("b");
        // The same id under another account is no match.
        QCOMPARE(importsheet::refreshedSelection({otherAccount}, chosen), std::nullopt);
    }

    // Two selections are equal only when every member is; a changed preview
    // is another selection.
    void selectionEquality()
    {
        const HandoffSourceSession a = source("1", "t", "p", "L", QStringLiteral("x"));
        HandoffSourceSession b = a;
        QVERIFY(HandoffItemSelection(a) == HandoffItemSelection(b));
        b.preview = QStringLiteral("y");
        QVERIFY(!(HandoffItemSelection(a) == HandoffItemSelection(b)));
        HandoffEmptyProject p;
        p.id = a.id;
        // A session and an empty project with the same id are different selections.
        QVERIFY(!(HandoffItemSelection(a) == HandoffItemSelection(p)));
    }
};

} // namespace testhandoffsheetrules

// Runs on a core application, with no GUI.
QTEST_GUILESS_MAIN(testhandoffsheetrules::TestHandoffSheetRules)
#include "TestHandoffSheetRules.moc"

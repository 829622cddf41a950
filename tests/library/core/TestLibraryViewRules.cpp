// The decisions of the library screen: which projects are open, the rows of
// each tier with and without a search, the empty states, the polling key,
// the account popover's size, the project actions, the status line of a
// conversation row and the sheet names.
#include "TestEnvironment.h"
#include "library/core/LibraryViewRules.h"
#include "model/HostInfo.h"

#include <QtTest>

namespace testlibraryviewrules {

namespace {
// The preview lets a search match text other than the title. The parent id marks a conversation as
// nested under another one.
Conversation conversation(const QString &id, const QString &title, const QString &preview = QString(),
                          const std::optional<QString> &parent = std::nullopt)
{
    Conversation c;
    c.id = id;
    c.title = title;
    c.preview = preview;
    c.parentId = parent;
    return c;
}

// The location is passed for both of the group's first two fields, so a group's id equals the path
// given.
ProjectGroup group(const QString &location, QList<Conversation> sessions)
{
    return ProjectGroup{location, location, std::move(sessions)};
}

// Every account built here shares one id and the "claude" engine. Only the signed-in flag and the
// optional plan name vary between calls.
Account account(bool signedIn, const std::optional<QString> &plan = std::nullopt)
{
    Account a;
    a.id = QStringLiteral("a1");
    a.engine = QStringLiteral("claude");
    a.signedIn = signedIn;
    a.planName = plan;
    return a;
}

// "p:/a+", "first:/b", "c:s1" ... for a compact comparison of rows.
QStringList describe(const libraryscreen::Rows &rows)
{
    // Each tier opens with a marker naming it. A project row ends in "+" when expanded and "-"
    // when closed.
    QStringList out;
    for (const LibraryTier &tier : rows.tiers) {
        out.append(tier.tier == ProjectTier::pinned ? QStringLiteral("[pinned]")
                                                    : QStringLiteral("[regular]"));
        for (const LibraryRow &row : tier.rows) {
            switch (row.kind) {
            case LibraryRow::Kind::project:
                out.append(QStringLiteral("p:") + row.group.id + (row.expanded ? u'+' : u'-'));
                break;
            case LibraryRow::Kind::firstConversation:
                out.append(QStringLiteral("first:") + row.group.id);
                break;
            case LibraryRow::Kind::conversation:
                out.append(QStringLiteral("c:") + row.conversation.id);
                break;
            }
        }
    }
    return out;
}
} // namespace

class TestLibraryViewRules : public QObject
{
    Q_OBJECT

private slots:
    // The chosen column encodes the stored expansion: -1 for no choice, 0 for closed and 1 for
    // opened. With no stored choice, a project opens only if it is the sole project or has no
    // conversations. A stored choice otherwise wins, except that any search opens every project,
    // even one the user closed.
    void expansionDefault_data()
    {
        QTest::addColumn<int>("chosen"); // -1 none, 0 false, 1 true
        QTest::addColumn<bool>("searching");
        QTest::addColumn<int>("projects");
        QTest::addColumn<int>("conversations");
        QTest::addColumn<bool>("expected");
        QTest::newRow("only project opens") << -1 << false << 1 << 3 << true;
        QTest::newRow("one of several stays closed") << -1 << false << 2 << 3 << false;
        QTest::newRow("empty project opens") << -1 << false << 4 << 0 << true;
        QTest::newRow("closed by the user stays closed") << 0 << false << 1 << 3 << false;
        QTest::newRow("closed empty project stays closed") << 0 << false << 4 << 0 << false;
        QTest::newRow("opened by the user") << 1 << false << 5 << 2 << true;
        QTest::newRow("search opens everything") << 0 << true << 5 << 2 << true;
    }
    void expansionDefault()
    {
        QFETCH(int, chosen);
        QFETCH(bool, searching);
        QFETCH(int, projects);
        QFETCH(int, conversations);
        QList<Conversation> list;
        for (int i = 0; i < conversations; ++i)
            list.append(conversation(QString::number(i), QStringLiteral("t")));
        // -1 becomes no stored choice; 0 and 1 become a stored false and a stored true.
        const std::optional<bool> stored = chosen < 0 ? std::nullopt : std::optional<bool>(chosen == 1);
        QTEST(libraryscreen::expanded(stored, searching, projects, group(QStringLiteral("/w/a"), list)),
              "expected");
    }

    void rowsWithoutSearch()
    {
        TestEnvironment environment(Language::chinese);
        libraryscreen::RowsInput input;
        input.projects = {
            group(QStringLiteral("/w/new"), {}),
            group(QStringLiteral("/w/app"), {conversation("s1", "部署"), conversation("s2", "评审")}),
            group(QStringLiteral("/w/pinned"), {conversation("s3", "发布")})};
        input.pinnedProjects = {QStringLiteral("/w/pinned")};
        input.expansion = {{QStringLiteral("/w/app"), true}};
        input.hints = {{QStringLiteral("/w/app"), QStringLiteral("w")}};
        // Whitespace and a newline only: the search is trimmed to nothing and counts as no search.
        input.search = QStringLiteral("  \n ");
        // The tree order comes from the workspace: here it drops s2 to show it is used.
        input.nested = [](const QList<Conversation> &list) {
            QList<Conversation> out;
            for (const Conversation &c : list)
                if (c.id != u"s2")
                    out.append(c);
            return out;
        };
        const libraryscreen::Rows rows = libraryscreen::rows(input);
        QVERIFY(rows.query.isEmpty()); // blanks only: no search
        // The pinned tier comes first. /w/pinned has no stored choice, is one of three projects
        // and is not empty, so it stays closed. /w/new is empty, so it opens and shows a single
        // "first" row in place of conversations. /w/app was opened by the user and shows only s1,
        // because the nesting function dropped s2.
        QCOMPARE(describe(rows), (QStringList{"[pinned]", "p:/w/pinned-", "[regular]", "p:/w/new+",
                                              "first:/w/new", "p:/w/app+", "c:s1"}));
        // Without a search the caller's hints pass through untouched.
        QCOMPARE(rows.hints, input.hints);
        // Row identities tell the three kinds apart for the same project.
        QCOMPARE(rows.tiers.at(1).rows.at(0).id(), QStringLiteral("project:/w/new"));
        QCOMPARE(rows.tiers.at(1).rows.at(1).id(), QStringLiteral("first:/w/new"));
        QCOMPARE(rows.tiers.at(1).rows.at(3).id(), QStringLiteral("conversation:s1"));
    }

    void rowsWhileSearching()
    {
        TestEnvironment environment(Language::chinese);
        libraryscreen::RowsInput input;
        // p1 matches the query by its title, and c1 is nested under p1 through its parent id.
        const Conversation parent = conversation("p1", "Parent task", "");
        const Conversation child = conversation("c1", "child of parent", "", QStringLiteral("p1"));
        input.projects = {group(QStringLiteral("/x/app"), {parent, child}),
                          group(QStringLiteral("/y/app"), {conversation("s2", "Other", "mentions PARENT")}),
                          group(QStringLiteral("/w/parent-folder"), {conversation("s3", "anything")}),
                          group(QStringLiteral("/w/none"), {conversation("s4", "unrelated")})};
        // A stored closed state that the search must override.
        input.expansion = {{QStringLiteral("/x/app"), false}};
        // A hint that does not belong to any project, used to show that the caller's hints are
        // ignored during a search.
        input.hints = {{QStringLiteral("stale"), QStringLiteral("not used while searching")}};
        bool nestedCalled = false;
        input.nested = [&nestedCalled](const QList<Conversation> &list) {
            nestedCalled = true;
            return list;
        };
        // Matching ignores case and surrounding spaces. " parent " matches p1 and c1 by title, s2
        // by its preview "mentions PARENT", and /w/parent-folder by its path. /w/none matches
        // nothing and is left out.
        input.search = QStringLiteral(" parent ");
        const libraryscreen::Rows rows = libraryscreen::rows(input);
        QCOMPARE(rows.query, QStringLiteral("parent"));
        // Every match is open, in group order, members not nested; a folder
        // that matches keeps all its conversations.
        QCOMPARE(describe(rows), (QStringList{"[regular]", "p:/x/app+", "c:p1", "c:c1", "p:/y/app+", "c:s2",
                                              "p:/w/parent-folder+", "c:s3"}));
        QVERIFY(!nestedCalled);
        // Hints are worked out again over what matched: two "app" folders.
        QCOMPARE(rows.hints.value(QStringLiteral("/x/app")), QStringLiteral("x"));
        QCOMPARE(rows.hints.value(QStringLiteral("/y/app")), QStringLiteral("y"));
        QVERIFY(!rows.hints.contains(QStringLiteral("stale")));

        // With no match at all there are no tiers, not even an empty regular tier.
        input.search = QStringLiteral("zzz");
        QVERIFY(libraryscreen::rows(input).tiers.isEmpty());
    }

    // Rows present give no overlay. Without an account, or before the first sync, a spinner shows.
    // Once synced with nothing to list, a search shows "no matches" and no search shows "no
    // projects". Either error, or a signed-out account, gives no overlay, because the error block
    // or the sign-in takes the overlay's place.
    void overlay_data()
    {
        QTest::addColumn<bool>("tiers");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("syncError");
        QTest::addColumn<int>("account"); // -1 none, 0 signed out, 1 signed in
        QTest::addColumn<bool>("synced");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<int>("expected");
        using O = libraryscreen::Overlay;
        QTest::newRow("rows shown") << true << false << false << 1 << true << false << int(O::none);
        QTest::newRow("before the first sync")
            << false << false << false << 1 << false << false << int(O::spinner);
        QTest::newRow("no account yet") << false << false << false << -1 << false << false << int(O::spinner);
        QTest::newRow("search without match")
            << false << false << false << 1 << true << true << int(O::noMatches);
        QTest::newRow("empty library") << false << false << false << 1 << true << false << int(O::noProjects);
        QTest::newRow("sync error instead") << false << false << true << 1 << true << false << int(O::none);
        QTest::newRow("own error instead") << false << true << false << 1 << true << false << int(O::none);
        QTest::newRow("signed out: sign-in instead")
            << false << false << false << 0 << true << false << int(O::none);
    }
    void overlay()
    {
        QFETCH(bool, tiers);
        QFETCH(bool, error);
        QFETCH(bool, syncError);
        QFETCH(int, account);
        QFETCH(bool, synced);
        QFETCH(bool, searching);
        // -1 becomes no account, 0 a signed-out account, and 1 a signed-in account.
        const std::optional<Account> a =
            account < 0 ? std::nullopt : std::optional<Account>(testlibraryviewrules::account(account == 1));
        QFETCH(int, expected);
        QCOMPARE(int(libraryscreen::overlay(tiers, error, syncError, a, synced, searching)), expected);
    }

    void errorBlock()
    {
        const std::optional<QString> none;
        const std::optional<QString> own = QStringLiteral("own");
        const std::optional<QString> sync = QStringLiteral("sync");
        // The screen's own error is shown even when there are rows to list.
        QCOMPARE(libraryscreen::errorBlock(own, true, sync), own);
        // The sync error shows only while there is nothing to list.
        QCOMPARE(libraryscreen::errorBlock(none, true, sync), none);
        QCOMPARE(libraryscreen::errorBlock(none, false, sync), sync);
        QCOMPARE(libraryscreen::errorBlock(none, false, none), none);
    }

    void composing()
    {
        TestEnvironment environment(Language::chinese);
        // Composing needs both an account that is signed in and the second flag set.
        QVERIFY(!libraryscreen::canCompose(std::nullopt, true));
        QVERIFY(!libraryscreen::canCompose(account(false), true));
        QVERIFY(!libraryscreen::canCompose(account(true), false));
        QVERIFY(libraryscreen::canCompose(account(true), true));
        QVERIFY(libraryscreen::showsSignIn(account(false)));
        // Sign-in is offered only for an account that exists and is signed out; with no account at
        // all it is not offered.
        QVERIFY(!libraryscreen::showsSignIn(std::nullopt));
        QCOMPARE(libraryscreen::signInTitle(account(false)), QStringLiteral("登录此主机的 Claude Code"));
    }

    // The key joins the three flags in order with hyphens, so a change to any one of them changes
    // the key. Polling runs only when all three are true: the window is active, no conversation is
    // pushed and no sheet is shown.
    void pollingKey_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("pathEmpty");
        QTest::addColumn<bool>("noSheet");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("polls");
        QTest::newRow("in front") << true << true << true << "true-true-true" << true;
        QTest::newRow("conversation pushed") << true << false << true << "true-false-true" << false;
        QTest::newRow("sheet shown") << true << true << false << "true-true-false" << false;
        QTest::newRow("window inactive") << false << true << true << "false-true-true" << false;
        QTest::newRow("all off") << false << false << false << "false-false-false" << false;
    }
    void pollingKey()
    {
        QFETCH(bool, active);
        QFETCH(bool, pathEmpty);
        QFETCH(bool, noSheet);
        QTEST(libraryscreen::pollingKey(active, pathEmpty, noSheet), "key");
        QTEST(libraryscreen::polls(active, pathEmpty, noSheet), "polls");
    }

    // At width 390 the expected popover width is 358, held between a floor of 240 and a ceiling of
    // 440. The expected heights go from 340 with no accounts to 416 with one and 492 with two, 76
    // more for each account. Three accounts would pass 560 and are capped there. A short window
    // pulls the height down, to 200 for three accounts in a 250-high window.
    void popoverSize_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<int>("accounts");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("2 accounts, 700 high") << QSize(390, 700) << false << 2 << QSize(358, 492);
        QTest::newRow("3 accounts reach the 560 ceiling") << QSize(390, 700) << false << 3 << QSize(358, 560);
        QTest::newRow("3 accounts, 250 high") << QSize(390, 250) << false << 3 << QSize(358, 200);
        QTest::newRow("many accounts capped at 560") << QSize(390, 900) << false << 9 << QSize(358, 560);
        QTest::newRow("no accounts") << QSize(390, 900) << false << 0 << QSize(358, 340);
        QTest::newRow("settings page") << QSize(390, 900) << true << 1 << QSize(358, 570);
        QTest::newRow("settings in a short window") << QSize(390, 400) << true << 1 << QSize(358, 310);
        QTest::newRow("narrow window floor") << QSize(200, 700) << false << 1 << QSize(240, 416);
        QTest::newRow("wide window ceiling") << QSize(1200, 700) << false << 1 << QSize(440, 416);
    }
    void popoverSize()
    {
        QFETCH(QSize, window);
        QFETCH(bool, settings);
        QFETCH(int, accounts);
        QTEST(libraryscreen::popoverSize(window, settings, accounts), "expected");
    }

    // A divider follows the first item and the pin item follows the divider. The GitHub, path and
    // compose items appear only for the path-like locations; "default-cli-project" gets none of
    // them. When composing is not possible, compose is still listed but disabled. Remove always
    // comes last.
    void projectActions_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("canCompose");
        QTest::addColumn<QStringList>("expected"); // identifier, "-" for the divider, "!" when disabled
        QTest::newRow("folder") << "/w/app" << false << true
                                << QStringList{"manageProjectSessions", "-",           "pinItem",
                                               "projectGitHub",         "projectPath", "projectCompose",
                                               "removeProject"};
        QTest::newRow("pinned folder, cannot compose")
            << "/w/app" << true << false
            << QStringList{"manageProjectSessions", "-",           "unpinItem",
                           "projectGitHub",         "projectPath", "!projectCompose",
                           "removeProject"};
        QTest::newRow("no folder") << "default-cli-project" << false << true
                                   << QStringList{"manageProjectSessions", "-", "pinItem", "removeProject"};
    }
    void projectActions()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(QString, location);
        QFETCH(bool, pinned);
        QFETCH(bool, canCompose);
        QStringList got;
        for (const libraryscreen::ProjectAction &item :
             libraryscreen::projectActions(group(location, {}), pinned, canCompose)) {
            if (item.kind == libraryscreen::ProjectAction::Kind::divider) {
                got.append(QStringLiteral("-"));
                continue;
            }
            got.append((item.enabled ? QString() : QStringLiteral("!")) + item.identifier);
            // Only the remove item is styled destructive.
            QCOMPARE(item.destructive, item.kind == libraryscreen::ProjectAction::Kind::remove);
        }
        QTEST(got, "expected");
        const auto actions = libraryscreen::projectActions(group(location, {}), pinned, canCompose);
        // Index 2 is the pin item, because the divider sits at index 1.
        QCOMPARE(actions.at(2).text, pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶此项"));
        QCOMPARE(actions.last().text, QStringLiteral("删除工作区"));
    }

    void statusLine_data()
    {
        // A waiting state hides the running item. The editor item comes after a waiting item but
        // before a running one. A session whose source is "desktop" gets its own editor label, and
        // any other source gets a different one.
        QTest::addColumn<QString>("editor"); // "", "desktop", "vscode"
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("waiting"); // "" none
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing") << "" << false << "" << QStringList{};
        QTest::newRow("running") << "" << true << "" << QStringList{"running:执行中"};
        QTest::newRow("waiting hides running") << "" << true << "question" << QStringList{"waiting:question"};
        QTest::newRow("waiting for approval") << "" << false << "approval" << QStringList{"waiting:approval"};
        QTest::newRow("desktop editor, running")
            << "desktop" << true << "" << QStringList{"editor:Claude Desktop", "running:执行中"};
        QTest::newRow("other editor, waiting")
            << "vscode" << true << "question" << QStringList{"waiting:question", "editor:VS Code"};
    }
    void statusLine()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(QString, editor);
        QFETCH(bool, running);
        QFETCH(QString, waiting);
        Conversation c = conversation("s1", "t");
        if (!editor.isEmpty()) {
            EditorSession session;
            // The session is idle, so running comes only from the flag and not from the editor's
            // status.
            session.status = QStringLiteral("idle");
            if (editor == u"desktop")
                session.source = QStringLiteral("desktop");
            c.editor = session;
        }
        QStringList got;
        for (const libraryscreen::StatusItem &item : libraryscreen::statusLine(
                 c, running, waiting.isEmpty() ? std::nullopt : std::optional<QString>(waiting))) {
            switch (item.kind) {
            case libraryscreen::StatusItem::Kind::waiting:
                // A waiting item carries the waiting kind in its detail rather than in its text.
                got.append(QStringLiteral("waiting:") + item.detail);
                break;
            case libraryscreen::StatusItem::Kind::editor:
                got.append(QStringLiteral("editor:") + item.text);
                break;
            case libraryscreen::StatusItem::Kind::running:
                got.append(QStringLiteral("running:") + item.text);
                break;
            }
        }
        QTEST(got, "expected");
    }

    // Delete is offered for the claude and codex engines, and for a conversation with no engine,
    // which counts as claude. It is never offered for another engine or for a conversation marked
    // desktopReadOnly.
    void deleteOffered_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("expected");
        QTest::newRow("claude") << "claude" << false << true;
        QTest::newRow("codex") << "codex" << false << true;
        QTest::newRow("no engine counts as claude") << "" << false << true;
        QTest::newRow("other engine") << "antigravity" << false << false;
        QTest::newRow("read-only") << "claude" << true << false;
    }
    void deleteOffered()
    {
        QFETCH(QString, engine);
        QFETCH(bool, readOnly);
        Conversation c = conversation("s1", "t");
        if (!engine.isEmpty())
            c.engine = engine;
        if (readOnly)
            c.desktopReadOnly = true;
        QTEST(libraryscreen::offersDelete(c), "expected");
    }

    void sheetNames()
    {
        // Every sheet must round-trip through its raw name.
        for (const LibrarySheet sheet : librarysheet::allCases)
            QCOMPARE(librarysheet::fromRawValue(librarysheet::rawValue(sheet)), sheet);
        QCOMPARE(librarysheet::rawValue(LibrarySheet::batch), QStringLiteral("batch"));
        // "settings" is not a sheet, and raw names are matched with case, so "Batch" is rejected.
        QCOMPARE(librarysheet::fromRawValue(QStringLiteral("settings")), std::nullopt);
        QCOMPARE(librarysheet::fromRawValue(QStringLiteral("Batch")), std::nullopt);
    }

    void accountTexts()
    {
        TestEnvironment environment(Language::chinese);
        // The plan name is appended after the title with a separator only when the account has
        // one; with no account, or no plan, the bare title is returned.
        QCOMPARE(libraryscreen::usageTitle(std::nullopt), QStringLiteral("套餐与用量"));
        QCOMPARE(libraryscreen::usageTitle(account(true)), QStringLiteral("套餐与用量"));
        QCOMPARE(libraryscreen::usageTitle(account(true, QStringLiteral("Max"))),
                 QStringLiteral("套餐与用量 · Max"));
        QCOMPARE(libraryscreen::backupTitle(BackupHealth::ready), QStringLiteral("本机已就绪"));
        QCOMPARE(libraryscreen::backupTitle(BackupHealth::empty), QStringLiteral("等待首次备份"));
        // A pinned item's action is unpin, and an unpinned item shows the "pin" symbol.
        QCOMPARE(libraryscreen::pinLook(true).identifier, QStringLiteral("unpinItem"));
        QCOMPARE(libraryscreen::pinLook(false).symbol, QStringLiteral("pin"));
    }
};

} // namespace testlibraryviewrules

QTEST_GUILESS_MAIN(testlibraryviewrules::TestLibraryViewRules)
#include "TestLibraryViewRules.moc"

// The pure rules of the main window: column widths and grips, the sidebar's
// derived lists, row flags and times, the welcome screen's send rules, the
// inspector store, the sheet kinds and the menu-bar menu.
#include "TestEnvironment.h"
#include "window/WindowColumns.h"
#include "window/core/InspectorStore.h"
#include "window/core/SheetKinds.h"
#include "window/WelcomeView.h"
#include "app/TrayMenu.h"
#include "window/core/SidebarDerivation.h"
#include "text/Dates.h"

#include <QSignalSpy>
#include <QtTest>

namespace testwindowrules {

namespace {
// Builds a conversation whose project key is its folder, so ProjectGroup::collect groups the
// fixtures by folder; every fixture shares account a1 and one user turn, and its title and preview
// carry the id, so searches on "会话 c" can single out one conversation.
Conversation conversation(const QString &id, const QString &cwd, const QString &updatedAt,
                          std::optional<QString> parent = std::nullopt)
{
    Conversation c;
    c.id = id;
    c.accountId = QStringLiteral("a1");
    c.title = QStringLiteral("会话 ") + id;
    c.preview = QStringLiteral("预览 ") + id;
    c.cwd = cwd;
    c.projectKey = cwd;
    c.updatedAt = updatedAt;
    c.parentId = std::move(parent);
    c.userTurns = 1;
    return c;
}

// Flattens a list to its ids so whole lists and their order can be compared in one QCOMPARE.
QStringList ids(const QList<Conversation> &list)
{
    QStringList out;
    for (const Conversation &c : list)
        out.append(c.id);
    return out;
}

// Same as above for the reference lists that the sidebar derivation returns in its sections.
QStringList ids(const QList<ConversationRef> &list)
{
    QStringList out;
    for (ConversationRef c : list)
        out.append(c->id);
    return out;
}

// The source texts are Chinese; the tables would translate them.
struct Chinese
{
    // The environment lives as long as the struct, so a local Chinese value keeps the language set
    // for the whole test and the expected strings stay in their source form.
    TestEnvironment environment;
    Chinese() { environment.localization().setLanguage(Language::chinese); }
};

// A fixed instant converted to local time, so the date sections and relative row times come out
// the same on every run and in every time zone.
const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate).toLocalTime();

// Four conversations in two folders: a and d in today's section, b a day earlier, c weeks earlier,
// and d a sub-task of a. Library values are on so marks, pins and custom order take part.
SidebarSource source()
{
    SidebarSource s;
    s.sessions = {conversation("a", "/work/alpha", "2026-03-10T10:00:00Z"),
                  conversation("b", "/work/beta", "2026-03-09T10:00:00Z"),
                  conversation("c", "/work/alpha", "2026-02-01T10:00:00Z"),
                  conversation("d", "/work/alpha", "2026-03-10T09:00:00Z", QStringLiteral("a"))};
    // Grouping runs after the sessions are set and reads the still-empty library, giving one group
    // per folder, two in all.
    s.projects = ProjectGroup::collect(s.sessions, s.library);
    s.libraryValuesSupported = true;
    return s;
}
} // namespace

class TestWindowRules : public QObject
{
    Q_OBJECT

private slots:
    // Columns are window width, inspector shown, the two stored shares, and the expected sidebar,
    // inspector and chat widths.
    void columnWidths_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("inspector");
        QTest::addColumn<double>("sidebarShare");
        QTest::addColumn<double>("inspectorShare");
        QTest::addColumn<double>("sidebar");
        QTest::addColumn<double>("inspectorWidth");
        QTest::addColumn<double>("chat");
        // With the inspector the three columns sum to width minus 2 (305 + 305 + 608 = 1218);
        // without it to width minus 1 (305 + 914 = 1219), one point per divider.
        QTest::newRow("first launch with inspector") << 1220.0 << true << 0.25 << 0.25 << 305.0 << 305.0 << 608.0;
        // 0.25 × 840 = 210 is below the sidebar minimum, so the sidebar takes 232 while the
        // inspector keeps 210; chat gets 840 − 2 − 232 − 210 = 396.
        QTest::newRow("smallest window with inspector") << 840.0 << true << 0.25 << 0.25 << 232.0 << 210.0 << 396.0;
        QTest::newRow("no inspector") << 1220.0 << false << 0.25 << 0.25 << 305.0 << 0.0 << 914.0;
        // A share of 0.9 is capped at the 420 sidebar maximum; chat takes the rest, 1219 − 420 =
        // 799.
        QTest::newRow("share above the maximum") << 1220.0 << false << 0.9 << 0.25 << 420.0 << 0.0 << 799.0;
        QTest::newRow("tiny share takes the minimum") << 1220.0 << false << 0.01 << 0.25 << 232.0 << 0.0 << 987.0;
        // At 600 points the sidebar maximum (204) falls below its minimum (232), and the maximum
        // is the one applied; chat gets 599 − 204 = 395.
        QTest::newRow("too narrow: the maximum wins") << 600.0 << false << 0.25 << 0.25 << 204.0 << 0.0 << 395.0;
        // The inspector share would give 1440 points, but the inspector stops at 680, leaving chat
        // 1600 − 2 − 400 − 680 = 518.
        QTest::newRow("wide inspector stops at 680") << 1600.0 << true << 0.25 << 0.9 << 400.0 << 680.0 << 518.0;
        QTest::newRow("half a point rounds away from zero") << 1220.0 << true << 0.25 << 0.25 << 305.0 << 305.0 << 608.0;
    }

    void columnWidths()
    {
        QFETCH(double, width);
        QFETCH(bool, inspector);
        QFETCH(double, sidebarShare);
        QFETCH(double, inspectorShare);
        const auto w = windowcolumns::widths(width, inspector, sidebarShare, inspectorShare);
        QTEST(w.sidebar, "sidebar");
        QTEST(w.inspector, "inspectorWidth");
        QTEST(w.chat, "chat");
        // Chat keeps its minimum width in every row except windows narrower than 640, where the
        // minimum cannot be met.
        QVERIFY(w.chat >= windowcolumns::minimumChat || width < 640);
    }

    void readingInsetFollowsTheChatWidth()
    {
        // Three chat widths, a middle one and one beyond each end, fix the inset at 36, 20 and 56.
        QCOMPARE(windowcolumns::readingInset(608), 36.0);
        QCOMPARE(windowcolumns::readingInset(300), 20.0);
        QCOMPARE(windowcolumns::readingInset(1000), 56.0);
    }

    void sidebarGripPlaysTheLimitOnceUntilItRearms()
    {
        // At 1220 with the inspector, the sidebar runs from 232 to 420 and its share is taken
        // against the 1218 points left after the dividers.
        const auto layout = windowcolumns::widths(1220, true, 0.25, 0.25);
        int boundary = 0;
        QList<bool> played;
        // The boundary result of each drag feeds the next call, as a grip would keep it between
        // mouse moves.
        for (double x : {300.0, 230.0, 200.0, 235.0, 241.0, 230.0, 500.0, 480.0}) {
            const auto r = windowcolumns::resizeSidebar(x, layout, boundary);
            boundary = r.boundary;
            played.append(r.feedback);
        }
        // 230 crosses the minimum and plays once; 200 stays past it and is silent; 235 is only 3
        // points back, so nothing re-arms; 241 is 9 points back and re-arms; 230 plays again; 500
        // crosses the maximum and plays; 480 is silent.
        QCOMPARE(played, (QList<bool>{false, true, false, false, false, true, true, false}));
        // Below the minimum the share holds the minimum; above, the maximum.
        QCOMPARE(windowcolumns::resizeSidebar(100, layout, -1).share, 232.0 / 1218);
        QCOMPARE(windowcolumns::resizeSidebar(900, layout, 1).share, 420.0 / 1218);
        // The dragged position is rounded to a whole point before the share is taken: 300.4 gives
        // 300 / 1218.
        QCOMPARE(windowcolumns::resizeSidebar(300.4, layout, 0).share, 300.0 / 1218);
    }

    void inspectorGripKeepsWithinItsRange()
    {
        // The inspector maximum here is the 518 points that chat can give up at this width, not
        // the 680 cap.
        const auto layout = windowcolumns::widths(1220, true, 0.25, 0.25);
        QCOMPARE(layout.inspectorMax, 518.0);
        // Dragging past the maximum plays feedback once, records boundary 1 and stores the clamped
        // share.
        auto r = windowcolumns::resizeInspector(600, layout, 0);
        QVERIFY(r.feedback);
        QCOMPARE(r.boundary, 1);
        QCOMPARE(r.share, 518.0 / 1218);
        r = windowcolumns::resizeInspector(515, layout, 1);
        QVERIFY(!r.feedback);
        QCOMPARE(r.boundary, 1); // within 8 points of the limit: not re-armed
        // 400 is well inside the range, so the boundary drops back to 0 and the next limit can
        // play again.
        r = windowcolumns::resizeInspector(400, layout, 1);
        QCOMPARE(r.boundary, 0);
        // Below the range the share clamps to the inspector minimum of 208 points.
        r = windowcolumns::resizeInspector(100, layout, 0);
        QVERIFY(r.feedback);
        QCOMPARE(r.share, 208.0 / 1218);
    }

    void gripValueReadsWholePoints()
    {
        Chinese environment;
        // The spoken grip value drops the fraction instead of rounding: 305.7 reads as 305.
        QCOMPARE(windowcolumns::accessibleValue(305.7), QStringLiteral("305 点"));
    }

    void segmentWidths_data()
    {
        // The numbers fit a 3-point gap taken once between each pair of segments: 203 leaves 200
        // for two ideal widths summing to 100.
        QTest::addColumn<QList<double>>("ideal");
        QTest::addColumn<double>("bounds");
        QTest::addColumn<QList<double>>("expected");
        // The surplus of 100 is split evenly, 50 each, so 40 becomes 90 and 60 becomes 110.
        QTest::newRow("surplus shared equally") << QList<double>{40, 60} << 203.0 << QList<double>{90, 110};
        // 53 leaves 50 for an ideal sum of 100, so each segment gets half of its ideal width, 20
        // and 30.
        QTest::newRow("shortage shared in proportion") << QList<double>{40, 60} << 53.0 << QList<double>{20, 30};
        // With no ideal widths the 100 usable points are split equally.
        QTest::newRow("no ideal widths") << QList<double>{0, 0} << 103.0 << QList<double>{50, 50};
        QTest::newRow("none") << QList<double>{} << 100.0 << QList<double>{};
    }

    void segmentWidths()
    {
        QFETCH(QList<double>, ideal);
        QFETCH(double, bounds);
        QTEST(sidebar::segmentWidths(ideal, bounds, 3), "expected");
    }

    void sidebarSearchAndNesting()
    {
        Chinese environment;
        SidebarSource s = source();
        // The nesting hook returns the list unchanged, so the order seen is the derivation's own
        // placement of the sub-task.
        s.nested = [](const QList<Conversation> &list) { return list; };
        SidebarViewState view;
        // No search: the sub-task follows its parent in the parent's section.
        auto in = sidebar::derive(s, view, now);
        QCOMPARE(in.trimmedQuery, QString());
        QCOMPARE(in.sections.first().id, QStringLiteral("date-today"));
        // d is a sub-task of a and sits right after it, even though it is older than a.
        QCOMPARE(ids(in.sections.first().rows), (QStringList{"a", "d"}));
        // One match per project: alpha and beta.
        QCOMPARE(in.matches.size(), 2);
        // Spaces alone are no search.
        view.query = QStringLiteral("   ");
        // A query of spaces alone is trimmed to nothing, so every conversation matches.
        QCOMPARE(ids(sidebar::derive(s, view, now).matchingConversations), (QStringList{"a", "b", "c", "d"}));
        // A search by project name keeps that project's conversations.
        view.query = QStringLiteral(" BETA ");
        in = sidebar::derive(s, view, now);
        QCOMPARE(in.trimmedQuery, QStringLiteral("BETA"));
        QCOMPARE(ids(in.matchingConversations), QStringList{"b"});
        QCOMPARE(in.matches.size(), 1);
        QCOMPARE(in.matches.first().location, QStringLiteral("/work/beta"));
        // A title search keeps only matching conversations of a group.
        view.query = QStringLiteral("会话 c");
        in = sidebar::derive(s, view, now);
        QCOMPARE(ids(in.matchingConversations), QStringList{"c"});
        QCOMPARE(ids(in.matches.first().sessions), QStringList{"c"});
    }

    void sidebarPinsMarksAndCounts()
    {
        Chinese environment;
        SidebarSource s = source();
        // A pinned conversation moves to the pinned list and leaves every dated section, as the
        // loop below checks.
        s.library.pinnedSessions = {QStringLiteral("b")};
        // Two red marks and one blue, one of them on the pinned conversation, which still counts.
        s.library.marks = {{QStringLiteral("a"), SessionMark::red}, {QStringLiteral("c"), SessionMark::red},
                           {QStringLiteral("b"), SessionMark::blue}};
        SidebarViewState view;
        auto in = sidebar::derive(s, view, now);
        QCOMPARE(ids(in.pinnedConversations), QStringList{"b"});
        for (const SidebarRefSection &section : in.sections)
            QVERIFY(!ids(section.rows).contains("b"));
        QCOMPARE(in.markCounts.value(SessionMark::red), 2);
        QCOMPARE(in.markCounts.value(SessionMark::blue), 1);

        // The filter narrows the lists, the counts still cover everything.
        view.markFilter = SessionMark::red;
        view.query = QStringLiteral("会话 a");
        in = sidebar::derive(s, view, now);
        QCOMPARE(ids(in.matchingConversations), QStringList{"a"});
        QCOMPARE(in.markCounts.value(SessionMark::red), 2);

        // Without library values: no marks, nothing passes a mark filter.
        s.libraryValuesSupported = false;
        view.query.clear();
        in = sidebar::derive(s, view, now);
        QVERIFY(in.matchingConversations.isEmpty());
        QVERIFY(in.markCounts.isEmpty());
    }

    void customSortNeedsLibraryValues()
    {
        Chinese environment;
        SidebarSource s = source();
        // Only c has a stored order value; the others fall back to the rule the comment below
        // gives.
        s.library.order = {{QStringLiteral("c"), -5.0}};
        SidebarViewState view;
        view.sort = SidebarSort::custom;
        auto in = sidebar::derive(s, view, now);
        QVERIFY(in.customOrder.has_value());
        QCOMPARE(in.customOrder->first().id, QStringLiteral("a")); // newest start first, then c at -5
        QCOMPARE(in.customOrder->last().id, QStringLiteral("c"));
        s.libraryValuesSupported = false;
        in = sidebar::derive(s, view, now);
        QVERIFY(!in.customOrder.has_value());
        // Custom sort falls back to update order when library values are unavailable.
        QCOMPARE(sidebar::effectiveSort(SidebarSort::custom, false), SidebarSort::updated);
    }

    void statusGroupingUsesLanes()
    {
        Chinese environment;
        SidebarSource s = source();
        // c is both running and waiting; it is expected under waiting, and idle collects the rest.
        s.running = {QStringLiteral("b"), QStringLiteral("c")};
        s.waiting = {{QStringLiteral("c"), QStringLiteral("approval")}};
        SidebarViewState view;
        view.grouping = SidebarGrouping::status;
        const auto in = sidebar::derive(s, view, now);
        QStringList sections;
        for (const auto &section : in.sections)
            sections.append(section.id);
        // Waiting comes before running, which comes before idle.
        QCOMPARE(sections, (QStringList{"status-waiting", "status-running", "status-idle"}));
    }

    void inboxCount()
    {
        Chinese environment;
        FocusInbox focus;
        // With no inbox details, the count is the needs-you total.
        focus.counts.needsYou = 7;
        QCOMPARE(sidebar::inboxCount(std::nullopt), 0);
        QCOMPARE(sidebar::inboxCount(focus), 7);
        // Inbox details, when present, take the place of the needs-you total: 4 instead of 7.
        focus.inbox = FocusInbox::Inbox{4, 0, 0, 0};
        QCOMPARE(sidebar::inboxCount(focus), 4);
        // A badge of 0 overrides both and hides the count.
        focus.badge = 0;
        QCOMPARE(sidebar::inboxCount(focus), 0);
        QCOMPARE(sidebar::inboxTitle(0), QStringLiteral("收件箱"));
        // A zero count leaves the title bare; a positive one is appended after a middle dot.
        QCOMPARE(sidebar::inboxTitle(3), QStringLiteral("收件箱 · 3"));
    }

    void footerLines()
    {
        Chinese environment;
        SavedHost host;
        // With no account the title falls back to the name passed last.
        QCOMPARE(sidebar::accountTitle(host, std::nullopt, QStringLiteral("studio")), QStringLiteral("studio"));
        QCOMPARE(sidebar::planText(std::nullopt, std::nullopt), QStringLiteral("CLI"));
        Account account;
        account.id = QStringLiteral("a1");
        account.label = QStringLiteral("工作");
        account.engine = QStringLiteral("codex");
        account.signedIn = false;
        // An account that is not signed in shows the pending sign-in text instead of its engine.
        QCOMPARE(sidebar::planText(account, std::nullopt), QStringLiteral("待登录"));
        account.signedIn = true;
        QCOMPARE(sidebar::planText(account, std::nullopt), QStringLiteral("Codex"));
        // The host's CLI account id matches the account, so the account's label becomes the title.
        host.cliAccountID = QStringLiteral("a1");
        QCOMPARE(sidebar::accountTitle(host, account, QStringLiteral("studio")), QStringLiteral("工作"));
        // An API service account: its own title, and its billing when no
        // service serves the selected model.
        account.api = Account::API{QStringLiteral("s"),
                                   QStringLiteral("p"),
                                   QStringLiteral("Vendor"),
                                   QStringLiteral("openai"),
                                   {},
                                   std::nullopt,
                                   QList<Account::API::Service>{}};
        // An API account's title joins the preset name and the label with a middle dot.
        QCOMPARE(sidebar::accountTitle(host, account, QStringLiteral("studio")),
                 QStringLiteral("Vendor · 工作"));
        // No service serves the selected model, so the plan falls back to the usage billing text.
        QCOMPARE(sidebar::planText(account, std::nullopt), QStringLiteral("按量计费"));
        Account::API::Service service;
        service.id = QStringLiteral("s1");
        service.presetName = QStringLiteral("Vendor");
        service.billing = QStringLiteral("plan");
        service.models = {QStringLiteral("m1")};
        account.api->services = QList<Account::API::Service>{service};
        // A plan-billed service shows its preset name with its model.
        QCOMPARE(sidebar::planText(account, std::nullopt), QStringLiteral("Vendor · m1"));
        // A disabled service no longer counts, so the text falls back to usage billing again.
        account.api->services->first().disabled = true;
        QCOMPARE(sidebar::planText(account, std::nullopt), QStringLiteral("按量计费"));
    }

    void rowFlags_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("showsPin");
        QTest::addColumn<bool>("hasTime");
        QTest::addColumn<bool>("hasMark");
        // Columns are the inputs (pinned, running, waiting, library values) and the expected live
        // dot, pin, time and mark.
        QTest::newRow("plain") << false << false << false << true << false << false << true << true;
        QTest::newRow("pinned") << true << false << false << true << false << true << true << true;
        QTest::newRow("running") << false << true << false << true << true << false << true << true;
        // A waiting row hides the pin, the time and the live dot even though it is also pinned and
        // running.
        QTest::newRow("waiting hides pin, time and dot") << true << true << true << true << false << false << false << true;
        // Without library values the mark goes away while the pin stays visible.
        QTest::newRow("no library values: no mark, pin stays") << true << false << false << false << false << true << true
                                                                << false;
    }

    void rowFlags()
    {
        Chinese environment;
        QFETCH(bool, pinned);
        QFETCH(bool, running);
        QFETCH(bool, waiting);
        QFETCH(bool, supported);
        const Conversation c = conversation("a", "/work/alpha", "2026-03-01T10:00:00Z");
        LibrarySettings library;
        if (pinned)
            library.pinnedSessions = {QStringLiteral("a")};
        library.marks = {{QStringLiteral("a"), SessionMark::green}};
        QSet<QString> runningSet;
        if (running)
            runningSet.insert(QStringLiteral("a"));
        QHash<QString, QString> waitingTable;
        if (waiting)
            waitingTable.insert(QStringLiteral("a"), QStringLiteral("approval"));
        // The selected id is the conversation's own, so every row comes out selected; the waiting
        // reason is carried through only when there is one.
        const auto flags = sidebar::conversationRow(c, {}, SidebarSort::updated, library, supported, runningSet,
                                                    waitingTable, QStringLiteral("a"), false, now);
        QTEST(flags.live, "live");
        QTEST(flags.showsPin, "showsPin");
        QTEST(!flags.timeText.isEmpty(), "hasTime");
        QTEST(flags.mark.has_value(), "hasMark");
        QVERIFY(flags.selected);
        QCOMPARE(flags.waiting.has_value(), waiting);
    }

    void rowTimeFollowsTheStoredSort()
    {
        Conversation c = conversation("a", "/w", "2026-03-01T10:00:00Z");
        // Only the prompt sort reads the last prompt time.
        c.lastPromptAt = QStringLiteral("2026-03-02T10:00:00Z");
        QCOMPARE(sidebar::rowTime(c, SidebarSort::prompt), c.lastPromptAt);
        QCOMPARE(sidebar::rowTime(c, SidebarSort::created), c.updatedAt); // no start: update time
        c.startedAt = QStringLiteral("2026-01-01T00:00:00Z");
        QCOMPARE(sidebar::rowTime(c, SidebarSort::created), c.startedAt);
        // Custom and name sorts have no time of their own and show the update time.
        QCOMPARE(sidebar::rowTime(c, SidebarSort::custom), c.updatedAt);
        QCOMPARE(sidebar::rowTime(c, SidebarSort::name), c.updatedAt);
    }

    void membersAndDragging()
    {
        // The unparsable time text does not matter here; only membership and dragging are checked.
        const QList<Conversation> list{conversation("a", "/w", "t"), conversation("d", "/w", "t", QStringLiteral("a"))};
        // Given the ids of the list, d, a sub-task of a, counts as a member and cannot be dragged
        // in custom order; the root can.
        const auto member = sidebar::conversationRow(list[1], sidebar::idsOf(list), SidebarSort::custom, {}, true, {}, {},
                                                     std::nullopt, true, now);
        QVERIFY(member.member);
        QVERIFY(!member.draggable);
        const auto root = sidebar::conversationRow(list[0], sidebar::idsOf(list), SidebarSort::custom, {}, true, {}, {}, std::nullopt,
                                                   true, now);
        QVERIFY(root.draggable);
        // While searching rows get an empty list: no members.
        QVERIFY(!sidebar::conversationRow(list[1], {}, SidebarSort::custom, {}, true, {}, {}, std::nullopt, true, now)
                     .member);
    }

    void projectSessionRowsShowThePinOutsideThePinnedTier()
    {
        const Conversation c = conversation("a", "/w", "2026-03-01T10:00:00Z");
        LibrarySettings library;
        library.pinnedSessions = {QStringLiteral("a")};
        // The third argument marks the pinned tier: outside it a pinned session shows its pin,
        // inside it the pin is hidden.
        QVERIFY(sidebar::projectSessionRow(c, {c}, false, {}, library, {}, {}, std::nullopt, now).showsPin);
        QVERIFY(!sidebar::projectSessionRow(c, {c}, true, {}, library, {}, {}, std::nullopt, now).showsPin);
        // Any non-empty query, even a single space, opens the project; an empty query with no open
        // set leaves it closed.
        QVERIFY(sidebar::projectOpen(QStringLiteral("/x"), {}, QStringLiteral(" ")));
        QVERIFY(!sidebar::projectOpen(QStringLiteral("/x"), {}, QString()));
    }

    void emptyTexts()
    {
        Chinese environment;
        // While projects are still loading, the loading text wins over the query.
        QCOMPARE(sidebar::conversationsEmptyText(false, QStringLiteral("x")), QStringLiteral("正在读取项目…"));
        QCOMPARE(sidebar::conversationsEmptyText(true, QStringLiteral("x")), QStringLiteral("没有匹配的会话"));
        QCOMPARE(sidebar::conversationsEmptyText(true, QString()), QStringLiteral("还没有会话"));
        QCOMPARE(sidebar::projectsEmptyText(true, QStringLiteral("x")), QStringLiteral("没有匹配的项目或会话"));
        QCOMPARE(sidebar::projectsEmptyText(true, QString()), QStringLiteral("还没有项目"));
    }

    void submitRule_data()
    {
        // Columns are whether sending is allowed, the chosen folder, the expected submit outcome
        // and whether that folder is sent to.
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("sends");
        // sendsTo looks only at the folder, so /w still counts as sendable when sending is not
        // allowed.
        QTest::newRow("cannot send") << false << "/w" << int(welcome::Submit::nothing) << true;
        QTest::newRow("no folder opens the browser") << true << "" << int(welcome::Submit::browse) << false;
        QTest::newRow("absolute folder sends") << true << "/w" << int(welcome::Submit::send) << true;
        // Relative and home-relative folders still take the send path, but sendsTo rejects them;
        // only absolute paths are sent to.
        QTest::newRow("relative folder sends nothing") << true << "w" << int(welcome::Submit::send) << false;
        QTest::newRow("home-relative folder sends nothing") << true << "~/w" << int(welcome::Submit::send) << false;
    }

    void submitRule()
    {
        QFETCH(bool, canSend);
        QFETCH(QString, directory);
        QTEST(int(welcome::submit(canSend, directory)), "outcome");
        QTEST(welcome::sendsTo(directory), "sends");
    }

    void welcomeLists()
    {
        Chinese environment;
        QList<Conversation> sessions;
        for (int i = 0; i < 5; ++i)
            sessions.append(conversation(QString::number(i), "/w", "t"));
        // Recent sessions are capped at three, and a shorter list is returned whole.
        QCOMPARE(ids(welcome::recent(sessions)), (QStringList{"0", "1", "2"}));
        QCOMPARE(welcome::recent(sessions.mid(0, 2)).size(), 2);
        QList<ProjectGroup> groups;
        // A group whose key is not a path is left out of both folder lists: the first item is
        // /p/0.
        groups.append(ProjectGroup{QStringLiteral("key:x"), QStringLiteral("x-key"), {}});
        for (int i = 0; i < 45; ++i)
            groups.append(ProjectGroup{QStringLiteral("/p/%1").arg(i), QStringLiteral("/p/%1").arg(i), {}});
        const auto items = welcome::folderItems(groups);
        // 45 path groups are cut to 40 items, while the browser's recent list keeps all 45.
        QCOMPARE(items.size(), 40);
        QCOMPARE(items.first().id, QStringLiteral("/p/0"));
        // The title is the last path component; a trailing slash is ignored, as the chip title
        // shows.
        QCOMPARE(items.first().title, QStringLiteral("0"));
        QCOMPARE(welcome::browserRecent(groups).size(), 45);
        QCOMPARE(welcome::folderChipTitle(QString()), QStringLiteral("项目或文件夹"));
        QCOMPARE(welcome::folderChipTitle(QStringLiteral("/home/me/app/")), QStringLiteral("app"));
        QCOMPARE(welcome::placeholder(std::nullopt), QStringLiteral("给 AI 发消息…"));
        QCOMPARE(welcome::sendTooltip(QString()), QStringLiteral("选择工作目录"));
        // Padding and top space are clamped between the values given for a very small and a very
        // large size.
        QCOMPARE(welcome::horizontalPadding(100), 24.0);
        QCOMPARE(welcome::horizontalPadding(2000), 44.0);
        QCOMPARE(welcome::topSpace(200), 56.0);
        QCOMPARE(welcome::topSpace(1000), 160.0);
    }

    void inspectorStoreParksWhileHidden()
    {
        InspectorStore store;
        QSignalSpy transcripts(&store, &InspectorStore::transcriptChanged);
        // The reset emits its own transcript change, so the spy is cleared before counting.
        store.reset(QStringLiteral("s1"), std::nullopt);
        transcripts.clear();
        Job job;
        job.id = QStringLiteral("j1");
        // false means hidden: the report is parked rather than applied, and a later parked report
        // replaces the earlier one, so j2 is kept.
        store.report(QStringLiteral("s1"), false, std::nullopt, std::nullopt, job, QVariant(1));
        job.id = QStringLiteral("j2");
        store.report(QStringLiteral("s1"), false, std::nullopt, std::nullopt, job, QVariant(2));
        QCOMPARE(transcripts.count(), 0);
        QVERIFY(!store.job());
        QCOMPARE(store.pending()->job->id, QStringLiteral("j2"));
        // Flushing happens only for the parked conversation's own id; no id or another id keeps it
        // parked.
        store.flushPendingIfNeeded(std::nullopt);
        QVERIFY(store.pending());
        store.flushPendingIfNeeded(QStringLiteral("other"));
        QVERIFY(store.pending());
        // Flushing for s1 applies the parked job and its progress and empties the pending slot.
        store.flushPendingIfNeeded(QStringLiteral("s1"));
        QVERIFY(!store.pending());
        QCOMPARE(store.job()->id, QStringLiteral("j2"));
        QCOMPARE(store.progress(), std::optional<QVariant>(QVariant(2)));
    }

    void inspectorStoreFollowsTheSelection()
    {
        InspectorStore store;
        store.reset(QStringLiteral("s1"), std::nullopt);
        store.report(QStringLiteral("s1"), false, std::nullopt, std::nullopt, Job{}, std::nullopt);
        EditorSession editor;
        editor.status = QStringLiteral("open");
        // Selecting another conversation drops what was parked for the old one and takes the new
        // editor session.
        store.reset(QStringLiteral("s2"), editor);
        QVERIFY(!store.pending()); // the parked snapshot of s1 is gone
        QCOMPARE(store.editor(), std::optional<EditorSession>(editor));
        // A late report of the previous conversation is ignored.
        Job late;
        late.id = QStringLiteral("late");
        // Reports are matched against the current conversation, so s1's report is ignored even
        // when visible.
        store.report(QStringLiteral("s1"), true, std::nullopt, std::nullopt, late, std::nullopt);
        QVERIFY(!store.job());
        store.report(QStringLiteral("s2"), true, std::nullopt, std::nullopt, late, std::nullopt);
        QCOMPARE(store.job()->id, QStringLiteral("late"));
        // Equal editor sessions and progress do not notify; quotes always do.
        QSignalSpy editors(&store, &InspectorStore::editorChanged);
        QSignalSpy quotes(&store, &InspectorStore::quoteChanged);
        // Setting an equal editor session emits nothing; quoting emits on every call, even with
        // the same text.
        store.setEditor(store.editor());
        QCOMPARE(editors.count(), 0);
        store.quoteText(QStringLiteral("x"));
        store.quoteText(QStringLiteral("x"));
        QCOMPARE(quotes.count(), 2);
        // Clearing the selection empties editor, job, transcript and progress, but the quote is
        // kept.
        store.reset(std::nullopt, std::nullopt);
        QVERIFY(!store.editor() && !store.job() && !store.transcript() && !store.progress());
        QVERIFY(store.quote().has_value());
    }

    void sheetKinds()
    {
        // Every kind round-trips through its raw value.
        for (SheetKind sheet : sheetkind::allCases)
            QCOMPARE(sheetkind::fromRawValue(sheetkind::rawValue(sheet)), std::optional<SheetKind>(sheet));
        // Raw values are matched exactly: a different capitalization is not accepted.
        QCOMPARE(sheetkind::fromRawValue(QStringLiteral("Settings")), std::nullopt);
        QCOMPARE(sheetkind::selfSized().size(), 9);
        QCOMPARE(sheetkind::size(SheetKind::recovery).minimum, std::optional<QSize>(QSize(470, 420)));
        QCOMPARE(sheetkind::size(SheetKind::settings).minimum, std::optional<QSize>(QSize(640, 640)));
        QCOMPARE(sheetkind::size(SheetKind::settings).ideal, std::optional<QSize>(QSize(700, 780)));
        // Some kinds have no minimum size at all.
        QVERIFY(!sheetkind::size(SheetKind::focusInbox).minimum);
    }

    void trayMenuItems()
    {
        Chinese environment;
        // The status text passed first becomes the first item, followed by a separator and then
        // the chat item; quitting is always last.
        auto items = traymenu::items(QStringLiteral("本机未连接"), std::nullopt, 0);
        QCOMPARE(items.first().text, QStringLiteral("本机未连接"));
        QCOMPARE(items[1].kind, traymenu::Item::Kind::separator);
        QCOMPARE(items[2].text, QStringLiteral("打开对话"));
        QCOMPARE(items.last().text, QStringLiteral("退出 Razedu CLI"));
        // With a host name, that name takes the second slot, and a positive waiting count adds an
        // item at index 3 that opens the chat.
        items = traymenu::items(QStringLiteral("h"), QStringLiteral("demo"), 3);
        QCOMPARE(items[1].text, QStringLiteral("demo"));
        QCOMPARE(items[3].text, QStringLiteral("3 个会话等你处理"));
        QCOMPARE(items[3].action, QStringLiteral("chat"));
        // A zero count gives the plain symbol, a positive one the filled variant.
        QCOMPARE(traymenu::symbol(0), QStringLiteral("terminal"));
        QCOMPARE(traymenu::symbol(3), QStringLiteral("terminal.fill"));
        QCOMPARE(traymenu::countText(3), QStringLiteral("3"));
    }
};

} // namespace testwindowrules

// The rules need no window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(testwindowrules::TestWindowRules)
#include "TestWindowRules.moc"

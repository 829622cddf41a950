// The lines of the sidebar's list area made from the derived inputs: the
// conversations perspective with its pinned block and sections, the projects
// perspective with its tiers and open projects, the empty texts, and the
// conversations the entries point to outliving the inputs they came from.
#include "TestEnvironment.h"
#include "window/SidebarList.h"
#include "window/core/SidebarEntries.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"
#include "library/core/ConversationLibrary.h"

#include <QtTest>

namespace testsidebarentries {

namespace {
// The source texts are Chinese; the tables would translate them.
struct Chinese
{
    // Builds sidebar::entries from hand-made SidebarInputs and a SidebarEntriesSource, turns the
    // result into one short string per entry with describe, and compares those strings with each
    // data row's expected list. The helpers conversation and group make plain values.
    // conversationInputs makes its sections point into a shared rowSource list, so no entry points
    // into a temporary. memberCapsules is the exception: it goes through sidebar::derive and a
    // real ConversationLibrary, so its counts and its nesting come from the library. The last two
    // tests check that sidebar::sameReading looks at each value, and that the conversations the
    // entries reach stay readable once the inputs are gone.
    TestEnvironment environment;
    // Choosing Chinese keeps each localized text equal to its source string, so the expected
    // titles such as 置顶 and 项目 can be written exactly as they appear in the code under test.
    Chinese() { environment.localization().setLanguage(Language::chinese); }
};

// A fixed moment, two hours after the 10:00Z updatedAt that conversation() sets, so results never
// depend on the real clock. It is converted to local time because the source's now is read as a
// local moment.
const QDateTime now =
    QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate).toLocalTime();

// Makes a minimal conversation under account a1, titled "会话 <id>", updated at 10:00Z, with one
// user turn. Its projectKey equals its cwd, so conversations with the same path share a project. A
// parent id makes it a member of that parent, as d is of a in projects().
Conversation conversation(const QString &id, const QString &cwd, std::optional<QString> parent = std::nullopt)
{
    Conversation c;
    c.id = id;
    c.accountId = QStringLiteral("a1");
    c.title = QStringLiteral("会话 ") + id;
    c.cwd = cwd;
    c.projectKey = cwd;
    c.updatedAt = QStringLiteral("2026-03-10T10:00:00Z");
    c.parentId = std::move(parent);
    c.userTurns = 1;
    return c;
}

// The id and the location are both the path, so the checks below can recognise an entry's project
// by group->id alone.
ProjectGroup group(const QString &location, const QList<Conversation> &sessions)
{
    ProjectGroup g;
    g.id = location;
    g.location = location;
    g.sessions = sessions;
    return g;
}

// The conversations perspective over `matching`: the first `pinned` of them
// pinned, the rest in the sections named by `sections` ("id:title", or "id"
// for a section without a heading), one conversation each in order.
SidebarInputs conversationInputs(const QList<Conversation> &matching, int pinned, const QStringList &sections)
{
    // Only the fields the conversations perspective reads are filled; everything else keeps its
    // default.
    SidebarInputs inputs;
    inputs.matchingConversations = matching;
    // mid(0, pinned) takes the first `pinned` conversations, so pinned 0 gives an empty pinned
    // list and pinned 3 of 3 gives all of them.
    inputs.pinnedConversations = matching.mid(0, pinned);
    // rowSource owns its own copy of `matching`. The sections below keep pointers into that copy,
    // so it must not be resized afterwards, and whatever holds the inputs keeps the copy alive.
    inputs.rowSource = std::make_shared<const QList<Conversation>>(matching);
    for (int i = 0; i < sections.size(); ++i) {
        // "date-today:今天" splits into an id and a title; "all" gives a single part, so that
        // section keeps an empty title and gets no heading entry, as the second data row expects.
        const QStringList parts = sections[i].split(u':');
        SidebarRefSection section;
        section.id = parts[0];
        if (parts.size() > 1)
            section.title = parts[1];
        // Section i gets the conversation right after the pinned ones. For example, with pinned 1
        // and two sections, section 0 gets index 1 (b) and section 1 gets index 2 (c). The caller
        // must pass no more sections than there are unpinned conversations.
        section.rows = {&(*inputs.rowSource)[pinned + i]};
        inputs.sections.append(section);
    }
    return inputs;
}

// Each entry as one short line: headers and sections with their ids, rows
// as "<id>@<block>", projects with "open" and their conversations indented.
QStringList describe(const QList<SidebarEntry> &entries)
{
    QStringList out;
    for (const SidebarEntry &e : entries) {
        switch (e.kind) {
        case SidebarEntry::Kind::header:
            // The count is added in parentheses only when it is set, giving
            // "header-conversations(3)". emptyTexts expects the bare id over an empty list.
            out.append(e.id + (e.count ? QStringLiteral("(%1)").arg(*e.count) : QString()));
            break;
        case SidebarEntry::Kind::section:
            // Entry ids carry a "section-" prefix while the block names on rows stay bare, which
            // is how "section-date-today:今天" and "b@date-today" appear in one list.
            out.append(e.id + u':' + e.title);
            break;
        case SidebarEntry::Kind::conversation:
            // The block is the section a row sits in, so one pinned a becomes "a@pinned".
            out.append(e.conversation->id + u'@' + e.block);
            break;
        case SidebarEntry::Kind::project:
            // " open" is added only for an expanded project, or for any project while searching.
            out.append(e.id + (e.open ? QStringLiteral(" open") : QString()));
            break;
        case SidebarEntry::Kind::projectSession:
            // Two spaces set a project's conversations apart from the project line above them.
            out.append(QStringLiteral("  ") + e.conversation->id);
            break;
        case SidebarEntry::Kind::empty:
            // An empty entry is checked by its id here; its text is checked separately, through
            // its title.
            out.append(e.id);
            break;
        }
    }
    return out;
}

SidebarEntriesSource source()
{
    // Already synced, with a host that keeps library values, at the fixed now. Each test then
    // overrides only the fields it varies.
    SidebarEntriesSource s;
    s.synced = true;
    s.libraryValuesSupported = true;
    s.now = now;
    return s;
}
} // namespace

class TestSidebarEntries : public QObject
{
    Q_OBJECT

private slots:
    void conversations_data()
    {
        QTest::addColumn<int>("pinned");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("expected");
        // One pinned: a opens the pinned block, and b and c each fill one dated section in order,
        // after each section's heading.
        QTest::newRow("pinned block and two sections")
            << 1 << QStringList{"date-today:今天", "date-earlier:更早"}
            << QStringList{"header-conversations(3)", "section-pinned:置顶", "a@pinned",
                           "section-date-today:今天", "b@date-today",        "section-date-earlier:更早",
                           "c@date-earlier"};
        // Without grouping the one section has no heading; without pins no block.
        QTest::newRow("one section without a heading")
            << 0 << QStringList{"all", "all", "all"}
            << QStringList{"header-conversations(3)", "a@all", "b@all", "c@all"};
        // With all three pinned, no sections are given and the pinned block holds every row; the
        // header still counts three.
        QTest::newRow("everything pinned") << 3 << QStringList()
                                           << QStringList{"header-conversations(3)", "section-pinned:置顶",
                                                          "a@pinned", "b@pinned", "c@pinned"};
    }
    void conversations()
    {
        QFETCH(int, pinned);
        QFETCH(QStringList, sections);
        // Set before the entries are made, because their titles are localized while they are
        // built.
        Chinese chinese;
        const QList<Conversation> matching{conversation("a", "/work/alpha"), conversation("b", "/work/beta"),
                                           conversation("c", "/work/alpha")};
        // The inputs are a temporary here, but the sections point into the rowSource it owns.
        const SidebarEntries entries =
            sidebar::entries(conversationInputs(matching, pinned, sections), source());
        // QTEST reads the "expected" column of the current data row and compares the described
        // entries with it.
        QTEST(describe(entries.entries), "expected");
    }

    void emptyTexts_data()
    {
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("conversations");
        QTest::addColumn<QString>("projects");
        // Unsynced: both lists show the loading text, whatever the query.
        QTest::newRow("before the first load") << false << ""
                                               << "正在读取项目…"
                                               << "正在读取项目…";
        // Synced, with no query and nothing listed, gives the "no conversations / no projects yet"
        // texts.
        QTest::newRow("an empty library") << true << ""
                                          << "还没有会话"
                                          << "还没有项目";
        // A query with nothing found switches to the no-match texts; the projects list mentions
        // conversations too, because it searches both.
        QTest::newRow("a search without matches") << true << "zz"
                                                  << "没有匹配的会话"
                                                  << "没有匹配的项目或会话";
    }
    void emptyTexts()
    {
        QFETCH(bool, synced);
        QFETCH(QString, query);
        Chinese chinese;
        // Empty inputs apart from the query, with the projects list shown, so both lists fall back
        // to their empty entries.
        SidebarInputs inputs;
        inputs.trimmedQuery = query;
        inputs.showsProjects = true;
        SidebarEntriesSource s = source();
        // Only synced and the query differ between the rows; together they choose which of the
        // three texts appears.
        s.synced = synced;
        s.query = query;
        const SidebarEntries made = sidebar::entries(inputs, s);
        const QList<SidebarEntry> &entries = made.entries;
        // The conversations header shows no count over an empty list.
        QCOMPARE(describe(entries),
                 (QStringList{"header-conversations", "empty-conversations", "empty-projects"}));
        // entries[1] is the conversations' empty entry and entries[2] the projects'; each one
        // carries its text in its title.
        QTEST(entries[1].title, "conversations");
        QTEST(entries[2].title, "projects");
    }

    void projects_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // Pinned tier first; an expanded project lists its conversations in
        // the workspace's nesting (here: reversed).
        QTest::newRow("one expanded") << "" << QStringList{"tier-pinned(1)",
                                                           "project-/work/beta",
                                                           "tier-regular(1)",
                                                           "project-/work/alpha open",
                                                           "  d",
                                                           "  a"};
        // While searching every project is open and lists its matches flat.
        QTest::newRow("searching") << "a"
                                   << QStringList{"tier-pinned(1)",
                                                  "project-/work/beta open",
                                                  "  b",
                                                  "tier-regular(1)",
                                                  "project-/work/alpha open",
                                                  "  a",
                                                  "  d"};
    }
    void projects()
    {
        QFETCH(QString, query);
        Chinese chinese;
        SidebarInputs inputs;
        // Only the projects perspective, so no conversations header appears among the entries.
        inputs.showsConversations = false;
        inputs.showsProjects = true;
        inputs.trimmedQuery = query;
        // d names a as its parent, so alpha holds a parent and its member, while beta holds one
        // lone conversation.
        inputs.matches = {group("/work/alpha", {conversation("a", "/work/alpha"),
                                                conversation("d", "/work/alpha", QStringLiteral("a"))}),
                          group("/work/beta", {conversation("b", "/work/beta")})};
        // Only alpha has a hint; beta's project entry must carry no hint at all.
        inputs.hints = {{QStringLiteral("/work/alpha"), QStringLiteral("~/work")}};
        SidebarEntriesSource s = source();
        // Pinning beta puts it in the pinned tier, which comes before the regular one.
        s.library.pinnedProjects = {QStringLiteral("/work/beta")};
        // Only alpha is expanded; beta shows its conversation only while a search opens every
        // project.
        s.expanded = {QStringLiteral("/work/alpha")};
        s.query = query;
        // Selecting d must flag d's row alone as selected.
        s.selectedID = QStringLiteral("d");
        // A reversing nesting makes its use visible in the order: [a, d] comes back as [d, a].
        s.nested = [](const QList<Conversation> &list) {
            QList<Conversation> reversed(list.rbegin(), list.rend());
            return reversed;
        };
        // The entries point into `made.rows`: it lives as long as they are read.
        const SidebarEntries made = sidebar::entries(inputs, s);
        const QList<SidebarEntry> &entries = made.entries;
        QTEST(describe(entries), "expected");

        // Checks each entry by kind: the insets and titles of the tier headers, the tier of each
        // project and of its conversations, the hint only on alpha, and the selection only on d.
        for (const SidebarEntry &e : entries) {
            if (e.kind == SidebarEntry::Kind::header) {
                // The pinned tier's header has a 10 top inset; the regular tier's has 14.
                QCOMPARE(e.topInset, e.id == u"tier-pinned" ? 10.0 : 14.0);
                QCOMPARE(e.title, e.id == u"tier-pinned" ? QStringLiteral("置顶") : QStringLiteral("项目"));
            }
            if (e.kind == SidebarEntry::Kind::project || e.kind == SidebarEntry::Kind::projectSession)
                QCOMPARE(e.pinnedTier, e.group->id == u"/work/beta");
            if (e.kind == SidebarEntry::Kind::project)
                QCOMPARE(e.hint, e.group->id == u"/work/alpha"
                                     ? std::optional<QString>(QStringLiteral("~/work"))
                                     : std::nullopt);
            if (e.kind == SidebarEntry::Kind::projectSession)
                QCOMPARE(e.flags.selected, e.conversation->id == u"d");
        }
    }

    // A parent's row carries the count of its members in its list and
    // whether they show; the members follow it, as members, only while it is
    // expanded, each parent on its own. A search lists the matches flat and
    // without capsules in the conversations list; under a project the
    // capsule counts the project's listed conversations.
    void memberCapsules_data()
    {
        QTest::addColumn<SidebarPerspective>("perspective");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expanded");
        QTest::addColumn<QStringList>("pinned");
        QTest::addColumn<QStringList>("expected");
        const auto conversations = SidebarPerspective::conversations;
        const auto projects = SidebarPerspective::projects;
        // Each row prints as its id, then "[count+]" or "[count-]" when it has members (shown or
        // hidden), with ">" in front of a member row. Collapsed: p hides its 3 members and q its 1
        // member.
        QTest::newRow("collapsed") << conversations << "" << QStringList() << QStringList()
                                   << QStringList{"x", "p[3-]", "q[1-]"};
        QTest::newRow("one parent shown") << conversations << "" << QStringList{"p"} << QStringList()
                                          << QStringList{"x", "p[3+]", ">m1", ">m2", ">m3", "q[1-]"};
        QTest::newRow("both shown") << conversations << "" << QStringList{"p", "q"} << QStringList()
                                    << QStringList{"x", "p[3+]", ">m1", ">m2", ">m3", "q[1+]", ">r"};
        // Expanding a conversation without members changes nothing.
        QTest::newRow("a lone conversation expanded")
            << conversations << "" << QStringList{"x"} << QStringList() << QStringList{"x", "p[3-]", "q[1-]"};
        // "接口" appears only in the titles of m1 to m3, so only the members are listed, with no
        // parent and no capsule.
        QTest::newRow("searching") << conversations << "接口" << QStringList{"p"} << QStringList()
                                   << QStringList{"m1", "m2", "m3"};
        // "支付" matches p's title as well as the three members, so all four are listed flat.
        QTest::newRow("searching a parent and its members")
            << conversations << "支付" << QStringList{"p"} << QStringList()
            << QStringList{"p", "m1", "m2", "m3"};
        // A pinned row stands on its own: no capsule; its member is a row of
        // its own among the others, not indented under a row above it; a
        // pinned member is not counted under its parent.
        QTest::newRow("pinned parent") << conversations << "" << QStringList{"q"} << QStringList{"q"}
                                       << QStringList{"q", "x", "p[3-]", "r"};
        // Pinning m2 takes it out of p's members: the count drops from 3 to 2, and m1 and m3
        // remain under p.
        QTest::newRow("pinned member") << conversations << "" << QStringList{"p"} << QStringList{"m2"}
                                       << QStringList{"m2", "x", "p[2+]", ">m1", ">m3", "q[1-]"};
        // Without a search, the projects perspective lists the same parent and members as the
        // conversations perspective does.
        QTest::newRow("under a project") << projects << "" << QStringList{"p"} << QStringList()
                                         << QStringList{"x", "p[3+]", ">m1", ">m2", ">m3", "q[1-]"};
        // Flat and unindented; the capsule still counts the project's matches.
        QTest::newRow("under a project, searching") << projects << "支付" << QStringList{"p"} << QStringList()
                                                    << QStringList{"p[3+]", "m1", "m2", "m3"};
    }
    void memberCapsules()
    {
        QFETCH(SidebarPerspective, perspective);
        QFETCH(QString, query);
        QFETCH(QStringList, expanded);
        QFETCH(QStringList, pinned);
        Chinese chinese;
        Workspace workspace;
        ConversationLibrary library(workspace);
        // Each expanded id is toggled once from collapsed; toggling x, which has no members,
        // changes nothing.
        for (const QString &id : expanded)
            library.toggleMembers(id);
        // All conversations share /work/pay, so the projects perspective puts them in one project.
        const auto at = [](const QString &id, const QString &title, const QString &time,
                           std::optional<QString> parent = std::nullopt) {
            Conversation c = conversation(id, QStringLiteral("/work/pay"), std::move(parent));
            c.title = title;
            c.updatedAt = time;
            return c;
        };
        SidebarSource read;
        // The members are given as m3, m1, m2 with times 10:00, 08:00, 09:00, while the expected
        // rows list them as m1, m2, m3.
        read.sessions = {at("x", "修复登录跳转", "2026-03-10T11:30:00Z"),
                         at("p", "重构支付模块", "2026-03-10T11:00:00Z"),
                         at("m3", "支付：迁移数据接口", "2026-03-10T10:00:00Z", QStringLiteral("p")),
                         at("m1", "支付：拆分接口", "2026-03-10T08:00:00Z", QStringLiteral("p")),
                         at("m2", "支付：补测试接口", "2026-03-10T09:00:00Z", QStringLiteral("p")),
                         at("q", "整理发布清单", "2026-03-10T07:00:00Z"),
                         at("r", "发布说明草稿", "2026-03-10T06:00:00Z", QStringLiteral("q"))};
        // One project that holds every session, including the members.
        read.projects = {group(QStringLiteral("/work/pay"), read.sessions)};
        // The pinned ids of the data row become the library's pinned sessions.
        read.library.pinnedSessions = QSet<QString>(pinned.begin(), pinned.end());
        read.libraryValuesSupported = true;
        // The nesting goes through the library, so what toggleMembers set up shapes the list.
        read.nested = [&library](const QList<Conversation> &list) { return library.nested(list); };
        SidebarViewState view;
        view.query = query;
        view.perspective = perspective;
        // No grouping, so no date sections come between the rows.
        view.grouping = SidebarGrouping::none;
        const SidebarInputs inputs = sidebar::derive(read, view, now);
        SidebarEntriesSource s = source();
        s.library = read.library;
        s.query = query;
        // The project /work/pay is always open, so in the projects perspective its conversations
        // are listed.
        s.expanded = {QStringLiteral("/work/pay")};
        // Read after the toggles above, so the source sees the parents expanded for this row.
        s.expandedParents = library.expandedParents();
        s.nested = read.nested;
        const SidebarEntries made = sidebar::entries(inputs, s);
        QStringList rows;
        for (const SidebarEntry &entry : made.entries) {
            // Headers, sections and projects have no conversation, so only conversation rows are
            // printed.
            if (!entry.conversation)
                continue;
            QString line = (entry.flags.member ? QStringLiteral(">") : QString()) + entry.conversation->id;
            if (entry.members > 0)
                line += QStringLiteral("[%1%2]")
                            .arg(entry.members)
                            .arg(entry.membersShown ? QStringLiteral("+") : QStringLiteral("-"));
            rows.append(line);
            // The count is the library's own.
            QList<Conversation> list = inputs.matchingConversations;
            list.removeIf([&](const Conversation &c) { return pinned.contains(c.id); });
            if (perspective == SidebarPerspective::projects)
                list = entry.group->sessions;
            if (entry.members > 0)
                QCOMPARE(entry.members, ConversationLibrary::members(entry.conversation->id, list).size());
            // A screen reader hears what the capsule does after the row's name.
            const QString description = [&] {
                SidebarListModel model;
                model.setEntries({entry}, made.rows);
                return model.index(0).data(Qt::AccessibleDescriptionRole).toString();
            }();
            // With members, the description reads 收起 (collapse) when they are shown and 展开
            // (expand) when they are hidden, with the count in it; without members it is empty.
            QCOMPARE(description, entry.members > 0
                                      ? L(entry.membersShown ? "收起 {0} 个子任务" : "展开 {0} 个子任务",
                                          QString::number(entry.members))
                                      : QString());
        }
        // While searching only what is listed counts, not where.
        QFETCH(QStringList, expected);
        // Both lists are sorted only while searching, so those rows compare as sets; without a
        // query the order must match exactly.
        if (!query.isEmpty()) {
            rows.sort();
            expected.sort();
        }
        QCOMPARE(rows, expected);
    }

    // Two readings make the same list area only when every value is alike;
    // the moment each was read at is no part of it.
    void sameReadingComparesEveryValue()
    {
        // A reading with two sessions, an account, and identity nesting on both the source and the
        // rows. Every change below starts from a copy of it.
        SidebarReading base;
        base.source.sessions = {conversation("a", "/work/alpha"), conversation("b", "/work/beta")};
        base.source.accountID = QStringLiteral("a1");
        base.source.nested = [](const QList<Conversation> &list) { return list; };
        base.rows = source();
        base.rows.nested = base.source.nested;

        using Change = std::function<void(SidebarReading &)>;
        // Each change alters exactly one value, of either the source, the view or the rows, and
        // each must make the readings differ.
        const QList<std::pair<const char *, Change>> changes{
            {"a session's title", [](SidebarReading &r) { r.source.sessions[1].title = QStringLiteral("改名"); }},
            {"one session less", [](SidebarReading &r) { r.source.sessions.removeLast(); }},
            {"projects", [](SidebarReading &r) { r.source.projects = {group("/work/alpha", {})}; }},
            {"project hints", [](SidebarReading &r) { r.source.projectHints.insert("/work/alpha", "work"); }},
            {"the library", [](SidebarReading &r) { r.source.library.pinnedSessions.insert("a"); }},
            {"values kept", [](SidebarReading &r) { r.source.libraryValuesSupported = true; }},
            {"the inbox", [](SidebarReading &r) { r.source.focus = FocusInbox(); }},
            {"the account", [](SidebarReading &r) { r.source.accountID = QStringLiteral("a2"); }},
            {"running", [](SidebarReading &r) { r.source.running.insert("a"); }},
            {"waiting", [](SidebarReading &r) { r.source.waiting.insert("a", "approval"); }},
            {"no nesting", [](SidebarReading &r) { r.source.nested = nullptr; }},
            {"the query", [](SidebarReading &r) { r.view.query = QStringLiteral("a"); }},
            {"the perspective", [](SidebarReading &r) { r.view.perspective = SidebarPerspective::projects; }},
            {"the grouping", [](SidebarReading &r) { r.view.grouping = SidebarGrouping::status; }},
            {"the sort", [](SidebarReading &r) { r.view.sort = SidebarSort::created; }},
            {"the direction", [](SidebarReading &r) { r.view.direction = SidebarDirection::ascending; }},
            {"the mark filter", [](SidebarReading &r) { r.view.markFilter = SessionMark::red; }},
            {"the rows' library", [](SidebarReading &r) { r.rows.library.pinnedSessions.insert("b"); }},
            {"the rows' values", [](SidebarReading &r) { r.rows.libraryValuesSupported = false; }},
            {"synced", [](SidebarReading &r) { r.rows.synced = false; }},
            {"the rows' running", [](SidebarReading &r) { r.rows.running.insert("b"); }},
            {"the rows' waiting", [](SidebarReading &r) { r.rows.waiting.insert("b", "question"); }},
            {"the selection", [](SidebarReading &r) { r.rows.selectedID = QStringLiteral("a"); }},
            {"the stored sort", [](SidebarReading &r) { r.rows.sort = SidebarSort::prompt; }},
            {"the typed query", [](SidebarReading &r) { r.rows.query = QStringLiteral(" a"); }},
            {"open projects", [](SidebarReading &r) { r.rows.expanded.insert("/work/alpha"); }},
            {"open parents", [](SidebarReading &r) { r.rows.expandedParents.insert("a"); }},
            {"the rows' nesting", [](SidebarReading &r) { r.rows.nested = nullptr; }},
        };
        // Compared both ways round, so the difference is found whichever side holds the changed
        // value.
        for (const auto &[what, change] : changes) {
            SidebarReading changed = base;
            change(changed);
            QVERIFY2(!sidebar::sameReading(base, changed), what);
            QVERIFY2(!sidebar::sameReading(changed, base), what);
        }

        // Moving now by an hour and rebuilding the sessions as a new list with the same values
        // must still count as the same reading: sessions are compared by value, not by sharing the
        // same list.
        SidebarReading later = base;
        later.rows.now = later.rows.now.addSecs(3600);
        // Built from the iterators, this list is a separate container holding equal conversations.
        later.source.sessions = QList<Conversation>(base.source.sessions.begin(), base.source.sessions.end());
        QVERIFY(sidebar::sameReading(base, later));
    }

    // The list model keeps the conversations alive through `rows`: the
    // entries stay readable after the inputs and the nesting's lists are gone.
    void entriesOutliveTheirInputs()
    {
        Chinese chinese;
        // Declared outside the inner block, so the entries outlive the inputs and the source that
        // made them.
        SidebarEntries entries;
        {
            // a is pinned and b fills the heading-less "all" section.
            SidebarInputs inputs = conversationInputs(
                {conversation("a", "/work/alpha"), conversation("b", "/work/beta")}, 1, {"all"});
            inputs.showsProjects = true;
            // alpha's project holds its own copy of a, separate from the conversations list.
            inputs.matches = {group("/work/alpha", {conversation("a", "/work/alpha")})};
            SidebarEntriesSource s = source();
            s.expanded = {QStringLiteral("/work/alpha")};
            // The nesting returns a fresh list each time, which is gone once the call that used it
            // returns.
            s.nested = [](const QList<Conversation> &list) { return QList<Conversation>(list); };
            entries = sidebar::entries(inputs, s);
        }
        QStringList titles;
        for (const SidebarEntry &e : std::as_const(entries.entries))
            if (e.conversation)
                titles.append(e.conversation->title);
        // a from the pinned block, b from "all", then a again from the open alpha project, all
        // read after their sources are gone.
        QCOMPARE(titles, (QStringList{"会话 a", "会话 b", "会话 a"}));
        // rows is what keeps those conversations alive.
        QVERIFY(entries.rows);
    }
};

} // namespace testsidebarentries

// No GUI application is needed: these tests build data and a list model, not widgets.
QTEST_GUILESS_MAIN(testsidebarentries::TestSidebarEntries)
#include "TestSidebarEntries.moc"

// The lines of the sidebar's list area made from the derived inputs: the
// conversations perspective with its pinned block and sections, the projects
// perspective with its tiers and open projects, the empty texts, and the
// conversations the entries point to outliving the inputs they came from.
#include "TestEnvironment.h"
#include "app/SidebarEntries.h"

#include <QtTest>

namespace {
// The source texts are Chinese; the tables would translate them.
struct Chinese
{
    // Setting the language in the constructor keeps Chinese for the whole test that holds this
    // value, so expected texts such as the section titles match.
    TestEnvironment environment;
    Chinese() { environment.localization().setLanguage(Language::chinese); }
};

// A fixed current time, converted to local time. Every conversation is updated two hours earlier,
// so date sections do not depend on when the test runs.
const QDateTime now =
    QDateTime::fromString(QStringLiteral("2026-03-10T12:00:00Z"), Qt::ISODate).toLocalTime();

// Each conversation gets one user turn, a title made from a fixed prefix plus its id, and a
// project key equal to its folder. Passing `parent` nests it under another conversation.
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

// The group's id and location are both the folder, so the entries' group ids can be compared with
// folder strings.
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
    SidebarInputs inputs;
    inputs.matchingConversations = matching;
    inputs.pinnedConversations = matching.mid(0, pinned);
    // The rows live in a shared copy of `matching`, and sections hold pointers into it. Those
    // pointers stay valid as long as `rowSource` is alive, not `matching`.
    inputs.rowSource = std::make_shared<const QList<Conversation>>(matching);
    for (int i = 0; i < sections.size(); ++i) {
        const QStringList parts = sections[i].split(u':');
        SidebarRefSection section;
        section.id = parts[0];
        if (parts.size() > 1)
            section.title = parts[1];
        // Section i takes the conversation right after the pinned ones. For example, with matching
        // [a, b, c], pinned 1 and two sections, the sections get b and c. The index stays in range
        // only while pinned plus the number of sections is at most the number of conversations.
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
            // A header is followed by its count in parentheses only when a count is set. The empty
            // case shows it without one.
            out.append(e.id + (e.count ? QStringLiteral("(%1)").arg(*e.count) : QString()));
            break;
        case SidebarEntry::Kind::section:
            out.append(e.id + u':' + e.title);
            break;
        case SidebarEntry::Kind::conversation:
            out.append(e.conversation->id + u'@' + e.block);
            break;
        case SidebarEntry::Kind::project:
            out.append(e.id + (e.open ? QStringLiteral(" open") : QString()));
            break;
        case SidebarEntry::Kind::projectSession:
            out.append(QStringLiteral("  ") + e.conversation->id);
            break;
        case SidebarEntry::Kind::empty:
            out.append(e.id);
            break;
        }
    }
    return out;
}

// The base source says the library is synced and library values are supported, and uses the fixed
// time. Tests override single fields from it.
SidebarEntriesSource source()
{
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
        // a is pinned and shown under the pinned heading; b and c each go to their own dated
        // section.
        QTest::newRow("pinned block and two sections")
            << 1 << QStringList{"date-today:今天", "date-earlier:更早"}
            << QStringList{"header-conversations(3)", "section-pinned:置顶", "a@pinned",
                           "section-date-today:今天", "b@date-today",        "section-date-earlier:更早",
                           "c@date-earlier"};
        // Without grouping the one section has no heading; without pins no block.
        QTest::newRow("one section without a heading")
            << 0 << QStringList{"all", "all", "all"}
            << QStringList{"header-conversations(3)", "a@all", "b@all", "c@all"};
        // With all three pinned, the section list is empty and every row sits in the pinned block.
        QTest::newRow("everything pinned") << 3 << QStringList()
                                           << QStringList{"header-conversations(3)", "section-pinned:置顶",
                                                          "a@pinned", "b@pinned", "c@pinned"};
    }
    void conversations()
    {
        QFETCH(int, pinned);
        QFETCH(QStringList, sections);
        Chinese chinese;
        const QList<Conversation> matching{conversation("a", "/work/alpha"), conversation("b", "/work/beta"),
                                           conversation("c", "/work/alpha")};
        // The entries are built from conversations only; the projects perspective keeps its
        // default.
        const SidebarEntries entries =
            sidebar::entries(conversationInputs(matching, pinned, sections), source());
        QTEST(describe(entries.entries), "expected");
    }

    void emptyTexts_data()
    {
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("conversations");
        QTest::addColumn<QString>("projects");
        // Before the first sync, both perspectives show the loading text instead of "empty".
        QTest::newRow("before the first load") << false << ""
                                               << "正在读取项目…"
                                               << "正在读取项目…";
        QTest::newRow("an empty library") << true << ""
                                          << "还没有会话"
                                          << "还没有项目";
        QTest::newRow("a search without matches") << true << "zz"
                                                  << "没有匹配的会话"
                                                  << "没有匹配的项目或会话";
    }
    void emptyTexts()
    {
        QFETCH(bool, synced);
        QFETCH(QString, query);
        Chinese chinese;
        SidebarInputs inputs;
        // The query is set both in the inputs and in the source, and the empty texts depend on the
        // query being non-empty.
        inputs.trimmedQuery = query;
        inputs.showsProjects = true;
        SidebarEntriesSource s = source();
        s.synced = synced;
        s.query = query;
        const SidebarEntries made = sidebar::entries(inputs, s);
        const QList<SidebarEntry> &entries = made.entries;
        // The conversations header shows no count over an empty list.
        QCOMPARE(describe(entries),
                 (QStringList{"header-conversations", "empty-conversations", "empty-projects"}));
        // Entry 0 is the header, so entries 1 and 2 are the empty lines of conversations and
        // projects.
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
        inputs.showsConversations = false;
        inputs.showsProjects = true;
        inputs.trimmedQuery = query;
        // d is the child of a in alpha, and beta holds b. The hint gives alpha a short location.
        inputs.matches = {group("/work/alpha", {conversation("a", "/work/alpha"),
                                                conversation("d", "/work/alpha", QStringLiteral("a"))}),
                          group("/work/beta", {conversation("b", "/work/beta")})};
        inputs.hints = {{QStringLiteral("/work/alpha"), QStringLiteral("~/work")}};
        SidebarEntriesSource s = source();
        // beta is pinned, so it forms the pinned tier. Only alpha is expanded, and d is the
        // selected conversation.
        s.library.pinnedProjects = {QStringLiteral("/work/beta")};
        s.expanded = {QStringLiteral("/work/alpha")};
        s.query = query;
        s.selectedID = QStringLiteral("d");
        // The nesting here just reverses the list. Without a search, expanded alpha therefore
        // lists d before a; while searching the matches stay in input order, a then d.
        s.nested = [](const QList<Conversation> &list) {
            QList<Conversation> reversed(list.rbegin(), list.rend());
            return reversed;
        };
        // The entries point into `made.rows`: it lives as long as they are read.
        const SidebarEntries made = sidebar::entries(inputs, s);
        const QList<SidebarEntry> &entries = made.entries;
        QTEST(describe(entries), "expected");

        for (const SidebarEntry &e : entries) {
            if (e.kind == SidebarEntry::Kind::header) {
                // The pinned tier's header sits 10 down and the regular tier's 14, each with its
                // own title.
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

    // The list model keeps the conversations alive through `rows`: the
    // entries stay readable after the inputs and the nesting's lists are gone.
    void entriesOutliveTheirInputs()
    {
        Chinese chinese;
        // Declared outside the block, so the entries are read after the inputs, the source and the
        // nesting lambda are destroyed.
        SidebarEntries entries;
        {
            SidebarInputs inputs = conversationInputs(
                {conversation("a", "/work/alpha"), conversation("b", "/work/beta")}, 1, {"all"});
            inputs.showsProjects = true;
            inputs.matches = {group("/work/alpha", {conversation("a", "/work/alpha")})};
            SidebarEntriesSource s = source();
            s.expanded = {QStringLiteral("/work/alpha")};
            s.nested = [](const QList<Conversation> &list) { return QList<Conversation>(list); };
            entries = sidebar::entries(inputs, s);
        }
        QStringList titles;
        for (const SidebarEntry &e : std::as_const(entries.entries))
            if (e.conversation)
                titles.append(e.conversation->title);
        QCOMPARE(titles, (QStringList{"会话 a", "会话 b", "会话 a"}));
        // `rows` must be set, since it is what keeps the conversations the entries point to alive.
        QVERIFY(entries.rows);
    }
};

QTEST_GUILESS_MAIN(TestSidebarEntries)
#include "TestSidebarEntries.moc"

/*
 * Checks how ProjectGroup::collect turns conversations and library settings into folder groups,
 * how groups are named and classed as ungrouped, how directoryHints tells apart groups sharing a
 * last folder name, and how matching and projecttier::split filter and tier groups. The collect
 * rows give conversations, known projects and pins, and compare the result flattened into
 * id=members strings, so both group order and member order are checked. Each test first creates a
 * TestEnvironment.
 */
#include "TestEnvironment.h"
#include "TemporaryHome.h"
#include "model/LibrarySettings.h"
#include "workspace/ProjectGroup.h"

#include <QtTest>

namespace testprojectgroup {

namespace {
// The title is "title " followed by the id, which matchingAndTiers searches for; cwd stays unset
// unless given, as for conversations known only by project key.
Conversation conversation(const QString &id, const QString &projectKey, std::optional<QString> cwd = std::nullopt)
{
    Conversation c;
    c.id = id;
    c.accountId = QStringLiteral("a");
    c.title = QStringLiteral("title ") + id;
    c.projectKey = projectKey;
    c.cwd = std::move(cwd);
    return c;
}

// Flattens each group to its id, an equals sign and its conversation ids joined by commas, for
// example /a=3,1,2; a group with no conversations ends in a bare equals sign.
QStringList ids(const QList<ProjectGroup> &groups)
{
    QStringList out;
    for (const ProjectGroup &group : groups)
        out.append(group.id + QLatin1Char('=') + [&] {
            QStringList members;
            for (const Conversation &c : group.sessions)
                members.append(c.id);
            return members.join(QLatin1Char(','));
        }());
    return out;
}
} // namespace

class TestProjectGroup : public QObject
{
    Q_OBJECT

    // Nothing a test does may reach the real home or data folders.
    TemporaryHome m_home;

private slots:
    void collect_data()
    {
        QTest::addColumn<QList<Conversation>>("conversations");
        QTest::addColumn<QStringList>("projects");
        QTest::addColumn<QStringList>("pinnedProjects");
        QTest::addColumn<QStringList>("pinnedSessions");
        QTest::addColumn<QStringList>("expected");

        // A trailing slash, a doubled slash and a trailing dot are all dropped, so both folders
        // collapse to /Users/a/proj.
        QTest::newRow("spellings of one folder make one group")
            << QList<Conversation>{conversation("1", "p", "/Users/a/proj/"), conversation("2", "p", "/Users/a//proj/.")}
            << QStringList() << QStringList() << QStringList() << QStringList{"/Users/a/proj=1,2"};
        // The conversation without a folder shares key p with one known folder and joins that
        // folder's group.
        QTest::newRow("a project key known in one folder joins it")
            << QList<Conversation>{conversation("1", "p", "/x/p"), conversation("2", "p")} << QStringList()
            << QStringList() << QStringList() << QStringList{"/x/p=1,2"};
        // With p seen in both /x/p and /y/p, the folderless conversation gets a group of its own
        // keyed key:p.
        QTest::newRow("a project key known in two folders groups by key")
            << QList<Conversation>{conversation("1", "p", "/x/p"), conversation("2", "p", "/y/p"),
                                   conversation("3", "p")}
            << QStringList() << QStringList() << QStringList() << QStringList{"/x/p=1", "/y/p=2", "key:p=3"};
        // Padding, letter case and several placeholder names all map to the same key:__no_repo__
        // group.
        QTest::newRow("placeholder keys go to the catch-all group")
            << QList<Conversation>{conversation("1", " No-Repo "), conversation("2", "antigravity"),
                                   conversation("3", "无项目")}
            << QStringList() << QStringList() << QStringList() << QStringList{"key:__no_repo__=1,2,3"};
        // The known /a/ is kept apart from /a rather than merged. The empty known and pinned
        // folders come first in sorted order, /a with its conversation follows, and the pinned
        // key:p forms no group here.
        QTest::newRow("known projects come first, sorted, without duplicates")
            << QList<Conversation>{conversation("1", "p", "/a")} << QStringList{"/b", "/a", "/a/"}
            << QStringList{"key:p", "/c"} << QStringList() << QStringList{"/a/=", "/b=", "/c=", "/a=1"};
        // Only the pinned conversation 3 moves to the front; 1 and 2 follow in their given order.
        QTest::newRow("pinned conversations lead their group, others keep order")
            << QList<Conversation>{conversation("1", "p", "/a"), conversation("2", "p", "/a"),
                                   conversation("3", "p", "/a")}
            << QStringList() << QStringList() << QStringList{"3"} << QStringList{"/a=3,1,2"};
    }

    void collect()
    {
        QFETCH(QList<Conversation>, conversations);
        QFETCH(QStringList, projects);
        QFETCH(QStringList, pinnedProjects);
        QFETCH(QStringList, pinnedSessions);
        QFETCH(QStringList, expected);
        TestEnvironment environment;
        LibrarySettings library;
        library.projects = QSet<QString>(projects.begin(), projects.end());
        library.pinnedProjects = QSet<QString>(pinnedProjects.begin(), pinnedProjects.end());
        library.pinnedSessions = QSet<QString>(pinnedSessions.begin(), pinnedSessions.end());
        QCOMPARE(ids(ProjectGroup::collect(conversations, library)), expected);
    }

    void namesAndPlaceholders()
    {
        TestEnvironment environment;
        // name() gives the last folder of a path, ignoring a trailing slash, keeps / for the root,
        // and gives p for the key group key:p.
        QCOMPARE((ProjectGroup{"/", "/", {}}.name()), QStringLiteral("/"));
        QCOMPARE((ProjectGroup{"/a/", "/a/", {}}.name()), QStringLiteral("a"));
        QCOMPARE((ProjectGroup{"key:p", "p", {}}.name()), QStringLiteral("p"));
        // The catch-all key group is ungrouped, while a folder path whose text reads like a
        // placeholder is not.
        QVERIFY((ProjectGroup{"key:__no_repo__", "无项目", {}}.isUngrouped()));
        QVERIFY(!(ProjectGroup{"/outside of project", "/outside of project", {}}.isUngrouped()));
    }

    void directoryHints_data()
    {
        QTest::addColumn<QStringList>("locations");
        QTest::addColumn<QStringList>("hints"); // one per location, "-" for none
        QTest::newRow("a name used once has no hint") << QStringList{"/a/x/app", "/b/y/web"} << QStringList{"-", "-"};
        // One shared parent x is not enough to tell the two apart, so each hint goes up to the
        // first parent that differs.
        QTest::newRow("shortest distinguishing parents")
            << QStringList{"/a/x/app", "/b/x/app"} << QStringList{"a/x", "b/x"};
        // /x/app has no parent beyond x, so its hint is its whole parent path with the leading
        // slash, while the other needs y/x.
        QTest::newRow("a parent list that is a tail of another")
            << QStringList{"/x/app", "/y/x/app"} << QStringList{"/x", "y/x"};
        // A folder directly under the root gets / as its hint.
        QTest::newRow("directly under the root") << QStringList{"/app", "/z/app"} << QStringList{"/", "z"};
        // A location without a leading slash gets a fixed localized text in place of a parent
        // path.
        QTest::newRow("an old record without a folder")
            << QStringList{"app", "/z/app"} << QStringList{"旧记录 · 目录未知", "z"};
    }

    void directoryHints()
    {
        QFETCH(QStringList, locations);
        QFETCH(QStringList, hints);
        TestEnvironment environment;
        QList<ProjectGroup> groups;
        for (const QString &location : locations)
            groups.append(ProjectGroup{location, location, {}});
        const auto computed = ProjectGroup::directoryHints(groups);
        // Locations without a hint are missing from the result and read as -, and both sides go
        // through the same localization before comparing.
        for (qsizetype i = 0; i < locations.size(); ++i)
            QCOMPARE(computed.value(locations[i], QStringLiteral("-")), L(LocalizedText(hints[i])));
    }

    void matchingAndTiers()
    {
        TestEnvironment environment;
        const ProjectGroup group{"/work/site", "/work/site",
                                 {conversation("1", "p", "/work/site"), conversation("2", "p", "/work/site")}};
        // An empty query returns the whole group; SITE matches the folder name regardless of case
        // and also returns both conversations.
        QCOMPARE(group.matching(QString()), std::optional(group));
        QCOMPARE(group.matching(QStringLiteral("SITE")), std::optional(group));
        // A query found only in one conversation's title keeps just that conversation, and a query
        // found nowhere gives no group.
        QCOMPARE(group.matching(QStringLiteral("title 2"))->sessions.size(), 1);
        QVERIFY(!group.matching(QStringLiteral("nothing")));
        // split gives no tiers for no groups; a pinned /b forms the first, pinned tier ahead of
        // the regular one, while with no pins the first tier is regular.
        QCOMPARE(projecttier::split({}, {}).size(), 0);
        const auto split = projecttier::split({group, ProjectGroup{"/b", "/b", {}}}, {QStringLiteral("/b")});
        QCOMPARE(split.size(), 2);
        QCOMPARE(split[0].tier, ProjectTier::pinned);
        QCOMPARE(split[0].groups.first().id, QStringLiteral("/b"));
        QCOMPARE(projecttier::split({group}, {}).first().tier, ProjectTier::regular);
    }
};

} // namespace testprojectgroup

QTEST_GUILESS_MAIN(testprojectgroup::TestProjectGroup)
#include "TestProjectGroup.moc"

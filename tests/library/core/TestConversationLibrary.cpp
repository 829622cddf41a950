// The library: its writes, organising actions and batches, and adding
// projects, against the stand-in host; the projects and sub-task members it
// derives from the session lists.

#include "Await.h"
#include "TestEnvironment.h"
#include "../../workspace/HostFixture.h"
#include "library/core/ConversationLibrary.h"
#include "model/HostError.h"
#include "text/Localization.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace testconversationlibrary {

using namespace fixtures;
using namespace hostfixture;

namespace {
// Five conversations, c1 to c5, in account a1; the one named by otherAt, if any, belongs to a2
// instead.
QList<Conversation> five(const QString &otherAt = QString())
{
    QList<Conversation> list;
    for (const QString id : {"c1", "c2", "c3", "c4", "c5"})
        list.append(conversation(id, id == otherAt ? QStringLiteral("a2") : QStringLiteral("a1")));
    return list;
}
} // namespace

class TestConversationLibrary : public QObject
{
    Q_OBJECT

    // Nothing a test does may reach the real home or data folders.
    TemporaryHome m_home;

private slots:
    // An empty reply means no fault is injected and the host confirms the write; the refusal reply
    // must surface as the error text with nothing shown pinned.
    void pinWrites_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("pinned");
        QTest::newRow("confirmed") << QByteArray() << QString() << true;
        // A refusal is not a success: nothing is shown as pinned.
        QTest::newRow("refused") << QByteArray("{\"ok\":false}") << L("主机未确认操作，请刷新后重试") << false;
    }
    void pinWrites()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        QFETCH(bool, pinned);
        HostFixture f;
        ConversationLibrary library(f.workspace);
        if (!reply.isEmpty())
            f.host.injectFaults({fault("PUT", "library", reply)});
        // errorText gives the thrown message, or "(no error)" when the awaited call completes.
        const QString text = errorText([&] { await(library.setPinned(true, PinKind::session, "s1", f.saved)); });
        QCOMPARE(text, error.isEmpty() ? QStringLiteral("(no error)") : error);
        QCOMPARE(library.settings().pinnedSessions.contains("s1"), pinned);
        // Whether the write was confirmed or refused, no pin is left marked as saving.
        QVERIFY(library.savingPins().isEmpty());
        const QJsonObject body = f.host.lastBody("PUT library");
        // The body is the same in both rows: the account comes from the saved host, and the
        // refused write was still sent.
        QCOMPARE(body, (QJsonObject{{"accountId", "a1"}, {"kind", "session"}, {"key", "s1"}, {"pinned", true}}));
    }

    // A second request for the same pin while the first is in flight makes no request of its own:
    // it is awaited before the first, and only one PUT is counted. The saving state is keyed by
    // kind and key, so the same "/p" as a session pin is not saving.
    void aSecondPinOfTheSamePinWaitsForNothing()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.host.injectFaults({fault("PUT", "library", QByteArray("{\"ok\":true}"), 200, 400)});
        auto first = library.setPinned(true, PinKind::project, "/p", f.saved);
        QVERIFY(library.isSavingPin(PinKind::project, "/p"));
        QVERIFY(!library.isSavingPin(PinKind::session, "/p"));
        await(library.setPinned(true, PinKind::project, "/p", f.saved));
        await(std::move(first));
        QCOMPARE(f.host.requestCount("PUT library"), 1);
        QVERIFY(!library.isSavingPin(PinKind::project, "/p"));
    }

    void valuesGoToTheHostThenToTheBackup()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        // With values supported and nothing remembered yet for this host, each write goes straight
        // to the host.
        WorkspaceTestAccess::setValuesSupported(f.workspace, true);
        // Host road: nothing is remembered for this host yet, and a reply
        // without revisions gives the backup nothing to remember.
        f.host.injectFaults({fault("PUT", "library", QByteArray("{\"ok\":true}"))});
        await(library.setMark(std::nullopt, "s1", f.saved));
        // Clearing a mark sends an explicit JSON null rather than leaving the key out.
        QCOMPARE(f.host.lastBody("PUT library"),
                 (QJsonObject{{"accountId", "a1"}, {"kind", "mark"}, {"key", "s1"}, {"mark", QJsonValue::Null}}));
        await(library.setPosition(1.5, "s2", f.saved));
        // The position goes out as text with four decimals, while the settings keep the number
        // 1.5.
        QCOMPARE(f.host.lastBody("PUT library").value("position"), QJsonValue("1.5000"));
        QCOMPARE(library.settings().order.value("s2"), 1.5);
        QCOMPARE(f.host.requestCount("PUT library"), 2);

        // The replies' revisions made the backup remember the profile: from
        // now on a write is shown at once and pushed by the next pass.
        QVERIFY(f.workspace.backup().profile(f.saved));
        // Once the backup holds the profile, the mark is in the settings as soon as the call
        // returns; the sync that follows pushes it as one restore entry under sessionMarks, and
        // the mark stays red afterwards.
        await(library.setMark(SessionMark::red, "s1", f.saved));
        QCOMPARE(library.settings().marks.value("s1"), SessionMark::red);
        await(f.workspace.sync(false));
        const QJsonObject pushed = f.host.lastBody("PUT library");
        QCOMPARE(pushed.value("accountId"), QJsonValue("a1"));
        const QJsonArray restore = pushed.value("restore").toArray();
        QCOMPARE(restore.size(), 1);
        QCOMPARE(restore.first().toObject().value("collection"), QJsonValue("sessionMarks"));
        QCOMPARE(restore.first().toObject().value("value"), QJsonValue("red"));
        QCOMPARE(library.settings().marks.value("s1"), SessionMark::red);
    }

    // Both rows must fail before any PUT: a target bound to another account, or a host without
    // value support.
    void writesAreRefusedBeforeAnyRequest_data()
    {
        QTest::addColumn<bool>("otherAccount");
        QTest::addColumn<bool>("valuesSupported");
        QTest::addColumn<QString>("error");
        QTest::newRow("other bound account") << true << true << L("账号已切换，请重试");
        QTest::newRow("old host") << false << false << L("请先更新电脑上的 Razedu CLI");
    }
    void writesAreRefusedBeforeAnyRequest()
    {
        QFETCH(bool, otherAccount);
        QFETCH(bool, valuesSupported);
        QFETCH(QString, error);
        HostFixture f;
        ConversationLibrary library(f.workspace);
        WorkspaceTestAccess::setValuesSupported(f.workspace, valuesSupported);
        // Same pairing but bound to a2, so the target account differs from the workspace's a1.
        const SavedHost target = otherAccount ? savedHost(f.host.pairing(), QStringLiteral("a2")) : f.saved;
        QCOMPARE(errorText([&] { await(library.setMark(SessionMark::blue, "s1", target)); }), error);
        QCOMPARE(f.host.requestCount("PUT library"), 0);
    }

    // A rename sends the title, and the archive that follows sends no title key. GET sessions is
    // counted once after the rename and twice after all three calls, the refused archive included.
    void organizeSendsTheTitleOnlyWhenGiven()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.answerSessions(indexJson({conversationJson("s1")}), 5);
        await(library.organize(LibraryChoice{LibraryChoice::Action::rename, "s1", "old"}, QStringLiteral("新名"),
                                   f.saved));
        QCOMPARE(f.host.lastBody("PUT library"),
                 (QJsonObject{{"accountId", "a1"}, {"key", "s1"}, {"action", "rename"}, {"title", "新名"}}));
        QCOMPARE(f.host.requestCount("GET sessions"), 1);
        await(library.organize(LibraryChoice{LibraryChoice::Action::archive, "s1", "t"}, std::nullopt, f.saved));
        QVERIFY(!f.host.lastBody("PUT library").contains("title"));

        f.host.injectFaults({fault("PUT", "library", QByteArray("{\"ok\":false}"))});
        QCOMPARE(errorText([&] {
                     await(library.organize(LibraryChoice{LibraryChoice::Action::archive, "s1", "t"}, std::nullopt,
                                                f.saved));
                 }),
                 L("主机未确认操作，请刷新后重试"));
        QCOMPARE(f.host.requestCount("GET sessions"), 2);
    }

    // Each action goes to the host, and the following listing shows it: archiving moves the
    // conversation from sessions to archived, restoring brings it back, and renaming changes its
    // title.
    void organizedConversationsMoveOnTheHost()
    {
        // The stand-in host files what it was asked and the next pass shows it.
        HostFixture f;
        ConversationLibrary library(f.workspace);
        QVERIFY2(f.startConversation(), "the host started no conversation in time");
        const QString id = f.workspace.sessions().first().id;
        await(library.organize(LibraryChoice{LibraryChoice::Action::archive, id, ""}, std::nullopt, f.saved));
        QVERIFY(f.workspace.sessions().isEmpty());
        QCOMPARE(f.workspace.archivedSessions().size(), 1);
        await(library.organize(LibraryChoice{LibraryChoice::Action::restore, id, ""}, QStringLiteral("回来"),
                                   f.saved));
        QCOMPARE(f.workspace.sessions().size(), 1);
        QVERIFY(f.workspace.archivedSessions().isEmpty());
        await(library.organize(LibraryChoice{LibraryChoice::Action::rename, id, ""}, QStringLiteral("回来"),
                                   f.saved));
        QCOMPARE(f.workspace.sessions().first().title, QStringLiteral("回来"));
        // After these passes, the library reports that values are supported.
        QVERIFY(library.valuesSupported());
    }

    // progress holds the values the callback should report, and syncs holds the number of GET
    // sessions the batch should cause; "*" in failures accepts any non-empty text.
    void batches_data()
    {
        QTest::addColumn<QString>("otherAt");
        QTest::addColumn<QJsonArray>("faults");
        QTest::addColumn<QStringList>("succeeded");
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QList<int>>("progress");
        QTest::addColumn<int>("syncs");
        const QString mismatch = L("会话账号不匹配，请重新选择。");
        const QString refused = L("主机未确认操作，请刷新后重试");
        const QString broken = L("连接已中断，此会话尚未处理。");
        QTest::newRow("all confirmed") << QString() << QJsonArray() << QStringList{"c1", "c2", "c3", "c4", "c5"}
                                       << QStringList{} << QList<int>{1, 2, 3, 4, 5} << 1;
        // c3 belongs to a2: c1 and c2 succeed, progress stops at 2, and c3 and every row after it
        // fail with the mismatch text, so the batch does not go past the first mismatch.
        QTest::newRow("third of another account")
            << "c3" << QJsonArray() << QStringList{"c1", "c2"} << QStringList{mismatch, mismatch, mismatch}
            << QList<int>{1, 2} << 1;
        // The first PUT is confirmed and the second refused, so only c2 fails; the batch carries
        // on and progress still reaches 5.
        QTest::newRow("one not confirmed")
            << QString() << QJsonArray{fault("PUT", "library", "{\"ok\":true}"), fault("PUT", "library", "{\"ok\":false}")}
            << QStringList{"c1", "c3", "c4", "c5"} << QStringList{refused} << QList<int>{1, 2, 3, 4, 5} << 1;
        // The first PUT is confirmed, and then the connection drops. c1 succeeds and c2 fails with
        // whatever error the drop raised. c3 to c5 fail with the not-handled text, and no listing
        // is fetched.
        QTest::newRow("connection lost at the second")
            << QString()
            << QJsonArray{fault("PUT", "library", "{\"ok\":true}"),
                          QJsonObject{{"method", "PUT"}, {"path", "library"}, {"drop", true}, {"times", 20}}}
            << QStringList{"c1"} << QStringList{QStringLiteral("*"), broken, broken, broken} << QList<int>{2} << 0;
    }
    void batches()
    {
        QFETCH(QString, otherAt);
        QFETCH(QJsonArray, faults);
        QFETCH(QStringList, succeeded);
        QFETCH(QStringList, failures);
        QFETCH(QList<int>, progress);
        QFETCH(int, syncs);
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.answerSessions(indexJson({}), 5);
        if (!faults.isEmpty())
            f.host.injectFaults(faults);
        QList<int> seen;
        const BatchSessionResult result = await(library.organizeBatch(
            five(otherAt), LibraryChoice::Action::archive, f.saved, "a1", [&seen](int n) { seen.append(n); }));
        QStringList ok(result.succeeded.begin(), result.succeeded.end());
        ok.sort();
        QCOMPARE(ok, succeeded);
        QStringList texts;
        // Failures are read in c1 to c5 order so the texts line up with the expected list whatever
        // the hash order.
        for (const QString id : {"c1", "c2", "c3", "c4", "c5"})
            if (result.failures.contains(id))
                texts.append(result.failures.value(id));
        QCOMPARE(texts.size(), failures.size());
        for (qsizetype i = 0; i < texts.size(); ++i)
            if (failures[i] != u"*")
                QCOMPARE(texts[i], failures[i]);
            else
                QVERIFY(!texts[i].isEmpty());
        // For the dropped connection, only the last reported value, 2, is checked; the values
        // before it are not pinned down.
        if (progress.size() == 1 && progress.first() == 2)
            QCOMPARE(seen.last(), 2);
        else
            QCOMPARE(seen, progress);
        QCOMPARE(f.host.requestCount("GET sessions"), syncs);
    }

    // An empty batch makes no PUT but still fetches the listing once.
    void anEmptyBatchStillSyncs()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.answerSessions(indexJson({}));
        const auto result = await(library.organizeBatch({}, LibraryChoice::Action::deleteSession, f.saved, "a1", {}));
        QVERIFY(result.succeeded.isEmpty() && result.failures.isEmpty());
        QCOMPARE(f.host.requestCount("PUT library"), 0);
        QCOMPARE(f.host.requestCount("GET sessions"), 1);
    }

    // The library's bound account is a1 and the batch asks for a2, so all five fail with the
    // account-switched text and no request is made at all, not even the listing.
    void aBatchForAnotherAccountHandlesNothing()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        const auto result =
            await(library.organizeBatch(five(), LibraryChoice::Action::archive, f.saved, "a2", {}));
        QCOMPARE(result.failures.size(), 5);
        QCOMPARE(result.failures.value("c1"), L("账号已切换，此会话尚未处理。"));
        QCOMPARE(f.host.requestCount("PUT library"), 0);
        QCOMPARE(f.host.requestCount("GET sessions"), 0);
    }

    // An empty newFolder adds the chosen folder itself, and a plain name creates a folder inside
    // it; "..", a nested path and an absolute path are rejected.
    void addingProjects_data()
    {
        QTest::addColumn<QString>("newFolder");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the folder itself") << QString() << true;
        QTest::newRow("a new folder inside") << QStringLiteral("新项目") << true;
        QTest::newRow("parent") << QStringLiteral("..") << false;
        QTest::newRow("nested") << QStringLiteral("a/b") << false;
        QTest::newRow("absolute") << QStringLiteral("/etc") << false;
    }
    void addingProjects()
    {
        QFETCH(QString, newFolder);
        QFETCH(bool, accepted);
        HostFixture f;
        ConversationLibrary library(f.workspace);
        // Inside the home folder: the host makes new folders only there.
        QTemporaryDir folder(f.home.path() + QStringLiteral("/project-XXXXXX"));
        // Both possible paths start out as removed projects, so an accepted add must also take its
        // path off that list.
        WorkspaceTestAccess::setRemovedProjects(f.workspace, {folder.path() + "/" + newFolder, folder.path()});
        const std::optional<QString> name = newFolder.isEmpty() ? std::nullopt : std::optional(newFolder);
        QString path;
        const QString error =
            errorText([&] { path = await(library.addProject(f.saved, folder.path(), name)); });
        const QJsonObject body = f.host.lastBody("POST library");
        // The POST is made in every row and carries newFolder exactly when a name was given, so
        // even a rejected name reaches the host.
        QCOMPARE(body.contains("newFolder"), name.has_value());
        if (!accepted) {
            QVERIFY(error != u"(no error)");
            QVERIFY(library.settings().projects.isEmpty());
            QVERIFY(!library.recentlyAddedProject());
            return;
        }
        QCOMPARE(error, QStringLiteral("(no error)"));
        // The returned path is the new folder when a name was given, else the chosen folder; it
        // must exist as a directory and be listed in the settings' projects.
        const QString expected = name ? folder.path() + "/" + *name : folder.path();
        QCOMPARE(path, expected);
        QVERIFY(QFileInfo(expected).isDir());
        QVERIFY(library.settings().projects.contains(expected));
        QVERIFY(!f.workspace.removedProjects().contains(expected));
        QCOMPARE(library.recentlyAddedProject(), std::optional(expected));
    }

    // The bootstrap answer is replaced by one listing a1 with different flags; addProject then
    // fails with the account-switched text and makes no POST.
    void aDemoAccountCannotTakeAProject()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        f.host.resetTestState();
        f.host.injectFaults(
            {fault("GET", "bootstrap", bytes(infoJson({accountJson("a1", "claude", true, true)}, "a1")))});
        QCOMPARE(errorText([&] { await(library.addProject(f.saved, QDir::tempPath(), std::nullopt)); }),
                 L("账号已切换，请重试"));
        QCOMPARE(f.host.requestCount("POST library"), 0);
    }

    void nested_data()
    {
        QTest::addColumn<QList<Conversation>>("list");
        QTest::addColumn<QStringList>("expanded");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no parents: unchanged")
            << QList<Conversation>{conversation("a"), conversation("b")} << QStringList() << QStringList{"a", "b"};
        // A collapsed parent hides its members entirely.
        QTest::newRow("members of a collapsed parent are hidden")
            << QList<Conversation>{conversation("p"), conversation("m", "a1", "p"), conversation("q")}
            << QStringList() << QStringList{"p", "q"};
        // Expanded members follow their parent ordered by updatedAt, the one without a time first:
        // m0, then m1, then m2, the latest.
        QTest::newRow("expanded members follow by updatedAt, missing first")
            << QList<Conversation>{conversation("m2", "a1", "p", "2026-02"), conversation("p"),
                                   conversation("m1", "a1", "p", "2026-01"), conversation("m0", "a1", "p")}
            << QStringList{"p"} << QStringList{"p", "m0", "m1", "m2"};
        // A member whose parent is absent keeps its place among the top rows.
        QTest::newRow("a member whose parent is missing stays in place")
            << QList<Conversation>{conversation("a"), conversation("m", "a1", "gone"), conversation("b")}
            << QStringList() << QStringList{"a", "m", "b"};
        // A chain of six generations, all expanded, shows only g0 to g4: the sixth level is cut.
        QTest::newRow("six expanded generations show five")
            << QList<Conversation>{conversation("g0"), conversation("g1", "a1", "g0"), conversation("g2", "a1", "g1"),
                                   conversation("g3", "a1", "g2"), conversation("g4", "a1", "g3"),
                                   conversation("g5", "a1", "g4")}
            << QStringList{"g0", "g1", "g2", "g3", "g4", "g5"} << QStringList{"g0", "g1", "g2", "g3", "g4"};
        // x and y name each other as parent, so neither reaches a top row and both are dropped.
        QTest::newRow("a loop has no top and is left out")
            << QList<Conversation>{conversation("x", "a1", "y"), conversation("y", "a1", "x"), conversation("z")}
            << QStringList{"x", "y"} << QStringList{"z"};
    }

    void nested()
    {
        QFETCH(QList<Conversation>, list);
        QFETCH(QStringList, expanded);
        QFETCH(QStringList, expected);
        TestEnvironment environment;
        Workspace w;
        ConversationLibrary library(w);
        QSignalSpy toggles(&library, &ConversationLibrary::expandedParentsChanged);
        for (const QString &id : expanded)
            library.toggleMembers(id);
        // Each toggleMembers call emits expandedParentsChanged once, so the count equals the size
        // of the expanded list.
        QCOMPARE(toggles.count(), expanded.size());
        QStringList ids;
        for (const Conversation &c : library.nested(list))
            ids.append(c.id);
        QCOMPARE(ids, expected);
    }

    void membersAndToggle()
    {
        TestEnvironment environment;
        Workspace w;
        const QList<Conversation> list{conversation("p"), conversation("b", "a1", "p", "2"),
                                       conversation("a", "a1", "p", "1"), conversation("o", "a1", "missing")};
        // members returns p's two children ordered by updatedAt, "a" at "1" before "b" at "2",
        // whatever the list order.
        QCOMPARE(ConversationLibrary::members("p", list).size(), 2);
        QCOMPARE(ConversationLibrary::members("p", list).first().id, QStringLiteral("a"));
        // isMember holds only for a conversation whose parent is present: "p" has no parent, and
        // "o" points at a missing one.
        QVERIFY(ConversationLibrary::isMember(list[1], list));
        QVERIFY(!ConversationLibrary::isMember(list[0], list));
        QVERIFY(!ConversationLibrary::isMember(list[3], list));
        ConversationLibrary library(w);
        // Toggling the same parent twice collapses it again.
        library.toggleMembers("p");
        library.toggleMembers("p");
        QVERIFY(library.expandedParents().isEmpty());
    }

    void projectsFollowTheCatalogue()
    {
        TestEnvironment environment;
        Workspace w;
        Conversation loose = conversation("n");
        // With its folder cleared and a project key set, "n" forms the "key:__no_repo__" group,
        // while the other two sessions form /work/a and /work/b.
        loose.cwd.reset();
        loose.projectKey = QStringLiteral("no-repo");
        WorkspaceTestAccess::setSessions(w, {conversation("a1x"), conversation("b1x"), loose});
        LibrarySettings library;
        // "/empty" has no sessions and stays; "/gone" is also removed and has none, so it
        // vanishes; "/work/a" is removed but still has a session, so it stays.
        library.projects = {QStringLiteral("/empty"), QStringLiteral("/gone"), QStringLiteral("/other/a")};
        WorkspaceTestAccess::setLibrary(w, library);
        WorkspaceTestAccess::setRemovedProjects(w, {QStringLiteral("/gone"), QStringLiteral("/work/a")});
        ConversationLibrary projects(w);
        QStringList ids;
        for (const ProjectGroup &group : projects.projects())
            ids.append(group.id);
        // A removed project stays while it has conversations.
        QCOMPARE(ids, (QStringList{"/empty", "/other/a", "/work/a", "/work/b", "key:__no_repo__"}));
        // The hint is the name of the folder holding the project, "other" for /other/a and "work"
        // for /work/a; a key-based group gets none.
        const auto hints = projects.projectDirectoryHints();
        QCOMPARE(hints.value("/other/a"), QStringLiteral("other"));
        QCOMPARE(hints.value("/work/a"), QStringLiteral("work"));
        QVERIFY(!hints.contains("key:__no_repo__"));
        // With only b1x left, /work/a, removed and now empty, disappears along with the no-repo
        // group.
        WorkspaceTestAccess::setSessions(w, {conversation("b1x")});
        ids.clear();
        for (const ProjectGroup &group : projects.projects())
            ids.append(group.id);
        QCOMPARE(ids, (QStringList{"/empty", "/other/a", "/work/b"}));
    }
};

} // namespace testconversationlibrary

QTEST_GUILESS_MAIN(testconversationlibrary::TestConversationLibrary)
#include "TestConversationLibrary.moc"

// The session lists: how one index becomes the lists (each conversation
// once, placeholders for activity not listed yet), which writes notify, and
// when the lists still are what a reply gave.

#include "TestEnvironment.h"
#include "WorkspaceFixtures.h"
#include "workspace/SessionLists.h"

#include <QSignalSpy>
#include <QtTest>

namespace testsessionlists {

namespace {
// Builds one fixture conversation per id, in the given order and keeping repeats, so a row can
// hand merge a list with a duplicate and see it dropped.
QList<Conversation> listOf(const QStringList &ids)
{
    QList<Conversation> list;
    for (const QString &id : ids)
        list.append(fixtures::conversation(id));
    return list;
}

// Reduces a list to its ids in order, so every comparison checks order as well as membership.
QStringList idsOf(const QList<Conversation> &list)
{
    QStringList ids;
    for (const Conversation &conversation : list)
        ids.append(conversation.id);
    return ids;
}

// "id:status" or "id:status:waiting".
QList<SessionIndex::Activity> activityOf(const QStringList &entries)
{
    QList<SessionIndex::Activity> activity;
    for (const QString &entry : entries) {
        // Each entry needs at least one colon, since the status is read from the second part
        // without a size check.
        const QStringList parts = entry.split(QLatin1Char(':'));
        SessionIndex::Activity one;
        one.sessionId = parts.at(0);
        one.status = parts.at(1);
        // The working folder is derived from the id, so "n" gets "/work/n", which placeholders()
        // later expects as both the cwd and the project key of the made conversation.
        one.cwd = QStringLiteral("/work/") + parts.at(0);
        // Every activity gets the same start time, which placeholders() expects to reappear as the
        // placeholder's updatedAt.
        one.startedAt = QStringLiteral("2026-03-01T00:00:00Z");
        // The wait is set only when a third part exists: "n:running:approval" gives waiting
        // "approval", while "a:running" leaves it unset.
        if (parts.size() > 2)
            one.waiting = parts.at(2);
        activity.append(one);
    }
    return activity;
}

// Takes its argument by value and sorts that copy, so outputs held in a set or a hash, whose
// iteration order is unspecified, can be compared with rows written in alphabetical order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}
} // namespace

class TestSessionLists : public QObject
{
    Q_OBJECT

private slots:
    // The first five columns fill the index (deleted, active and archived lists, activity entries,
    // archived ids); the last five are the expected sessions, archive, deleted list, running ids
    // and "id=wait" pairs, the last two sorted.
    void merging_data()
    {
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("active");
        QTest::addColumn<QStringList>("archived");
        QTest::addColumn<QStringList>("activity");
        QTest::addColumn<QStringList>("archivedIds");
        QTest::addColumn<QStringList>("sessions");
        QTest::addColumn<QStringList>("archivedOut");
        QTest::addColumn<QStringList>("deletedOut");
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<QStringList>("waiting");

        QTest::newRow("plain lists pass through")
            << QStringList{"d"} << QStringList{"a", "b"} << QStringList{"z"} << QStringList() << QStringList()
            << QStringList{"a", "b"} << QStringList{"z"} << QStringList{"d"} << QStringList()
            << QStringList();
        // Trace: x is both deleted and active and ends only in deleted; y is both active and
        // archived and ends only in sessions; z stays archived.
        QTest::newRow("deleted wins over active, active over archived")
            << QStringList{"x"} << QStringList{"x", "y"} << QStringList{"y", "z"} << QStringList()
            << QStringList() << QStringList{"y"} << QStringList{"z"} << QStringList{"x"} << QStringList()
            << QStringList();
        QTest::newRow("a repeat in one list keeps the first")
            << QStringList() << QStringList{"a", "b", "a"} << QStringList() << QStringList() << QStringList()
            << QStringList{"a", "b"} << QStringList() << QStringList() << QStringList() << QStringList();
        // n has activity but is in no list, so merge makes a placeholder for it and puts it ahead
        // of the listed a; both count as running because both statuses are "running".
        QTest::newRow("activity of an unlisted conversation comes first")
            << QStringList() << QStringList{"a"} << QStringList() << QStringList{"n:running", "a:running"}
            << QStringList() << QStringList{"n", "a"} << QStringList() << QStringList()
            << QStringList{"a", "n"} << QStringList();
        // n is unlisted but named in archivedIds, so its placeholder goes to the archive ahead of
        // z; its status "done" keeps it out of running.
        QTest::newRow("an archived placeholder goes to the archive")
            << QStringList() << QStringList{"a"} << QStringList{"z"} << QStringList{"n:done"}
            << QStringList{"n"} << QStringList{"a"} << QStringList{"n", "z"} << QStringList() << QStringList()
            << QStringList();
        // d gets no placeholder because it is deleted, yet it is still expected in running:
        // running follows the activity statuses whatever list the conversation sits in.
        QTest::newRow("activity of a deleted conversation makes no placeholder")
            << QStringList{"d"} << QStringList() << QStringList() << QStringList{"d:running"} << QStringList()
            << QStringList() << QStringList() << QStringList{"d"} << QStringList{"d"} << QStringList();
        // n's two activities give one placeholder whose wait comes from the first entry; n is
        // running from that first status despite the later "error"; a's "idle" status makes a
        // placeholder that waits but does not run.
        QTest::newRow("two activities of one conversation make one placeholder; the first wait counts")
            << QStringList() << QStringList() << QStringList()
            << QStringList{"n:running:approval", "n:error:question", "a:idle:question"} << QStringList()
            << QStringList{"n", "a"} << QStringList() << QStringList() << QStringList{"n"}
            << QStringList{"a=question", "n=approval"};
    }

    // Builds the index from the row, leaving the archive, deleted list and archived ids unset when
    // their row is empty, then merges for account a1 and engine codex and checks every output.
    void merging()
    {
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, active);
        QFETCH(QStringList, archived);
        QFETCH(QStringList, activity);
        QFETCH(QStringList, archivedIds);
        QFETCH(QStringList, sessions);
        QFETCH(QStringList, archivedOut);
        QFETCH(QStringList, deletedOut);
        QFETCH(QStringList, running);
        QFETCH(QStringList, waiting);
        TestEnvironment environment;
        SessionIndex index;
        index.sessions = listOf(active);
        if (!archived.isEmpty())
            index.archivedSessions = listOf(archived);
        if (!deleted.isEmpty())
            index.recentlyDeleted = listOf(deleted);
        if (!archivedIds.isEmpty())
            index.archivedIds = QSet<QString>(archivedIds.begin(), archivedIds.end());
        index.activity = activityOf(activity);
        const SessionLists::Merged merged =
            SessionLists::merge(index, QStringLiteral("a1"), QStringLiteral("codex"));
        QCOMPARE(idsOf(merged.sessions), sessions);
        QCOMPARE(idsOf(merged.archived), archivedOut);
        QCOMPARE(idsOf(merged.recentlyDeleted), deletedOut);
        // running is a set, so it is copied into a list and sorted before the comparison.
        QCOMPARE(sorted(QStringList(merged.running.begin(), merged.running.end())), running);
        QStringList waits;
        // waiting maps ids to their wait; it is flattened to "id=wait" strings so that it can be
        // sorted and compared as a list.
        for (auto it = merged.waiting.begin(); it != merged.waiting.end(); ++it)
            waits.append(it.key() + QLatin1Char('=') + it.value());
        QCOMPARE(sorted(waits), waiting);
        // The index never sets attentionCount or removedProjects here, so both are expected at
        // their defaults; placeholders() checks that set values are passed through.
        QCOMPARE(merged.attentionCount, qint64(0));
        QVERIFY(merged.removedProjects.isEmpty());
    }

    // A placeholder stands for the account and engine the list is for, and
    // names a failed start as such.
    void placeholders_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        // The status alone picks the placeholder's title: "running" gets one title and "error"
        // gets the failed-start title.
        QTest::newRow("running") << "running"
                                 << "新对话";
        QTest::newRow("failed") << "error"
                                << "执行失败的任务";
    }

    // A single unlisted activity is merged for account a2 with no engine, so the one resulting
    // session must be a placeholder built entirely from that activity and from the merge
    // arguments.
    void placeholders()
    {
        QFETCH(QString, status);
        QFETCH(QString, title);
        TestEnvironment environment;
        SessionIndex index;
        index.activity = activityOf({QStringLiteral("n:") + status});
        index.attentionCount = 3;
        index.removedProjects = QSet<QString>{QStringLiteral("/gone")};
        const SessionLists::Merged merged = SessionLists::merge(index, QStringLiteral("a2"), std::nullopt);
        QCOMPARE(merged.sessions.size(), 1);
        const Conversation &made = merged.sessions.first();
        QCOMPARE(made.accountId, QStringLiteral("a2"));
        // No engine was given to merge, so the placeholder carries none rather than a default.
        QCOMPARE(made.engine, std::optional<QString>());
        QCOMPARE(made.title, L(LocalizedText(title)));
        QCOMPARE(made.preview, L("查看主机执行状态"));
        // cwd and projectKey both come from the activity's cwd set by activityOf, and updatedAt
        // comes from its start time.
        QCOMPARE(made.cwd, std::optional<QString>(QStringLiteral("/work/n")));
        QCOMPARE(made.projectKey, QStringLiteral("/work/n"));
        QCOMPARE(made.updatedAt, std::optional<QString>(QStringLiteral("2026-03-01T00:00:00Z")));
        QCOMPARE(made.userTurns, 0);
        // The index's attention count and removed projects are copied into the merge result
        // unchanged.
        QCOMPARE(merged.attentionCount, qint64(3));
        QCOMPARE(merged.removedProjects, QSet<QString>{QStringLiteral("/gone")});
    }

    // Every writer notifies only on a change.
    void writersNotifyOnlyOnChange()
    {
        SessionLists lists;
        QSignalSpy sessions(&lists, &SessionLists::sessionsChanged);
        QSignalSpy archived(&lists, &SessionLists::archivedChanged);
        QSignalSpy deleted(&lists, &SessionLists::recentlyDeletedChanged);
        QSignalSpy removed(&lists, &SessionLists::removedProjectsChanged);
        QSignalSpy running(&lists, &SessionLists::runningChanged);
        QSignalSpy waiting(&lists, &SessionLists::waitingChanged);
        QSignalSpy attention(&lists, &SessionLists::attentionCountChanged);
        // The same values are written in both rounds: each setter returns true only in round 0,
        // when the value differs from its default, and false when handed what it already holds.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(lists.setSessions(listOf({"a"})), round == 0);
            QCOMPARE(lists.setArchived(listOf({"z"})), round == 0);
            QCOMPARE(lists.setRecentlyDeleted(listOf({"d"})), round == 0);
            QCOMPARE(lists.setRemovedProjects({QStringLiteral("/gone")}), round == 0);
            QCOMPARE(lists.setRunning({QStringLiteral("a")}), round == 0);
            QCOMPARE(lists.setWaiting({{QStringLiteral("a"), QStringLiteral("approval")}}), round == 0);
            QCOMPARE(lists.setAttentionCount(2), round == 0);
        }
        // Each signal fired exactly once, so a setter that returned false also emitted nothing.
        for (const QSignalSpy *spy :
             {&sessions, &archived, &deleted, &removed, &running, &waiting, &attention})
            QCOMPARE(spy->count(), 1);
        // lists() answers only for the sessions list: a is there, while z is only in the archive
        // and does not count.
        QVERIFY(lists.lists(QStringLiteral("a")));
        QVERIFY(!lists.lists(QStringLiteral("z")));
    }

    // markRunning adds to the running set; the repeated "a" changes nothing and emits nothing, so
    // three calls give two signals and the set {a, b}.
    void markingRunning()
    {
        SessionLists lists;
        QSignalSpy running(&lists, &SessionLists::runningChanged);
        lists.markRunning(QStringLiteral("a"));
        lists.markRunning(QStringLiteral("b"));
        lists.markRunning(QStringLiteral("a"));
        QCOMPARE(running.count(), 2);
        QCOMPARE(lists.running(), (QSet<QString>{"a", "b"}));
    }

    // The lists count as applied for exactly the reply, account and engine
    // they were marked with, and only while nobody wrote them since.
    void applied_data()
    {
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("engine");
        // The step between marking and asking: nothing, a setWaiting with the empty value it
        // already holds, a setAttentionCount that changes the value, or forgetApplied.
        QTest::addColumn<QString>("between"); // "", "same write", "write", "forget"
        QTest::addColumn<bool>("applied");
        QTest::newRow("the same reply") << QByteArray("d1") << "a1"
                                        << "claude"
                                        << "" << true;
        QTest::newRow("another reply") << QByteArray("d2") << "a1"
                                       << "claude"
                                       << "" << false;
        QTest::newRow("another account") << QByteArray("d1") << "a2"
                                         << "claude"
                                         << "" << false;
        QTest::newRow("another engine") << QByteArray("d1") << "a1"
                                        << "codex"
                                        << "" << false;
        // A null engine is turned into nullopt when asking, which differs from the "claude" the
        // lists were marked with.
        QTest::newRow("no engine") << QByteArray("d1") << "a1" << QString() << "" << false;
        // Even a write that leaves the value unchanged voids the applied mark, so false is
        // expected here.
        QTest::newRow("a write of the same value since") << QByteArray("d1") << "a1"
                                                         << "claude"
                                                         << "same write" << false;
        QTest::newRow("a write since") << QByteArray("d1") << "a1"
                                       << "claude"
                                       << "write" << false;
        QTest::newRow("forgotten") << QByteArray("d1") << "a1"
                                   << "claude"
                                   << "forget" << false;
    }

    void applied()
    {
        QFETCH(QByteArray, digest);
        QFETCH(QString, account);
        QFETCH(QString, engine);
        QFETCH(QString, between);
        QFETCH(bool, applied);
        SessionLists lists;
        // The sessions are written before markApplied, so only writes made after the mark can void
        // it.
        lists.setSessions(listOf({"a"}));
        lists.markApplied("d1", QStringLiteral("a1"), QStringLiteral("claude"));
        if (between == u"same write")
            lists.setWaiting({});
        else if (between == u"write")
            lists.setAttentionCount(5);
        else if (between == u"forget")
            lists.forgetApplied();
        QCOMPARE(lists.applied(digest, account, engine.isNull() ? std::nullopt : std::optional(engine)),
                 applied);
    }

    // Without a digest there is nothing to compare: never applied.
    void noDigestIsNeverApplied()
    {
        SessionLists lists;
        QVERIFY(!lists.applied({}, QStringLiteral("a1"), std::nullopt));
        // Marking with an empty digest records nothing that a later ask could match.
        lists.markApplied({}, QStringLiteral("a1"), std::nullopt);
        QVERIFY(!lists.applied({}, QStringLiteral("a1"), std::nullopt));
    }
};

} // namespace testsessionlists

// Runs the slots without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(testsessionlists::TestSessionLists)
#include "TestSessionLists.moc"

// The batch sheet's rules: scopes, candidates, search, selection, the
// confirmation texts and the summary of a run.
#include "TestEnvironment.h"
#include "library/core/BatchSelection.h"
#include "workspace/ProjectGroup.h"

#include <QtTest>

namespace testbatchselection {

namespace {
// Builds a candidate row in account "acc" under /srv/api unless told otherwise; the title falls
// back to the id.
Conversation row(const QString &id, const QString &account = QStringLiteral("acc"),
                 const QString &title = QString(), const QString &cwd = QStringLiteral("/srv/api"))
{
    Conversation c;
    c.id = id;
    c.accountId = account;
    c.title = title.isEmpty() ? id : title;
    c.cwd = cwd;
    return c;
}

QStringList ids(const QList<Conversation> &list)
{
    QStringList out;
    for (const Conversation &c : list)
        out.append(c.id);
    return out;
}

// Turns a list into a set for the calls that take QSet.
QSet<QString> set(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}
} // namespace

using Scope = BatchSessionScope;

class TestBatchSelection : public QObject
{
    Q_OBJECT

private slots:
    void scopeIDs()
    {
        TestEnvironment environment;
        QCOMPARE(Scope::all().id(), QStringLiteral("all"));
        // A recent scope's id lists its conversation ids sorted: "b" then "a" give "recent:a,b",
        // so the same set in any order yields the same id.
        QCOMPARE(Scope::recent({row("b"), row("a")}).id(), QStringLiteral("recent:a,b"));
        ProjectGroup group;
        group.id = QStringLiteral("/srv/shop");
        // A project scope uses the group id as its id and the group's name() as its title.
        QCOMPARE(Scope::project(group).id(), QStringLiteral("/srv/shop"));
        QCOMPARE(Scope::project(group).title, group.name());
    }

    // Each row builds a scope from no project, a label and an optional id set. Within account
    // "acc", base rows come first and failed rows not already listed follow, so "gone" comes after
    // "a" and "b", and "other" of acc2 is left out. Completed ids drop out, and an id set keeps
    // only its ids, failed ones included. An empty set admits nothing, unlike a missing one, and
    // with no bound account nothing is a candidate.
    void candidates_data()
    {
        QTest::addColumn<BatchSessionScope>("scope");
        QTest::addColumn<QStringList>("completed");
        QTest::addColumn<QString>("account"); // "" = not bound yet
        QTest::addColumn<QStringList>("expected");
        const Scope all{std::nullopt, "all", std::nullopt};
        QTest::newRow("all of the account, failed ones after")
            << all << QStringList{} << "acc" << QStringList{"a", "b", "gone"};
        QTest::newRow("completed leave") << all << QStringList{"a", "gone"} << "acc" << QStringList{"b"};
        QTest::newRow("only some ids") << Scope{std::nullopt, "r", QSet<QString>{"b", "gone"}}
                                       << QStringList{} << "acc" << QStringList{"b", "gone"};
        QTest::newRow("an empty id set admits nothing")
            << Scope{std::nullopt, "r", QSet<QString>{}} << QStringList{} << "acc" << QStringList{};
        QTest::newRow("unbound account") << all << QStringList{} << "" << QStringList{};
    }

    void candidates()
    {
        QFETCH(BatchSessionScope, scope);
        QFETCH(QStringList, completed);
        QFETCH(QString, account);
        // "b" failed last time and is still listed: the workspace's copy wins.
        Conversation staleB = row("b", "acc", "stale");
        const QList<Conversation> base{row("a"), row("b"), row("other", "acc2")};
        const QList<Conversation> failed{staleB, row("gone")};
        const auto got = batchselection::candidates(
            base, failed, account.isEmpty() ? std::nullopt : std::optional(account), scope, set(completed));
        QTEST(ids(got), "expected");
        for (const Conversation &c : got)
            QVERIFY(c.title != QStringLiteral("stale"));
    }

    void baseOfAProjectThatIsGone()
    {
        ProjectGroup group;
        group.id = QStringLiteral("/srv/shop");
        group.sessions = {row("s1")};
        const QList<Conversation> sessions{row("s1"), row("x")};
        // A project scope takes the sessions of the group whose id it names; a project id matching
        // no group gives an empty base, and a scope without a project takes every session.
        QCOMPARE(ids(batchselection::baseFor(Scope{group.id, "shop", std::nullopt}, {group}, sessions)),
                 QStringList{"s1"});
        QVERIFY(
            batchselection::baseFor(Scope{QStringLiteral("/nowhere"), "x", std::nullopt}, {group}, sessions)
                .isEmpty());
        QCOMPARE(ids(batchselection::baseFor(Scope{std::nullopt, "all", std::nullopt}, {group}, sessions)),
                 (QStringList{"s1", "x"}));
    }

    // Search trims the text and ignores case: blanks show every row, "  LOGIN " keeps "Fix login"
    // and "Login page", and "shop" matches "b" through its working folder.
    void searchSelectAndChoose()
    {
        const QList<Conversation> candidates{row("a", "acc", "Fix login"),
                                             row("b", "acc", "Cart", "/srv/shop"),
                                             row("c", "acc", "Login page")};
        QCOMPARE(ids(batchselection::visible(candidates, "   ")), (QStringList{"a", "b", "c"}));
        const auto visible = batchselection::visible(candidates, "  LOGIN ");
        QCOMPARE(ids(visible), (QStringList{"a", "c"}));
        QCOMPARE(ids(batchselection::visible(candidates, "shop")), QStringList{"b"});
        // Some visible selected: select all selects every visible row.
        QSet<QString> selected{"a", "b"};
        // Traced: visible is a, c and selected is {a, b}; not every visible row is selected, so
        // all visible ones are added, giving {a, b, c}. Called again with both visible rows
        // selected, it removes exactly those and leaves the hidden {b}.
        selected = batchselection::toggledAll(visible, selected);
        QCOMPARE(selected, (QSet<QString>{"a", "b", "c"}));
        QVERIFY(batchselection::allVisibleSelected(visible, selected));
        // Hidden selected rows are still chosen, in candidate order.
        QCOMPARE(ids(batchselection::chosen(candidates, selected)), (QStringList{"a", "b", "c"}));
        // All visible selected: deselect exactly those, the hidden one stays.
        selected = batchselection::toggledAll(visible, selected);
        QCOMPARE(selected, QSet<QString>{"b"});
        // An empty visible list never counts as all selected.
        QVERIFY(!batchselection::allVisibleSelected({}, selected));
        // pruned drops selected ids that are no longer candidates, here "zz".
        QCOMPARE(batchselection::pruned({"a", "b", "zz"}, candidates), (QSet<QString>{"a", "b"}));
    }

    // Deleting is marked destructive and archiving is not; the count, 20, appears in both the
    // button and the message.
    void confirmationTexts_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("destructive");
        QTest::newRow("delete") << int(LibraryChoice::Action::deleteSession) << "删除所选会话？"
                                << "删除 20 条会话" << true;
        QTest::newRow("archive") << int(LibraryChoice::Action::archive) << "归档所选会话？"
                                 << "归档 20 条会话" << false;
    }

    void confirmationTexts()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(int, action);
        const auto texts = batchselection::confirmation(LibraryChoice::Action(action), 20);
        QTEST(texts.title, "title");
        QTEST(texts.confirm, "button");
        QTEST(texts.destructive, "destructive");
        QVERIFY(texts.message.contains(QStringLiteral("所选 20 条会话")));
    }

    // The summary reports successes, and failures when there are any. The outcome is success with
    // no failures, attention when some failed and some succeeded, and error when nothing
    // succeeded.
    void summaryAndOutcome_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("succeeded");
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("outcome");
        using O = batchselection::Outcome;
        const int archive = int(LibraryChoice::Action::archive);
        QTest::newRow("all archived")
            << archive << QStringList{"1", "2"} << QStringList{} << "已归档 2 条会话" << int(O::success);
        QTest::newRow("partial") << archive << QStringList{"1", "2", "4", "5"} << QStringList{"3"}
                                 << "已归档 4 条会话，1 条未完成" << int(O::attention);
        QTest::newRow("all failed") << int(LibraryChoice::Action::deleteSession) << QStringList{}
                                    << QStringList{"1", "2"} << "已删除 0 条会话，2 条未完成"
                                    << int(O::error);
    }

    void summaryAndOutcome()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(int, action);
        QFETCH(QStringList, succeeded);
        QFETCH(QStringList, failed);
        BatchSessionResult result;
        result.succeeded = set(succeeded);
        QList<Conversation> records;
        // Records 1 to 5 are the run's rows; failedRecords returns those whose ids are in
        // failures, in record order, e.g. just "3" in the partial row.
        for (int i = 1; i <= 5; ++i)
            records.append(row(QString::number(i)));
        for (const QString &id : failed)
            result.failures.insert(id, QStringLiteral("主机未确认操作，请刷新后重试"));
        QTEST(batchselection::summary(LibraryChoice::Action(action), result), "summary");
        QTEST(int(batchselection::outcome(result)), "outcome");
        // Each row lists its failed ids in record order already, so the result compares directly.
        QCOMPARE(ids(batchselection::failedRecords(records, result)), failed);
    }
};

} // namespace testbatchselection

QTEST_GUILESS_MAIN(testbatchselection::TestBatchSelection)
#include "TestBatchSelection.moc"

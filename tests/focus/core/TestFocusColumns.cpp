// The columns of both inbox models: lane totals, buckets, folded items with
// and without a search, the badge, the twenty settled cards and totals
// counted before the search.
#include "Await.h"
#include "ExpectThrow.h"
#include "FocusItems.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "focus/core/FocusColumns.h"
#include "focus/core/FocusInboxService.h"
#include "model/HostError.h"
#include "workspace/Workspace.h"

#include <QJsonObject>
#include <QtTest>

namespace testfocuscolumns {

using namespace focusitems;

namespace {
const FocusColumn &column(const QList<FocusColumn> &columns, const QString &id)
{
    for (const FocusColumn &c : columns)
        if (c.id == id)
            return c;
    static const FocusColumn none;
    return none;
}

// Seven waiting reported, five listed; an item with a lane in the later
// bucket; a folded item without a lane in the resolved bucket.
FocusInbox olderInbox()
{
    FocusInbox focus;
    // Waiting is reported as 7 while five waiting cards are listed, and stuck as 1 with no stuck
    // card, so column totals can be told apart from list sizes.
    focus.inbox = FocusInbox::Inbox{.waiting = 7, .running = 0, .review = 0, .stuck = 1};
    for (int i = 1; i <= 5; ++i)
        focus.items.append(laned(QStringLiteral("w%1").arg(i), QStringLiteral("waiting")));
    // r1 has both a lane and the later bucket; its lane keeps it out of the bucket column.
    focus.items.append(laned(QStringLiteral("r1"), QStringLiteral("running"), QStringLiteral("later")));
    focus.items.append(older("l1", "snoozed", "later"));
    FocusInboxItem folded = older("f1", "marked_done", "resolved");
    // Being folded under l1 keeps it from ever being top-level, and its title gives the search
    // test something to match.
    folded.foldedUnder = QStringLiteral("l1");
    folded.session.title = QStringLiteral("Folded report");
    focus.items.append(folded);
    focus.items.append(older("c1", "closed", "closed"));
    return focus;
}

FocusInbox newerInbox(int settled = 0, int ended = 0)
{
    FocusInbox focus;
    // Schema 2 plus a desk is what the newer entry points read; items is filled from the desk so
    // both views hold the same cards.
    focus.schema = 2;
    InboxDesk desk;
    desk.act = {newer("a1"), newer("a2")};
    FocusInboxItem folded = newer("a3");
    // a3 sits in the act group, but folded under a1 it is left out of the column's listed items.
    folded.foldedUnder = QStringLiteral("a1");
    desk.act.append(folded);
    desk.read = {newer("r1")};
    desk.todo = {newer("t1")};
    desk.running = {newer("run1", "running")};
    desk.parked = {newer("p1", "parked")};
    for (int i = 0; i < settled; ++i)
        desk.settled.append(newer(QStringLiteral("s%1").arg(i), "settled"));
    // Ended cards go in the settled group too; their ended field is what sends them to the second
    // settled column.
    for (int i = 0; i < ended; ++i) {
        FocusInboxItem item = newer(QStringLiteral("e%1").arg(i), "settled");
        item.ended =
            FocusInboxItem::Ended{QStringLiteral("archived"), QStringLiteral("2026-01-01T00:00:00Z"), {}};
        desk.settled.append(item);
    }
    focus.desk = desk;
    focus.items = desk.allItems();
    return focus;
}
} // namespace

class TestFocusColumns : public QObject
{
    Q_OBJECT

private slots:
    void olderColumnsWithoutSearch()
    {
        TestEnvironment environment(Language::chinese);
        const FocusInbox focus = olderInbox();
        const auto columns = FocusColumn::all(focus, FocusInboxIndex(focus), QString());
        QStringList order;
        for (const FocusColumn &c : columns)
            order.append(c.id);
        // Nine columns in fixed order, four lanes and then five buckets, whether or not they hold
        // cards.
        QCOMPARE(order, (QStringList{"lane-waiting", "lane-stuck", "lane-running", "lane-review",
                                     "waiting_others", "later", "following", "resolved", "closed"}));
        // The host's count wins over the listed cards, never below them.
        QCOMPARE(column(columns, "lane-waiting").total, 7);
        QCOMPARE(column(columns, "lane-waiting").items.size(), 5);
        QCOMPARE(column(columns, "lane-waiting").drop, FocusDrop::todo);
        QCOMPARE(column(columns, "lane-stuck").total, 1);
        QVERIFY(!column(columns, "lane-stuck").drop);
        QCOMPARE(column(columns, "lane-running").total, 1); // one listed, zero counted
        // The laned item stays out of its bucket; the folded one is not top-level.
        QCOMPARE(ids(column(columns, "later").items), QStringList{"l1"});
        QVERIFY(column(columns, "resolved").items.isEmpty());
        QVERIFY(column(columns, "resolved").collapses);
        QVERIFY(column(columns, "following").showsStatus);
        QCOMPARE(column(columns, "closed").drop, FocusDrop::close);
    }

    void olderColumnsWithSearch()
    {
        TestEnvironment environment(Language::chinese);
        const FocusInbox focus = olderInbox();
        const auto columns = FocusColumn::all(focus, FocusInboxIndex(focus), QStringLiteral("title w"));
        // With a search, the host's 7 is ignored and the total becomes the 5 matching cards.
        QCOMPARE(column(columns, "lane-waiting").total, 5);
        const auto folded = FocusColumn::all(focus, FocusInboxIndex(focus), QStringLiteral("folded"));
        // A matching folded item without a lane reaches its bucket.
        QCOMPARE(ids(column(folded, "resolved").items), QStringList{"f1"});
        // A search that matches no laned card leaves the waiting total at 0 instead of falling
        // back to the host's count.
        QCOMPARE(column(folded, "lane-waiting").total, 0);
    }

    void newerColumns()
    {
        TestEnvironment environment(Language::chinese);
        FocusInbox focus = newerInbox();
        auto columns = FocusColumn::all138(focus, QString());
        QCOMPARE(columns.size(), 3);
        QCOMPARE(ids(columns[0].items), (QStringList{"a1", "a2", "r1", "t1"}));
        QCOMPARE(columns[0].sections.size(), 3);
        QCOMPARE(ids(columns[0].sections[0].items), (QStringList{"a1", "a2"}));
        QCOMPARE(columns[0].total, 2); // no badge: the top-level act items
        QCOMPARE(columns[2].id, QStringLiteral("parked"));
        QCOMPARE(columns[2].drop, FocusDrop::parked);
        QVERIFY(!columns[0].drop && !columns[1].drop);

        focus.badge = 9;
        // The search narrows the items to r1 while the total stays at the badge.
        columns = FocusColumn::all138(focus, QStringLiteral("Title r1"));
        QCOMPARE(ids(columns[0].items), QStringList{"r1"});
        QCOMPARE(columns[0].total, 9); // the badge stays while searching
    }

    void newerWithoutDeskFallsBack()
    {
        TestEnvironment environment(Language::chinese);
        // Without a desk, the newer entry points fall back to the nine older columns and give no
        // settled columns at all.
        const auto columns = FocusColumn::all138(olderInbox(), QString());
        QCOMPARE(columns.size(), 9);
        QVERIFY(FocusColumn::settled138(olderInbox(), QString()).isEmpty());
    }

    void settledColumns_data()
    {
        QTest::addColumn<int>("recent");
        QTest::addColumn<int>("ended");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("recentTotal");
        QTest::addColumn<int>("recentShown");
        QTest::addColumn<int>("endedShown");
        // The recent column lists at most 20 cards while its total counts them all: 25 gives a
        // total of 25 with 20 shown, and exactly 20 shows all 20 beside all 3 ended.
        QTest::newRow("twenty-five") << 25 << 0 << "" << 25 << 20 << 0;
        QTest::newRow("exactly twenty") << 20 << 3 << "" << 20 << 20 << 3;
        // Searching for s1 matches s1 and s10 to s19, eleven cards, while the totals of 25 recent
        // and 2 ended are counted before the search; neither ended card matches, so none is shown.
        QTest::newRow("search counts before") << 25 << 2 << "Title s1" << 25 << 11 << 0;
    }
    void settledColumns()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(int, recent);
        QFETCH(int, ended);
        QFETCH(QString, search);
        QFETCH(int, recentTotal);
        QFETCH(int, recentShown);
        QFETCH(int, endedShown);
        const auto columns = FocusColumn::settled138(newerInbox(recent, ended), search);
        QCOMPARE(columns.size(), 2);
        QCOMPARE(columns[0].id, QStringLiteral("recent"));
        QCOMPARE(columns[0].total, recentTotal);
        QCOMPARE(columns[0].items.size(), recentShown);
        QCOMPARE(columns[0].drop, FocusDrop::settled);
        // The ended column's total is the row's ended count, whatever the search.
        QCOMPARE(columns[1].total, ended);
        QCOMPARE(columns[1].items.size(), endedShown);
        QVERIFY(!columns[1].drop);
        QVERIFY(columns[0].showsStatus && columns[1].showsStatus);
    }

    // Refusals come before any call: a workspace without a host is enough.
    void filingRefusals_data()
    {
        QTest::addColumn<FocusInboxItem>("item");
        QTest::addColumn<int>("drop");
        QTest::addColumn<QString>("message");
        QTest::newRow("newer settled without done")
            << newer("a", "you", {"later"}) << int(FocusDrop::settled) << "这张卡现在不能收起";
        QTest::newRow("newer parked without later")
            << newer("a", "you", {"done"}) << int(FocusDrop::parked) << "这张卡现在不能放着";
        QTest::newRow("older done, cannot resolve")
            << older("a", "approval_pending") << int(FocusDrop::done) << "这一项现在不能标记完结";
        QTest::newRow("older settled, cannot resolve")
            << older("a", "outcome_unknown") << int(FocusDrop::settled) << "这一项现在不能标记完结";
    }
    void filingRefusals()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(FocusInboxItem, item);
        QFETCH(int, drop);
        QFETCH(QString, message);
        Workspace workspace;
        FocusInboxService inbox{workspace};
        // The refusal is a HostError with no status code and not marked unreachable, which sets it
        // apart from a request that failed on the way.
        EXPECT_THROW(HostError, error, await(inbox.file(item, FocusDrop(drop))));
        QCOMPARE(error->message(), message);
        QVERIFY(!error->statusCode());
        QVERIFY(!error->temporarilyUnreachable());
    }

    // A newer card dropped on a target other than settled or parked does
    // nothing, not even a refusal: the host sees no request, where a drop
    // on the settled drawer reaches it on the same workspace.
    void newerCardOnOtherTargetsDoesNothing()
    {
        TestEnvironment environment(Language::chinese);
        StandInHost host;
        Workspace workspace;
        await(workspace.restore());
        await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace.sync(true));
        QVERIFY(workspace.hasFocusInbox());
        FocusInboxService inbox{workspace};
        // What the host was asked to change, by "METHOD path".
        const auto changes = [&host] {
            const QJsonObject all =
                host.call("GET", QStringLiteral("__test/stats")).value(QStringLiteral("requests")).toObject();
            QJsonObject changing;
            for (auto it = all.begin(); it != all.end(); ++it)
                if (!it.key().startsWith(u"GET "))
                    changing.insert(it.key(), it.value());
            return changing;
        };
        const QJsonObject before = changes();
        const FocusInboxItem item = newer("a", "you", {"done", "later"});
        try {
            await(inbox.file(item, FocusDrop::settled));
        } catch (...) {
            // The host does not know the card; the request is what counts.
        }
        const QJsonObject filed = changes();
        // The settled drop must change the counts, which proves this workspace's requests are
        // recorded before the other targets are checked.
        QVERIFY(filed != before);
        for (FocusDrop drop : {FocusDrop::todo, FocusDrop::waitingOthers, FocusDrop::later, FocusDrop::follow,
                               FocusDrop::done, FocusDrop::close}) {
            // Each other target completes without throwing and leaves the counts as they were
            // after the settled drop.
            await(inbox.file(item, drop));
            QCOMPARE(changes(), filed);
        }
    }
};

} // namespace testfocuscolumns

QTEST_GUILESS_MAIN(testfocuscolumns::TestFocusColumns)
#include "TestFocusColumns.moc"

// What the views draw of an inbox, described once from the host's reply: the
// columns with their cards, the columns the board keeps, the drawer's
// segments and the rules that differ between the two models of the inbox,
// for an older and a newer reply and their edge cases; and the service's
// description kept beside the index it stores.
#include "FocusInboxOf.h"
#include "FocusItems.h"
#include "TestEnvironment.h"
#include "focus/core/FocusBoardDescription.h"
#include "focus/core/FocusInboxService.h"
#include "workspace/Workspace.h"

#include <QtTest>

namespace testfocusboarddescription {

using namespace focusitems;

namespace {
// Waiting and running lanes, a later and a closed card, one card folded
// under the later one.
FocusInbox olderReply()
{
    FocusInbox focus;
    focus.items = {laned("w1", "waiting"), laned("r1", "running", "later"), older("l1", "snoozed", "later"),
                   older("c1", "closed", "closed")};
    FocusInboxItem folded = older("f1", "marked_done", "resolved");
    folded.foldedUnder = QStringLiteral("l1");
    focus.items.append(folded);
    return focus;
}

FocusInbox newerReply(bool withCards = true)
{
    FocusInbox focus;
    focus.schema = 2;
    InboxDesk desk;
    if (withCards) {
        desk.act = {newer("a1")};
        desk.read = {newer("r1")};
        desk.todo = {newer("t1")};
        desk.running = {newer("run1", "running")};
        desk.parked = {newer("p1", "parked")};
        FocusInboxItem ended = newer("e1", "settled");
        ended.ended =
            FocusInboxItem::Ended{QStringLiteral("gone"), QStringLiteral("2026-01-01T00:00:00Z"), {}};
        desk.settled = {newer("s1", "settled"), ended};
    }
    focus.desk = desk;
    focus.items = desk.allItems();
    return focus;
}

FocusInbox reply(const QString &name)
{
    if (name == u"older")
        return olderReply();
    if (name == u"newer" || name == u"newer, searched")
        return newerReply();
    if (name == u"empty older")
        return FocusInbox{};
    if (name == u"empty newer")
        return newerReply(false);
    if (name == u"schema 2 without a desk") {
        FocusInbox focus = olderReply();
        focus.schema = 2;
        return focus;
    }
    if (name == u"older, unknown buckets") {
        FocusInbox focus;
        focus.items = {older("x", "awaiting_reply", "someday"), older("y", "awaiting_reply", "Later"),
                       older("z", "snoozed", "later")};
        return focus;
    }
    if (name == u"older reply carrying a desk") {
        FocusInbox focus = olderReply();
        focus.desk = newerReply().desk;
        return focus;
    }
    return FocusInbox{};
}

// "id:item,item" for each column.
QStringList drawn(const QList<FocusColumn> &columns)
{
    QStringList out;
    for (const FocusColumn &column : columns)
        out.append(column.id + u':' + ids(column.items).join(u','));
    return out;
}

// The names of the rules that hold.
QStringList holding(const FocusBoardRules &rules)
{
    QStringList names;
    const std::pair<const char *, bool> all[] = {
        {"columnsShareWidth", rules.columnsShareWidth},
        {"followsMovedCard", rules.followsMovedCard},
        {"cardsMove", rules.cardsMove},
        {"keepsEmptyColumns", rules.keepsEmptyColumns},
        {"hasDrawer", rules.hasDrawer},
        {"chipsCoverEveryColumn", rules.chipsCoverEveryColumn},
        {"offersManualState", rules.offersManualState},
        {"emptySaysHandled", rules.emptySaysHandled},
    };
    for (const auto &[name, holds] : all)
        if (holds)
            names.append(QString::fromLatin1(name));
    return names;
}

const QStringList olderRules{"followsMovedCard"};
const QStringList newerRules{"columnsShareWidth",     "cardsMove",         "keepsEmptyColumns", "hasDrawer",
                             "chipsCoverEveryColumn", "offersManualState", "emptySaysHandled"};
const QStringList nineEmpty{
    "lane-waiting:", "lane-stuck:", "lane-running:", "lane-review:", "waiting_others:",
    "later:",        "following:",  "resolved:",     "closed:"};
// The nine columns of the older reply above: the folded card is nowhere.
const QStringList olderNine{"lane-waiting:w1", "lane-stuck:",     "lane-running:r1",
                            "lane-review:",    "waiting_others:", "later:l1",
                            "following:",      "resolved:",       "closed:c1"};
const QStringList olderBoard{"lane-waiting:w1", "lane-running:r1", "waiting_others:", "later:l1",
                             "following:",      "resolved:",       "closed:c1"};
const QStringList withDrops{
    "lane-waiting:", "waiting_others:", "later:", "following:", "resolved:", "closed:"};
} // namespace

class TestFocusBoardDescription : public QObject
{
    Q_OBJECT

private slots:
    void describes_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("board");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QStringList>("rules");

        QTest::newRow("older") << QString() << olderNine << olderBoard << QStringList() << olderRules;
        const QStringList desk{"you:a1,r1,t1", "running:run1", "parked:p1"};
        QTest::newRow("newer") << QString() << desk << desk << QStringList{"recent:s1", "ended:e1"}
                               << newerRules;
        const QStringList found{"you:r1", "running:", "parked:"};
        QTest::newRow("newer, searched")
            << QStringLiteral("Title r1") << found << found << QStringList{"recent:", "ended:"} << newerRules;
        // An empty older board keeps the columns that take a drop.
        QTest::newRow("empty older") << QString() << nineEmpty << withDrops << QStringList() << olderRules;
        const QStringList emptyDesk{"you:", "running:", "parked:"};
        QTest::newRow("empty newer") << QString() << emptyDesk << emptyDesk
                                     << QStringList{"recent:", "ended:"} << newerRules;
        // The lanes and buckets, every one on the board, and a drawer with
        // nothing to hold.
        QTest::newRow("schema 2 without a desk")
            << QString() << olderNine << olderNine << QStringList() << newerRules;
        // A bucket the columns do not know, in any case, reaches none.
        QStringList laterOnly = nineEmpty;
        laterOnly[5] = QStringLiteral("later:z");
        QStringList laterBoard = withDrops;
        laterBoard[2] = QStringLiteral("later:z");
        QTest::newRow("older, unknown buckets")
            << QString() << laterOnly << laterBoard << QStringList() << olderRules;
        QTest::newRow("older reply carrying a desk")
            << QString() << olderNine << olderBoard << QStringList() << olderRules;
    }
    void describes()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(QString, search);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, board);
        QFETCH(QStringList, segments);
        QFETCH(QStringList, rules);
        const FocusInbox focus = reply(QString::fromUtf8(QTest::currentDataTag()));
        const FocusBoardDescription described = describeFocusBoard(focus, FocusInboxIndex(focus), search);
        QCOMPARE(drawn(described.columns), columns);
        QCOMPARE(drawn(described.boardColumns), board);
        QCOMPARE(drawn(described.segments), segments);
        QCOMPARE(holding(described), rules);
    }

    // The columns keep what the views read of them: titles, totals, drops.
    void newerColumnsKeepTheirParts()
    {
        TestEnvironment environment(Language::chinese);
        FocusInbox focus = newerReply();
        focus.badge = 4;
        const FocusBoardDescription described = describeFocusBoard(focus, FocusInboxIndex(focus));
        QCOMPARE(described.columns[0].title, QString::fromUtf8("等你"));
        QCOMPARE(described.columns[0].total, 4);
        QCOMPARE(described.columns[0].sections.size(), 3);
        QCOMPARE(described.columns[2].drop, FocusDrop::parked);
        QCOMPARE(described.segments[0].drop, FocusDrop::settled);
        QVERIFY(described.segments[0].showsStatus && described.segments[1].showsStatus);
    }

    // The service describes the inbox as it stores it, and forgets the
    // description with the inbox.
    void serviceKeepsTheDescriptionBesideTheIndex()
    {
        TestEnvironment environment(Language::chinese);
        Workspace workspace;
        FocusInboxService inbox{workspace};
        QVERIFY(!inbox.board());

        FocusInboxTestAccess::setFocus(inbox, newerReply());
        QVERIFY(inbox.board());
        QCOMPARE(holding(*inbox.board()), newerRules);
        QCOMPARE(drawn(inbox.board()->columns), (QStringList{"you:a1,r1,t1", "running:run1", "parked:p1"}));

        FocusInboxTestAccess::setFocus(inbox, olderReply());
        QCOMPARE(holding(*inbox.board()), olderRules);
        QCOMPARE(drawn(inbox.board()->boardColumns), olderBoard);

        FocusInboxTestAccess::setFocus(inbox, std::nullopt);
        QVERIFY(!inbox.board());
    }
};

} // namespace testfocusboarddescription

QTEST_GUILESS_MAIN(testfocusboarddescription::TestFocusBoardDescription)
#include "TestFocusBoardDescription.moc"

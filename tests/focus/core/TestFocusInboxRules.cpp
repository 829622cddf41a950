// The header's hint and paused count, the warnings, the list's picked
// filter, chips, empty texts and open sections, and the board's drops,
// drag target and the scroll to a moved card.
#include "FocusItems.h"
#include "TestEnvironment.h"
#include "focus/core/FocusBoardDescription.h"
#include "focus/core/FocusInboxRules.h"

#include <QtTest>
#include <qcoro/qcorotimer.h>

namespace testfocusinboxrules {

using namespace focusitems;

namespace {
// Checks the rules between the inbox model and its views: when the header hint shows and what it
// says, the paused-automation count and its guard against a host switch, and warning
// deduplication. For the list, it checks the picked filter, the chips, the empty texts and which
// sections are open. For the board, it checks drop targets, drag tracking, the scroll to a moved
// card, and widths. Most functions are pure and are fed columns built here, each with its id as
// title, a given total and an optional drop. PausedAutomations is the one stateful piece, driven
// through a fetch coroutine held back by a timer.
FocusColumn column(const QString &id, qint64 total, QList<FocusInboxItem> items,
                   std::optional<FocusDrop> drop = {})
{
    FocusColumn c;
    c.id = id;
    c.title = id;
    c.total = total;
    c.items = std::move(items);
    c.drop = drop;
    return c;
}

} // namespace

class TestFocusInboxRules : public QObject
{
    Q_OBJECT

private slots:
    void hints_data()
    {
        QTest::addColumn<qint64>("version"); // 0: absent
        QTest::addColumn<int>("manual");     // -1 absent, 0 false, 1 true
        QTest::addColumn<bool>("board");
        QTest::addColumn<QString>("text"); // empty: hidden
        QTest::newRow("nothing") << qint64(0) << -1 << false << "";
        QTest::newRow("manual false") << qint64(0) << 0 << true << "";
        QTest::newRow("older list") << qint64(1) << 1 << false
                                    << QString::fromUtf8(
                                           "右滑：处理完了；左滑：稍后到明早 9 点。长按或 \u22EF "
                                           "还能选别的时间、标「等我处理」「等别人」、加备注。");
        QTest::newRow("older board")
            << qint64(0) << 1 << true
            << QString::fromUtf8(
                   "把卡片拖到「等你」「等别人」「稍后」「跟进中」「已完结」来整理；\u22EF 里还能加备注。");
        QTest::newRow("newer list") << qint64(2) << 0 << false
                                    << QString::fromUtf8("右滑：处理完了\u3000左滑：明早 9 点再看");
        QTest::newRow("newer board") << qint64(2) << -1 << true
                                     << QString::fromUtf8("拖到「放着」明早再看，拖到底部「最近」就收起");
    }
    void hints()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(qint64, version);
        QFETCH(int, manual);
        QFETCH(bool, board);
        QFETCH(QString, text);
        // Turns the encoded columns into optional arguments, so a version of 0 or a manual of -1
        // passes nothing at all.
        const std::optional<qint64> inboxVersion = version ? std::optional<qint64>(version) : std::nullopt;
        const std::optional<bool> manualFlag = manual < 0 ? std::nullopt : std::optional<bool>(manual == 1);
        // The third flag hides the hint in every row; otherwise, in these rows, it shows exactly
        // when manual is true or the version is 2.
        QCOMPARE(focusheader::hintVisible(inboxVersion, manualFlag, false), !text.isEmpty());
        QVERIFY(!focusheader::hintVisible(inboxVersion, manualFlag, true));
        if (!text.isEmpty())
            QCOMPARE(focusheader::hintText(inboxVersion, board), text);
    }

    void pausedCountAndWarnings()
    {
        using P = focusheader::ScheduledPause;
        // Five pauses, one marked true and one without a reason, count as 3.
        QCOMPARE(focusheader::pausedCount(
                     {P{false, "quota"}, P{false, "x"}, P{false, "y"}, P{true, "z"}, P{false, {}}}),
                 3);
        const QList<FocusInbox::Warning> warnings{{"acc1", "A"}, {"acc2", "B"}, {"acc2", "A"}};
        // Messages are deduplicated across accounts in first-seen order, so A, B, A gives A, B.
        QCOMPARE(focusheader::distinctWarnings(warnings), (QStringList{"A", "B"}));
        QVERIFY(focusheader::distinctWarnings({}).isEmpty());
    }

    // A count asked for host A that comes back after host B was selected is
    // dropped: it is A's count, not B's.
    void pausedCountOfAnotherHostIsDropped()
    {
        QString selected = QStringLiteral("A");
        // The selector reads selected by reference, so changing it after recount starts stands for
        // a host switch while the fetch is still pending.
        PausedAutomations paused([&selected] { return std::optional<QString>(selected); });
        auto release = std::make_shared<QTimer>();
        release->setSingleShot(true);
        auto fetch = [release]() -> QCoro::Task<QList<focusheader::ScheduledPause>> {
            co_await qCoro(release.get()).waitForTimeout();
            co_return QList<focusheader::ScheduledPause>{{false, QStringLiteral("paused")}};
        };
        QSignalSpy changed(&paused, &PausedAutomations::pausedChanged);
        QSignalSpy timeout(release.get(), &QTimer::timeout);
        // The timer gets a zero interval before recount, but it can fire only once the event loop
        // runs, which happens after selected has switched to B.
        release->start(0);
        paused.recount(fetch);
        selected = QStringLiteral("B");
        QVERIFY(timeout.wait(30000));
        // Lets the coroutine resume after the timeout and drop the stale reply before the checks
        // run.
        QCoreApplication::processEvents();
        QCOMPARE(paused.paused(), 0);
        // A dropped reply also emits no change signal.
        QCOMPARE(changed.count(), 0);

        // The same reply for the host still selected is applied.
        auto again = std::make_shared<QTimer>();
        again->setSingleShot(true);
        again->start(0);
        paused.recount([again]() -> QCoro::Task<QList<focusheader::ScheduledPause>> {
            co_await qCoro(again.get()).waitForTimeout();
            co_return QList<focusheader::ScheduledPause>{{false, QStringLiteral("paused")}};
        });
        // The same zero-interval path, with the host unchanged, does apply its reply and emits the
        // signal.
        QVERIFY(changed.wait(30000));
        QCOMPARE(paused.paused(), 1);

        // No scheduled tasks: zero at once.
        paused.recount({});
        QCOMPARE(paused.paused(), 0);
    }

    void pickedFilter()
    {
        // picked keeps a choice only while its column is among those given and the search is
        // empty; otherwise it falls back to all.
        const QList<FocusColumn> columns{column("you", 1, {newer("a")}), column("running", 1, {newer("b")})};
        QCOMPARE(focuslist::picked("running", "", columns), QStringLiteral("running"));
        QCOMPARE(focuslist::picked("parked", "", columns), focuslist::all); // emptied: back to all
        QCOMPARE(focuslist::picked("running", "x", columns), focuslist::all);
        QCOMPARE(focuslist::picked("running", "", {}), focuslist::all);
        // shown gives one for the running filter and two for all.
        QCOMPARE(focuslist::shown(columns, "running").size(), 1);
        QCOMPARE(focuslist::shown(columns, focuslist::all).size(), 2);
    }

    void chipsOfBothModels()
    {
        TestEnvironment environment(Language::chinese);
        // The fields are waiting, running, review and stuck in that order, so this is waiting 2
        // and review 1.
        const FocusInbox::Inbox inbox{2, 0, 1, 0};
        const QList<FocusColumn> olderColumns{
            column("lane-waiting", 2, {older("a")}), column("lane-running", 1, {older("b")}),
            column("later", 3, {older("c")}), column("resolved", 5, {older("d")}),
            column("closed", 4, {older("e")})};
        const auto olderChips = focuslist::chips(olderColumns, inbox, false);
        QStringList ids;
        for (const auto &chip : olderChips)
            ids.append(focuslist::chipObjectName(chip.id));
        // The older chips follow lane order and then the later, resolved and closed buckets, and
        // they include stuck and review although no such columns are given.
        QCOMPARE(ids, (QStringList{"focusFilter-all", "focusFilter-waiting", "focusFilter-stuck",
                                   "focusFilter-running", "focusFilter-review", "focusFilter-later",
                                   "focusFilter-resolved", "focusFilter-closed"}));
        QCOMPARE(olderChips[0].count, 6); // resolved and closed left out
        // A chip counting 0 is not filled and takes no tap, and the all chip takes no tap while
        // all is already picked; the waiting chip takes one.
        QVERIFY(!olderChips[2].filled);   // stuck counts 0
        QVERIFY(olderChips[1].filled);
        QVERIFY(!focuslist::chipTakesTap(olderChips[2], focuslist::all));
        QVERIFY(!focuslist::chipTakesTap(olderChips[0], focuslist::all));
        QVERIFY(focuslist::chipTakesTap(olderChips[1], focuslist::all));
        // The accessible name joins the chip's title and its count.
        QCOMPARE(focuslist::chipAccessibleName(olderChips[1]), QString::fromUtf8("等你 2"));

        const QList<FocusColumn> newerColumns{column("you", 9, {newer("a")}), column("running", 0, {}),
                                              column("parked", 0, {}, FocusDrop::parked)};
        // Newer chips are all plus one per column; the all chip carries no count, and a column
        // totalling 0 is not filled.
        const auto newerChips = focuslist::chips(newerColumns, inbox, true);
        QCOMPARE(newerChips.size(), 4);
        QVERIFY(!newerChips[0].count);
        QCOMPARE(newerChips[1].count, 9);
        QVERIFY(!newerChips[2].filled);
        QCOMPARE(focuslist::chipAccessibleName(newerChips[0]), QString::fromUtf8("全部"));
    }

    void emptyTextsAndSections()
    {
        TestEnvironment environment(Language::chinese);
        // The first argument is the search: any search gives the no-match text, and without one
        // the flag picks between two empty-inbox wordings.
        QCOMPARE(focuslist::emptyText("x", true), QString::fromUtf8("没有匹配的任务"));
        QCOMPARE(focuslist::emptyText("", true),
                 QString::fromUtf8("都处理完了\n需要你批准、回答或核对的事会出现在这里。"));
        QCOMPARE(focuslist::emptyText("", false),
                 QString::fromUtf8("等你拍板的事、在跑的任务、你标记的会话都会出现在这里"));

        FocusColumn folding = column("resolved", 1, {older("a")});
        folding.collapses = true;
        // A collapsing column is open only when either flag is set or a search is active; a column
        // that does not collapse is open regardless.
        QVERIFY(!focuslist::sectionOpen(folding, false, false, ""));
        QVERIFY(focuslist::sectionOpen(folding, true, false, ""));
        QVERIFY(focuslist::sectionOpen(folding, false, true, ""));
        QVERIFY(focuslist::sectionOpen(folding, false, false, "x"));
        QVERIFY(focuslist::sectionOpen(column("later", 1, {}), false, false, ""));
        // Closed and resolved have their own preference keys, and section object names drop the
        // lane- prefix.
        QCOMPARE(focuslist::sectionPreferenceKey("closed"), focuslist::closedKey);
        QCOMPARE(focuslist::sectionPreferenceKey("resolved"), focuslist::resolvedKey);
        QCOMPARE(focuslist::sectionObjectName("lane-waiting"), QStringLiteral("focusSection-waiting"));
        // The drawer opens on its own while searching.
        QVERIFY(focuslist::drawerOpen(false, "x"));
        QVERIFY(!focuslist::drawerOpen(false, ""));
    }

    void boardDrops()
    {
        // Schema 2 with a desk holding a and the settled s, plus one older item outside the desk,
        // tells desk cards apart from the rest.
        FocusInbox focus;
        focus.schema = 2;
        InboxDesk desk;
        desk.act = {newer("a")};
        desk.settled = {newer("s", "settled")};
        focus.desk = desk;
        focus.items = {older("legacy")};
        const FocusColumn parked = column("parked", 0, {}, FocusDrop::parked);
        const FocusColumn you = column("you", 1, {newer("a")});
        // A drop lands when the column has a drop, the id is known in the desk or the items, and
        // the card is not already listed there; a missing or unknown id gives nothing.
        QCOMPARE(focusboard::columnDrop(parked, focus, QStringLiteral("a"))->id, QStringLiteral("a"));
        QCOMPARE(focusboard::columnDrop(parked, focus, QStringLiteral("legacy"))->id,
                 QStringLiteral("legacy"));
        QVERIFY(!focusboard::columnDrop(parked, focus, std::nullopt));
        QVERIFY(!focusboard::columnDrop(parked, focus, QStringLiteral("nobody")));
        QVERIFY(!focusboard::columnDrop(you, focus, QStringLiteral("a"))); // no drop
        const FocusColumn holding = column("parked", 1, {newer("a")}, FocusDrop::parked);
        QVERIFY(!focusboard::columnDrop(holding, focus, QStringLiteral("a"))); // already there

        // The drawer takes only desk cards not yet settled, and nothing at all from an inbox
        // without a desk.
        QCOMPARE(focusboard::drawerDrop(focus, QStringLiteral("a"))->id, QStringLiteral("a"));
        QVERIFY(!focusboard::drawerDrop(focus, QStringLiteral("s")));
        QVERIFY(!focusboard::drawerDrop(focus, QStringLiteral("legacy"))); // not on the desk
        FocusInbox olderFocus;
        olderFocus.items = {older("a")};
        QVERIFY(!focusboard::drawerDrop(olderFocus, QStringLiteral("a")));
    }

    void dragTarget()
    {
        const FocusColumn a = column("a", 0, {}, FocusDrop::todo);
        const FocusColumn b = column("b", 0, {}, FocusDrop::later);
        const FocusColumn none = column("n", 0, {});
        std::optional<QString> target;
        // Entering a column without a drop leaves the target unchanged, so only droppable columns
        // are tracked.
        target = focusboard::entered(target, none);
        QVERIFY(!target);
        target = focusboard::entered(target, a);
        target = focusboard::entered(target, b);
        target = focusboard::left(target, "a"); // A's leave after B's enter
        QCOMPARE(target, QStringLiteral("b"));
        // Leaving the current target clears it, while leaving any other column keeps it, as the
        // line above showed.
        target = focusboard::left(target, "b");
        QVERIFY(!target);
    }

    void movedItemScroll()
    {
        // Each map sends a card id to its column id at one display.
        const QHash<QString, QString> before{{"x", "lane-waiting"}, {"y", "later"}};
        QVERIFY(!focusboard::movedColumn({}, before)); // first display
        QVERIFY(!focusboard::movedColumn(before, before));
        QHash<QString, QString> arrived = before;
        arrived.insert("z", "closed");
        // A new card, a removed card or no change gives nothing; only a card present in both maps
        // under a different column yields its new column.
        QVERIFY(!focusboard::movedColumn(before, arrived));
        QHash<QString, QString> moved = before;
        moved["x"] = "resolved";
        QCOMPARE(focusboard::movedColumn(before, moved), QStringLiteral("resolved"));
        QHash<QString, QString> gone{{"y", "later"}};
        QVERIFY(!focusboard::movedColumn(before, gone));

        // When a card appears in two columns, the first one wins.
        const auto map = focusboard::columnMap({column("a", 1, {older("x")}), column("b", 1, {older("x")})});
        QCOMPARE(map.value("x"), QStringLiteral("a"));
    }

    void widthsAndKeys()
    {
        // The board replaces the list from a width of 860 upward.
        QVERIFY(!focusboard::showsBoard(859));
        QVERIFY(focusboard::showsBoard(860));
        // columnKey drops the lane- prefix and keeps other ids as they are.
        QCOMPARE(focusboard::columnKey("lane-waiting"), QStringLiteral("waiting"));
        QCOMPARE(focusboard::columnKey("parked"), QStringLiteral("parked"));
        // The board's drawer expands while searching.
        QVERIFY(focusboard::drawerExpanded(false, "x"));
        QVERIFY(!focusboard::drawerExpanded(false, ""));
    }

    void columnWidthFollowsTheTextScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("width");
        // Width is 292 times the scale, so 1.25 gives 365 and 0.85 gives 248.2, kept as 248; a
        // scale of 0 reads as 1.
        QTest::newRow("standard") << 1.0 << 292;
        QTest::newRow("larger") << 1.25 << 365;
        QTest::newRow("smaller, rounded") << 0.85 << 248;
        QTest::newRow("no scale reads as standard") << 0.0 << 292;
    }
    void columnWidthFollowsTheTextScale()
    {
        QFETCH(double, scale);
        QFETCH(int, width);
        QCOMPARE(focusboard::columnWidthAt(scale), width);
    }

    void olderBoardHidesEmptyColumnsWithoutDrop()
    {
        TestEnvironment environment(Language::chinese);
        FocusInbox focus;
        FocusInboxItem laned = older("a");
        laned.lane = QStringLiteral("running");
        focus.items = {laned};
        QStringList ids;
        // lane-waiting stays though empty because it has a drop, and lane-running stays for its
        // card; lane-stuck and lane-review are left out, while all five buckets stay.
        for (const FocusColumn &c : describeFocusBoard(focus, FocusInboxIndex(focus)).boardColumns)
            ids.append(c.id);
        QCOMPARE(ids, (QStringList{"lane-waiting", "lane-running", "waiting_others", "later", "following",
                                   "resolved", "closed"}));
    }
};

} // namespace testfocusinboxrules

QTEST_GUILESS_MAIN(testfocusinboxrules::TestFocusInboxRules)
#include "TestFocusInboxRules.moc"

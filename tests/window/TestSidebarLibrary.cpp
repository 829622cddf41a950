// The library in the main window's sidebar against the stand-in host: the
// mark filter bar and the mark menu of a row, the insertion line of the
// custom-order drag and where a drop lands, the refused drops, a
// conversation of the archived list opened in the conversation screen, and
// pictures of the sidebar grouped by date, status and mark (with the line of
// a drag) under the build folder's "renders/library2".
#include "accounts/core/AccountAvatars.h"
#include "focus/core/FocusInboxService.h"
#include "../workspace/HostFixture.h"
#include "Await.h"
#include "SharedLook.h"
#include "app/ApplicationScreens.h"
#include "window/ApplicationState.h"
#include "app/ConversationScreens.h"
#include "window/Sidebar.h"
#include "window/MiddleView.h"
#include "window/SidebarList.h"
#include "conversation/ConversationView.h"
#include "host-service/RemoteConnection.h"
#include "library/ArchivedList.h"
#include "library/SessionMarkViews.h"
#include "library/core/SidebarArrangement.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "workspace/Workspace.h"
#include "library/core/ConversationLibrary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QTest>

namespace testsidebarlibrary {

using namespace hostfixture;

namespace {
// Drives a whole MiddleView against the HostFixture host. World loads sessions, library values and
// activity through one sync, opens the window, and finds rows and sends drag and drop events to
// the list's viewport. The tests act through clicks, menus and synthetic drags, then check the
// list order, the library's settings and the requests the host received.
// dropLandsWhereTheLineIsDrawn compares the stored positions with
// SidebarArrangement::dropPositions for the same inputs. Pictures of the archived screen and of
// the grouped sidebar are saved as light and dark PNGs into the folder this function creates if
// needed and returns as an absolute path.
QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/library2");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

QString hoursAgo(double hours)
{
    // Negative seconds move the moment into the past, truncated to whole seconds: 0.5 hours gives
    // 1800 seconds, and 24 * 40 gives forty days.
    return QDateTime::currentDateTimeUtc().addSecs(qint64(-hours * 3600)).toString(Qt::ISODate);
}

QJsonObject conversation(const QString &id, const QString &title, const QString &updatedAt,
                         const QString &cwd = QStringLiteral("/work/relay-desktop"))
{
    // The fixture's JSON under account a1, with the title and updatedAt replaced by the test's
    // own.
    QJsonObject json = fixtures::conversationJson(id, QStringLiteral("a1"), cwd);
    json.insert("title", title);
    json.insert("updatedAt", updatedAt);
    return json;
}

QJsonObject value(const QString &collection, const QString &key, const QString &value)
{
    // A present library value. Every value uses the same version text; only the collection, key
    // and value vary.
    return QJsonObject{{"collection", collection},
                       {"key", key},
                       {"present", true},
                       {"version", "0000000000000001-host"},
                       {"value", value}};
}

// One sidebar's world: a workspace on the stand-in host, the test's look, and
// the main window's content for that host.
struct World
{
    // Declared first because the members below are built from f.workspace, and members are
    // initialised in declaration order.
    HostFixture f;
    AccountAvatars avatars{f.workspace, f.workspace.backup()};
    FocusInboxService focusInbox{f.workspace};
    ConversationLibrary library{f.workspace};
    SharedLook look;
    RemoteConnection remote;
    ApplicationState state;
    // The sidebar's own window: no screens of other subsystems.
    WindowScreens screens;
    // Empty until open(), so a test can load data before the window is built.
    std::unique_ptr<MiddleView> desktop;

    World()
    {
        f.environment.localization().setLanguage(Language::chinese);
    }
    ~World()
    {
        // The window is destroyed first and pending events are handled while the workspace,
        // library and inbox it uses still exist.
        desktop.reset();
        QCoreApplication::processEvents();
    }

    // The host lists `sessions` with library `values` (marks and positions;
    // none: a host that keeps no values) and `activity`.
    void load(const QJsonArray &sessions, const std::optional<QJsonArray> &values = QJsonArray(),
              const QJsonArray &activity = {})
    {
        // Activity is always sent. Library values go only when given: std::nullopt leaves out the
        // "library" key, modelling a host that keeps no values.
        QJsonObject extra{{"activity", activity}};
        if (values)
            extra.insert("library", QJsonObject{{"values", *values}});
        // The host answers the sessions index with status 200, and sync(true) is awaited so the
        // data is in the workspace before open().
        f.answerSessions(indexJson(sessions, extra), 200);
        await(f.workspace.sync(true));
    }

    MiddleView &open(QSize size = {1000, 720})
    {
        desktop = std::make_unique<MiddleView>(f.saved, remote, f.workspace, avatars, focusInbox,
                                               focusInbox.state(), library, f.outbox, screens, state);
        desktop->resize(size);
        desktop->show();
        // Lets the sidebar's queued updates run before a test reads rows.
        settle();
        return *desktop;
    }

    Sidebar *sidebar() const { return desktop->sidebarWidget(); }
    SidebarListView *list() const { return sidebar()->list(); }

    void settle() const
    {
        // Four passes over the event queue, so updates queued by an earlier pass also run.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }

    // The conversations of the list, top to bottom.
    QStringList order() const
    {
        QStringList ids;
        // Only conversation entries count; headers, sections and projects are skipped.
        for (const SidebarEntry &entry : list()->listModel()->entries())
            if (entry.kind == SidebarEntry::Kind::conversation)
                ids.append(entry.conversation->id);
        return ids;
    }

    int rowOf(const QString &id) const
    {
        // -1 when no conversation row has that id, which QTRY_VERIFY(rowOf(...) >= 0) waits out.
        const QList<SidebarEntry> &entries = list()->listModel()->entries();
        for (int row = 0; row < entries.size(); ++row)
            if (entries[row].kind == SidebarEntry::Kind::conversation && entries[row].conversation->id == id)
                return row;
        return -1;
    }

    QRect rowRect(const QString &id) const
    {
        return list()->visualRect(list()->listModel()->index(rowOf(id)));
    }

    // Moves a drag of `payload` over the middle of the row of `target`;
    // whether the list takes it there.
    bool dragOver(QMimeData &payload, const QString &target) const
    {
        // Enter, then move, at the row's centre, as a real drag would. Acceptance of the move
        // event is what tells whether a drop would be taken there.
        const QPoint at = rowRect(target).center();
        QDragEnterEvent enter(at, Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list()->viewport(), &move);
        return move.isAccepted();
    }

    bool drop(QMimeData &payload, const QString &target) const
    {
        // Dropped at the same centre that dragOver used, so the drop lands on the row that drew
        // the line.
        QDropEvent event(QPointF(rowRect(target).center()), Qt::MoveAction, &payload, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list()->viewport(), &event);
        return event.isAccepted();
    }
};

std::unique_ptr<QMimeData> dragged(const QString &id)
{
    auto payload = std::make_unique<QMimeData>();
    // The id goes into the list's own format and also as plain text; refusedDrops replaces this
    // with text alone.
    payload->setData(QString::fromLatin1(SidebarListView::dragMime), id.toUtf8());
    payload->setText(id);
    return payload;
}

// Five conversations of one day in custom order; `positions` as "id=value".
QJsonArray orderedValues(const QStringList &positions)
{
    QJsonArray values;
    // "c=30" becomes a sessionOrder value for c with the text "30".
    for (const QString &pair : positions) {
        const QStringList parts = pair.split(u'=');
        values.append(value("sessionOrder", parts[0], parts[1]));
    }
    return values;
}

QJsonArray fiveConversations()
{
    QJsonArray sessions;
    // Titled 对话 A to E, all an hour old, so they share one date section.
    for (const QString id : {"a", "b", "c", "d", "e"})
        sessions.append(conversation(id, QStringLiteral("对话 ") + id.toUpper(), hoursAgo(1)));
    return sessions;
}
} // namespace

class TestSidebarLibrary : public QObject
{
    Q_OBJECT

private slots:
    // Fonts are loaded once, before any widget is built or grabbed.
    void initTestCase() { fonts::preload(); }

    void markFilterBarNarrowsTheList()
    {
        World world;
        // r1 and r2 are red, b1 is blue and n1 has no mark.
        world.load(QJsonArray{conversation("r1", "修复登录跳转", hoursAgo(1)),
                              conversation("r2", "补上幂等键", hoursAgo(2)),
                              conversation("b1", "整理会议纪要", hoursAgo(3)),
                              conversation("n1", "排查内存泄漏", hoursAgo(4))},
                   QJsonArray{value("sessionMarks", "r1", "red"), value("sessionMarks", "r2", "red"),
                              value("sessionMarks", "b1", "blue")});
        MiddleView &desktop = world.open();
        // Found by object name within the sidebar; the test needs it to be present and visible.
        auto *bar = world.sidebar()->findChild<SessionMarkFilterBar *>(QStringLiteral("sidebarMarkFilters"));
        QVERIFY(bar);
        QVERIFY(bar->isVisibleTo(world.sidebar()));
        // The sidebar's own chips are gone: only the shared bar's remain.
        QVERIFY(!world.sidebar()->findChild<QWidget *>(QStringLiteral("markFilter-red")));
        QStringList chips;
        for (QAbstractButton *chip : bar->findChildren<QAbstractButton *>())
            if (chip->isVisibleTo(bar))
                chips.append(chip->objectName() + u'=' + chip->accessibleDescription());
        // Each chip's accessibleDescription holds its count. "all" counts 3, the marked
        // conversations only, leaving out the unmarked n1.
        QCOMPARE(chips, (QStringList{"sidebarMarkFilter-all=3", "sidebarMarkFilter-red=2",
                                     "sidebarMarkFilter-blue=1"}));

        // Only a visible chip counts, since the bar may also hold hidden buttons with the same
        // name.
        auto chip = [bar](const QString &name) -> QAbstractButton * {
            for (QAbstractButton *found : bar->findChildren<QAbstractButton *>(name))
                if (found->isVisibleTo(bar))
                    return found;
            return nullptr;
        };
        QTest::mouseClick(chip("sidebarMarkFilter-red"), Qt::LeftButton);
        // The click reaches the window's filter state, and the list then narrows to the two red
        // rows.
        QCOMPARE(desktop.markFilter(), std::optional(SessionMark::red));
        QTRY_COMPARE(world.order(), (QStringList{"r1", "r2"}));
        QTRY_VERIFY(chip("sidebarMarkFilter-red") && chip("sidebarMarkFilter-red")->isChecked());
        // Tapping the selected chip clears the filter again.
        QTest::mouseClick(chip("sidebarMarkFilter-red"), Qt::LeftButton);
        QCOMPARE(desktop.markFilter(), std::nullopt);
        QTRY_COMPARE(world.order().size(), 4);

        // The chosen mark stays on the bar when nothing carries it any more.
        desktop.setMarkFilter(SessionMark::green);
        world.settle();
        QTRY_VERIFY(chip("sidebarMarkFilter-green"));
        QVERIFY(chip("sidebarMarkFilter-green")->isChecked());
        QCOMPARE(chip("sidebarMarkFilter-green")->text(), QStringLiteral("0"));
        QCOMPARE(world.order(), QStringList());
    }

    // A long list is derived on a pool thread while the sidebar is built:
    // it is the list a refresh then derives on the interface thread, row for
    // row, with the sections, the marks and the times.
    void aLongListDerivedAheadIsTheListARefreshMakes()
    {
        World world;
        QJsonArray sessions;
        for (int i = 0; i < 400; ++i)
            sessions.append(conversation(QStringLiteral("c%1").arg(i), QStringLiteral("对话 %1").arg(i),
                                         hoursAgo(i * 0.9)));
        world.load(sessions, QJsonArray{value("sessionMarks", "c3", "red"), value("sessionMarks", "c250", "blue")});
        world.open();
        const auto rows = [&world] {
            QStringList out;
            for (const SidebarEntry &entry : world.list()->listModel()->entries())
                out.append(entry.identity() + u'|' + entry.title + u'|' + entry.block + u'|' +
                           (entry.flags.mark ? sessionmark::rawValue(*entry.flags.mark) : QString()) + u'|' +
                           entry.flags.time.value_or(QString()));
            return out;
        };
        const QStringList ahead = rows();
        QCOMPARE(world.order().size(), 400);
        // More entries than conversations, because the header and the section headings are entries
        // too.
        QVERIFY(ahead.size() > 400); // with its header and sections
        // refresh derives the list again; every row must come out the same as the list built while
        // the sidebar was made.
        world.sidebar()->refresh();
        QCOMPARE(rows(), ahead);
    }

    void noMarksNoBar_data()
    {
        QTest::addColumn<bool>("values");
        QTest::addColumn<bool>("marked");
        // Values are kept but none is a mark: no bar appears.
        QTest::newRow("values but nothing marked") << true << false;
        // The host sends no library at all, although marked is true; the mark never arrives, so
        // the bar stays hidden.
        QTest::newRow("a host without values") << false << true;
    }
    void noMarksNoBar()
    {
        QFETCH(bool, values);
        QFETCH(bool, marked);
        World world;
        // A red mark on x only when the data row says marked.
        const QJsonArray marks = marked ? QJsonArray{value("sessionMarks", "x", "red")} : QJsonArray();
        // values false passes std::nullopt, so load() sends no library key, and the marks are
        // dropped with it.
        world.load(QJsonArray{conversation("x", "整理发布清单", hoursAgo(1))},
                   values ? std::optional(marks) : std::nullopt);
        world.open();
        auto *bar = world.sidebar()->findChild<SessionMarkFilterBar *>(QStringLiteral("sidebarMarkFilters"));
        QVERIFY(bar);
        // The bar exists in both cases but is not visible.
        QVERIFY(!bar->isVisibleTo(world.sidebar()));
        // The row's menu offers marks only where the host keeps them.
        QMenu menu;
        world.sidebar()->fillEntryMenu(&menu, world.list()->listModel()->entries()[world.rowOf("x")]);
        // The mark submenu is there exactly when the host keeps values.
        QCOMPARE(menu.findChild<QMenu *>(QStringLiteral("sessionMarkMenu")) != nullptr, values);
    }

    void markMenuOfARowWritesTheMarkAndKeepsFailuresQuiet()
    {
        World world;
        world.load(QJsonArray{conversation("x", "整理发布清单", hoursAgo(1)),
                              conversation("y", "检查构建脚本", hoursAgo(2))},
                   QJsonArray{value("sessionMarks", "x", "yellow")});
        MiddleView &desktop = world.open();
        auto fill = [&world](QMenu &menu, const QString &id) {
            world.sidebar()->fillEntryMenu(&menu, world.list()->listModel()->entries()[world.rowOf(id)]);
            return menu.findChild<QMenu *>(QStringLiteral("sessionMarkMenu"));
        };
        QMenu menu;
        // x already carries yellow, so its menu must check that choice.
        QMenu *marks = fill(menu, QStringLiteral("x"));
        QVERIFY(marks);
        QStringList items;
        // An asterisk marks the checked action, so the expected list shows both the order of the
        // choices and the current mark.
        for (QAction *action : marks->actions())
            items.append(action->objectName() + (action->isChecked() ? QStringLiteral("*") : QString()));
        QCOMPARE(items, (QStringList{"sessionMarkChoice-red", "sessionMarkChoice-orange",
                                     "sessionMarkChoice-yellow*", "sessionMarkChoice-green",
                                     "sessionMarkChoice-blue", "sessionMarkChoice-none"}));

        // A refused mark leaves the row as it was and shows nothing.
        world.f.host.injectFaults({fault("PUT", "library", "{\"error\":\"busy\"}", 500)});
        QMenu refused;
        // Marking y red is the request the host refuses.
        fill(refused, QStringLiteral("y"))
            ->findChild<QAction *>(QStringLiteral("sessionMarkChoice-red"))
            ->trigger();
        // Waits until the request has been sent, so the checks below see the state after the
        // failure.
        QTRY_COMPARE(world.f.host.requestCount(QStringLiteral("PUT library")), 1);
        world.settle();
        // The refused mark never reaches the library's settings.
        QVERIFY(!world.library.settings().marks.contains(QStringLiteral("y")));
        // No error is shown in the window.
        QCOMPARE(desktop.error(), std::nullopt);

        // This uses the first menu, filled before the fault; choosing blue for x must then be
        // stored.
        marks->findChild<QAction *>(QStringLiteral("sessionMarkChoice-blue"))->trigger();
        QTRY_COMPARE(world.library.settings().marks.value(QStringLiteral("x")), SessionMark::blue);
        // The request body names the kind, the conversation and the mark.
        const QJsonObject body = world.f.host.lastBody(QStringLiteral("PUT library"));
        QCOMPARE(body.value("kind").toString(), QStringLiteral("mark"));
        QCOMPARE(body.value("key").toString(), QStringLiteral("x"));
        QCOMPARE(body.value("mark").toString(), QStringLiteral("blue"));

        // "无标记" clears it.
        QMenu again;
        // A fresh menu for x, whose "none" choice removes its mark.
        fill(again, QStringLiteral("x"))
            ->findChild<QAction *>(QStringLiteral("sessionMarkChoice-none"))
            ->trigger();
        QTRY_VERIFY(!world.library.settings().marks.contains(QStringLiteral("x")));
    }

    void dropLandsWhereTheLineIsDrawn_data()
    {
        QTest::addColumn<QStringList>("positions");
        QTest::addColumn<QString>("moving");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<SidebarGrouping>("grouping");
        const QStringList spaced{"a=10", "b=20", "c=30", "d=40", "e=50"};
        const QStringList plain{"a", "b", "c", "d", "e"};
        // d is dropped on b, so it lands in front of b: a, d, b, c, e.
        QTest::newRow("up between two rows")
            << spaced << "d"
            << "b" << plain << QStringList{"a", "d", "b", "c", "e"} << SidebarGrouping::none;
        // Moving down, a is dropped on d and lands right in front of it: b, c, a, d, e.
        QTest::newRow("down between two rows")
            << spaced << "a"
            << "d" << plain << QStringList{"b", "c", "a", "d", "e"} << SidebarGrouping::none;
        // Dropping on the first row puts e at the top.
        QTest::newRow("onto the first row")
            << spaced << "e"
            << "a" << plain << QStringList{"e", "a", "b", "c", "d"} << SidebarGrouping::none;
        // Two rows at one position leave no number between them: the rows
        // around the drop are renumbered.
        QTest::newRow("between equal positions")
            << QStringList{"a=10", "b=20", "c=20", "d=30", "e=40"} << "e"
            << "c" << plain << QStringList{"a", "b", "e", "c", "d"} << SidebarGrouping::none;
        // The middle of 10.0001 and 10.0002 rounds onto a neighbour on the
        // stored four decimals.
        QTest::newRow("neighbours a ten-thousandth apart")
            << QStringList{"a=10.0001", "b=10.0002", "c=10.0003", "d=20", "e=30"} << "e"
            << "b" << plain << QStringList{"a", "e", "b", "c", "d"} << SidebarGrouping::none;
        // Grouped by date, the rows of one day keep the custom order among them.
        QTest::newRow("within one date section")
            << spaced << "d"
            << "b" << plain << QStringList{"a", "d", "b", "c", "e"} << SidebarGrouping::date;
    }
    void dropLandsWhereTheLineIsDrawn()
    {
        QFETCH(QStringList, positions);
        QFETCH(QString, moving);
        QFETCH(QString, target);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(SidebarGrouping, grouping);
        World world;
        world.load(fiveConversations(), orderedValues(positions));
        MiddleView &desktop = world.open();
        // Grouping first, then custom sort; settle lets the list rebuild before the order is
        // checked.
        desktop.setGrouping(grouping);
        desktop.setSort(SidebarSort::custom);
        world.settle();
        QTRY_COMPARE(world.order(), before);

        const auto payload = dragged(moving);
        // The drag must be accepted over the target, and the target must be recorded by the list.
        QVERIFY(world.dragOver(*payload, target));
        QCOMPARE(world.list()->dropTarget(), std::optional(target));
        // The line lies over the top edge of the target row, inset 10 on each side.
        const QRect row = world.rowRect(target);
        QCOMPARE(world.list()->insertionLine(),
                 std::optional(QRectF(row.left() + 10, row.top() - 1, row.width() - 20, 2)));

        // What the rules store for this drop; then the drop itself.
        const auto writes = SidebarArrangement::dropPositions(
            moving, target, *world.sidebar()->inputs().customOrder, world.library.settings().order);
        QVERIFY(!writes.isEmpty());
        QCOMPARE(writes.first().id, moving);
        // The drop is accepted and the line disappears with it.
        QVERIFY(world.drop(*payload, target));
        QCOMPARE(world.list()->insertionLine(), std::nullopt);
        // Each computed position must arrive in the library's settings; -1 stands for a missing
        // entry.
        for (const auto &write : writes)
            QTRY_COMPARE(world.library.settings().order.value(write.id, -1), write.position);
        // Each position went to the host as its four-decimal text.
        QCOMPARE(world.f.host.requestCount(QStringLiteral("PUT library")), int(writes.size()));
        // The row sits right in front of the row it was dropped on.
        QTRY_COMPARE(world.order(), after);
    }

    void refusedDrops_data()
    {
        QTest::addColumn<QString>("moving");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<bool>("listFormat");
        QTest::addColumn<SidebarGrouping>("grouping");
        QTest::newRow("onto itself") << "b"
                                     << "b" << true << true << SidebarGrouping::none;
        // m is a member of b and is shown below it, but cannot be a drop target.
        QTest::newRow("onto a sub-task member") << "a"
                                                << "m" << true << true << SidebarGrouping::none;
        // In the "updated" sort, no row can be dropped on.
        QTest::newRow("while not in custom order") << "a"
                                                   << "c" << false << true << SidebarGrouping::none;
        // Without the list's own format, the text alone is not taken.
        QTest::newRow("plain text from elsewhere") << "a"
                                                   << "c" << true << false << SidebarGrouping::none;
        // In front of a row of another day it would stay in its own day.
        QTest::newRow("into another date section") << "a"
                                                   << "old" << true << true << SidebarGrouping::date;
    }
    void refusedDrops()
    {
        QFETCH(QString, moving);
        QFETCH(QString, target);
        QFETCH(bool, custom);
        QFETCH(bool, listFormat);
        QFETCH(SidebarGrouping, grouping);
        World world;
        QJsonArray sessions = fiveConversations();
        // m is a member of b; the toggle below expands b, so m has a row of its own.
        QJsonObject member = conversation("m", QStringLiteral("子任务"), hoursAgo(1));
        member.insert("parentId", "b");
        sessions.append(member);
        // 40 days old, so under date grouping old sits in an earlier section than the others.
        sessions.append(conversation("old", QStringLiteral("旧的实验"), hoursAgo(24 * 40)));
        world.load(sessions, orderedValues({"a=10", "b=20", "old=25", "c=30", "d=40", "e=50"}));
        world.library.toggleMembers(QStringLiteral("b"));
        MiddleView &desktop = world.open();
        desktop.setGrouping(grouping);
        // Custom order, unless the data row asks for the updated sort.
        desktop.setSort(custom ? SidebarSort::custom : SidebarSort::updated);
        world.settle();
        // Waits until the target has a row, so a refusal below cannot come from a missing row.
        QTRY_VERIFY(world.rowOf(target) >= 0);
        std::unique_ptr<QMimeData> payload = dragged(moving);
        // The list's format is replaced by plain text of the same id.
        if (!listFormat) {
            payload = std::make_unique<QMimeData>();
            payload->setText(moving);
        }
        // The refusal happens as early as the drag: no target and no line are kept.
        QVERIFY(!world.dragOver(*payload, target));
        QCOMPARE(world.list()->dropTarget(), std::nullopt);
        QCOMPARE(world.list()->insertionLine(), std::nullopt);
        QVERIFY(!world.drop(*payload, target));
        world.settle();
        // No position was written to the host.
        QCOMPARE(world.f.host.requestCount(QStringLiteral("PUT library")), 0);
    }

    void lineLeavesWithTheDrag()
    {
        World world;
        world.load(fiveConversations(), orderedValues({"a=10", "b=20", "c=30", "d=40", "e=50"}));
        MiddleView &desktop = world.open();
        desktop.setSort(SidebarSort::custom);
        world.settle();
        const auto payload = dragged(QStringLiteral("a"));
        // Over c, a drag of a draws a line.
        QVERIFY(world.dragOver(*payload, QStringLiteral("c")));
        QVERIFY(world.list()->insertionLine());
        // Moving on to the dragged row itself takes the line away.
        QVERIFY(!world.dragOver(*payload, QStringLiteral("a")));
        QCOMPARE(world.list()->insertionLine(), std::nullopt);
        QVERIFY(world.dragOver(*payload, QStringLiteral("d")));
        // Leaving the viewport clears the drop target left over from hovering d.
        QDragLeaveEvent leave;
        QApplication::sendEvent(world.list()->viewport(), &leave);
        QCOMPARE(world.list()->dropTarget(), std::nullopt);
    }

    // Where a press on a parent's row lands: on the capsule it shows or
    // hides the members and opens nothing, on the title it opens the
    // conversation; a press on the capsule let go on the title does neither.
    void aPressOnTheCapsuleTogglesItsMembers()
    {
        World world;
        QJsonArray sessions{conversation("p", QStringLiteral("重构支付模块"), hoursAgo(1))};
        // p has two members, m1 and m2, an hour older than p.
        for (const QString id : {"m1", "m2"}) {
            QJsonObject member = conversation(id, QStringLiteral("子任务 ") + id, hoursAgo(2));
            member.insert("parentId", "p");
            sessions.append(member);
        }
        // No values argument, so the host sends an empty library and no parent starts expanded.
        world.load(sessions);
        MiddleView &desktop = world.open();
        desktop.setGrouping(SidebarGrouping::none);
        world.settle();
        QTRY_COMPARE(world.order(), QStringList{"p"});
        // Recomputed on each call, because the row's rectangle moves as the list rebuilds.
        const auto capsule = [&] {
            const int row = world.rowOf("p");
            return SidebarListDelegate::membersRect(*world.list()->listModel()->entry(row),
                                                    world.rowRect("p"));
        };
        const auto title = [&] {
            const int row = world.rowOf("p");
            return SidebarListDelegate::titleRect(*world.list()->listModel()->entry(row), world.rowRect("p"));
        };
        QVERIFY(!capsule().isEmpty());
        QWidget *viewport = world.list()->viewport();

        // A click on the capsule shows the members without opening p; a second click hides them
        // again.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, capsule().center());
        QTRY_COMPARE(world.order(), (QStringList{"p", "m1", "m2"}));
        QVERIFY(!desktop.selection());
        QTest::mouseClick(viewport, Qt::LeftButton, {}, capsule().center());
        QTRY_COMPARE(world.order(), QStringList{"p"});
        QVERIFY(!desktop.selection());

        // A press on the capsule, let go over the title, neither toggles the members nor opens p.
        QTest::mousePress(viewport, Qt::LeftButton, {}, capsule().center());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, title().center());
        world.settle();
        QCOMPARE(world.order(), QStringList{"p"});
        QVERIFY(!world.library.expandedParents().contains("p"));
        QVERIFY(!desktop.selection());

        // A click on the title opens p and leaves its members hidden.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, title().center());
        QTRY_VERIFY(desktop.selection());
        QCOMPARE(desktop.selection()->id, QStringLiteral("p"));
        QVERIFY(!world.library.expandedParents().contains("p"));
    }

    void archivedConversationOpensInTheConversationScreen()
    {
        // A bare fixture: the archived list needs neither the main window nor a World.
        HostFixture f;
        SharedLook look;
        // The index lists no sessions, one archived conversation, z1, and an empty recently
        // deleted list.
        f.answerSessions(
            indexJson({}, QJsonObject{{"archivedSessions",
                                       QJsonArray{conversation("z1", "部署脚本整理", hoursAgo(30))}},
                                      {"recentlyDeleted", QJsonArray()}}),
            200);
        await(f.workspace.sync(true));
        {
            // The list opens its rows in the conversation screen, as in the application.
            ConversationMemories memories;
            const WindowScreens::OpenArchived open = conversationscreens::archived({}, memories, f.outbox);
            ConversationLibrary library(f.workspace);
            FocusInboxService focusInbox(f.workspace);
            // Binds the library and inbox made here to the screen factory; open is captured by
            // value, so it is kept inside the lambda.
            const auto opening = [&library, &inbox = focusInbox, open](const Conversation &conversation,
                                                                      const SavedHost &host, QWidget *parent) {
                return open(library, inbox, conversation, host, parent);
            };
            ArchivedList list(library, f.saved, {}, opening);
            list.resize(520, 600);
            list.show();
            QTRY_VERIFY(list.findChild<QAbstractButton *>(QStringLiteral("archivedRow-z1")));
            QTest::mouseClick(list.findChild<QAbstractButton *>(QStringLiteral("archivedRow-z1")),
                              Qt::LeftButton);
            // The click opens the conversation inside the list, in a view marked as archived, for
            // this host.
            QVERIFY(list.opened());
            auto *view = list.findChild<ConversationView *>();
            QVERIFY(view);
            QVERIFY(view->isVisibleTo(&list));
            QCOMPARE(view->state().session().id, QStringLiteral("z1"));
            QCOMPARE(view->state().host().id(), f.saved.id());
            QVERIFY(view->state().archived());
            // One picture in each theme; the event passes let the new colours paint before the
            // grab.
            for (const bool dark : {false, true}) {
                look.theme.setDark(dark);
                for (int turn = 0; turn < 4; ++turn)
                    QCoreApplication::processEvents();
                QVERIFY(
                    list.grab().save(renders() + QStringLiteral("/archived-opened") +
                                     (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
            }
            // The back button returns to the list and lets the screen go.
            QPointer<ConversationView> screen(view);
            auto *back = list.findChild<QAbstractButton *>(QStringLiteral("archivedBack"));
            QVERIFY(back);
            QCOMPARE(back->accessibleName(), L("返回"));
            QTest::mouseClick(back, Qt::LeftButton);
            // Back returns to the scroll area of rows.
            QVERIFY(!list.opened());
            QVERIFY(list.findChild<QWidget *>(QStringLiteral("archivedScroll"))->isVisibleTo(&list));
            QTRY_VERIFY(!screen);
            list.hide();
        }
        // Handles what the destroyed widgets left queued before the fixture goes.
        QCoreApplication::processEvents();
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pictures()
    {
        QFETCH(bool, dark);
        World world;
        world.look.theme.setDark(dark);
        // The application palette follows the test's look, so the grabbed pixels match the theme;
        // it is reset at the end.
        QApplication::setPalette(world.look.look.widgetPalette());
        const QJsonArray sessions{
            conversation("s1", "修复登录页的跳转循环", hoursAgo(0.5), "/home/me/code/razedu-web"),
            conversation("s2", "为账单服务补上幂等键", hoursAgo(2), "/home/me/code/billing-service"),
            conversation("s3", "重构设置页的表单校验", hoursAgo(26), "/home/me/code/razedu-web"),
            conversation("s4", "整理本周会议纪要", hoursAgo(27), "/home/me/notes"),
            conversation("s5", "数据管道夜间任务超时排查", hoursAgo(24 * 4), "/srv/data/pipelines"),
            conversation("s6", "升级依赖并修复类型错误", hoursAgo(24 * 12), "/home/me/code/mobile-app"),
            conversation("s7", "给 API 加上速率限制", hoursAgo(24 * 20), "/home/me/code/billing-service"),
            conversation("s8", "编写发布说明草稿", hoursAgo(24 * 70), "/home/me/notes"),
        };
        // s1 to s5 carry positions 10 to 50 for the custom order; s6 to s8 have none. Four of the
        // five marks are on positioned rows.
        const QJsonArray values{value("sessionMarks", "s1", "red"),    value("sessionMarks", "s3", "red"),
                                value("sessionMarks", "s2", "orange"), value("sessionMarks", "s5", "green"),
                                value("sessionMarks", "s7", "blue"),   value("sessionOrder", "s1", "10"),
                                value("sessionOrder", "s2", "20"),     value("sessionOrder", "s3", "30"),
                                value("sessionOrder", "s4", "40"),     value("sessionOrder", "s5", "50")};
        // s1 is running, and s4 is running and waiting for approval, so the status grouping has
        // rows in more than one state.
        const QJsonArray activity{QJsonObject{{"sessionId", "s1"},
                                              {"status", "running"},
                                              {"cwd", "/home/me/code/razedu-web"},
                                              {"startedAt", hoursAgo(0.1)}},
                                  QJsonObject{{"sessionId", "s4"},
                                              {"status", "running"},
                                              {"cwd", "/home/me/notes"},
                                              {"startedAt", hoursAgo(0.2)},
                                              {"waiting", "approval"}}};
        world.load(sessions, values, activity);
        // Taller than the default, so all eight conversations and their sections fit in the
        // picture.
        MiddleView &desktop = world.open({1100, 1000});
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        auto save = [&](const QString &name) {
            world.settle();
            QVERIFY(world.sidebar()->grab().save(renders() + u'/' + name + suffix));
        };
        // One picture for each grouping, saved after the list settles.
        for (const auto &[grouping, name] :
             {std::pair{SidebarGrouping::date, QStringLiteral("sidebar-by-date")},
              std::pair{SidebarGrouping::status, QStringLiteral("sidebar-by-status")},
              std::pair{SidebarGrouping::mark, QStringLiteral("sidebar-by-mark")}}) {
            desktop.setGrouping(grouping);
            save(name);
        }
        // A drag in custom order, its line over the row it would land in front of.
        desktop.setGrouping(SidebarGrouping::none);
        desktop.setSort(SidebarSort::custom);
        world.settle();
        const auto payload = dragged(QStringLiteral("s5"));
        // s5 dragged over s2, so the line is drawn above s2 in the picture.
        QVERIFY(world.dragOver(*payload, QStringLiteral("s2")));
        save(QStringLiteral("sidebar-custom-drag"));
        // Leaving ends the drag's line before the world is torn down.
        QDragLeaveEvent leave;
        QApplication::sendEvent(world.list()->viewport(), &leave);
        // The default palette is restored so the next data row and later tests start from it.
        QApplication::setPalette(QPalette());
    }
};

} // namespace testsidebarlibrary

// A full QApplication, because these tests show and click widgets.
QTEST_MAIN(testsidebarlibrary::TestSidebarLibrary)
#include "TestSidebarLibrary.moc"

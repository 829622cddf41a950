// The sidebar's view menu: its items for each arrangement, the custom order
// offered only where the host keeps positions, the recovery count, "恢复默认"
// and what it resets, the drop refusal, and a picture of the menu.
#include "LibraryViewFixture.h"
#include "library/SidebarViewMenu.h"

#include <QMenu>
#include <QTest>

namespace testlibraryviewmenu {

using namespace libraryview;
using Kind = SidebarViewMenuItem::Kind;

class TestLibraryViewMenu : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the grouping and sort as ints, whether a custom order is offered, and what
    // the list must hold. The sort item has 4 choices without the custom order and 5 with it. A
    // direction item is absent only when the sort is custom. "恢复默认" appears only when the grouping
    // or sort differs from date and updated.
    void items_data()
    {
        QTest::addColumn<int>("grouping");
        QTest::addColumn<int>("sort");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<int>("sortChoices");
        QTest::addColumn<bool>("direction");
        QTest::addColumn<bool>("restore");
        QTest::newRow("defaults, no custom order")
            << int(SidebarGrouping::date) << int(SidebarSort::updated) << false << 4 << true << false;
        QTest::newRow("defaults, custom order offered")
            << int(SidebarGrouping::date) << int(SidebarSort::updated) << true << 5 << true << false;
        QTest::newRow("grouped by status")
            << int(SidebarGrouping::status) << int(SidebarSort::updated) << true << 5 << true << true;
        QTest::newRow("custom order has no direction")
            << int(SidebarGrouping::date) << int(SidebarSort::custom) << true << 5 << false << true;
    }
    // The list is always built with a descending direction and an attention count of 0, so only
    // the grouping, sort and custom flag vary. `find` returns the first item of a kind, or an
    // empty optional. The sort and grouping items are dereferenced directly, so every row expects
    // them to be present.
    void items()
    {
        QFETCH(int, grouping);
        QFETCH(int, sort);
        QFETCH(bool, custom);
        QFETCH(int, sortChoices);
        QFETCH(bool, direction);
        QFETCH(bool, restore);
        TestEnvironment environment;
        const auto list = sidebarviewmenu::items(SidebarGrouping(grouping), SidebarSort(sort),
                                                 SidebarDirection::descending, 0, custom);
        auto find = [&list](Kind kind) {
            for (const auto &item : list)
                if (item.kind == kind)
                    return std::optional(item);
            return std::optional<SidebarViewMenuItem>();
        };
        QCOMPARE(find(Kind::sort)->choices.size(), sortChoices);
        QCOMPARE(find(Kind::direction).has_value(), direction);
        QCOMPARE(find(Kind::restoreDefaults).has_value(), restore);
        // The grouping item's checked value must be the raw value of the grouping passed in, so
        // the picker marks the current arrangement.
        QCOMPARE(find(Kind::grouping)->checked, sidebargrouping::rawValue(SidebarGrouping(grouping)));
        // A divider comes right before "恢复默认" and only with it.
        int dividers = 0;
        for (const auto &item : list)
            dividers += item.kind == Kind::divider;
        QCOMPARE(dividers, restore ? 2 : 1);
    }

    // The recovery title gains a " · N" suffix only when the attention count is above zero: 0
    // gives no suffix and 3 gives " · 3".
    void recoveryCount_data()
    {
        QTest::addColumn<qint64>("attention");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("none") << qint64(0) << QString();
        QTest::newRow("three") << qint64(3) << QStringLiteral(" · 3");
    }
    void recoveryCount()
    {
        QFETCH(qint64, attention);
        QFETCH(QString, suffix);
        TestEnvironment environment;
        // Only the recovery item is checked. If the list had no such item, the loop would make no
        // comparison and the row would still pass.
        for (const auto &item : sidebarviewmenu::items(SidebarGrouping::date, SidebarSort::updated,
                                                       SidebarDirection::descending, attention, false))
            if (item.kind == Kind::recovery)
                QCOMPARE(item.title, L("待处理与发送记录") + suffix);
    }

    // Grouping, sort and direction all start away from their defaults, and the mark is red. "恢复默认"
    // must reset exactly those three and leave the mark untouched.
    void restoreDefaultsResetsTheThree()
    {
        TestEnvironment environment;
        SidebarArrangement arrangement{SidebarGrouping::mark, SidebarSort::name, SidebarDirection::ascending,
                                       SessionMark::red};
        // The handlers write straight into the local arrangement, so triggering a menu action is
        // visible as a change to `arrangement`. `manage` is left unset on purpose, which is what
        // the disabled check below relies on.
        sidebarviewmenu::Actions actions;
        actions.setGrouping = [&](SidebarGrouping g) { arrangement.grouping = g; };
        actions.setSort = [&](SidebarSort s) { arrangement.sort = s; };
        actions.setDirection = [&](SidebarDirection d) { arrangement.direction = d; };
        QMenu menu;
        // The attention count is 0 and the custom order is offered. Grouping is mark and sort is
        // name, so the restore item is present.
        sidebarviewmenu::fill(&menu, arrangement.grouping, arrangement.sort, arrangement.direction, 0, true,
                              actions);
        // Actions without a handler are there but disabled.
        QVERIFY(!menu.findChild<QAction *>("manageSessions")->isEnabled());
        // After the reset, the expected value keeps `SessionMark::red`, which shows the mark is
        // not one of the things restored.
        menu.findChild<QAction *>("sidebarRestoreDefaults")->trigger();
        QCOMPARE(arrangement, (SidebarArrangement{SidebarGrouping::date, SidebarSort::updated,
                                                  SidebarDirection::descending, SessionMark::red}));
        // Picking from a picker writes that choice.
        menu.findChild<QAction *>("sidebarGroupingPicker-status")->trigger();
        QCOMPARE(arrangement.grouping, SidebarGrouping::status);
    }

    // `accepts(enabled, dragged row, dropped payload)` is called with "a" as the dragged row. It
    // is true only when dragging is enabled and the payload is non-empty and differs from "a".
    void dropRefusal_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("another row") << true << "b" << true;
        QTest::newRow("onto itself") << true << "a" << false;
        QTest::newRow("empty payload") << true << "" << false;
        QTest::newRow("dragging off for the row") << false << "b" << false;
    }
    void dropRefusal()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, dropped);
        QFETCH(bool, accepted);
        QCOMPARE(customorderdrag::accepts(enabled, QStringLiteral("a"), dropped), accepted);
    }

    // The picture test runs once for each appearance.
    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void pictures()
    {
        QFETCH(bool, dark);
        TestEnvironment environment(Language::chinese);
        SharedLook look;
        look.theme.setDark(dark);
        QMenu menu;
        menu.setPalette(look.look.widgetPalette());
        // The manage, new-project and recovery handlers are empty lambdas, so those actions are
        // enabled in the picture, unlike the disabled ones in the restore test.
        sidebarviewmenu::Actions actions;
        actions.manage = [] {};
        actions.newProject = [] {};
        actions.recovery = [] {};
        // Grouping by status makes the restore item and its divider appear, and the attention
        // count of 3 puts the suffix on the recovery title.
        sidebarviewmenu::fill(&menu, SidebarGrouping::status, SidebarSort::updated,
                              SidebarDirection::descending, 3, true, actions);
        menu.popup(QPoint(0, 0));
        // The popup appears asynchronously, so the test waits until the menu is visible before
        // taking the picture.
        QTRY_VERIFY(menu.isVisible());
        savePicture(menu, QStringLiteral("view-menu"), dark);
        // The grouping submenu is found by object name and opened on its own, to get a second
        // picture.
        auto *groupings = menu.findChild<QMenu *>("sidebarGroupingPicker");
        groupings->popup(QPoint(0, 0));
        QTRY_VERIFY(groupings->isVisible());
        savePicture(*groupings, QStringLiteral("view-menu-grouping"), dark);
        menu.hide();
    }
};

} // namespace testlibraryviewmenu

QTEST_MAIN(testlibraryviewmenu::TestLibraryViewMenu)
#include "TestLibraryViewMenu.moc"

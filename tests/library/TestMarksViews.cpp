// The mark views: the dot's name and colour in both appearances, the
// picker's items and choices, and the filter bar's chips, taps and picture.
#include "LibraryViewFixture.h"
#include "library/SessionMarkViews.h"

#include <QAbstractButton>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace testmarksviews {

using namespace libraryview;

// Each slot that has a `_data` partner runs once per row; `pictures` runs in both the light and
// dark appearances.
class TestMarksViews : public QObject
{
    Q_OBJECT

private slots:
    // The dot's colour from `color` changes with the appearance. The menu image is sampled at the
    // same pixel and keeps the light colour even after switching to dark.
    void dotFollowsTheAppearanceButTheMenuImageDoesNot()
    {
        TestEnvironment environment(Language::chinese);
        SharedLook look;
        // The dot's object name and accessible name are built from the mark: the name carries the
        // mark's key, and the accessible name is the label followed by the mark's title.
        SessionMarkDot dot(SessionMark::green, 7);
        QCOMPARE(dot.objectName(), QStringLiteral("sessionMark-green"));
        QCOMPARE(dot.accessibleName(), L("标记：") + sessionmark::title(SessionMark::green));
        look.theme.setDark(false);
        QCOMPARE(sessionmarkviews::color(SessionMark::green), QColor(0x4E9A4A));
        QCOMPARE(sessionmarkviews::menuImage(SessionMark::green).toImage().pixelColor(12, 12),
                 QColor(0x4E9A4A));
        look.theme.setDark(true);
        QCOMPARE(sessionmarkviews::color(SessionMark::green), QColor(0x66B45E));
        QCOMPARE(sessionmarkviews::menuImage(SessionMark::green).toImage().pixelColor(12, 12),
                 QColor(0x4E9A4A));
    }

    // With no current mark, the callback collects every choice in order, so `chosen` records each
    // trigger in sequence.
    void pickerItemsAndChoices()
    {
        TestEnvironment environment;
        QMenu menu;
        QList<std::optional<SessionMark>> chosen;
        QMenu *marks = sessionmarkviews::addMarkMenu(
            &menu, std::nullopt, [&chosen](std::optional<SessionMark> m) { chosen.append(m); });
        QStringList names;
        for (QAction *action : marks->actions())
            names.append(action->objectName());
        // The five colour choices come in a fixed order, with the no-mark choice last.
        QCOMPARE(names, (QStringList{"sessionMarkChoice-red", "sessionMarkChoice-orange",
                                     "sessionMarkChoice-yellow", "sessionMarkChoice-green",
                                     "sessionMarkChoice-blue", "sessionMarkChoice-none"}));
        // Without a mark, "无标记" is the checked item.
        QVERIFY(marks->findChild<QAction *>("sessionMarkChoice-none")->isChecked());
        QCOMPARE(marks->findChild<QAction *>("sessionMarkChoice-none")->text(), L("无标记"));
        marks->findChild<QAction *>("sessionMarkChoice-blue")->trigger();
        marks->findChild<QAction *>("sessionMarkChoice-none")->trigger();
        // Triggering blue and then none must record blue followed by an empty optional; choosing
        // "无标记" reports no mark rather than nothing.
        QCOMPARE(chosen, (QList<std::optional<SessionMark>>{SessionMark::blue, std::nullopt}));
    }

    // Only marks with a count get a visible chip, alongside "all". Red (2) and blue (1) give three
    // chips, and the all chip's description "3" is their sum. `processEvents` after `show` lets
    // the bar settle before visibility is read.
    void filterBarChipsAndTaps()
    {
        TestEnvironment environment;
        SessionMarkFilterBar bar;
        bar.setState({{SessionMark::red, 2}, {SessionMark::blue, 1}}, std::nullopt);
        bar.show();
        QCoreApplication::processEvents();
        auto visibleChips = [&bar] {
            QStringList names;
            for (QAbstractButton *chip : bar.findChildren<QAbstractButton *>())
                if (chip->isVisibleTo(&bar))
                    names.append(chip->objectName());
            return names;
        };
        QCOMPARE(visibleChips(),
                 (QStringList{"sidebarMarkFilter-all", "sidebarMarkFilter-red", "sidebarMarkFilter-blue"}));
        // The bar can hold more than one child with the same name, so only the visible one counts.
        auto chip = [&bar](const QString &name) -> QAbstractButton * {
            for (QAbstractButton *found : bar.findChildren<QAbstractButton *>(name))
                if (found->isVisibleTo(&bar))
                    return found;
            return nullptr;
        };
        auto *all = chip("sidebarMarkFilter-all");
        QVERIFY(all->isChecked());
        QCOMPARE(all->accessibleDescription(), QStringLiteral("3"));
        QSignalSpy chosen(&bar, &SessionMarkFilterBar::filterChosen);
        QTest::mouseClick(chip("sidebarMarkFilter-red"), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().value<std::optional<SessionMark>>(), std::optional(SessionMark::red));
        // The chosen mark stays with count 0; tapping it again clears the filter.
        bar.setState({{SessionMark::blue, 1}}, SessionMark::green);
        QCoreApplication::processEvents();
        QVERIFY(visibleChips().contains("sidebarMarkFilter-green"));
        QAbstractButton *green = chip("sidebarMarkFilter-green");
        QVERIFY(green->isChecked());
        QCOMPARE(green->text(), QStringLiteral("0"));
        QTest::mouseClick(green, Qt::LeftButton);
        QCOMPARE(bar.filter(), std::nullopt);
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // The page is painted in the sidebar ink so chip edges can be compared with the background.
    void pictures()
    {
        QFETCH(bool, dark);
        TestEnvironment environment(Language::chinese);
        SharedLook look;
        look.theme.setDark(dark);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, look.look.color(&Ink::sidebar));
        page.setPalette(palette);
        auto *bar = new SessionMarkFilterBar(&page);
        bar->setState({{SessionMark::red, 2}, {SessionMark::yellow, 4}, {SessionMark::blue, 1}},
                      SessionMark::yellow);
        // The margins work out as 8 + 300 + 8 = 316 wide and 8 + 34 + 8 = 50 high. That leaves an
        // 8-pixel border, so the point (2, 2) falls outside the bar and must show the sidebar
        // colour.
        bar->setGeometry(8, 8, 300, 34);
        page.resize(316, 50);
        page.show();
        using namespace picturechecks;
        const Look &ink = look.look;
        const QImage picture = savePicture(page, QStringLiteral("mark-filter-bar"), dark);
        PICTURE_CHECK(size(picture, QSize(316, 50)));
        PICTURE_CHECK(colourAt(picture, QPoint(2, 2), ink.color(&Ink::sidebar)));
        // "全部" and the three marks with a count, in their order; the chosen
        // yellow chip is filled with the text ink and shows its dot.
        int left = -1;
        // `left` starts at -1 and each chip's x must be strictly greater than the one before. This
        // proves the order all, red, yellow, blue, and that each chip is shown inside the page.
        for (const char *name : {"all", "red", "yellow", "blue"}) {
            auto *chip = shownChild(page, QStringLiteral("sidebarMarkFilter-") + name);
            PICTURE_CHECK(shownInside(page, chip, QStringLiteral("the chip ") + name));
            QVERIFY(chip->mapTo(&page, QPoint()).x() > left);
            left = chip->mapTo(&page, QPoint()).x();
        }
        const QRect yellow = placeIn(page, *shownChild(page, "sidebarMarkFilter-yellow"));
        // 4 pixels in from the right edge of the chosen yellow chip is filled with the text ink.
        // 14 pixels in from its left edge, its dot matches the yellow mark colour within a
        // tolerance of 24.
        PICTURE_CHECK(
            colourAt(picture, QPoint(yellow.right() - 4, yellow.center().y()), ink.color(&Ink::text)));
        PICTURE_CHECK(colourAt(picture, QPoint(yellow.left() + 14, yellow.center().y()),
                               sessionmarkviews::color(SessionMark::yellow), 24));
        // Red is not chosen, so its right side stays the sidebar colour, while its dot still shows
        // red at the same offset.
        const QRect red = placeIn(page, *shownChild(page, "sidebarMarkFilter-red"));
        PICTURE_CHECK(colourAt(picture, QPoint(red.left() + 14, red.center().y()),
                               sessionmarkviews::color(SessionMark::red), 24));
        PICTURE_CHECK(colourAt(picture, QPoint(red.right() - 4, red.center().y()), ink.color(&Ink::sidebar)));
    }
};

} // namespace testmarksviews

QTEST_MAIN(testmarksviews::TestMarksViews)
#include "TestMarksViews.moc"

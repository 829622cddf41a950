// The inbox's toggles play on their springs: picking a filter chip, folding
// a section, opening "最近" in the list and the drawer on the board, and
// dismissing the hint. The new state is there at once beneath a picture of
// the old one that gives way on the spring's own time; under reduced motion
// nothing is laid over and the change shows in one step.
#include "FocusViewsWorld.h"
#include "focus/FocusBoard.h"
#include "focus/FocusInboxList.h"
#include "focus/FocusSpring.h"
#include "focus/core/FocusInboxRules.h"
#include "platform/Defaults.h"

#include <QAbstractButton>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QtTest>
#include <cmath>
#include <memory>

namespace testfocussprings {

namespace {
// What each toggle changes, read from the view after it.
QString springsState(const QString &toggle, QWidget &view)
{
    // Only the chip rows use this branch, and they always build a FocusInboxList, which the cast
    // relies on.
    if (toggle == u"chip")
        return static_cast<FocusInboxList &>(view).filter();
    // For the hint, the state is just whether a "focusHint" widget is still there.
    if (toggle == u"hint")
        return view.findChild<QWidget *>(QStringLiteral("focusHint")) ? QStringLiteral("hint")
                                                                      : QStringLiteral("no hint");
    // The other toggles are read from three stored booleans, a missing one counting as false. With
    // nothing stored the string is "0,0,0", and flipping any key changes it.
    QStringList state;
    for (const QString &key : {focuslist::resolvedKey, focusboard::drawerKey,
                               focuslist::sectionPreferenceKey(QStringLiteral("resolved"))})
        state.append(Defaults::shared().boolean(key).value_or(false) ? QStringLiteral("1")
                                                                     : QStringLiteral("0"));
    return state.join(u',');
}

// An inbox of one question with two earlier ones folded under it.
QByteArray springsFoldedInbox()
{
    // Cards 1 and 2 are folded under "a1:s0", so only card 0 shows until the fold opens.
    // foldedQuestionsOpenOnTheSpring counts on that.
    return readInbox(QJsonArray{readCard(0, u"Run 0"_qs), readCard(1, u"Run 1"_qs, u"a1:s0"_qs),
                                readCard(2, u"Run 2"_qs, u"a1:s0"_qs)});
}

QAbstractButton *springsControl(const QString &toggle, QWidget &view)
{
    // It picks a visible chip that is neither selected nor empty (filled() is true), so clicking
    // it is sure to change the filter.
    if (toggle == u"chip") {
        for (auto *chip : view.findChildren<FocusFilterChip *>())
            if (chip->isVisible() && !chip->selected() && chip->filled())
                return chip;
        return nullptr;
    }
    // "section" is the only toggle that falls through to the last name.
    const QString name = toggle == u"hint"           ? QStringLiteral("focusHintDismiss")
                         : toggle == u"list drawer"  ? QStringLiteral("focusSection-settled")
                         : toggle == u"board drawer" ? QStringLiteral("focusColumn-settled")
                                                     : QStringLiteral("focusSection-resolved");
    // It takes the first visible match, because a redraw can leave hidden copies with the same
    // name behind.
    for (auto *button : view.findChildren<QAbstractButton *>(name))
        if (button->isVisible())
            return button;
    return nullptr;
}
} // namespace

class TestFocusSprings : public QObject
{
    Q_OBJECT

private slots:
    void togglesPlayOnTheirSpring_data()
    {
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<bool>("older");
        QTest::addColumn<bool>("board");
        QTest::addColumn<double>("response");
        QTest::addColumn<bool>("reduceMotion");
        // There are five toggles, each run twice. Only "section" uses the older inbox, and only
        // the board's drawer runs on the board, with a response of 0.18 instead of 0.16.
        for (const bool reduce : {false, true}) {
            const char *how = reduce ? " under reduced motion" : "";
            QTest::addRow("filter chip%s", how) << u"chip"_qs << false << false << 0.16 << reduce;
            QTest::addRow("folding a section%s", how) << u"section"_qs << true << false << 0.16 << reduce;
            QTest::addRow("the list's drawer%s", how)
                << u"list drawer"_qs << false << false << 0.16 << reduce;
            QTest::addRow("the board's drawer%s", how)
                << u"board drawer"_qs << false << true << 0.18 << reduce;
            QTest::addRow("dismissing the hint%s", how) << u"hint"_qs << false << false << 0.16 << reduce;
        }
    }
    void togglesPlayOnTheirSpring()
    {
        QFETCH(QString, toggle);
        QFETCH(bool, older);
        QFETCH(bool, board);
        QFETCH(double, response);
        QFETCH(bool, reduceMotion);
        FocusViewsWorld world(true, older);
        world.look.setReduceMotion(reduceMotion);
        FocusErrorText error;
        std::unique_ptr<QWidget> view;
        if (board)
            view = std::make_unique<FocusBoard>(world.env(&error));
        else
            view = std::make_unique<FocusInboxList>(world.env(&error));
        view->resize(board ? 1180 : 520, 900);
        view->show();
        QAbstractButton *control = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((control = springsControl(toggle, *view)), 30000);
        const QString before = springsState(toggle, *view);
        control->click();
        // The cover is looked up straight after the click, before any events are processed, so it
        // has to be created during the click itself.
        FocusSpringCover *cover = FocusSpringCover::on(view.get());
        // The new state is reached at once, with or without the spring.
        QTRY_VERIFY_WITH_TIMEOUT(springsState(toggle, *view) != before, 30000);
        // Under reduced motion no cover is made at all, so only the change in state is checked.
        if (reduceMotion) {
            QVERIFY(!cover);
            QVERIFY(!view->findChild<FocusSpringCover *>());
            return;
        }
        QVERIFY(cover);
        // The expected spring is the given response with damping 0.85, and the animation lasts
        // exactly the spring's settle time.
        QCOMPARE(cover->spring().response, response);
        QCOMPARE(cover->spring().damping, 0.85);
        QCOMPARE(cover->animation()->duration(), focusmotion::settleMilliseconds(cover->spring()));
        // The old picture lies over the part in sight, above the parts the
        // redraw built after it.
        QWidget *top = nullptr;
        // The last widget child is the topmost one in stacking order. The cover must be above
        // everything the redraw added after it.
        for (QObject *child : view->children())
            if (child->isWidgetType())
                top = static_cast<QWidget *>(child);
        QCOMPARE(top, cover);
        QVERIFY(cover->isVisible());
        // The cover spans the bounding box of what is visible of the view, not the whole view.
        QCOMPARE(cover->geometry(), view->visibleRegion().boundingRect());
        QCOMPARE(cover->opacity(), 1.0);
        // Driven along its own clock: it gives way as the spring comes in.
        const int duration = cover->animation()->duration();
        // Pausing and setting the time steps the animation by hand. For example, a duration of 605
        // ms gives 60 ms after integer division, which is 0.06 s for progress().
        cover->animation()->pause();
        cover->animation()->setCurrentTime(duration / 10);
        const double early = cover->opacity();
        // The opacity must equal 1 minus the spring's progress at that moment, within 0.01.
        QVERIFY(early < 1.0 && early > 0.0);
        QVERIFY(std::abs(early - (1.0 - focusmotion::progress(cover->spring(), duration / 10 / 1000.0))) <
                0.01);
        // Pictured part way, in each appearance.
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/focus-inbox");
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            world.theme.setDark(dark);
            QCoreApplication::processEvents();
            // Spaces in the toggle name become dashes, so "board drawer" saves as
            // "spring-board-drawer-light.png" and "spring-board-drawer-dark.png".
            QVERIFY(view->grab().save(folder + u"/spring-"_qs + QString(toggle).replace(u' ', u'-') +
                                      (dark ? u"-dark.png"_qs : u"-light.png"_qs)));
        }
        world.theme.setDark(false);
        // Halfway through, the old picture must be nearly gone.
        cover->animation()->setCurrentTime(duration / 2);
        QVERIFY(cover->opacity() < 0.05);
        // The spy is set up before resuming, so a settled signal sent right away is not missed.
        QSignalSpy settled(cover, &FocusSpringCover::settled);
        cover->animation()->resume();
        QVERIFY(settled.wait(30000));
        // After settling the cover removes itself, and the new state stays.
        QTRY_VERIFY_WITH_TIMEOUT(!view->findChild<FocusSpringCover *>(), 30000);
        QVERIFY(springsState(toggle, *view) != before);
    }

    // The folded questions under a card open on the toggle spring in the
    // list and on the board, and under reduced motion at once.
    void foldedQuestionsOpenOnTheSpring_data()
    {
        QTest::addColumn<bool>("board");
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("list") << false << false;
        QTest::newRow("board") << true << false;
        QTest::newRow("list, reduced motion") << false << true;
        QTest::newRow("board, reduced motion") << true << true;
    }
    void foldedQuestionsOpenOnTheSpring()
    {
        QFETCH(bool, board);
        QFETCH(bool, reduceMotion);
        FocusViewsWorld world(false);
        // The inbox reply comes before the view is built, so the view starts with one card shown
        // and two folded under it.
        world.answerInbox(springsFoldedInbox());
        world.look.setReduceMotion(reduceMotion);
        FocusErrorText error;
        std::unique_ptr<QWidget> view;
        if (board)
            view = std::make_unique<FocusBoard>(world.env(&error));
        else
            view = std::make_unique<FocusInboxList>(world.env(&error));
        view->resize(board ? 1180 : 520, 900);
        view->show();
        auto folded = [&view]() -> FoldedQuestions * {
            for (auto *chip : view->findChildren<FoldedQuestions *>(QStringLiteral("foldedQuestions")))
                if (chip->isVisible())
                    return chip;
            return nullptr;
        };
        // This counts FocusCard widgets visible within the view, matched by class name.
        auto shownCards = [&view] {
            int shown = 0;
            for (auto *card : view->findChildren<QWidget *>())
                shown += card->inherits("FocusCard") && card->isVisibleTo(view.get()) ? 1 : 0;
            return shown;
        };
        QTRY_VERIFY_WITH_TIMEOUT(folded(), 30000);
        QCOMPARE(folded()->isOpen(), false);
        QCOMPARE(shownCards(), 1);
        folded()->click();
        // As in the toggles test, the cover has to exist as soon as the click returns.
        FocusSpringCover *cover = FocusSpringCover::on(view.get());
        QTRY_COMPARE_WITH_TIMEOUT(shownCards(), 3, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(folded() && folded()->isOpen(), 30000);
        if (reduceMotion) {
            QVERIFY(!cover);
            return;
        }
        QVERIFY(cover);
        // Folded questions use the same spring response as the other toggles.
        QCOMPARE(cover->spring().response, focusmotion::toggle.response);
        QSignalSpy settled(cover, &FocusSpringCover::settled);
        QVERIFY(settled.wait(30000));
        QCOMPARE(shownCards(), 3);
    }

    // A second toggle while the first still plays lays its picture over
    // what shows then, and only one cover stays.
    void aSecondToggleTakesOverTheCover()
    {
        FocusViewsWorld world;
        world.look.setReduceMotion(false);
        FocusErrorText error;
        FocusInboxList list(world.env(&error));
        list.resize(520, 900);
        list.show();
        QAbstractButton *drawer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((drawer = springsControl(u"list drawer"_qs, list)), 30000);
        drawer->click();
        // A QPointer lets the test see when the first cover is deleted.
        QPointer<FocusSpringCover> first = FocusSpringCover::on(&list);
        QVERIFY(first);
        // Pausing keeps the first cover playing while the second click happens.
        first->animation()->pause();
        // The drawer button is looked up again, because the redraw after the first click replaces
        // it.
        QTRY_VERIFY_WITH_TIMEOUT((drawer = springsControl(u"list drawer"_qs, list)) && drawer != nullptr,
                                 30000);
        // The stored state is read before the second click, which must flip it back.
        const bool open = Defaults::shared().boolean(focuslist::resolvedKey).value_or(false);
        drawer->click();
        FocusSpringCover *second = FocusSpringCover::on(&list);
        QVERIFY(second);
        QVERIFY(second != first);
        // The first cover goes away once the second one takes over, leaving exactly one cover.
        QTRY_VERIFY_WITH_TIMEOUT(!first, 30000);
        QCOMPARE(list.findChildren<FocusSpringCover *>().size(), 1);
        QCOMPARE(Defaults::shared().boolean(focuslist::resolvedKey).value_or(false), !open);
    }
};

} // namespace testfocussprings

QTEST_MAIN(testfocussprings::TestFocusSprings)
#include "TestFocusSprings.moc"

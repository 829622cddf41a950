// The older board follows a card that moved to another column: it swings the
// new column into the middle on a spring, and under reduced motion it jumps
// there in one step.
#include "FocusViewsWorld.h"
#include "focus/FocusBoard.h"
#include "focus/FocusCard.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <optional>

namespace testfocusboardfollows {

namespace {
// The shown row of columns: a redraw replaces it, the old one hidden first.
QScrollArea *followsShownColumns(const FocusBoard &board)
{
    for (auto *area : board.findChildren<QScrollArea *>(QStringLiteral("focusBoardColumns"))) {
        if (area->isVisible())
            return area;
    }
    return nullptr;
}
} // namespace

class TestFocusBoardFollows : public QObject
{
    Q_OBJECT

private slots:
    void theBoardFollowsAMovedCard_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("spring") << false;
        QTest::newRow("reduced motion") << true;
    }
    void theBoardFollowsAMovedCard()
    {
        QFETCH(bool, reduceMotion);
        FocusViewsWorld world(true, true);
        world.look.setReduceMotion(reduceMotion);
        FocusErrorText error;
        FocusBoard board(world.env(&error));
        board.resize(700, 720);
        board.show();
        QTRY_VERIFY_WITH_TIMEOUT(board.card(QStringLiteral("demo:showcase-read")), 30000);
        auto *columns = board.findChild<QScrollArea *>(QStringLiteral("focusBoardColumns"));
        QVERIFY(columns);
        QVERIFY(columns->horizontalScrollBar()->maximum() > 0);
        // Where the columns stood and whether they were still on the way
        // when the board set off.
        std::optional<int> startedAt;
        bool movingAtStart = false;
        connect(&board, &FocusBoard::followStarted, this, [&](bool) {
            QScrollArea *now = followsShownColumns(board);
            startedAt = now->horizontalScrollBar()->value();
            movingAtStart = board.following();
        });
        QSignalSpy started(&board, &FocusBoard::followStarted);

        auto *done = board.findChild<QAbstractButton *>(QStringLiteral("focusDone-showcase-read"));
        QVERIFY(done);
        done->click();
        QTRY_VERIFY_WITH_TIMEOUT(board.scrolledTo().has_value(), 30000);
        QWidget *target = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(started.size() == 1, 30000);
        for (auto *column :
             board.findChildren<QWidget *>(QStringLiteral("focusBoardColumn-") + *board.scrolledTo())) {
            if (column->isVisible())
                target = column;
        }
        QVERIFY(target);
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 30000);
        QCOMPARE(started.first().first().toBool(), !reduceMotion);
        columns = followsShownColumns(board);
        QVERIFY(columns);
        QScrollBar *bar = columns->horizontalScrollBar();
        const int centre = std::clamp(target->geometry().center().x() - columns->viewport()->width() / 2,
                                      bar->minimum(), bar->maximum());
        QVERIFY(centre > 0);
        QVERIFY(startedAt.has_value());
        if (reduceMotion) {
            // Already there, in one step.
            QCOMPARE(*startedAt, centre);
            QVERIFY(!movingAtStart);
        } else {
            // Still at the start, on the way, then there.
            QVERIFY(*startedAt != centre);
            QVERIFY(movingAtStart);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!board.following(), 30000);
        QCOMPARE(bar->value(), centre);
    }
};

} // namespace testfocusboardfollows

QTEST_MAIN(testfocusboardfollows::TestFocusBoardFollows)
#include "TestFocusBoardFollows.moc"

// The wrapping chip row of the focus cards keeps its margins: the chips wrap
// inside them, stand inside them, and the height the row asks for counts
// them, so that no chip is cut off at the bottom or drawn over the edge.
#include "focus/FocusWidgets.h"

#include <QMargins>
#include <QWidget>
#include <QtTest>

namespace testfocuschiprow {

class TestFocusChipRow : public QObject
{
    Q_OBJECT

private slots:
    void theRowCountsItsMargins_data()
    {
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<int>("chips");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("lines");
        // Chips of 100 × 30 with a gap of 6 between them and between lines.
        QTest::newRow("no margins, one line") << QMargins(0, 0, 0, 0) << 3 << 320 << 30 << 1;
        QTest::newRow("the sides make it wrap") << QMargins(12, 0, 12, 10) << 3 << 330 << 76 << 2;
        QTest::newRow("top and bottom") << QMargins(0, 8, 0, 10) << 2 << 300 << 48 << 1;
        QTest::newRow("a card's row, one line") << QMargins(12, 0, 12, 8) << 4 << 450 << 38 << 1;
        QTest::newRow("all sides, three lines") << QMargins(10, 4, 10, 6) << 5 << 240 << 112 << 3;
    }
    void theRowCountsItsMargins()
    {
        QFETCH(QMargins, margins);
        QFETCH(int, chips);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, lines);
        QWidget row;
        auto *flow = new FocusFlowLayout(&row);
        flow->setContentsMargins(margins);
        QList<QWidget *> added;
        for (int i = 0; i < chips; ++i) {
            auto *chip = new QWidget(&row);
            chip->setFixedSize(100, 30);
            flow->addWidget(chip);
            added.append(chip);
        }
        QCOMPARE(flow->heightForWidth(width), height);
        row.resize(width, height);
        flow->setGeometry(row.rect());
        const QRect inner = row.rect().marginsRemoved(margins);
        QSet<int> tops;
        int lowest = 0;
        for (QWidget *chip : added) {
            QVERIFY2(inner.contains(chip->geometry()),
                     qPrintable(QStringLiteral("chip at %1,%2 outside %3,%4 %5×%6")
                                    .arg(chip->x())
                                    .arg(chip->y())
                                    .arg(inner.x())
                                    .arg(inner.y())
                                    .arg(inner.width())
                                    .arg(inner.height())));
            tops.insert(chip->y());
            lowest = std::max(lowest, chip->geometry().bottom() + 1);
        }
        QCOMPARE(int(tops.size()), lines);
        QCOMPARE(*std::min_element(tops.begin(), tops.end()), margins.top());
        // Nothing left over under the last line but the bottom margin.
        QCOMPARE(lowest + margins.bottom(), height);
    }
};

} // namespace testfocuschiprow

QTEST_MAIN(testfocuschiprow::TestFocusChipRow)
#include "TestFocusChipRow.moc"

#include "rounds/core/TimeDividerWave.h"

#include <QTest>

namespace testdividerwave {

namespace {
// The end points and quadratic control points of the path's pieces. The
// path keeps quadratic curves as cubic ones, whose first control point lies
// two thirds of the way from the start to the quadratic control point.
struct Piece
{
    QPointF control;
    QPointF end;
};
QList<Piece> pieces(const QPainterPath &path)
{
    QList<Piece> out;
    QPointF start = path.elementAt(0);
    for (int i = 1; i + 2 < path.elementCount(); i += 3) {
        const QPointF c1 = path.elementAt(i);
        const QPointF end = path.elementAt(i + 2);
        out.append({start + (c1 - start) * 1.5, end});
        start = end;
    }
    return out;
}
} // namespace

class TestDividerWave : public QObject
{
    Q_OBJECT
private slots:
    void twentyPointsAreThreeHalfWavesUpDownUp()
    {
        const QPainterPath path = TimeDividerWave::path(QRectF(10, 0, 20, 6));
        QCOMPARE(path.elementAt(0).type, QPainterPath::MoveToElement);
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(10, 3));
        const QList<Piece> p = pieces(path);
        QCOMPARE(p.size(), 3);
        QCOMPARE(p[0].end, QPointF(18, 3));
        QCOMPARE(p[0].control, QPointF(14, 0)); // toward the top edge
        QCOMPARE(p[1].end, QPointF(26, 3));
        QCOMPARE(p[1].control, QPointF(22, 6));
        QCOMPARE(p[2].end, QPointF(30, 3)); // shortened to end at the right edge
        QCOMPARE(p[2].control, QPointF(28, 0));
    }

    void emptyOrNegativeWidthIsOnlyTheStart_data()
    {
        QTest::addColumn<double>("width");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -5.0;
    }
    void emptyOrNegativeWidthIsOnlyTheStart()
    {
        QFETCH(double, width);
        const QPainterPath path = TimeDividerWave::path(QRectF(4, 0, width, 6));
        QCOMPARE(path.elementCount(), 1);
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(4, 3));
    }
};

} // namespace testdividerwave

QTEST_GUILESS_MAIN(testdividerwave::TestDividerWave)
#include "TestDividerWave.moc"

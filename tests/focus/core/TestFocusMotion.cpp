// The inbox's springs start at rest, pass their target by a little at most
// and settle on it within the time they report.
#include "focus/core/FocusMotion.h"

#include <QtTest>

namespace testfocusmotion {

class TestFocusMotion : public QObject
{
    Q_OBJECT

private slots:
    void theSpringSettles_data()
    {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("damping");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        QTest::newRow("toggle") << focusmotion::toggle.response << focusmotion::toggle.damping << 120 << 260;
        QTest::newRow("drawer") << focusmotion::drawer.response << focusmotion::drawer.damping << 140 << 290;
        QTest::newRow("follow") << focusmotion::follow.response << focusmotion::follow.damping << 150 << 320;
        QTest::newRow("critical") << 0.2 << 1.0 << 150 << 400;
    }
    void theSpringSettles()
    {
        QFETCH(double, response);
        QFETCH(double, damping);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        const focusmotion::Spring spring{response, damping};
        const int settle = focusmotion::settleMilliseconds(spring);
        QVERIFY2(settle >= lowest && settle <= highest, qPrintable(QString::number(settle)));
        QCOMPARE(focusmotion::progress(spring, 0), 0.0);
        QCOMPARE(focusmotion::progress(spring, -1), 0.0);
        double furthest = 0;
        double previous = 0;
        bool rose = false;
        for (int ms = 1; ms <= settle; ++ms) {
            const double p = focusmotion::progress(spring, ms / 1000.0);
            furthest = std::max(furthest, p);
            rose = rose || p > previous;
            previous = p;
        }
        QVERIFY(rose);
        // A damping of 0.85 passes the target by well under one percent.
        QVERIFY2(furthest < 1.01, qPrintable(QString::number(furthest)));
        // From its settling time on it stays within a thousandth.
        for (int ms = settle; ms <= 2 * settle; ++ms)
            QVERIFY(std::abs(focusmotion::progress(spring, ms / 1000.0) - 1.0) < 0.001);
        QVERIFY(std::abs(focusmotion::progress(spring, (settle - 1) / 1000.0) - 1.0) >= 0.001);
        QVERIFY(std::abs(focusmotion::progress(spring, 5.0) - 1.0) < 1e-6);
        // Halfway through its time it has covered most of the way.
        QVERIFY(focusmotion::progress(spring, settle / 2000.0) > 0.8);
    }

    // A spring without a swing time is already there.
    void aSpringWithoutTimeIsImmediate()
    {
        QCOMPARE(focusmotion::settleMilliseconds({0.0, 0.85}), 0);
        QCOMPARE(focusmotion::progress({0.0, 0.85}, 0.001), 1.0);
    }
};

} // namespace testfocusmotion

QTEST_MAIN(testfocusmotion::TestFocusMotion)
#include "TestFocusMotion.moc"

#include "host-service/ReplyOrder.h"

#include <QTest>

namespace testreplyorder {

// Each step of a script: "sN" starts request N (numbers count from 1 in
// the order requests start), "rN" is the reply of request N arriving, and
// "now" shows a state at once (it takes the next number too).
class TestReplyOrder : public QObject
{
    Q_OBJECT
private slots:
    void repliesShowOnlyWhenNothingNewerWasShown_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown"); // the replies shown, in order
        QTest::newRow("in order") << QStringList{"s1", "r1", "s2", "r2"} << "r1 r2";
        QTest::newRow("overlapping, in order") << QStringList{"s1", "s2", "r1", "r2"} << "r1 r2";
        QTest::newRow("older reply last") << QStringList{"s1", "s2", "r2", "r1"} << "r2";
        QTest::newRow("reply after a state shown at once") << QStringList{"s1", "now", "r1"} << "";
        QTest::newRow("request after the state shown at once") << QStringList{"now", "s2", "r2"} << "r2";
        QTest::newRow("the shown state's own request") << QStringList{"s1", "now", "r2", "r1"} << "r2";
        QTest::newRow("same reply twice") << QStringList{"s1", "r1", "r1"} << "r1 r1";
    }
    void repliesShowOnlyWhenNothingNewerWasShown()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        ReplyOrder order;
        QStringList seen;
        quint64 expected = 0;
        for (const QString &step : std::as_const(steps)) {
            if (step == u"now") {
                QCOMPARE(order.showNow(), ++expected);
            } else if (step.startsWith(u's')) {
                QCOMPARE(order.start(), ++expected);
                QCOMPARE(expected, step.mid(1).toULongLong());
            } else if (order.show(step.mid(1).toULongLong())) {
                seen.append(step);
            }
        }
        QCOMPARE(seen.join(u' '), shown);
    }
};

} // namespace testreplyorder

QTEST_GUILESS_MAIN(testreplyorder::TestReplyOrder)
#include "TestReplyOrder.moc"

/*
 * Checks the calendartext formatters for relative time, short duration and month-and-day dates
 * against fixed wording in English and in Chinese locales. Each _data slot fills a table, and Qt
 * runs the matching slot once per row with that row's values.
 */
#include "text/CalendarText.h"

#include <QTest>

namespace testcalendartext {

class TestCalendarText : public QObject
{
    Q_OBJECT

private slots:
    void relative_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("seconds ahead") << qint64(30) << "in 30 sec."
                                       << "30秒钟后";
        QTest::newRow("a minute is minutes") << qint64(60) << "in 1 min."
                                             << "1分钟后";
        // 2 h + 3599 s is 10799 s, or 2.9997 hours. The expected "in 2 hr." shows that the hour
        // count is cut down, not rounded up to 3.
        QTest::newRow("cut, not rounded") << qint64(2 * 3600 + 3599) << "in 2 hr."
                                          << "2小时后";
        QTest::newRow("days behind") << qint64(-3 * 86400) << "3 days ago"
                                     << "3天前";
        // A zero offset takes the future wording ("in 0 sec."), so zero counts as ahead and not as
        // "ago".
        QTest::newRow("now") << qint64(0) << "in 0 sec."
                             << "0秒钟后";
    }
    void relative()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        // A fixed instant in UTC keeps every row independent of the real clock; each row only
        // shifts the target by its seconds from this instant.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        QCOMPARE(calendartext::relative(now.addSecs(seconds), now, QLocale(QStringLiteral("en"))), english);
        QCOMPARE(calendartext::relative(now.addSecs(seconds), now, QLocale(QStringLiteral("zh-Hans"))),
                 chinese);
    }

    void shortDuration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("traditional");
        // 59.9 seconds shows "59s", so fractions of a second are dropped, not rounded to a minute.
        QTest::newRow("under a minute") << 59.9 << "59s"
                                        << "59秒";
        QTest::newRow("one minute") << 60.0 << "1m"
                                    << "1分鐘";
        QTest::newRow("hours and minutes") << 3725.0 << "1h 2m"
                                           << "1小時2分鐘";
        // Negative and infinite inputs both come out as zero seconds in either locale.
        QTest::newRow("negative") << -5.0 << "0s"
                                  << "0秒";
        QTest::newRow("not finite") << qInf() << "0s"
                                    << "0秒";
    }
    void shortDuration()
    {
        QFETCH(double, seconds);
        QFETCH(QString, english);
        QFETCH(QString, traditional);
        QCOMPARE(calendartext::shortDuration(seconds, QLocale(QStringLiteral("en"))), english);
        QCOMPARE(calendartext::shortDuration(seconds, QLocale(QStringLiteral("zh-Hant"))), traditional);
    }

    void monthDay()
    {
        const QDate day(2025, 3, 1);
        QCOMPARE(calendartext::monthDay(day, QLocale(QStringLiteral("en"))), QStringLiteral("Mar 1"));
        QCOMPARE(calendartext::monthDay(day, QLocale(QStringLiteral("zh-Hans"))), QStringLiteral("3月1日"));
        // The Korean form puts a space between month and day, unlike the Chinese form.
        QCOMPARE(calendartext::monthDay(day, QLocale(QStringLiteral("ko"))), QStringLiteral("3월 1일"));
    }
};

} // namespace testcalendartext

QTEST_GUILESS_MAIN(testcalendartext::TestCalendarText)
#include "TestCalendarText.moc"

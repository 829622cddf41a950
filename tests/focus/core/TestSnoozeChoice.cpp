// The snooze presets: when each is offered, the exact moment it stands for,
// around the hour boundaries and over a clock change, and the labels.
#include "TestEnvironment.h"
#include "focus/core/SnoozeChoice.h"

#include <QtTest>

namespace testsnoozechoice {

namespace {
// Every moment is built and compared in this zone. It has a spring clock change, which is what the
// clock-change rows rely on.
const QTimeZone berlin("Europe/Berlin");

// 2026-12-14 is a Monday.
QDateTime at(int day, int hour, int minute = 0, int second = 0, int month = 12)
{
    // The year is fixed, and the month defaults to December.
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), berlin);
}
} // namespace

// Checks the snooze presets offered from a given moment and the exact UTC instant each one yields,
// with boundaries tested to the second.
class TestSnoozeChoice : public QObject
{
    Q_OBJECT

private slots:
    void dates_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QDateTime>("expected"); // invalid: none
        // The rows mark the edges. Tonight is offered only before 19:00 and lands on 20:00. At
        // exactly 08:00 morning means today's 09:00, and one second later it means tomorrow's.
        // Monday at exactly 09:00 already jumps a full week.
        QTest::newRow("hour") << at(15, 18, 30) << int(SnoozeChoice::hour) << at(15, 19, 30);
        QTest::newRow("hour into the next day") << at(15, 23, 30) << int(SnoozeChoice::hour) << at(16, 0, 30);
        QTest::newRow("tonight at 18:59:59")
            << at(15, 18, 59, 59) << int(SnoozeChoice::tonight) << at(15, 20);
        QTest::newRow("tonight at 19:00:00") << at(15, 19) << int(SnoozeChoice::tonight) << QDateTime();
        QTest::newRow("tonight late") << at(15, 22) << int(SnoozeChoice::tonight) << QDateTime();
        QTest::newRow("morning at 08:00:00") << at(15, 8) << int(SnoozeChoice::morning) << at(15, 9);
        QTest::newRow("morning at 08:00:01") << at(15, 8, 0, 1) << int(SnoozeChoice::morning) << at(16, 9);
        QTest::newRow("morning in the evening") << at(15, 18, 30) << int(SnoozeChoice::morning) << at(16, 9);
        QTest::newRow("Monday at 07:00") << at(14, 7) << int(SnoozeChoice::monday) << at(14, 9);
        QTest::newRow("Monday at 10:00") << at(14, 10) << int(SnoozeChoice::monday) << at(21, 9);
        QTest::newRow("Monday at 09:00") << at(14, 9) << int(SnoozeChoice::monday) << at(21, 9);
        QTest::newRow("Sunday night") << at(20, 23) << int(SnoozeChoice::monday) << at(21, 9);
        // The clocks go forward in the night to 29 March 2026: the next
        // morning is 8 hours of real time after 00:00 local, not 9.
        QTest::newRow("morning over a clock change")
            << at(28, 23, 0, 0, 3) << int(SnoozeChoice::morning) << at(29, 9, 0, 0, 3);
        // One real hour from 01:30 reads 03:30 local, because 02:00 to 03:00 does not exist that
        // night.
        QTest::newRow("hour over a clock change")
            << at(29, 1, 30, 0, 3) << int(SnoozeChoice::hour) << at(29, 3, 30, 0, 3);
    }
    void dates()
    {
        QFETCH(QDateTime, from);
        QFETCH(int, choice);
        QFETCH(QDateTime, expected);
        const auto date = snoozechoice::date(SnoozeChoice(choice), from, berlin);
        if (!expected.isValid()) {
            QVERIFY(!date);
            return;
        }
        QVERIFY(date);
        // The comparison is made in UTC, so the same instant written with different offsets counts
        // as equal.
        QCOMPARE(date->toUTC(), expected.toUTC());
    }

    void clockChangeMorningIsEightHoursAway()
    {
        const auto date = snoozechoice::date(SnoozeChoice::morning, at(29, 0, 0, 0, 3), berlin);
        QVERIFY(date);
        // Real elapsed seconds, not wall-clock hours: from local midnight to 09:00 on the change
        // night is 8 × 3600.
        QCOMPARE(at(29, 0, 0, 0, 3).secsTo(*date), 8 * 3600);
    }

    void offeredList()
    {
        TestEnvironment environment(Language::chinese);
        // At 18:30 all four presets are offered, in this fixed order, each paired with its moment.
        const auto offered = snoozechoice::available(at(15, 18, 30), berlin);
        QCOMPARE(offered.size(), 4);
        QCOMPARE(offered[0].first, SnoozeChoice::hour);
        QCOMPARE(offered[1].first, SnoozeChoice::tonight);
        QCOMPARE(offered[1].second.toUTC(), at(15, 20).toUTC());
        QCOMPARE(offered[2].first, SnoozeChoice::morning);
        QCOMPARE(snoozechoice::title(SnoozeChoice::morning, at(15, 18, 30), berlin),
                 QString::fromUtf8("明早 9 点"));
        QCOMPARE(offered[3].first, SnoozeChoice::monday);
        // At 19:00 tonight drops out, which leaves three presets.
        QCOMPARE(snoozechoice::available(at(15, 19), berlin).size(), 3);
    }

    void titles()
    {
        TestEnvironment environment(Language::chinese);
        // The morning title names today only while today's 09:00 is still ahead. At exactly 08:00
        // it is, and one second later it is not, in step with morningIsToday.
        QCOMPARE(snoozechoice::title(SnoozeChoice::morning, at(15, 8), berlin),
                 QString::fromUtf8("今天 9 点"));
        QCOMPARE(snoozechoice::title(SnoozeChoice::morning, at(15, 8, 0, 1), berlin),
                 QString::fromUtf8("明早 9 点"));
        QCOMPARE(snoozechoice::title(SnoozeChoice::monday, at(14, 7), berlin),
                 QString::fromUtf8("下周一 9 点"));
        // The hour title stays the same even when the hour crosses midnight.
        QCOMPARE(snoozechoice::title(SnoozeChoice::hour, at(15, 23, 30), berlin),
                 QString::fromUtf8("1 小时后"));
        QVERIFY(snoozechoice::morningIsToday(at(15, 8), berlin));
        QVERIFY(!snoozechoice::morningIsToday(at(15, 8, 0, 1), berlin));
    }

    void labels_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("label");
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        // All dates are measured against the fixed now in labels(). Today and tomorrow are named,
        // a few days out gives the weekday, ten days out gives month and day, and a past day gives
        // its weekday rather than a word for yesterday.
        QTest::newRow("today, Chinese") << int(Language::chinese) << at(15, 20) << "今天 20:00";
        QTest::newRow("tomorrow, Chinese") << int(Language::chinese) << at(16, 9) << "明天 09:00";
        QTest::newRow("tomorrow, English") << int(Language::english) << at(16, 9) << "Tomorrow 9:00 AM";
        QTest::newRow("three days, English") << int(Language::english) << at(18, 9) << "Fri 9:00 AM";
        QTest::newRow("ten days, English") << int(Language::english) << at(25, 9) << "Dec 25 9:00 AM";
        QTest::newRow("yesterday is a weekday") << int(Language::english) << at(14, 9) << "Mon 9:00 AM";
    }
    void labels()
    {
        QFETCH(int, language);
        QFETCH(QDateTime, date);
        QFETCH(QString, label);
        TestEnvironment environment{Language(language)};
        const QLocale locale = Language(language) == Language::english
                                   ? QLocale(QLocale::English, QLocale::UnitedStates)
                                   : QLocale(QLocale::Chinese, QLocale::China);
        // The narrow no-break space U+202F, which locale data may put before AM or PM, is turned
        // into a plain space so the expected texts can use ordinary spaces.
        QCOMPARE(snoozeLabel(date, at(15, 12), berlin, locale).replace(QChar(0x202F), u' '), label);
    }
};

} // namespace testsnoozechoice

QTEST_GUILESS_MAIN(testsnoozechoice::TestSnoozeChoice)
#include "TestSnoozeChoice.moc"

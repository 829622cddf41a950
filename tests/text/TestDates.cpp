/*
 * Tests the host date text parser, its per-instance cache and the two row and divider formatters
 * built on parsed dates. parseHostDate and HostDateParser accept only full internet date-times
 * that carry a zone, and turn them into UTC instants. A HostDateParser keeps successful parses
 * only, up to kCacheLimit entries, and is shared by many threads here. shortTime and
 * timeDividerFormat compare a date with a given "now" in a given zone to choose between
 * time-of-day, weekday, month-day and year forms. The TestEnvironment object set up in some tests
 * is what changes the interface language.
 */
#include "TestEnvironment.h"
#include "text/Dates.h"

#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

namespace testdates {

using Form = TimeDividerFormat::Form;

namespace {
// Builds a UTC date-time; seconds and milliseconds default to zero so rows can name only hours and
// minutes.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}
} // namespace

class TestDates : public QObject
{
    Q_OBJECT

private slots:
    void parsesInternetDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("milliseconds, Z") << u"2024-05-01T08:30:00.123Z"_qs << utc(2024, 5, 1, 8, 30, 0, 123);
        QTest::newRow("whole seconds, Z") << u"2024-05-01T08:30:00Z"_qs << utc(2024, 5, 1, 8, 30);
        // 16:30 at +08:00 is 08:30 UTC, the same instant as the Z rows above.
        QTest::newRow("offset with colon") << u"2024-05-01T16:30:00+08:00"_qs << utc(2024, 5, 1, 8, 30);
        // 03:30 at -05:00 plus five hours is 08:30 UTC, so a colon-less offset is read the same
        // way.
        QTest::newRow("offset without colon") << u"2024-05-01T03:30:00-0500"_qs << utc(2024, 5, 1, 8, 30);
        // Digits past the third are cut: .123456 keeps 123 ms, not a rounded value.
        QTest::newRow("microseconds keep milliseconds")
            << u"2024-05-01T08:30:00.123456Z"_qs << utc(2024, 5, 1, 8, 30, 0, 123);
        // The fraction is read as a decimal part: ".5" is 500 ms, not 5 ms.
        QTest::newRow("one fraction digit") << u"2024-05-01T08:30:00.5Z"_qs << utc(2024, 5, 1, 8, 30, 0, 500);
        QTest::newRow("offset in hours only") << u"2024-05-01T10:30:00+02"_qs << utc(2024, 5, 1, 8, 30);
        QTest::newRow("before 1970") << u"1969-12-31T23:59:59.999Z"_qs << utc(1969, 12, 31, 23, 59, 59, 999);
        // 01:00 at +09:00 is 16:00 UTC on the previous day, so the date itself moves.
        QTest::newRow("offset crosses the day") << u"2024-05-01T01:00:00+09:00"_qs << utc(2024, 4, 30, 16, 0);
    }
    void parsesInternetDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = parseHostDate(text);
        QVERIFY(parsed);
        QCOMPARE(*parsed, expected);
        // Also pins the instant in epoch milliseconds, so a result with the same fields but a
        // different zone would not pass.
        QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    void rejectsWhatIsNoInternetDateTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("date only") << u"2024-05-01"_qs;
        QTest::newRow("no zone") << u"2024-05-01T08:30:00"_qs;
        QTest::newRow("space for T") << u"2024-05-01 08:30:00Z"_qs;
        QTest::newRow("month 13") << u"2024-13-01T08:30:00Z"_qs;
        QTest::newRow("30 February") << u"2024-02-30T08:30:00Z"_qs;
        QTest::newRow("hour 24") << u"2024-05-01T24:00:00Z"_qs;
        // A dot with no digits after it is rejected rather than read as zero milliseconds.
        QTest::newRow("empty fraction") << u"2024-05-01T08:30:00.Z"_qs;
        QTest::newRow("trailing text") << u"2024-05-01T08:30:00Zjunk"_qs;
        QTest::newRow("prose") << u"yesterday"_qs;
        QTest::newRow("offset hour 24") << u"2024-05-01T08:30:00+24:00"_qs;
        QTest::newRow("offset minute 60") << u"2024-05-01T08:30:00+01:60"_qs;
        QTest::newRow("offset with a dash") << u"2024-05-01T08:30:00+08-00"_qs;
        // Offsets take two or four digits; three digits are rejected.
        QTest::newRow("offset of three digits") << u"2024-05-01T08:30:00+080"_qs;
        // Full-width digits are not accepted, even though they read as numbers.
        QTest::newRow("wide digits") << u"２０２４-05-01T08:30:00Z"_qs;
        QTest::newRow("year zero") << u"0000-05-01T08:30:00Z"_qs;
        // A bare count of seconds is not taken as an epoch time.
        QTest::newRow("epoch number") << u"1714552200"_qs;
    }
    void rejectsWhatIsNoInternetDateTime()
    {
        QFETCH(QString, text);
        QVERIFY(!parseHostDate(text));
    }

    void absentAndEmptyTextGiveNoDate()
    {
        // An absent value and an empty string both give no date; neither is an error.
        QVERIFY(!parseHostDate(std::nullopt));
        QVERIFY(!parseHostDate(QString()));
    }

    void cacheKeepsSuccessesOnly()
    {
        HostDateParser parser;
        // Each failure is parsed again, and the cache count stays at zero after two failures.
        QVERIFY(!parser.parse(u"not a time"_qs));
        QVERIFY(!parser.parse(u"not a time"_qs));
        QCOMPARE(parser.cachedCount(), 0);
        const auto first = parser.parse(u"2024-05-01T08:30:00Z"_qs);
        QCOMPARE(parser.cachedCount(), 1);
        // The repeated text returns the same instant without adding a second entry.
        QCOMPARE(parser.parse(u"2024-05-01T08:30:00Z"_qs), first);
        QCOMPARE(parser.cachedCount(), 1);
    }

    void cacheIsBounded()
    {
        HostDateParser parser;
        QDateTime start = utc(2024, 1, 1, 0, 0);
        // kCacheLimit + 500 distinct texts, one second apart, force evictions once the limit is
        // passed.
        for (int i = 0; i < HostDateParser::kCacheLimit + 500; ++i)
            QVERIFY(parser.parse(start.addSecs(i).toString(Qt::ISODate)));
        // The cache stops exactly at its limit rather than growing past it.
        QCOMPARE(parser.cachedCount(), HostDateParser::kCacheLimit);
        // An evicted text still parses: the cache only saves work.
        QCOMPARE(parser.parse(start.toString(Qt::ISODate)), start);
    }

    void parsesFromManyThreads()
    {
        HostDateParser parser;
        std::atomic<int> mismatches = 0;
        std::vector<std::thread> threads;
        for (int seed = 0; seed < 16; ++seed)
            threads.emplace_back([&parser, &mismatches, seed] {
                for (int i = 0; i < 400; ++i) {
                    const QDateTime when = utc(2024, 1, 1, 0, 0).addSecs((seed * 7 + i) % 500);
                    // Mismatches are tallied in an atomic counter, and the only QCOMPARE runs
                    // after every thread has joined.
                    if (parser.parse(when.toString(Qt::ISODateWithMs)) != when)
                        ++mismatches;
                }
            });
        for (auto &thread : threads)
            thread.join();
        QCOMPARE(mismatches.load(), 0);
    }

    void shortTimeForRows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // now: 2024-05-01 15:00 UTC, seen in UTC.
        QTest::newRow("earlier today: time of day") << u"2024-05-01T08:05:00.250Z"_qs << u"8:05 AM"_qs;
        // The same calendar day as "now" gives an English 12-hour time with AM/PM.
        QTest::newRow("today without fraction") << u"2024-05-01T14:30:00Z"_qs << u"2:30 PM"_qs;
        // Any earlier day, even one minute before midnight yesterday, switches to month/day with
        // no year.
        QTest::newRow("yesterday: month and day") << u"2024-04-30T23:59:00Z"_qs << u"04/30"_qs;
        QTest::newRow("last year: month and day") << u"2023-12-09T10:00:00Z"_qs << u"12/09"_qs;
        // Unparseable and empty texts both give an empty string rather than a placeholder.
        QTest::newRow("unparseable") << u"soon"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void shortTimeForRows()
    {
        TestEnvironment environment;
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(shortTime(text, utc(2024, 5, 1, 15, 0), QTimeZone::utc()), expected);
    }

    void shortTimeAbsentIsEmpty()
    {
        TestEnvironment environment;
        // With no text the result is empty whatever the default now and zone are.
        QCOMPARE(shortTime(std::nullopt), QString());
    }

    void shortTimeJudgesTodayInTheUsersZone()
    {
        TestEnvironment environment;
        // 23:30 UTC on 30 April is 07:30 on 1 May at UTC+8: today there.
        const QTimeZone plusEight(8 * 3600);
        QCOMPARE(shortTime(u"2024-04-30T23:30:00Z"_qs, utc(2024, 5, 1, 3, 0), plusEight), u"7:30 AM"_qs);
        // The same instant seen in UTC falls on 30 April, a day before now's 1 May, so it shows
        // month/day.
        QCOMPARE(shortTime(u"2024-04-30T23:30:00Z"_qs, utc(2024, 5, 1, 3, 0), QTimeZone::utc()), u"04/30"_qs);
    }

    void shortTimeFollowsTheInterfaceLanguage()
    {
        TestEnvironment environment;
        // In Chinese the time of day is 24-hour ("14:30"), while the month/day form keeps the same
        // shape.
        environment.localization().setLanguage(Language::chinese);
        QCOMPARE(shortTime(u"2024-05-01T14:30:00Z"_qs, utc(2024, 5, 1, 15, 0), QTimeZone::utc()),
                 u"14:30"_qs);
        QCOMPARE(shortTime(u"2024-03-07T14:30:00Z"_qs, utc(2024, 5, 1, 15, 0), QTimeZone::utc()),
                 u"03/07"_qs);
    }

    void dividerStyles_data()
    {
        QTest::addColumn<QDateTime>("date");
        // The expected form is stored as an int and compared after casting.
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("english");
        // now: Wednesday 2024-05-15 12:00 UTC.
        QTest::newRow("same day") << utc(2024, 5, 15, 0, 1) << int(Form::time) << u"12:01 AM"_qs;
        // One calendar day back gives the weekday name with the time.
        QTest::newRow("yesterday") << utc(2024, 5, 14, 23, 59) << int(Form::weekdayTime)
                                   << u"Tuesday 11:59 PM"_qs;
        QTest::newRow("three days before")
            << utc(2024, 5, 12, 9, 0) << int(Form::weekdayTime) << u"Sunday 9:00 AM"_qs;
        QTest::newRow("six days before")
            << utc(2024, 5, 9, 9, 0) << int(Form::weekdayTime) << u"Thursday 9:00 AM"_qs;
        // Seven days back (8 May against Wednesday 15 May) leaves the weekday form; weekday
        // wording covers only one to six days back.
        QTest::newRow("seven days before")
            << utc(2024, 5, 8, 9, 0) << int(Form::monthDayTime) << u"05/08 9:00 AM"_qs;
        QTest::newRow("eight days before")
            << utc(2024, 5, 7, 9, 0) << int(Form::monthDayTime) << u"05/07 9:00 AM"_qs;
        // Another year than now's gives the full year, month and day.
        QTest::newRow("previous year")
            << utc(2023, 12, 31, 18, 0) << int(Form::yearMonthDayTime) << u"12/31/2023 6:00 PM"_qs;
        // A date after "now" never takes the weekday form: a later day in the same year gets
        // month/day, and a later year gets the full date.
        QTest::newRow("later day (clock difference)")
            << utc(2024, 5, 16, 8, 0) << int(Form::monthDayTime) << u"05/16 8:00 AM"_qs;
        QTest::newRow("later year (clock difference)")
            << utc(2025, 1, 1, 8, 0) << int(Form::yearMonthDayTime) << u"01/01/2025 8:00 AM"_qs;
    }
    void dividerStyles()
    {
        QFETCH(QDateTime, date);
        QFETCH(int, form);
        QFETCH(QString, english);
        // Choosing the form and rendering it are separate steps: the form depends only on the
        // date, now and zone, and the locale enters only at format().
        const auto style = timeDividerFormat(date, utc(2024, 5, 15, 12, 0), QTimeZone::utc());
        QCOMPARE(int(style.form), form);
        QCOMPARE(style.format(date, QLocale(u"en"_qs), QTimeZone::utc()), english);
    }

    void dividerCountsCalendarDaysNotHours()
    {
        // 23:50 the evening before and 00:10 today are 20 minutes apart but on two days.
        const auto style =
            timeDividerFormat(utc(2024, 5, 14, 23, 50), utc(2024, 5, 15, 0, 10), QTimeZone::utc());
        QCOMPARE(style.form, Form::weekdayTime);
    }

    void dividerInChinese()
    {
        const QLocale chinese(u"zh-Hans"_qs);
        // The form is built directly here, bypassing the choice, so only the Chinese wording is
        // under test.
        const TimeDividerFormat weekday{Form::weekdayTime};
        // Chinese uses the full weekday name and a zero-padded 24-hour time ("09:00" against
        // English "9:00 AM").
        QCOMPARE(weekday.format(utc(2024, 5, 12, 9, 0), chinese, QTimeZone::utc()), u"星期日 09:00"_qs);
        const TimeDividerFormat withYear{Form::yearMonthDayTime};
        QCOMPARE(withYear.format(utc(2023, 12, 31, 18, 0), chinese, QTimeZone::utc()),
                 u"2023/12/31 18:00"_qs);
    }
};

} // namespace testdates

QTEST_GUILESS_MAIN(testdates::TestDates)
#include "TestDates.moc"

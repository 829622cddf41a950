/*
 * Checks formatRunDuration, which turns a run time in seconds into text in the interface language
 * chosen through TestEnvironment. Under a minute it shows seconds only, under an hour minutes and
 * seconds, and from an hour up hours and minutes with the seconds dropped. Fractions are cut, and
 * negative or NaN input reads as zero.
 */
#include "TestEnvironment.h"
#include "text/Durations.h"

#include <QTest>
#include <limits>

namespace testdurations {

class TestDurations : public QObject
{
    Q_OBJECT

private slots:
    void formatsInSourceLanguage_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << u"0 秒"_qs;
        // 59.99 gives 59: the fraction is cut, so it never rounds up to "1 分".
        QTest::newRow("fraction cut, not rounded") << 59.99 << u"59 秒"_qs;
        QTest::newRow("negative reads as zero") << -12.0 << u"0 秒"_qs;
        // -0.4 still prints "0" and never a "-0".
        QTest::newRow("small negative reads as zero") << -0.4 << u"0 秒"_qs;
        QTest::newRow("one minute") << 60.0 << u"1 分 0 秒"_qs;
        QTest::newRow("seventy-five seconds") << 75.0 << u"1 分 15 秒"_qs;
        QTest::newRow("just under an hour") << 3599.9 << u"59 分 59 秒"_qs;
        QTest::newRow("one hour") << 3600.0 << u"1 小时 0 分"_qs;
        // 2 h 1 m 1 s shows "2 小时 1 分": once hours appear the seconds are left out.
        QTest::newRow("hours drop the seconds") << 3600.0 * 2 + 61 << u"2 小时 1 分"_qs;
        // 90000 s is 25 hours; there is no day unit, so hours keep counting.
        QTest::newRow("more than a day stays in hours") << 90000.0 << u"25 小时 0 分"_qs;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << u"0 秒"_qs;
    }
    void formatsInSourceLanguage()
    {
        // Chinese is the source language, so the source wording comes back as written.
        TestEnvironment env(Language::chinese);
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(formatRunDuration(seconds), expected);
    }

    void translatesEachForm_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        // Languages are stored in the table as ints and turned back into Language in the test
        // slot.
        const int english = int(Language::english);
        const int traditional = int(Language::traditionalChinese);
        QTest::newRow("en seconds") << english << 7.0 << u"7s"_qs;
        QTest::newRow("en minutes") << english << 75.0 << u"1m 15s"_qs;
        QTest::newRow("en hours") << english << 7260.0 << u"2h 1m"_qs;
        // Traditional Chinese keeps the spaced source layout with its own unit characters, unlike
        // the compact English forms.
        QTest::newRow("zh-Hant hours") << traditional << 7260.0 << u"2 小時 1 分"_qs;
    }
    void translatesEachForm()
    {
        QFETCH(int, language);
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        TestEnvironment env{Language(language)};
        QCOMPARE(formatRunDuration(seconds), expected);
    }
};

} // namespace testdurations

QTEST_GUILESS_MAIN(testdurations::TestDurations)
#include "TestDurations.moc"

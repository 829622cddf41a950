/*
 * Builds short day, time, relative-time and duration labels for six wording languages. A locale is
 * first reduced to one of these languages, each with a fixed table of patterns for every time
 * unit. The public functions pick a pattern, put in an amount written the locale's way, and join
 * the pieces with or without a space as the language does. Unit indices 0 to 6 run from seconds to
 * years and match kCalendarUnitSeconds.
 */
#include "text/CalendarText.h"

#include "text/Dates.h"

#include <cmath>

namespace {
enum class CalendarLanguage
{
    english,
    simplifiedChinese,
    traditionalChinese,
    japanese,
    korean,
    spanish
};

// Only the language is read, plus the script for Chinese: Chinese in any script but traditional
// reads as simplified, and every unlisted language reads as English.
CalendarLanguage calendarLanguageOf(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Chinese:
        return locale.script() == QLocale::TraditionalChineseScript ? CalendarLanguage::traditionalChinese
                                                                    : CalendarLanguage::simplifiedChinese;
    case QLocale::Japanese:
        return CalendarLanguage::japanese;
    case QLocale::Korean:
        return CalendarLanguage::korean;
    case QLocale::Spanish:
        return CalendarLanguage::spanish;
    default:
        return CalendarLanguage::english;
    }
}

// One unit's wording: the amount is put in for "%1".
struct CalendarUnitWords
{
    // relative picks this pattern for a delta of zero or more, so the present moment reads as "in
    // 0 sec.".
    const char *future;
    const char *past;
    // The bare abbreviated form that shortDuration uses.
    const char *length;
};

// Seconds, minutes, hours, days, weeks, months, years.
constexpr qint64 kCalendarUnitSeconds[] = {1, 60, 3600, 86400, 604800, 2629746, 31556952};

// unit indexes the seven-entry tables directly, so callers keep it in 0 to 6, as relative and
// shortDuration do.
const CalendarUnitWords &calendarUnitWords(CalendarLanguage language, int unit)
{
    static const CalendarUnitWords english[] = {
        {"in %1 sec.", "%1 sec. ago", "%1s"}, {"in %1 min.", "%1 min. ago", "%1m"},
        {"in %1 hr.", "%1 hr. ago", "%1h"},   {"in %1 days", "%1 days ago", "%1d"},
        {"in %1 wk.", "%1 wk. ago", "%1w"},   {"in %1 mo.", "%1 mo. ago", "%1mo"},
        {"in %1 yr.", "%1 yr. ago", "%1y"},
    };
    static const CalendarUnitWords simplified[] = {
        {"%1秒钟后", "%1秒钟前", "%1秒"},   {"%1分钟后", "%1分钟前", "%1分钟"},
        {"%1小时后", "%1小时前", "%1小时"}, {"%1天后", "%1天前", "%1天"},
        {"%1周后", "%1周前", "%1周"},       {"%1个月后", "%1个月前", "%1个月"},
        {"%1年后", "%1年前", "%1年"},
    };
    static const CalendarUnitWords traditional[] = {
        {"%1 秒後", "%1 秒前", "%1秒"},       {"%1 分鐘後", "%1 分鐘前", "%1分鐘"},
        {"%1 小時後", "%1 小時前", "%1小時"}, {"%1 天後", "%1 天前", "%1天"},
        {"%1 週後", "%1 週前", "%1週"},       {"%1 個月後", "%1 個月前", "%1個月"},
        {"%1 年後", "%1 年前", "%1年"},
    };
    static const CalendarUnitWords japanese[] = {
        {"%1 秒後", "%1 秒前", "%1秒"},       {"%1 分後", "%1 分前", "%1分"},
        {"%1 時間後", "%1 時間前", "%1時間"}, {"%1 日後", "%1 日前", "%1日"},
        {"%1 週間後", "%1 週間前", "%1週"},   {"%1 か月後", "%1 か月前", "%1か月"},
        {"%1 年後", "%1 年前", "%1年"},
    };
    static const CalendarUnitWords korean[] = {
        {"%1초 후", "%1초 전", "%1초"}, {"%1분 후", "%1분 전", "%1분"}, {"%1시간 후", "%1시간 전", "%1시간"},
        {"%1일 후", "%1일 전", "%1일"}, {"%1주 후", "%1주 전", "%1주"}, {"%1개월 후", "%1개월 전", "%1개월"},
        {"%1년 후", "%1년 전", "%1년"},
    };
    static const CalendarUnitWords spanish[] = {
        {"dentro de %1 s", "hace %1 s", "%1 s"},          {"dentro de %1 min", "hace %1 min", "%1 min"},
        {"dentro de %1 h", "hace %1 h", "%1 h"},          {"dentro de %1 d", "hace %1 d", "%1 d"},
        {"dentro de %1 sem.", "hace %1 sem.", "%1 sem."}, {"dentro de %1 m", "hace %1 m", "%1 m"},
        {"dentro de %1 a", "hace %1 a", "%1 a"},
    };
    switch (language) {
    case CalendarLanguage::simplifiedChinese:
        return simplified[unit];
    case CalendarLanguage::traditionalChinese:
        return traditional[unit];
    case CalendarLanguage::japanese:
        return japanese[unit];
    case CalendarLanguage::korean:
        return korean[unit];
    case CalendarLanguage::spanish:
        return spanish[unit];
    case CalendarLanguage::english:
        break;
    }
    return english[unit];
}

QString calendarFill(const char *pattern, qint64 amount, const QLocale &locale)
{
    // The amount goes through QLocale, so grouping follows the locale: 1234 days ahead in an
    // English locale with comma grouping gives "in 1,234 days".
    return QString::fromUtf8(pattern).arg(locale.toString(amount));
}

// These languages join a date and a time with a single space instead of a comma, and put no space
// between duration units.
bool calendarJoinsWithoutSpace(CalendarLanguage language)
{
    return language == CalendarLanguage::simplifiedChinese ||
           language == CalendarLanguage::traditionalChinese || language == CalendarLanguage::japanese;
}
} // namespace

namespace calendartext {

QString monthDay(const QDate &date, const QLocale &locale)
{
    switch (calendarLanguageOf(locale)) {
    case CalendarLanguage::simplifiedChinese:
    case CalendarLanguage::traditionalChinese:
    case CalendarLanguage::japanese:
        return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
    case CalendarLanguage::korean:
        return QStringLiteral("%1월 %2일").arg(date.month()).arg(date.day());
    case CalendarLanguage::spanish:
        // Spanish puts the day first and then the locale's short month name.
        return QStringLiteral("%1 %2")
            .arg(date.day())
            .arg(locale.monthName(date.month(), QLocale::ShortFormat));
    case CalendarLanguage::english:
        break;
    }
    return QStringLiteral("%1 %2").arg(locale.monthName(date.month(), QLocale::ShortFormat)).arg(date.day());
}

QString monthDayTime(const QDateTime &local, const QLocale &locale)
{
    const QString day = monthDay(local.date(), locale);
    const QString time = dates::timeOfDay(local.time(), locale);
    if (calendarJoinsWithoutSpace(calendarLanguageOf(locale)))
        return day + u' ' + time;
    return day + QStringLiteral(", ") + time;
}

QString relative(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    const qint64 delta = now.secsTo(date);
    const qint64 span = std::abs(delta);
    int unit = 0;
    // Scans from years down and picks the largest unit whose length the span reaches; a span under
    // a minute keeps unit 0, seconds. For 7500 s the first fit is hours (3600), the amount is 7500
    // / 3600 = 2, and a future date reads "in 2 hr.".
    for (int i = 6; i > 0; --i) {
        if (span >= kCalendarUnitSeconds[i]) {
            unit = i;
            break;
        }
    }
    const auto &words = calendarUnitWords(calendarLanguageOf(locale), unit);
    // Integer division cuts toward zero, so 119 s reads as 1 min.
    const qint64 amount = span / kCalendarUnitSeconds[unit];
    return calendarFill(delta >= 0 ? words.future : words.past, amount, locale);
}

QString shortDuration(double seconds, const QLocale &locale)
{
    // Caps the input before the cast so a huge value fits in qint64; NaN, infinities, zero and
    // negatives all become 0.
    constexpr double kLongest = 1e15;
    const qint64 whole =
        std::isfinite(seconds) && seconds > 0 ? qint64(std::trunc(std::min(seconds, kLongest))) : 0;
    const CalendarLanguage language = calendarLanguageOf(locale);
    // Below a minute only seconds are shown, so 45 gives "45s"; from a minute on, leftover seconds
    // are dropped.
    if (whole < 60)
        return calendarFill(calendarUnitWords(language, 0).length, whole, locale);
    // Hours do not carry into days: 90061 s gives 25 hours and 1 minute, "25h 1m" in English,
    // while 7200 leaves minutes at 0 and reads "2h".
    const qint64 hours = whole / 3600;
    const qint64 minutes = (whole % 3600) / 60;
    QStringList parts;
    if (hours > 0)
        parts.append(calendarFill(calendarUnitWords(language, 2).length, hours, locale));
    if (minutes > 0)
        parts.append(calendarFill(calendarUnitWords(language, 1).length, minutes, locale));
    return parts.join(calendarJoinsWithoutSpace(language) ? QString() : QStringLiteral(" "));
}

} // namespace calendartext

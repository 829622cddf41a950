/*
 * Parses and formats host timestamps. A hand-written parser turns strict internet date-times into
 * UTC instants, and one process-wide parser object wraps it with a bounded cache keyed by the
 * text. List labels and conversation dividers move the instant into a given time zone. Then they
 * choose between the time of day, a weekday, or a numeric date built from the locale's short date
 * pattern.
 */
#include "text/Dates.h"

#include "platform/Clock.h"
#include "text/Localization.h"

namespace dates {
namespace {
// Reads `count` ASCII digits at `at` as a number; -1 when one is missing.
int digits(QStringView text, qsizetype at, qsizetype count)
{
    // A run that would pass the end of the text counts as missing, so the zone code can read
    // digits without its own length checks.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}
} // namespace

// Read by hand: lists of thousands of conversations parse their dates on
// every arrangement.
std::optional<QDateTime> parseInternetDateTime(QStringView text, Fraction fraction)
{
    // As a pattern's end of text, a single final line feed is allowed.
    if (text.endsWith(u'\n'))
        text.chop(1);
    // yyyy-MM-ddTHH:mm:ss
    if (text.size() < 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':')
        return std::nullopt;
    // Field positions are fixed by the separator checks above: in "2024-05-01T08:30:00Z" the year
    // starts at 0, the hour at 11 and the seconds at 17.
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // Index 19 exists because the length is at least 20; it holds either "." or the first
    // character of the zone.
    qsizetype at = 19;
    int millisecond = 0;
    const bool hasFraction = text[at] == u'.';
    if (hasFraction) {
        // Only the first three fraction digits count, padded with zeros: ".5" gives 500 ms and
        // ".123456" gives 123 ms.
        const qsizetype first = ++at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        if (at == first)
            return std::nullopt;
        // Milliseconds are what a date keeps; further digits are dropped.
        for (qsizetype i = first; i < first + 3; ++i)
            millisecond = millisecond * 10 + (i < at ? text[i].unicode() - u'0' : 0);
    }
    if ((fraction == Fraction::required && !hasFraction) || (fraction == Fraction::forbidden && hasFraction))
        return std::nullopt;
    // Z, ±HH, ±HHmm or ±HH:mm
    int offsetSeconds = 0;
    const QStringView zone = text.mid(at);
    // Everything after the seconds or the fraction must be exactly one zone form; trailing text
    // makes the size checks below fail.
    if (zone != u"Z") {
        if (zone.size() < 3 || (zone[0] != u'+' && zone[0] != u'-'))
            return std::nullopt;
        const int hours = digits(zone, 1, 2);
        int minutes = 0;
        if (zone.size() == 5)
            minutes = digits(zone, 3, 2);
        else if (zone.size() == 6 && zone[3] == u':')
            minutes = digits(zone, 4, 2);
        else if (zone.size() != 3)
            return std::nullopt;
        if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59)
            return std::nullopt;
        // The offset is subtracted from the local time to get UTC: "+08:00" gives 28800 s, so
        // 08:30 local becomes 00:30 UTC.
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone[0] == u'-' ? -1 : 1);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    // QDate and QTime refuse impossible values such as month 13, February 30, hour 24 or second
    // 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Builds the instant from the day count and milliseconds directly, so no local-time rules are
    // consulted.
    const qint64 unixDay = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return QDateTime::fromMSecsSinceEpoch(unixDay * 86400000LL + time.msecsSinceStartOfDay() - offsetSeconds * 1000LL,
                                          Qt::UTC);
}

QString timeOfDay(const QTime &time, const QLocale &locale)
{
    return locale.toString(time, QLocale::ShortFormat);
}

QString numericDate(const QDate &date, const QLocale &locale, bool withYear)
{
    // Keep the locale's order of year, month and day and its separator, but
    // always two-digit month and day and the full year.
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // Scans the short date pattern, skipping quoted literals, for the first order of y, M and d
    // and the text between the first two fields; "M/d/yy" gives the order M, d, y and the
    // separator "/".
    QList<QChar> order;
    QString separator;
    bool inQuote = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if (c == u'y' || c == u'M' || c == u'd') {
            if (order.isEmpty() || order.last() != c)
                order.append(c);
            continue;
        }
        if (separator.isEmpty() && !order.isEmpty()) {
            int end = i;
            while (end < format.size() && format.at(end) != u'y' && format.at(end) != u'M' &&
                   format.at(end) != u'd' && format.at(end) != u'\'')
                ++end;
            // Only text followed by another field counts, so a trailing literal such as a final
            // "." is not taken as the separator.
            if (end < format.size())
                separator = format.mid(i, end - i);
        }
    }
    if (!order.contains(u'y') || !order.contains(u'M') || !order.contains(u'd'))
        order = {u'y', u'M', u'd'};
    if (separator.isEmpty())
        separator = QStringLiteral("/");
    QStringList parts;
    for (QChar field : order) {
        if (field == u'y') {
            // Without withYear the year is left out and the two remaining fields are joined alone,
            // as in "05/01".
            if (withYear)
                parts.append(QString::number(date.year()));
        } else if (field == u'M') {
            parts.append(QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')));
        } else {
            parts.append(QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')));
        }
    }
    // A separator with spaces around it is trimmed, so " - " becomes "-"; a separator made only of
    // spaces is kept as it is.
    return parts.join(separator.trimmed().isEmpty() ? separator : separator.trimmed());
}
} // namespace dates

HostDateParser &HostDateParser::shared()
{
    static HostDateParser instance;
    return instance;
}

HostDateParser::HostDateParser() : m_cache(kCacheLimit) {}

// The cache lock and the parse lock are never held together, so a cache hit does not wait behind a
// parse. Two threads with the same new text both parse it, and the second insert replaces the
// first.
std::optional<QDateTime> HostDateParser::parse(const QString &text)
{
    {
        QMutexLocker cacheLocker(&m_cacheLock);
        if (const QDateTime *hit = m_cache.object(text))
            return *hit;
    }
    std::optional<QDateTime> date;
    {
        QMutexLocker locker(&m_lock);
        // The host's times usually carry fractional seconds: try that form first.
        date = dates::parseInternetDateTime(text, dates::Fraction::required);
        if (!date)
            date = dates::parseInternetDateTime(text, dates::Fraction::forbidden);
    }
    if (date) {
        QMutexLocker cacheLocker(&m_cacheLock);
        // QCache takes ownership of the new QDateTime and counts each entry as cost 1, so at most
        // kCacheLimit texts are remembered.
        m_cache.insert(text, new QDateTime(*date));
    }
    return date;
}

int HostDateParser::cachedCount() const
{
    QMutexLocker cacheLocker(&m_cacheLock);
    return int(m_cache.count());
}

std::optional<QDateTime> parseHostDate(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return HostDateParser::shared().parse(*text);
}

QString shortTime(const std::optional<QString> &text, const std::optional<QDateTime> &now,
                  const QTimeZone &zone)
{
    if (!text)
        return {};
    // Parses without the shared cache, trying the fractional form first as HostDateParser does.
    std::optional<QDateTime> date = dates::parseInternetDateTime(*text, dates::Fraction::required);
    if (!date)
        date = dates::parseInternetDateTime(*text, dates::Fraction::forbidden);
    if (!date)
        return {};
    const QDateTime local = date->toTimeZone(zone);
    const QDateTime present = (now ? *now : Clock::shared().now()).toTimeZone(zone);
    const QLocale locale = Translator::shared().locale();
    // Today means the same calendar date in zone, not the last 24 hours: 23:59 yesterday shows as
    // a date.
    if (local.date() == present.date())
        return dates::timeOfDay(local.time(), locale);
    return dates::numericDate(local.date(), locale, false);
}

TimeDividerFormat timeDividerFormat(const QDateTime &date, const std::optional<QDateTime> &now,
                                    const QTimeZone &zone)
{
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = (now ? *now : Clock::shared().now()).toTimeZone(zone).date();
    using Form = TimeDividerFormat::Form;
    if (day == today)
        return {Form::time};
    // With today a Wednesday, last Thursday is 6 days before and gets the weekday form, while the
    // Wednesday a week ago is 7 days before and gets month and day.
    const qint64 daysBefore = day.daysTo(today);
    if (daysBefore >= 1 && daysBefore <= 6)
        return {Form::weekdayTime};
    if (day.year() == today.year())
        return {Form::monthDayTime};
    return {Form::yearMonthDayTime};
}

QString TimeDividerFormat::format(const QDateTime &date, const QLocale &locale,
                                      const QTimeZone &zone) const
{
    const QDateTime local = date.toTimeZone(zone);
    const QString time = dates::timeOfDay(local.time(), locale);
    switch (form) {
    case Form::time:
        return time;
    case Form::weekdayTime:
        // dayOfWeek numbers Monday 1 through Sunday 7, the numbering QLocale::dayName takes.
        return locale.dayName(local.date().dayOfWeek(), QLocale::LongFormat) + u' ' + time;
    case Form::monthDayTime:
        return dates::numericDate(local.date(), locale, false) + u' ' + time;
    case Form::yearMonthDayTime:
        return dates::numericDate(local.date(), locale, true) + u' ' + time;
    }
    return time;
}

/*
 * Parses internet date-time text ending in Z or an offset into UTC QDateTimes, and formats such
 * instants for display in a given zone and locale. DadevEzazParser::shared() puts a mutex-guarded
 * QCache of successful results in front of parseInternetDateTime, trying the form with fractional
 * seconds before the plain one; dadevEzaz is the entry point for optional text. shortTime and
 * RidarEzodidiDozaZuvov compare the instant's calendar day with today's in the same zone, taking
 * now from Clock unless it is passed. They then pick a time-only or dated form built by timeOfDay
 * and numericDate.
 */
#include "ui-kit/localization/Dates.h"

#include "platform/Clock.h"
#include "ui-kit/localization/Localization.h"

#include <QRegularExpression>

namespace dates {
std::optional<QDateTime> parseInternetDateTime(QStringView text, Fraction fraction)
{
    // Captures 1–3 are the date and 4–6 the time, 7 is the optional fraction digits and 8 is Z or
    // a sign with two hour digits and optional minutes, with or without a colon. Range checks are
    // left to QDate, QTime and the offset check below.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z|[+-]\d{2}(?::?\d{2})?)$)"));
    const QRegularExpressionMatch match = pattern.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    const bool hasFraction = match.capturedLength(7) > 0;
    // required rejects text without a fraction and forbidden rejects text with one, so any string
    // passes in at most one of the two modes.
    if ((fraction == Fraction::required && !hasFraction) || (fraction == Fraction::forbidden && hasFraction))
        return std::nullopt;
    const QDate date(match.capturedView(1).toInt(), match.capturedView(2).toInt(),
                     match.capturedView(3).toInt());
    // Impossible dates such as 2023-02-30 fail here.
    if (!date.isValid())
        return std::nullopt;
    const int hour = match.capturedView(4).toInt();
    const int minute = match.capturedView(5).toInt();
    const int second = match.capturedView(6).toInt();
    int millisecond = 0;
    if (hasFraction) {
        // Milliseconds are what a date keeps; further digits are dropped.
        const QString digits = match.captured(7).left(3).leftJustified(3, u'0');
        millisecond = digits.toInt();
    }
    const QTime time(hour, minute, second, millisecond);
    // QTime rejects hour 24, minute 60 and second 60.
    if (!time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QStringView zone = match.capturedView(8);
    if (zone != u"Z") {
        // "+05:30" and "+0530" both give the digits "0530", 5 hours 30 minutes or +19800 s; "-08"
        // gives −28800 s.
        QString digits = zone.mid(1).toString().remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.front() == u'-' ? -1 : 1);
    }
    QDateTime result(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!result.isValid())
        return std::nullopt;
    // The result is in UTC, so equal instants written with different offsets give equal values.
    return result.toUTC();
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
    // Each run of y, M or d is recorded once ("yyyy" adds a single y), so "dd.MM.yyyy" gives d, M,
    // y; text inside single quotes is skipped.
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
        // The separator is the first unquoted run of other characters after a field, and it is
        // taken only if another field follows: "M/d/yy" gives "/", while trailing text with no
        // field after it is ignored.
        if (separator.isEmpty() && !order.isEmpty()) {
            int end = i;
            while (end < format.size() && format.at(end) != u'y' && format.at(end) != u'M' &&
                   format.at(end) != u'd' && format.at(end) != u'\'')
                ++end;
            if (end < format.size())
                separator = format.mid(i, end - i);
        }
    }
    // A format that lacks any of the three fields falls back to year, month, day, and a missing
    // separator falls back to "/".
    if (!order.contains(u'y') || !order.contains(u'M') || !order.contains(u'd'))
        order = {u'y', u'M', u'd'};
    if (separator.isEmpty())
        separator = QStringLiteral("/");
    QStringList parts;
    for (QChar field : order) {
        if (field == u'y') {
            // Without the year its part is dropped, so 9 May on a "dd.MM.yyyy" locale gives
            // "09.05".
            if (withYear)
                parts.append(QString::number(date.year()));
        } else if (field == u'M') {
            parts.append(QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')));
        } else {
            parts.append(QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')));
        }
    }
    // Spaces around the separator are trimmed unless it is only whitespace: ". " joins as ".",
    // while a lone space stays.
    return parts.join(separator.trimmed().isEmpty() ? separator : separator.trimmed());
}
} // namespace dates

DadevEzazParser &DadevEzazParser::shared()
{
    static DadevEzazParser instance;
    return instance;
}

DadevEzazParser::DadevEzazParser() : m_cache(kCacheLimit) {}

std::optional<QDateTime> DadevEzazParser::parse(const QString &text)
{
    {
        // A hit is returned as a copy taken under the cache lock. Only successful parses are
        // cached, so text that fails is parsed again on every call.
        QMutexLocker cacheLocker(&m_cacheLock);
        if (const QDateTime *hit = m_cache.object(text))
            return *hit;
    }
    std::optional<QDateTime> date;
    {
        // Parsing runs under a different lock from the cache, so lookups do not wait on a parse in
        // progress.
        QMutexLocker locker(&m_lock);
        // The host's times usually carry fractional seconds: try that form first.
        date = dates::parseInternetDateTime(text, dates::Fraction::required);
        if (!date)
            date = dates::parseInternetDateTime(text, dates::Fraction::forbidden);
    }
    if (date) {
        QMutexLocker cacheLocker(&m_cacheLock);
        // QCache takes ownership of the new copy and evicts entries beyond kCacheLimit.
        m_cache.insert(text, new QDateTime(*date));
    }
    return date;
}

int DadevEzazParser::cachedCount() const
{
    QMutexLocker cacheLocker(&m_cacheLock);
    return int(m_cache.count());
}

std::optional<QDateTime> dadevEzaz(const std::optional<QString> &text)
{
    // Absent or empty text never reaches the parser or its cache.
    if (!text || text->isEmpty())
        return std::nullopt;
    return DadevEzazParser::shared().parse(*text);
}

QString shortTime(const std::optional<QString> &text, const std::optional<QDateTime> &now,
                  const QTimeZone &zone)
{
    if (!text)
        return {};
    // Parses directly rather than through the shared cache, in the same fraction-first order; text
    // that cannot be parsed gives an empty string.
    std::optional<QDateTime> date = dates::parseInternetDateTime(*text, dates::Fraction::required);
    if (!date)
        date = dates::parseInternetDateTime(*text, dates::Fraction::forbidden);
    if (!date)
        return {};
    const QDateTime local = date->toTimeZone(zone);
    const QDateTime present = (now ? *now : Clock::shared().now()).toTimeZone(zone);
    const QLocale locale = RovazIzuzodividar::shared().locale();
    // A date on the same calendar day in the zone gives the locale's short time; any other day,
    // past or future, gives month and day without the year.
    if (local.date() == present.date())
        return dates::timeOfDay(local.time(), locale);
    return dates::numericDate(local.date(), locale, false);
}

RidarEzodidiDozaZuvov ridarEzodidiDozaZuvov(const QDateTime &date, const std::optional<QDateTime> &now,
                                            const QTimeZone &zone)
{
    const QDate day = date.toTimeZone(zone).date();
    const QDate today = (now ? *now : Clock::shared().now()).toTimeZone(zone).date();
    using Form = RidarEzodidiDozaZuvov::Form;
    if (day == today)
        return {Form::time};
    // Today a Wednesday, a Monday date is 2 days before and gets weekdayTime; a date a week or
    // more back, or a later date, falls to the same-year or full form.
    const qint64 daysBefore = day.daysTo(today);
    if (daysBefore >= 1 && daysBefore <= 6)
        return {Form::weekdayTime};
    if (day.year() == today.year())
        return {Form::monthDayTime};
    return {Form::yearMonthDayTime};
}

QString RidarEzodidiDozaZuvov::format(const QDateTime &date, const QLocale &locale,
                                      const QTimeZone &zone) const
{
    const QDateTime local = date.toTimeZone(zone);
    const QString time = dates::timeOfDay(local.time(), locale);
    switch (form) {
    case Form::time:
        return time;
    case Form::weekdayTime:
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, the numbering QLocale::dayName takes.
        return locale.dayName(local.date().dayOfWeek(), QLocale::LongFormat) + u' ' + time;
    case Form::monthDayTime:
        return dates::numericDate(local.date(), locale, false) + u' ' + time;
    case Form::yearMonthDayTime:
        return dates::numericDate(local.date(), locale, true) + u' ' + time;
    }
    return time;
}

/*
 * Computes the preset snooze moments and their labels in a given zone. date maps each choice and a
 * starting instant to a moment built by atTime, which rejects an hour the day skips; available
 * keeps only the choices date returns, in allCases order. title and morningIsToday use the same
 * one-hour rule as the morning case of date, so the label and the moment agree. snoozeLabel words
 * any date relative to now.
 */
#include "focus/core/SnoozeChoice.h"

#include "platform/Clock.h"
#include "text/Localization.h"

namespace snoozechoice {

namespace {
// The instant of a clock time on a day in the zone; a time the day skips
// (a clock change) is none.
std::optional<QDateTime> atTime(const QDate &day, int hour, const QTimeZone &zone)
{
    const QDateTime at(day, QTime(hour, 0, 0), zone);
    // A time the day skips is shifted by QDateTime, so reading back a different time marks it as
    // missing.
    if (!at.isValid() || at.time() != QTime(hour, 0, 0))
        return std::nullopt;
    return at;
}
} // namespace

QString title(SnoozeChoice choice, const QDateTime &now, const QTimeZone &zone)
{
    switch (choice) {
    case SnoozeChoice::hour:
        return L("1 小时后");
    case SnoozeChoice::tonight:
        return L("今晚 8 点");
    case SnoozeChoice::morning:
        return morningIsToday(now, zone) ? L("今天 9 点") : L("明早 9 点");
    case SnoozeChoice::monday:
        return L("下周一 9 点");
    }
    return {};
}

std::optional<QDateTime> date(SnoozeChoice choice, const QDateTime &from, const QTimeZone &zone)
{
    const QDateTime local = from.toTimeZone(zone);
    switch (choice) {
    case SnoozeChoice::hour:
        // The hour adds elapsed seconds to `from` itself, independent of the zone's calendar.
        return from.addSecs(3600);
    case SnoozeChoice::tonight: {
        const auto eight = atTime(local.date(), 20, zone);
        // Tonight needs 20:00 more than an hour away: at 19:00 exactly secsTo is 3600 and the
        // choice drops; after 20:00 it is negative and drops too.
        if (!eight || from.secsTo(*eight) <= 3600)
            return std::nullopt;
        return eight;
    }
    case SnoozeChoice::morning: {
        // Today's nine needs at least an hour: at 08:00 secsTo is 3600 and today is kept; at 08:01
        // tomorrow's nine is used.
        if (const auto nine = atTime(local.date(), 9, zone); nine && from.secsTo(*nine) >= 3600)
            return nine;
        return atTime(local.date().addDays(1), 9, zone);
    }
    case SnoozeChoice::monday: {
        // The next Monday 09:00 after `from`: today when it is a Monday
        // before nine.
        QDate day = local.date();
        // Eight days cover today plus a whole week, so a Monday after nine still reaches the next
        // Monday seven days on.
        for (int step = 0; step < 8; ++step, day = day.addDays(1)) {
            if (day.dayOfWeek() != Qt::Monday)
                continue;
            // On a Monday at 08:59 today's nine is later than `from` and is returned; at 09:00 it
            // is not, and the loop goes on to next Monday.
            if (const auto nine = atTime(day, 9, zone); nine && *nine > from)
                return nine;
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

bool morningIsToday(const QDateTime &date, const QTimeZone &zone)
{
    const auto nine = atTime(date.toTimeZone(zone).date(), 9, zone);
    // The same test as the morning case of date, so the title says today exactly when date picks
    // today.
    return nine && date.secsTo(*nine) >= 3600;
}

QList<QPair<SnoozeChoice, QDateTime>> available(const QDateTime &now, const QTimeZone &zone)
{
    QList<QPair<SnoozeChoice, QDateTime>> offered;
    for (SnoozeChoice choice : allCases)
        if (const auto at = date(choice, now, zone))
            offered.append({choice, *at});
    return offered;
}

QDateTime now()
{
    return Clock::shared().now();
}

QTimeZone zone()
{
    return QTimeZone::systemTimeZone();
}

} // namespace snoozechoice

QString snoozeLabel(const QDateTime &date, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    const QDateTime local = date.toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    const QString time = locale.toString(local.time(), QLocale::ShortFormat);
    // Today and tomorrow compare calendar days in the zone, not elapsed hours.
    if (local.date() == today)
        return L("今天 {0}", time);
    if (local.date() == today.addDays(1))
        return L("明天 {0}", time);
    // Within six days of now the weekday name is used; this compares instants, not days.
    if (date < now.addDays(6))
        return locale.dayName(local.date().dayOfWeek(), QLocale::ShortFormat) + u' ' + time;
    // Further out the label is the short month name, the day number and the time.
    return locale.monthName(local.date().month(), QLocale::ShortFormat) + u' ' +
           QString::number(local.date().day()) + u' ' + time;
}

QString snoozeLabel(const QDateTime &date, const QDateTime &now)
{
    // Uses the system zone and the translator's locale for the application-wide label.
    return snoozeLabel(date, now, snoozechoice::zone(), Translator::shared().locale());
}

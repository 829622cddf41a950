#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QTimeZone>
#include <array>
#include <optional>

// The preset times a card can be put away until. The calendar is a time
// zone: days, 09:00 and 20:00 are that zone's; tests pass their own zone and
// their own "now".
enum class SnoozeChoice
{
    hour,
    tonight,
    morning,
    monday
};

namespace snoozechoice {
inline constexpr std::array<SnoozeChoice, 4> allCases{SnoozeChoice::hour, SnoozeChoice::tonight,
                                                      SnoozeChoice::morning, SnoozeChoice::monday};
QString title(SnoozeChoice choice, const QDateTime &now, const QTimeZone &zone);
// The moment the choice stands for, or none when it does not apply then.
std::optional<QDateTime> date(SnoozeChoice choice, const QDateTime &from, const QTimeZone &zone);
// Whether 09:00 of that day is still at least an hour away.
bool morningIsToday(const QDateTime &date, const QTimeZone &zone);
// The choices to offer at `now`, each with its moment, in order.
QList<QPair<SnoozeChoice, QDateTime>> available(const QDateTime &now, const QTimeZone &zone);

// Defaults for the views: the clock's now and the system's zone.
QDateTime now();
QTimeZone zone();
} // namespace snoozechoice

// The short label of a snooze date: today, tomorrow, a weekday within six
// days, else month and day; always with the time, in `locale`.
QString snoozeLabel(const QDateTime &date, const QDateTime &now, const QTimeZone &zone,
                    const QLocale &locale);
// The same in the application's language and the system's zone.
QString snoozeLabel(const QDateTime &date, const QDateTime &now);

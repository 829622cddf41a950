#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// Short calendar and clock wordings on QLocale: what a list row shows for a
// day, a moment relative to now and a length of time. Each reads the
// language of `locale`; a language without a wording of its own reads as
// English.
namespace calendartext {

// Abbreviated month and the day in default digits ("Mar 1", "3月1日").
QString monthDay(const QDate &date, const QLocale &locale);

// Abbreviated month, day, hour and minute ("Mar 1, 8:30 AM"), with the
// day-period marker where the locale uses one.
QString monthDayTime(const QDateTime &local, const QLocale &locale);

// `date` relative to `now` in short units, the largest unit that fits and
// cut to whole units ("in 2 hr.", "5 min. ago", "2小时后").
QString relative(const QDateTime &date, const QDateTime &now, const QLocale &locale);

// A length of time in abbreviated units: seconds alone below a minute
// ("45s"), otherwise hours and minutes with zero units left out ("1h 2m",
// "2h", "1m"). Cut to whole seconds; negative or not finite reads as 0.
QString shortDuration(double seconds, const QLocale &locale);

} // namespace calendartext

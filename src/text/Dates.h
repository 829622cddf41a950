#pragma once

#include <QCache>
#include <QDateTime>
#include <QLocale>
#include <QMutex>
#include <QString>
#include <QTimeZone>
#include <optional>

// Host times arrive as ISO 8601 texts, with or without fractional seconds.
// Lists parse the same texts again and again while they redraw, so one shared
// parser remembers what it has parsed: a repeated text costs a cache lookup
// and never waits for the formatter lock.
class HostDateParser final
{
public:
    static HostDateParser &shared();

    // The instant of an internet date-time text ("2024-05-01T08:30:00.123Z",
    // "2024-05-01T08:30:00+08:00"), or nothing. Only successes are
    // remembered: an unparseable text is parsed again on every call.
    std::optional<QDateTime> parse(const QString &text);

    // How many texts are remembered now (bounded by kCacheLimit).
    int cachedCount() const;

    static constexpr int kCacheLimit = 4000;

    HostDateParser();
    HostDateParser(const HostDateParser &) = delete;
    HostDateParser &operator=(const HostDateParser &) = delete;

private:
    QMutex m_lock;              // around the two formatters
    mutable QMutex m_cacheLock; // the cache keeps its own lock, as a thread-safe cache would
    QCache<QString, QDateTime> m_cache;
};

// The parsed time of a host text, or nothing for an absent or empty text.
std::optional<QDateTime> parseHostDate(const std::optional<QString> &text);
inline std::optional<QDateTime> parseHostDate(const QString &text)
{
    return parseHostDate(std::optional<QString>(text));
}

// A short label for list rows: the time of day for a time today, two-digit
// month and day otherwise; the empty text when the text is absent or no ISO
// 8601 time. Formats in the chosen interface language's locale. `now` and
// `zone` default to the current moment and the user's time zone.
QString shortTime(const std::optional<QString> &text, const std::optional<QDateTime> &now = std::nullopt,
                  const QTimeZone &zone = QTimeZone::systemTimeZone());

// How a conversation's time divider shows a message's time: the older the
// message, the more of the date it carries.
struct TimeDividerFormat
{
    enum class Form
    {
        time,
        weekdayTime,
        monthDayTime,
        yearMonthDayTime
    };
    Form form = Form::time;

    // The divider's text in `locale`, with `date` seen in `zone`.
    QString format(const QDateTime &date, const QLocale &locale,
                   const QTimeZone &zone = QTimeZone::systemTimeZone()) const;

    bool operator==(const TimeDividerFormat &) const = default;
};

// The divider style for `date` seen from `now`: same day -> time; 1 to 6 days
// before -> weekday and time; same year -> month, day and time; otherwise the
// year as well. A date on a later day than `now` (clock difference) never
// counts as "this week".
TimeDividerFormat timeDividerFormat(const QDateTime &date, const std::optional<QDateTime> &now = std::nullopt,
                                    const QTimeZone &zone = QTimeZone::systemTimeZone());

namespace dates {
enum class Fraction
{
    required,
    forbidden,
    optional
};
// Strict internet date-time parsing (date, "T", time, zone "Z" or an offset
// with or without a colon). Exposed for the parsers above and their tests.
std::optional<QDateTime> parseInternetDateTime(QStringView text, Fraction fraction);
// Locale time of day with the hour in default digits and an abbreviated
// day-period marker where the locale uses one.
QString timeOfDay(const QTime &time, const QLocale &locale);
// Two-digit month and day (and the year in full when `withYear`), ordered and
// separated as the locale writes short dates.
QString numericDate(const QDate &date, const QLocale &locale, bool withYear);
} // namespace dates

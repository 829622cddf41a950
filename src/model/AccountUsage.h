#pragma once

#include <QList>
#include <QString>
#include <optional>

class JsonReader;

// The plan and consumption of one CLI account as its host reads them.
// Decode only.
struct AccountUsage
{
    struct Window
    {
        QString id;
        double usedPercent = 0;
        std::optional<QString> resetsAt;
        std::optional<double> durationMinutes;
        std::optional<QString> scope;

        // "5 小时", "7 天", a named variant of those, or the window's own
        // duration for an id holding ":"; in the user's language.
        QString title() const;
        static Window fromJson(const JsonReader &json);
    };

    struct Balance
    {
        QString currency;
        QString total;
        std::optional<QString> granted;
        std::optional<QString> toppedUp;

        const QString &id() const { return currency; }
        // A decimal text (full stop, no grouping) as an amount of this
        // currency in the user's locale; any other text stays as written,
        // followed by a space and the currency code.
        QString amount(const QString &text) const;
        static Balance fromJson(const JsonReader &json);
    };

    std::optional<QString> plan;
    std::optional<QString> planName;
    QList<Window> windows;
    std::optional<QList<Balance>> balances;
    QString checkedAt;
    QString status; // "signedOut", "unsupported", "error", or anything else when read
    std::optional<QString> message;

    std::optional<QString> displayPlan() const;
    bool hasNumbers() const { return !windows.isEmpty() || (balances && !balances->isEmpty()); }
    static AccountUsage fromJson(const JsonReader &json);
};

// The text of a duration in the abbreviated style of `locale`'s language,
// days, hours and minutes, at most two units; empty when nothing is shown.
QString abbreviatedDuration(double seconds, const class QLocale &locale);

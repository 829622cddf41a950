#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// Counts of failed requests by class and the recent durations of requests by
// category. Safe from any thread.
namespace RequestMetrics {
inline constexpr int failureCap = 9999;
inline constexpr qsizetype seriesLength = 100;

// "transport", "authentication", "conflict", "throttling", "service" or
// "request" for a status (none or 0 is "transport").
QString failureClass(std::optional<int> status);
// The category under which a request is recorded; unknown ones are "other".
QString category(const QString &name);

void failed(std::optional<int> status);
void record(const QString &category, double seconds, std::optional<double> hostMilliseconds = std::nullopt,
            std::optional<double> relayAckMilliseconds = std::nullopt);

struct Snapshot
{
    QHash<QString, int> failures;                // by class
    QHash<QString, QList<qint64>> series;        // by category, or "<category>.network", "leg.relayToMac", ...
};
Snapshot snapshot();
void reset();
} // namespace RequestMetrics

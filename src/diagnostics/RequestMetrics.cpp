/*
 * Gathers request diagnostics into one process-wide snapshot behind a mutex. failed counts
 * requests by failure class, capped, and record keeps the last 100 durations per category,
 * splitting out the network time and the relay legs when the host reports its own time. Both leave
 * breadcrumbs, for every failure and for a few polled categories. snapshot copies the data under
 * the lock and reset empties it.
 */
#include "diagnostics/RequestMetrics.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"

#include <QMutex>
#include <QSet>
#include <cmath>

namespace {
struct State
{
    QMutex mutex;
    RequestMetrics::Snapshot data;
};

State &state()
{
    static State s;
    return s;
}

// Drops from the front so only the newest seriesLength values remain; at 101 entries the first is
// removed.
void append(QList<qint64> &series, qint64 value)
{
    series.append(value);
    if (series.size() > RequestMetrics::seriesLength)
        series.remove(0, series.size() - RequestMetrics::seriesLength);
}
} // namespace

namespace RequestMetrics {
QString failureClass(std::optional<int> status)
{
    // No status and status 0 both count as transport.
    const int code = status.value_or(0);
    if (code == 0)
        return QStringLiteral("transport");
    if (code == 401 || code == 403)
        return QStringLiteral("authentication");
    if (code == 409)
        return QStringLiteral("conflict");
    if (code == 429)
        return QStringLiteral("throttling");
    if (code >= 500 && code <= 599)
        return QStringLiteral("service");
    return QStringLiteral("request");
}

QString category(const QString &name)
{
    static const QSet<QString> known{
        QStringLiteral("sessions"),     QStringLiteral("jobs"),        QStringLiteral("jobs.send"),
        QStringLiteral("jobs.lookup"),  QStringLiteral("jobs.poll"),   QStringLiteral("bootstrap"),
        QStringLiteral("attachments"),  QStringLiteral("github"),      QStringLiteral("union-talk"),
        QStringLiteral("cachedTranscript"), QStringLiteral("cachedIndex")};
    return known.contains(name) ? name : QStringLiteral("other");
}

void failed(std::optional<int> status)
{
    const QString cls = failureClass(status);
    {
        State &s = state();
        QMutexLocker lock(&s.mutex);
        // operator[] creates a zero entry for a new class before it is raised, and qMin holds it
        // at failureCap.
        int &count = s.data.failures[cls];
        count = qMin(count + 1, failureCap);
    }
    QMap<QString, QString> details;
    if (status)
        details.insert(QStringLiteral("status"), QString::number(*status));
    DiagnosticBreadcrumbs::shared().record(QStringLiteral("http"), QStringLiteral("failed_") + cls, details);
}

void record(const QString &name, double seconds, std::optional<double> hostMilliseconds,
            std::optional<double> relayAckMilliseconds)
{
    const QString cat = category(name);
    // Durations are stored as whole milliseconds, rounded to nearest.
    const qint64 millis = qint64(std::llround(seconds * 1000.0));
    {
        State &s = state();
        QMutexLocker lock(&s.mutex);
        append(s.data.series[cat], millis);
        // Network time is the total minus the host's own time, floored at zero, and polls are left
        // out; with 0.5 s total and 320 host ms, 180 goes to the network series, and with 60
        // relay-ack ms, 120 goes to leg.relayToMac and 60 to leg.phoneToRelay.
        if (hostMilliseconds && cat != u"jobs.poll") {
            const double network = std::max(0.0, seconds * 1000.0 - *hostMilliseconds);
            append(s.data.series[cat + QStringLiteral(".network")], qint64(std::llround(network)));
            if (relayAckMilliseconds) {
                const double relayToHost = std::max(0.0, network - *relayAckMilliseconds);
                append(s.data.series[QStringLiteral("leg.relayToMac")], qint64(std::llround(relayToHost)));
                append(s.data.series[QStringLiteral("leg.phoneToRelay")],
                       qint64(std::llround(std::max(0.0, *relayAckMilliseconds))));
            }
        }
    }
    // Only these categories leave a breadcrumb for each request, carrying the rounded
    // milliseconds.
    if (cat == u"bootstrap" || cat == u"sessions" || cat == u"jobs" || cat == u"union-talk")
        DiagnosticBreadcrumbs::shared().record(QStringLiteral("http"), QStringLiteral("poll_") + cat,
                                               {{QStringLiteral("ms"), QString::number(millis)}});
}

Snapshot snapshot()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return s.data;
}

void reset()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.data = {};
}
} // namespace RequestMetrics

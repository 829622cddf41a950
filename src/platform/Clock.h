#pragma once

#include <QDateTime>
#include <QObject>
#include <coroutine>
#include <qcoro/qcorotask.h>

// The one source of time for product code: wall-clock dates, a monotonic
// uptime and sleeps. Tests install a manual clock and move time by hand, so no
// test waits for real.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Monotonic seconds since an arbitrary start.
    virtual double uptime() const = 0;
    // Resumes after `seconds` of this clock's time (at once for 0 or less).
    virtual QCoro::Task<> sleep(double seconds) = 0;

    static Clock &shared();
    // Replaces the clock that shared() returns; the caller keeps ownership.
    static Clock *setShared(Clock *clock);
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    double uptime() const override;
    QCoro::Task<> sleep(double seconds) override;
};

// Time moves only when `advance` is called; sleepers whose deadline has come
// are resumed in deadline order from within `advance`.
class ManualClock final : public QObject, public Clock
{
    Q_OBJECT
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    QDateTime now() const override;
    double uptime() const override { return m_uptime; }
    QCoro::Task<> sleep(double seconds) override;
    void advance(double seconds);
    // Number of sleepers waiting now.
    int sleepers() const { return int(m_waiting.size()); }
    // The durations asked of sleep(), in order.
    const QList<double> &requestedSleeps() const { return m_requested; }

signals:
    void sleepStarted(double seconds);

private:
    struct Waiter
    {
        double deadline;
        quint64 order;
        std::coroutine_handle<> handle;
    };
    struct Awaiter;
    QDateTime m_start;
    double m_uptime = 0;
    quint64 m_order = 0;
    std::vector<Waiter> m_waiting;
    QList<double> m_requested;
};

#include "platform/Clock.h"

#include "platform/SharedInstance.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <qcoro/qcorotimer.h>

namespace {
Clock &systemClock()
{
    static SystemClock clock;
    return clock;
}

constinit SharedInstance<Clock> g_sharedClock(&systemClock);
} // namespace

Clock &Clock::shared()
{
    return g_sharedClock.get();
}

Clock *Clock::setShared(Clock *clock)
{
    return g_sharedClock.replace(clock);
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

double SystemClock::uptime() const
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

QCoro::Task<> SystemClock::sleep(double seconds)
{
    if (seconds <= 0)
        co_return;
    // A precise timer: the default coarse one may fire 5 % early, and the
    // retry and back-off waits are promised as minimums.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(qint64(std::ceil(seconds * 1000.0))));
    co_await qCoro(&timer).waitForTimeout();
}

ManualClock::ManualClock(QDateTime start) : m_start(std::move(start)) {}

QDateTime ManualClock::now() const
{
    // Rounded, not truncated: uptime is a sum of doubles, and a sleep of
    // 0.999 s after one of 1 s must read as 1,999 ms, not 1,998 ms, or a
    // waiter that woke exactly at its deadline finds the deadline not yet
    // reached and sleeps again with nobody left to move the clock.
    return m_start.addMSecs(qRound64(m_uptime * 1000.0));
}

struct ManualClock::Awaiter
{
    ManualClock *clock;
    double deadline;
    bool await_ready() const noexcept { return deadline <= clock->m_uptime; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        clock->m_waiting.push_back(Waiter{deadline, clock->m_order++, handle});
    }
    void await_resume() const noexcept {}
};

QCoro::Task<> ManualClock::sleep(double seconds)
{
    m_requested.append(seconds);
    emit sleepStarted(seconds);
    if (seconds <= 0)
        co_return;
    co_await Awaiter{this, m_uptime + seconds};
}

void ManualClock::advance(double seconds)
{
    const double target = m_uptime + std::max(0.0, seconds);
    for (;;) {
        auto due = std::min_element(m_waiting.begin(), m_waiting.end(), [](const Waiter &a, const Waiter &b) {
            return a.deadline < b.deadline || (a.deadline == b.deadline && a.order < b.order);
        });
        if (due == m_waiting.end() || due->deadline > target)
            break;
        m_uptime = std::max(m_uptime, due->deadline);
        auto handle = due->handle;
        m_waiting.erase(due);
        handle.resume();
    }
    m_uptime = target;
}

#pragma once

// For fixtures of tests that link the host client: ends the work a test left
// running before the fixture frees what that work uses (its clock, its host,
// its home). A request still on its way reads the clock it started on when
// it ends, and a loop asleep on a manual clock would never wake once the
// clock is gone.

#include "host-client/HostClient.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace settlework {

// Requests of the host client whose reply has not been taken down yet.
inline bool requestsInFlight()
{
    return !HostClient::transport()->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly).isEmpty();
}

// Wakes whatever sleeps on `clock` (its owner is gone, so it ends, or it
// sleeps again and is woken again, a few rounds at most) and waits until no
// request of the host client is in flight. Returns whether everything ended.
inline bool settle(ManualClock *clock, int timeoutMs = 30000)
{
    const QDeadlineTimer deadline(timeoutMs);
    int wakings = 0;
    for (;;) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool sleeping = clock && clock->sleepers() > 0 && wakings < 20;
        if (sleeping) {
            ++wakings;
            clock->advance(3600);
        }
        if (!sleeping && !requestsInFlight())
            return true;
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// A fixture member that settles, when the fixture goes, the work left by the
// objects declared after it (they are freed first) before the members
// declared before it (the clock, the host) are.
class Settler final
{
public:
    explicit Settler(ManualClock *clock) : m_clock(clock) {}
    ~Settler()
    {
        if (!settle(m_clock))
            qFatal("work of the test did not end");
    }
    Settler(const Settler &) = delete;
    Settler &operator=(const Settler &) = delete;

private:
    ManualClock *m_clock;
};

} // namespace settlework

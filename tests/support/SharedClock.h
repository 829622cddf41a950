#pragma once

#include "platform/Clock.h"

// Makes `clock` the shared clock for the scope of a test, and puts back the
// one before when the scope ends: what tells the time fetches it through
// Clock::shared().
class SharedClock final
{
public:
    explicit SharedClock(Clock &clock) : m_previous(Clock::setShared(&clock)) {}
    ~SharedClock() { Clock::setShared(m_previous); }
    SharedClock(const SharedClock &) = delete;
    SharedClock &operator=(const SharedClock &) = delete;

private:
    Clock *m_previous;
};

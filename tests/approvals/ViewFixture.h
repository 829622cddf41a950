#pragma once

#include "SharedHaptics.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "platform/Clock.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"

// What a view test of the approvals needs: its own home folders,
// preferences and language, a look over them and a clock moved by hand.
struct ViewFixture
{
    TemporaryHome home;
    TestEnvironment env{Language::chinese};
    SystemTheme theme{SystemTheme::desktopPrefersDark()};
    Look look{theme};
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    Look *previousLook = Look::setShared(&look);
    Clock *previousClock = Clock::setShared(&clock);
    SharedHaptics haptics;

    ViewFixture() = default;
    ~ViewFixture()
    {
        Clock::setShared(previousClock);
        Look::setShared(previousLook);
    }
    ViewFixture(const ViewFixture &) = delete;
    ViewFixture &operator=(const ViewFixture &) = delete;
};

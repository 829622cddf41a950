#pragma once

#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "platform/Clock.h"
#include "platform/Haptics.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"

// What a view test of the approvals needs: its own home folders,
// preferences and language, a look over them and a clock moved by hand.
struct ViewFixture
{
    TemporaryHome home;
    TestEnvironment env{Language::chinese};
    SystemTheme theme{SystemTheme::desktopPrefersDark()};
    Look look{env.defaults(), theme};
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    Look *previousLook = Look::setShared(&look);
    Clock *previousClock = Clock::setShared(&clock);

    ViewFixture() { Haptics::shared().clearForTesting(); }
    ~ViewFixture()
    {
        Clock::setShared(previousClock);
        Look::setShared(previousLook);
    }
    ViewFixture(const ViewFixture &) = delete;
    ViewFixture &operator=(const ViewFixture &) = delete;
};

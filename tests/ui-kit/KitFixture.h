#pragma once

#include "SharedHaptics.h"
#include "TestEnvironment.h"
#include "platform/Clock.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"

// The kit's shared state for one test: in-memory preferences and
// localisation, a look over them and its own system theme, and a clock that
// moves only by hand.
struct KitFixture
{
    TestEnvironment env;
    SystemTheme theme{SystemTheme::desktopPrefersDark()};
    Look look{theme};
    ManualClock clock;
    SharedHaptics haptics;
    Look *previousLook;
    Clock *previousClock;

    KitFixture() { install(); }
    // The same, with the texts in `language`.
    explicit KitFixture(Language language) : env(language) { install(); }
    ~KitFixture()
    {
        Clock::setShared(previousClock);
        Look::setShared(previousLook);
    }
    KitFixture(const KitFixture &) = delete;
    KitFixture &operator=(const KitFixture &) = delete;

    QList<HapticKind> hapticKinds() const
    {
        QList<HapticKind> kinds;
        for (const auto &played : Haptics::shared().played())
            kinds.append(played.kind);
        return kinds;
    }

private:
    void install()
    {
        previousLook = Look::setShared(&look);
        previousClock = Clock::setShared(&clock);
    }
};

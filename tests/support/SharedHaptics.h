#pragma once

#include "platform/Haptics.h"

// Makes a coordinator of the test's own the one feedback goes to for the
// scope of a test, so the test sees only what it played, and puts back the
// one before it when the scope ends.
struct SharedHaptics final
{
    Haptics haptics;
    Haptics *previous;
    SharedHaptics() : previous(Haptics::setShared(&haptics)) {}
    ~SharedHaptics() { Haptics::setShared(previous); }
    SharedHaptics(const SharedHaptics &) = delete;
    SharedHaptics &operator=(const SharedHaptics &) = delete;
};

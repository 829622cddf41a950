/*
 * Computes the step response of a damped spring in closed form, then finds its settling time by
 * sampling each millisecond up to ten seconds and checking whether it is within a thousandth of
 * the target.
 */
#include "focus/core/FocusMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace focusmotion {
double progress(Spring spring, double seconds)
{
    // A spring with no response time has already arrived once any time has passed; at or before
    // zero seconds it has not started.
    if (seconds <= 0 || spring.response <= 0)
        return seconds <= 0 ? 0.0 : 1.0;
    const double omega = 2 * std::numbers::pi / spring.response;
    const double zeta = std::clamp(spring.damping, 0.0, 1.0);
    const double decay = std::exp(-zeta * omega * seconds);
    // Damping is clamped to at most 1. At 1 the curve does not oscillate. Below 1 it swings at the
    // damped frequency: response 0.16 and damping 0.85 give omega about 39.3 and swing about 20.7
    // rad/s.
    if (zeta >= 1.0)
        return 1.0 - decay * (1.0 + omega * seconds);
    const double swing = omega * std::sqrt(1.0 - zeta * zeta);
    return 1.0 - decay * (std::cos(swing * seconds) + zeta * omega / swing * std::sin(swing * seconds));
}

int settleMilliseconds(Spring spring)
{
    if (spring.response <= 0)
        return 0;
    // The last millisecond still a thousandth away, within ten seconds.
    int last = 0;
    for (int ms = 1; ms <= 10000; ++ms) {
        if (std::abs(1.0 - progress(spring, ms / 1000.0)) >= 0.001)
            last = ms;
    }
    // One past the last sample outside the band. That is 1 for a spring already within it at 1 ms,
    // and 10001 for one never within it by ten seconds.
    return last + 1;
}
} // namespace focusmotion

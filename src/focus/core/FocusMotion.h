#pragma once

// The springs the inbox moves with: a damped spring that settles on its
// target, described by the time of one swing and how strongly it is damped.
namespace focusmotion {
struct Spring
{
    double response = 0.16; // seconds per swing, undamped
    double damping = 0.85;  // 1 settles without overshoot
};

// Toggles of the inbox (chips, sections, folded questions, the hint).
inline constexpr Spring toggle{0.16, 0.85};
// The board's drawer.
inline constexpr Spring drawer{0.18, 0.85};
// The older board scrolling to the column a card moved to.
inline constexpr Spring follow{0.2, 0.85};

// How far the spring has come, `seconds` after it was let go: 0 at the
// start, about 1 once settled (a little past it on the way, when damping is
// under 1).
double progress(Spring spring, double seconds);
// How long the spring takes until it stays within a thousandth of its target,
// in milliseconds.
int settleMilliseconds(Spring spring);
} // namespace focusmotion

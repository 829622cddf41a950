#pragma once

#include <QList>

// When a prompt that failed for a passing reason is tried again.
namespace OutboxBackoff {
// Seconds before attempt n+1 after n failed attempts: 1, 2, 4, 8, 15, then
// 30 for every later attempt; n below 1 counts as 1.
double base(int attempts);
// A random factor in [0.8, 1.2].
double jitter();
// Give up on the first recoverable failure this long after the first attempt.
constexpr double giveUpAfter = 600;
// Wait while the host reports the request still in progress.
constexpr double processingWait = 1;
// Shortest sleep of a drain.
constexpr double shortestSleep = 0.05;
} // namespace OutboxBackoff

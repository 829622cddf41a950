#include "outbox/OutboxBackoff.h"

#include <QRandomGenerator>
#include <algorithm>
#include <array>

namespace OutboxBackoff {
double base(int attempts)
{
    static constexpr std::array<double, 6> table{1, 2, 4, 8, 15, 30};
    const int index = std::clamp(attempts, 1, int(table.size())) - 1;
    return std::clamp(table[std::size_t(index)], 1.0, 30.0);
}

double jitter()
{
    // bounded(0.4) is [0, 0.4); the closed upper end makes no difference.
    return 0.8 + QRandomGenerator::global()->bounded(0.4);
}
} // namespace OutboxBackoff

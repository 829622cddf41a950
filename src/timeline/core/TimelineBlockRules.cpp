/*
 * Scales code to 0.82 of the prose size, sets cells one point under the base size, and picks table
 * separators.
 */
#include "timeline/core/TimelineBlockRules.h"

namespace TimelineBlockRules {

double codeSize(double size)
{
    return size * 0.82;
}

double cellSize(double baseSize)
{
    return baseSize - 1;
}

std::optional<Separator> separatorAfter(qsizetype row, qsizetype rows)
{
    // With 3 rows: row 0 gets {1, 1}, row 1 gets {0.5, 0.6}, and row 2 or a negative row gets
    // none.
    if (row < 0 || row + 1 >= rows)
        return std::nullopt;
    if (row == 0)
        return Separator{1, 1};
    return Separator{0.5, 0.6};
}

} // namespace TimelineBlockRules

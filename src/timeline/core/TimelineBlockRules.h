#pragma once

#include <QtGlobal>
#include <optional>

// Sizes and lines of the code and table rows of a reply.
namespace TimelineBlockRules {
// Code is set smaller than the prose around it.
double codeSize(double size);
// Table cells, before the font helper adds the size step.
double cellSize(double baseSize);

struct Separator
{
    double thickness = 1;
    double opacity = 1; // of the border colour
    bool operator==(const Separator &) const = default;
};
// The line after row `row` of a table of `rows` rows: a full line under the
// header, thinner and lighter ones between the other rows, none after the
// last row.
std::optional<Separator> separatorAfter(qsizetype row, qsizetype rows);
} // namespace TimelineBlockRules

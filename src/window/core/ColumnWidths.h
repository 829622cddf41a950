#pragma once

#include <QString>

// The widths of the main window's three columns and the rules of their grips.
namespace windowcolumns {
inline constexpr double gripWidth = 9;
inline constexpr double dividerWidth = 1;
inline constexpr double sidebarMinimum = 232;
inline constexpr double inspectorMinimum = 208;
inline constexpr double minimumChat = 395;
inline constexpr double accessibilityStep = 16;
inline constexpr double rearmMargin = 8;
inline constexpr double defaultShare = 0.25;
inline const QString sidebarShareKey = QStringLiteral("desktop.columns.sidebarShare");
inline const QString inspectorShareKey = QStringLiteral("desktop.columns.inspectorShare");

struct Widths
{
    double width = 0;  // the whole layout
    double shared = 0; // u: the width the columns share, dividers taken off
    double sidebar = 0;
    double inspector = 0;
    double chat = 0;
    double sidebarMax = 0;
    double inspectorMin = 0;
    double inspectorMax = 0;
    bool operator==(const Widths &) const = default;
};

// Whole points, halves away from zero.
double rounded(double value);
Widths widths(double offeredWidth, bool showsInspector, double sidebarShare, double inspectorShare);
// The horizontal inset of reading content in a chat column of this width.
double readingInset(double chatWidth);

// What a grip's drag to width `x` proposes: the new share, the grip's limit
// state (-1 at the minimum, 1 at the maximum, 0 in between) and whether the
// alignment feedback plays now.
struct Resize
{
    double share = 0;
    int boundary = 0;
    bool feedback = false;
    bool operator==(const Resize &) const = default;
};
Resize resizeSidebar(double x, const Widths &layout, int boundary);
Resize resizeInspector(double x, const Widths &layout, int boundary);
// " 点" after the whole number of points, for assistive technology.
QString accessibleValue(double size);
} // namespace windowcolumns

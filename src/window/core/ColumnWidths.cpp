/*
 * Derives the three column widths from the stored shares and turns grip drags back into shares.
 * widths sizes the sidebar first, then the inspector within what is left, then gives the chat
 * column the remainder. The resize functions take their limits from the current Widths and return
 * a share of its shared width, which feeds the next widths call.
 */
#include "window/core/ColumnWidths.h"

#include "text/Localization.h"

#include <algorithm>
#include <cmath>

namespace windowcolumns {
double rounded(double value)
{
    return std::round(value); // std::round rounds halves away from zero
}

Widths widths(double offeredWidth, bool showsInspector, double sidebarShare, double inspectorShare)
{
    Widths w;
    w.width = std::max(offeredWidth, 1.0);
    const double dividers = showsInspector ? 2 : 1;
    w.shared = std::max(w.width - dividers, 0.0);
    w.inspectorMin = showsInspector ? inspectorMinimum : 0;
    const double quarter = w.shared * 0.25;
    const double rest = w.shared - minimumChat;
    // E.g. 1600 wide with the inspector and both shares 0.25: shared is 1598, sidebarMax is 420,
    // sidebar is 400, inspectorMax is min(803, 680) = 680, inspector is 400 and chat is 798.
    w.sidebarMax = std::min(std::max(quarter, 420.0), rest - w.inspectorMin);
    double sidebar = rounded(w.shared * sidebarShare);
    sidebar = std::max(sidebar, sidebarMinimum);
    // The cap comes after the minimum, so in a narrow window the cap wins.
    sidebar = std::min(sidebar, w.sidebarMax);
    w.sidebar = std::max(sidebar, 0.0);
    w.inspectorMax = std::min(rest - w.sidebar, std::max(quarter, 680.0));
    if (showsInspector) {
        double inspector = rounded(w.shared * inspectorShare);
        inspector = std::max(inspector, w.inspectorMin);
        inspector = std::min(inspector, w.inspectorMax);
        w.inspector = std::max(inspector, 0.0);
    }
    w.chat = std::max(w.shared - w.sidebar - w.inspector, 0.0);
    return w;
}

double readingInset(double chatWidth)
{
    // E.g. a width of 480 gives 20, and 798 gives 59.75, clamped to 56.
    return std::clamp((chatWidth - 320) * 0.125, 20.0, 56.0);
}

namespace {
double divisor(const Widths &layout)
{
    // Keeps the share division defined when shared is 1 or less.
    return layout.shared > 1 ? layout.shared : 1;
}
} // namespace

Resize resizeSidebar(double x, const Widths &layout, int boundary)
{
    Resize result;
    const double m = std::min(layout.shared - minimumChat - layout.inspector, layout.sidebarMax);
    result.boundary = boundary;
    // Feedback plays once on entering a limit, and the state rearms only when x lies more than
    // rearmMargin inside both limits. E.g. from 0, x=230 sets -1, 236 keeps it and 241 returns to
    // 0.
    if (x <= sidebarMinimum && boundary != -1) {
        result.feedback = true;
        result.boundary = -1;
    } else if (x >= m && boundary != 1) {
        result.feedback = true;
        result.boundary = 1;
    } else if (x > sidebarMinimum + rearmMargin && x < m - rearmMargin) {
        result.boundary = 0;
    }
    double width = rounded(x);
    width = std::max(width, sidebarMinimum);
    width = std::min(width, m);
    width = std::max(width, 0.0);
    result.share = width / divisor(layout);
    return result;
}

Resize resizeInspector(double x, const Widths &layout, int boundary)
{
    Resize result;
    const double low = layout.inspectorMin;
    const double high = layout.inspectorMax;
    result.boundary = boundary;
    if (x <= low && boundary != -1) {
        result.feedback = true;
        result.boundary = -1;
    } else if (x >= high && boundary != 1) {
        result.feedback = true;
        result.boundary = 1;
    } else if (x > low + rearmMargin && x < high - rearmMargin) {
        result.boundary = 0;
    }
    double width = rounded(x);
    width = std::max(width, low);
    width = std::min(width, high);
    width = std::max(width, 0.0);
    result.share = width / divisor(layout);
    return result;
}

QString accessibleValue(double size)
{
    return L("{0} 点", qint64(size));
}
} // namespace windowcolumns

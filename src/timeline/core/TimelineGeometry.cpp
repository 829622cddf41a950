/*
 * Computes the vertical layout of the list. m_tops holds count+1 entries: the top of each item
 * plus the position after the last item and its spacing. Changing a height only lowers m_valid;
 * top() and indexAt() then re-sum from the first stale entry. Anchors pair an item with its offset
 * so a scroll position survives height changes.
 */
#include "timeline/core/TimelineGeometry.h"

#include <algorithm>

void TimelineGeometry::resize(qsizetype count)
{
    m_heights.resize(count, 0);
    m_tops.resize(count + 1);
    // Only the tops of surviving items stay valid; the end entry is summed again.
    m_valid = std::min(m_valid, count);
}

void TimelineGeometry::setHeight(qsizetype index, int height)
{
    height = std::max(height, 0);
    if (m_heights.at(index) == height)
        return;
    m_heights[index] = height;
    // An item's own top does not depend on its height, so entries up to index stay valid.
    m_valid = std::min(m_valid, index + 1);
}

void TimelineGeometry::sumTo(qsizetype index) const
{
    if (m_valid == 0) {
        m_tops[0] = m_padding;
        m_valid = 1;
    }
    for (qsizetype i = m_valid; i <= index; ++i) {
        const int before = m_heights.at(i - 1);
        // Spacing follows only items of non-zero height. With padding 24, spacing 12 and heights
        // {100, 0, 50}, the tops are 24, 136, 136, 198.
        m_tops[i] = m_tops.at(i - 1) + before + (before > 0 ? m_spacing : 0);
    }
    m_valid = std::max(m_valid, index + 1);
}

int TimelineGeometry::top(qsizetype index) const
{
    if (index >= m_valid)
        sumTo(index);
    return m_tops.at(index);
}

int TimelineGeometry::contentHeight() const
{
    const qsizetype n = count();
    if (n == 0)
        return 2 * m_padding;
    return bottom(n - 1) + m_padding;
}

int TimelineGeometry::maxScroll(int viewportHeight) const
{
    return std::max(0, contentHeight() - viewportHeight);
}

qsizetype TimelineGeometry::indexAt(int y) const
{
    const qsizetype n = count();
    if (n == 0)
        return 0;
    // All tops including the end entry are needed for the search.
    sumTo(n);
    // The first item whose next item's top lies below y.
    const auto it = std::upper_bound(m_tops.cbegin() + 1, m_tops.cbegin() + n + 1, y);
    // Searching tops[1..n] for the first value above y finds the item whose next top lies past y.
    // With the tops above, y=130 gives 0 and y=136 gives 2.
    return std::min<qsizetype>(it - (m_tops.cbegin() + 1), n);
}

std::pair<qsizetype, qsizetype> TimelineGeometry::range(int y, int height) const
{
    const qsizetype first = indexAt(y);
    qsizetype last = first;
    // Extends while the next item starts before the viewport's bottom.
    while (last < count() && top(last) < y + height)
        ++last;
    return {first, last};
}

TimelineGeometry::Anchor TimelineGeometry::anchorAt(int scrollValue) const
{
    const qsizetype index = indexAt(scrollValue);
    if (index >= count())
        return {};
    return {index, top(index) - scrollValue};
}

int TimelineGeometry::scrollFor(const Anchor &anchor, int viewportHeight) const
{
    if (anchor.index < 0 || anchor.index >= count())
        return std::clamp(0, 0, maxScroll(viewportHeight));
    return std::clamp(top(anchor.index) - anchor.offset, 0, maxScroll(viewportHeight));
}

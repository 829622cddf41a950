#pragma once

#include <QList>
#include <QtGlobal>
#include <utility>

// The vertical geometry of the timeline's items: a height for each item in
// list order (measured, or an estimate until the item is first shown), the
// space between items and the padding above and below them. Tops are summed
// lazily from the first item whose height changed, so a streamed reply that
// grows the last item does not add up the whole conversation again. Items of
// no height take no space between them. Pure: no widgets.
class TimelineGeometry final
{
public:
    TimelineGeometry(int spacing = 12, int padding = 24) : m_spacing(spacing), m_padding(padding) {}

    qsizetype count() const { return m_heights.size(); }
    // Keeps the heights of the first `count` items; new items have height 0.
    void resize(qsizetype count);
    void setHeight(qsizetype index, int height);
    int height(qsizetype index) const { return m_heights.at(index); }

    int top(qsizetype index) const;
    int bottom(qsizetype index) const { return top(index) + height(index); }
    int contentHeight() const;
    // The largest scroll position: the content's bottom at the viewport's.
    int maxScroll(int viewportHeight) const;
    // The first item whose bottom lies below `y` (the spacing after an item
    // counts as its own); count() when none does.
    qsizetype indexAt(int y) const;
    // The items that touch [y, y + height), as [first, last); empty when
    // there are none.
    std::pair<qsizetype, qsizetype> range(int y, int height) const;

    // What the reader reads: the first item that reaches into the viewport
    // and how far its top lies from the viewport's top (0 or negative).
    struct Anchor
    {
        qsizetype index = -1;
        int offset = 0;
        bool operator==(const Anchor &) const = default;
    };
    Anchor anchorAt(int scrollValue) const;
    // The scroll position that puts the anchor's item where it was, within
    // [0, maxScroll].
    int scrollFor(const Anchor &anchor, int viewportHeight) const;

private:
    void sumTo(qsizetype index) const;

    int m_spacing;
    int m_padding;
    QList<int> m_heights;
    mutable QList<int> m_tops; // valid for [0, m_valid)
    mutable qsizetype m_valid = 0;
};

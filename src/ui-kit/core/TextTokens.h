#pragma once

// The kinds of text role. The kit's TextRole gives each a style, a weight and
// a design; the base size in points is plain arithmetic that rules below the
// kit (the timeline's row heights) need without fonts.
enum class TextRoleKind
{
    heading,
    project,
    session,
    preview,
    section,
    metadata,
    author,
    body,
    reply,
    code,
    control
};

// The base size of a text role in points, before the text-size setting and
// the size step; `level` only matters for a heading.
double textRoleSize(TextRoleKind kind, int level = 0);

// The font-size step, stored under "app.fontSize".
enum class ReadingSize
{
    standard,
    large,
    extraLarge
};

namespace readingsize {
// The points a step adds to every text size.
constexpr int delta(ReadingSize step)
{
    return step == ReadingSize::large ? 1 : step == ReadingSize::extraLarge ? 2 : 0;
}
} // namespace readingsize

#pragma once

#include "ui-kit/core/TextTokens.h"

#include <QString>
#include <array>
#include <optional>

enum class TextStyle
{
    largeTitle,
    title,
    title2,
    title3,
    headline,
    subheadline,
    body,
    callout,
    footnote,
    caption,
    caption2
};
enum class FontWeight
{
    ultraLight,
    thin,
    light,
    regular,
    medium,
    semibold,
    bold,
    heavy,
    black
};
enum class FontDesign
{
    standard,
    monospaced,
    rounded,
    serif
};

// The reading typeface, stored under "app.typeface".
enum class ReadingTypeface
{
    system,
    googleSans
};
namespace readingtypeface {
inline constexpr std::array<ReadingTypeface, 2> allCases{ReadingTypeface::system, ReadingTypeface::googleSans};
inline const QString storageKey = QStringLiteral("app.typeface");
QString rawValue(ReadingTypeface typeface);
std::optional<ReadingTypeface> fromRawValue(const QString &raw);
// Shown as is, never translated: the name of the family the choice draws with.
QString title(ReadingTypeface typeface);
ReadingTypeface stored();
// Base size of a toolkit text style in points.
double baseSize(TextStyle style);
// Weight-axis value of the reading font: medium 500, semibold 600, bold and
// heavier 700, everything else 400.
int weightAxis(FontWeight weight);
// The cache key of a reading font: "15.0-400.0".
QString cacheKey(double size, FontWeight weight);
} // namespace readingtypeface

namespace readingsize {
inline constexpr std::array<ReadingSize, 3> allCases{ReadingSize::standard, ReadingSize::large,
                                                       ReadingSize::extraLarge};
inline const QString storageKey = QStringLiteral("app.fontSize");
QString rawValue(ReadingSize step);
std::optional<ReadingSize> fromRawValue(const QString &raw);
QString title(ReadingSize step);
ReadingSize stored();
} // namespace readingsize

// What the shared font modifier decides: the size in points and the weight.
struct FontSpec
{
    double size = 14;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    bool operator==(const FontSpec &) const = default;
};

namespace styledfont {
// The font of a text style: its base size scaled by `textScale` (the
// system's text-size setting), plus the step's delta, never below 9; weight
// semibold for headline and regular otherwise unless given.
FontSpec styled(TextStyle style, std::optional<FontWeight> weight, FontDesign design, ReadingSize step,
                double textScale = 1.0);
// A fixed size that does not follow the text-size setting (the step still applies).
FontSpec sized(double size, FontWeight weight, FontDesign design, ReadingSize step);
} // namespace styledfont

// Text roles: each role has a base size relative to a text style, a weight
// and a design.
struct TextRole
{
    using Kind = TextRoleKind;
    Kind kind = Kind::body;
    int level = 0; // heading level

    static TextRole heading(int level) { return {Kind::heading, level}; }
    static constexpr TextRole of(Kind kind) { return {kind, 0}; }

    double size() const;
    TextStyle style() const;
    FontWeight weight() const;
    FontDesign design() const;

    // The font of the role with the text-size setting and the size step applied.
    FontSpec font(ReadingSize step, double textScale = 1.0) const;
};

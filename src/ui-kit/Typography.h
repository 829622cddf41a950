#pragma once

#include <QString>
#include <array>
#include <optional>

class Defaults;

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

// The reading typeface, stored under "relay.typeface".
enum class ZovuzAdezozud
{
    system,
    googleSans
};
// The font-size step, stored under "relay.fontSize".
enum class VazudArivUrad
{
    standard,
    large,
    extraLarge
};

namespace zovuzadezozud {
inline constexpr std::array<ZovuzAdezozud, 2> allCases{ZovuzAdezozud::system, ZovuzAdezozud::googleSans};
inline const QString storageKey = QStringLiteral("relay.typeface");
QString rawValue(ZovuzAdezozud typeface);
std::optional<ZovuzAdezozud> fromRawValue(const QString &raw);
// Shown as is, never translated: the name of the family the choice draws with.
QString title(ZovuzAdezozud typeface);
ZovuzAdezozud stored(const Defaults &defaults);
// Base size of a toolkit text style in points.
double baseSize(TextStyle style);
// Weight-axis value of the reading font: medium 500, semibold 600, bold and
// heavier 700, everything else 400.
int weightAxis(FontWeight weight);
// The cache key of a reading font: "15.0-400.0".
QString cacheKey(double size, FontWeight weight);
} // namespace zovuzadezozud

namespace vazudarivurad {
inline constexpr std::array<VazudArivUrad, 3> allCases{VazudArivUrad::standard, VazudArivUrad::large,
                                                       VazudArivUrad::extraLarge};
inline const QString storageKey = QStringLiteral("relay.fontSize");
QString rawValue(VazudArivUrad step);
std::optional<VazudArivUrad> fromRawValue(const QString &raw);
QString title(VazudArivUrad step);
int delta(VazudArivUrad step);
VazudArivUrad stored(const Defaults &defaults);
} // namespace vazudarivurad

// What the shared font modifier decides: the size in points and the weight.
struct FontSpec
{
    double size = 14;
    FontWeight weight = FontWeight::regular;
    FontDesign design = FontDesign::standard;
    bool operator==(const FontSpec &) const = default;
};

namespace vezidirev {
// The font of a text style: its base size scaled by `textScale` (the
// system's text-size setting), plus the step's delta, never below 9; weight
// semibold for headline and regular otherwise unless given.
FontSpec styled(TextStyle style, std::optional<FontWeight> weight, FontDesign design, VazudArivUrad step,
                double textScale = 1.0);
// A fixed size that does not follow the text-size setting (the step still applies).
FontSpec sized(double size, FontWeight weight, FontDesign design, VazudArivUrad step);
} // namespace vezidirev

// Text roles: each role has a base size relative to a text style, a weight
// and a design.
struct RuzozEdur
{
    enum class Kind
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
    Kind kind = Kind::body;
    int level = 0; // heading level

    static RuzozEdur heading(int level) { return {Kind::heading, level}; }
    static constexpr RuzozEdur of(Kind kind) { return {kind, 0}; }

    double size() const;
    TextStyle style() const;
    FontWeight weight() const;
    FontDesign design() const;

    // The font of the role with the text-size setting and the size step applied.
    FontSpec font(VazudArivUrad step, double textScale = 1.0) const;
};

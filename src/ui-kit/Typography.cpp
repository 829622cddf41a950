/*
 * Maps the reading typeface and the size step to the strings stored in Defaults and to menu
 * titles, and turns text styles and text roles into FontSpecs. styledfont::styled scales a style's
 * base size by textScale, while TextRole::font scales the role's own size from textRoleSize. Both
 * then go through the same rule: they add the step's delta and never go below 9 points.
 */
#include "ui-kit/Typography.h"

#include "platform/Defaults.h"
#include "platform/RawValues.h"
#include "text/Localization.h"

#include <algorithm>

namespace readingtypeface {
namespace {
constexpr auto kRawValues = rawvalues::table<ReadingTypeface>({
    {ReadingTypeface::system, u"system"},
    {ReadingTypeface::googleSans, u"googleSans"},
});
// Fails the build if any case in allCases has no raw string.
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(ReadingTypeface typeface)
{
    return rawvalues::rawValue(kRawValues, typeface, ReadingTypeface::system);
}

std::optional<ReadingTypeface> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

QString title(ReadingTypeface typeface)
{
    // The reading typeface ships as Inter (SIL Open Font License); the menu
    // names the family the user will actually see.
    return typeface == ReadingTypeface::googleSans ? QStringLiteral("Inter") : QStringLiteral("System");
}

ReadingTypeface stored()
{
    // A missing or unrecognised stored string falls back to system.
    return fromRawValue(Defaults::shared().string(storageKey).value_or(QString()))
        .value_or(ReadingTypeface::system);
}

double baseSize(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle:
        return 27;
    case TextStyle::title:
        return 23;
    case TextStyle::title2:
        return 18;
    case TextStyle::title3:
        return 16;
    case TextStyle::headline:
        return 14;
    case TextStyle::subheadline:
        return 13;
    case TextStyle::body:
        return 14;
    case TextStyle::callout:
        return 13;
    case TextStyle::footnote:
    case TextStyle::caption:
    case TextStyle::caption2:
        return 11;
    }
    // Reached only for a value outside the enum.
    return 14;
}

int weightAxis(FontWeight weight)
{
    switch (weight) {
    case FontWeight::medium:
        return 500;
    case FontWeight::semibold:
        return 600;
    case FontWeight::bold:
    case FontWeight::heavy:
    case FontWeight::black:
        return 700;
    // ultraLight, thin, light and regular all map to 400.
    default:
        return 400;
    }
}

QString cacheKey(double size, FontWeight weight)
{
    auto general = [](double value) {
        // 'g' with 15 digits prints an integral value without a point, and the suffix then turns
        // 15 into "15.0" while 12.5 stays "12.5". The weight 600 becomes "600.0", giving
        // "12.5-600.0"; exponent forms are left as printed.
        QString text = QString::number(value, 'g', 15);
        if (!text.contains(u'.') && !text.contains(u'e'))
            text += QStringLiteral(".0");
        return text;
    };
    return general(size) + u'-' + general(weightAxis(weight));
}
} // namespace readingtypeface

namespace readingsize {
namespace {
constexpr auto kRawValues = rawvalues::table<ReadingSize>({
    {ReadingSize::standard, u"standard"},
    {ReadingSize::large, u"large"},
    {ReadingSize::extraLarge, u"extraLarge"},
});
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(ReadingSize step)
{
    return rawvalues::rawValue(kRawValues, step, ReadingSize::standard);
}

std::optional<ReadingSize> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

QString title(ReadingSize step)
{
    switch (step) {
    case ReadingSize::standard:
        return L("标准");
    case ReadingSize::large:
        return L("偏大");
    case ReadingSize::extraLarge:
        return L("大号");
    }
    // Reached only for a value outside the enum.
    return QString();
}

ReadingSize stored()
{
    // Falls back to standard when nothing usable is stored.
    return fromRawValue(Defaults::shared().string(storageKey).value_or(QString()))
        .value_or(ReadingSize::standard);
}
} // namespace readingsize

namespace styledfont {
FontSpec styled(TextStyle style, std::optional<FontWeight> weight, FontDesign design, ReadingSize step,
                double textScale)
{
    const FontWeight effective =
        weight.value_or(style == TextStyle::headline ? FontWeight::semibold : FontWeight::regular);
    const double size = readingtypeface::baseSize(style) * textScale;
    // Scales first, then adds the step. Body at textScale 1.2 with the large step is 14 × 1.2 + 1
    // = 17.8, and caption at 0.7 on standard (7.7) is raised to 9.
    return {std::max(size + readingsize::delta(step), 9.0), effective, design};
}

FontSpec sized(double size, FontWeight weight, FontDesign design, ReadingSize step)
{
    // Applies no textScale; TextRole::font multiplies by it before calling here, so metadata (12)
    // at scale 1 with extraLarge gives 14.
    return {std::max(size + readingsize::delta(step), 9.0), weight, design};
}
} // namespace styledfont

double TextRole::size() const
{
    return textRoleSize(kind, level);
}

TextStyle TextRole::style() const
{
    switch (kind) {
    case Kind::heading:
        // Levels other than 1 and 2, 0 included, map to headline; this style is separate from
        // size(), which comes from textRoleSize.
        return level == 1 ? TextStyle::title2 : level == 2 ? TextStyle::title3 : TextStyle::headline;
    case Kind::project:
    case Kind::session:
        return TextStyle::headline;
    case Kind::preview:
    case Kind::author:
        return TextStyle::subheadline;
    case Kind::section:
    case Kind::code:
    case Kind::control:
        return TextStyle::footnote;
    case Kind::metadata:
        return TextStyle::caption;
    case Kind::body:
    case Kind::reply:
        return TextStyle::body;
    }
    return TextStyle::body;
}

FontWeight TextRole::weight() const
{
    if (kind == Kind::heading)
        return FontWeight::semibold;
    if (kind == Kind::author)
        return FontWeight::medium;
    // All other kinds, code included, are regular.
    return FontWeight::regular;
}

FontDesign TextRole::design() const
{
    return kind == Kind::code ? FontDesign::monospaced : FontDesign::standard;
}

FontSpec TextRole::font(ReadingSize step, double textScale) const
{
    // A level-1 heading at textScale 1 on standard gives 18.5 points, semibold, in the standard
    // design.
    return styledfont::sized(size() * textScale, weight(), design(), step);
}

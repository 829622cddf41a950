/*
 * Maps the appearance choice and the brand theme to stored text, localized titles and image names,
 * and reads both back from the shared preferences. Each enum has a raw-value table, and a
 * static_assert checks at compile time that it covers every case. rawValue falls back to a default
 * case for a value the table lacks. fromRawValue returns nothing for unknown text, which stored()
 * turns into the default. retireUnoffered rewrites a stored brand that is no longer offered, so a
 * later stored() returns the standard brand instead.
 */
#include "ui-kit/Appearance.h"

#include "platform/Defaults.h"
#include "platform/RawValues.h"
#include "text/Localization.h"

#include <algorithm>

namespace appearance {
namespace {
// Pairs each case with the text that is stored for it; the static_assert below fails the build if
// any case in allCases has no entry.
constexpr auto kRawValues = rawvalues::table<Appearance>({
    {Appearance::system, u"system"},
    {Appearance::light, u"light"},
    {Appearance::warm, u"warm"},
    {Appearance::dark, u"dark"},
});
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(Appearance appearance)
{
    // system is the text's fallback case, passed for any value the table has no entry for.
    return rawvalues::rawValue(kRawValues, appearance, Appearance::system);
}

std::optional<Appearance> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

QString title(Appearance appearance)
{
    switch (appearance) {
    case Appearance::system:
        return L("跟随系统");
    case Appearance::light:
        return L("浅色");
    case Appearance::warm:
        return L("暖色");
    case Appearance::dark:
        return L("深色");
    }
    return QString();
}

// A missing key and unknown text both end in system.
Appearance stored()
{
    return fromRawValue(Defaults::shared().string(storageKey).value_or(QString()))
        .value_or(Appearance::system);
}
} // namespace appearance

namespace brand {
namespace {
// A brand is stored by its case name.
constexpr auto kRawValues = rawvalues::table<Brand>({
    {Brand::promptCyan, u"promptCyan"},
    {Brand::prompt, u"prompt"},
    {Brand::promptPhoton, u"promptPhoton"},
    {Brand::prism, u"prism"},
    {Brand::prismAurora, u"prismAurora"},
    {Brand::prismHologram, u"prismHologram"},
    {Brand::starEmerald, u"starEmerald"},
    {Brand::cryoOctagram, u"cryoOctagram"},
    {Brand::titaniumCore, u"titaniumCore"},
    {Brand::cobaltSeal, u"cobaltSeal"},
    {Brand::phosphorMatrix, u"phosphorMatrix"},
    {Brand::liquidGlass, u"liquidGlass"},
});
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(Brand brand)
{
    return rawvalues::rawValue(kRawValues, brand, standard);
}

std::optional<Brand> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

QString title(Brand brand)
{
    switch (brand) {
    case Brand::promptCyan:
        return L("电光青蓝");
    case Brand::prompt:
        return L("终端提示符");
    case Brand::promptPhoton:
        return L("深空提示符");
    case Brand::prism:
        return L("聚变渐变");
    case Brand::prismAurora:
        return L("极光聚变");
    case Brand::prismHologram:
        return L("暗夜全息");
    case Brand::starEmerald:
        return L("量子翠绿");
    case Brand::cryoOctagram:
        return L("冰青星核");
    case Brand::titaniumCore:
        return L("暗钛晶体");
    case Brand::cobaltSeal:
        return L("钴蓝印章");
    case Brand::phosphorMatrix:
        return L("赛博磷绿");
    case Brand::liquidGlass:
        return L("液态玻璃");
    }
    return QString();
}

// Linear search over the five offered brands.
bool isOffered(Brand brand)
{
    return std::find(offered.begin(), offered.end(), brand) != offered.end();
}

namespace {
// Upper-cases the first letter of the raw value: promptCyan becomes PromptCyan. It indexes name[0]
// directly, which holds because every table entry is non-empty.
QString capitalised(Brand brand)
{
    QString name = rawValue(brand);
    name[0] = name[0].toUpper();
    return name;
}
} // namespace

QString markImage(Brand brand)
{
    return QStringLiteral("RelayBrand-") + capitalised(brand);
}

// prompt alone maps to the bare Vezav name; every other brand appends its capitalised raw value,
// e.g. Vezav-CobaltSeal.
QString applicationIconResource(Brand brand)
{
    if (brand == Brand::prompt)
        return QStringLiteral("Vezav");
    return QStringLiteral("Vezav-") + capitalised(brand);
}

// Keeps the raw value as is, first letter lower-case, unlike markImage and
// applicationIconResource.
QString menuIcon(Brand brand)
{
    return QStringLiteral("BrandMenu-") + rawValue(brand);
}

Brand stored()
{
    return fromRawValue(Defaults::shared().string(storageKey).value_or(QString())).value_or(standard);
}

// For example, a stored "prism" parses to Brand::prism, which is not in offered, so "prismAurora"
// is written in its place. A stored "cobaltSeal" is offered and left alone.
void retireUnoffered()
{
    Defaults &defaults = Defaults::shared();
    const std::optional<QString> text = defaults.string(storageKey);
    if (!text)
        return;
    const std::optional<Brand> brand = fromRawValue(*text);
    if (!brand || isOffered(*brand))
        return;
    defaults.set(storageKey, rawValue(standard));
}
} // namespace brand

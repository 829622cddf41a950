#include "ui-kit/Appearance.h"

#include "platform/Defaults.h"
#include "platform/RawValues.h"
#include "text/Localization.h"

#include <algorithm>

namespace relayappearance {
namespace {
constexpr auto kRawValues = rawvalues::table<RelayAppearance>({
    {RelayAppearance::system, u"system"},
    {RelayAppearance::light, u"light"},
    {RelayAppearance::warm, u"warm"},
    {RelayAppearance::dark, u"dark"},
});
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(RelayAppearance appearance)
{
    return rawvalues::rawValue(kRawValues, appearance, RelayAppearance::system);
}

std::optional<RelayAppearance> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

QString title(RelayAppearance appearance)
{
    switch (appearance) {
    case RelayAppearance::system:
        return L("跟随系统");
    case RelayAppearance::light:
        return L("浅色");
    case RelayAppearance::warm:
        return L("暖色");
    case RelayAppearance::dark:
        return L("深色");
    }
    return QString();
}

RelayAppearance stored(const Defaults &defaults)
{
    return fromRawValue(defaults.string(storageKey).value_or(QString())).value_or(RelayAppearance::system);
}
} // namespace relayappearance

namespace relaybrand {
namespace {
// A brand is stored by its case name.
constexpr auto kRawValues = rawvalues::table<RelayBrand>({
    {RelayBrand::promptCyan, u"promptCyan"},
    {RelayBrand::prompt, u"prompt"},
    {RelayBrand::promptPhoton, u"promptPhoton"},
    {RelayBrand::prism, u"prism"},
    {RelayBrand::prismAurora, u"prismAurora"},
    {RelayBrand::prismHologram, u"prismHologram"},
    {RelayBrand::starEmerald, u"starEmerald"},
    {RelayBrand::cryoOctagram, u"cryoOctagram"},
    {RelayBrand::titaniumCore, u"titaniumCore"},
    {RelayBrand::cobaltSeal, u"cobaltSeal"},
    {RelayBrand::phosphorMatrix, u"phosphorMatrix"},
    {RelayBrand::liquidGlass, u"liquidGlass"},
});
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(RelayBrand brand)
{
    return rawvalues::rawValue(kRawValues, brand, standard);
}

std::optional<RelayBrand> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}

QString title(RelayBrand brand)
{
    switch (brand) {
    case RelayBrand::promptCyan:
        return L("电光青蓝");
    case RelayBrand::prompt:
        return L("终端提示符");
    case RelayBrand::promptPhoton:
        return L("深空提示符");
    case RelayBrand::prism:
        return L("聚变渐变");
    case RelayBrand::prismAurora:
        return L("极光聚变");
    case RelayBrand::prismHologram:
        return L("暗夜全息");
    case RelayBrand::starEmerald:
        return L("量子翠绿");
    case RelayBrand::cryoOctagram:
        return L("冰青星核");
    case RelayBrand::titaniumCore:
        return L("暗钛晶体");
    case RelayBrand::cobaltSeal:
        return L("钴蓝印章");
    case RelayBrand::phosphorMatrix:
        return L("赛博磷绿");
    case RelayBrand::liquidGlass:
        return L("液态玻璃");
    }
    return QString();
}

bool isOffered(RelayBrand brand)
{
    return std::find(offered.begin(), offered.end(), brand) != offered.end();
}

namespace {
QString capitalised(RelayBrand brand)
{
    QString name = rawValue(brand);
    name[0] = name[0].toUpper();
    return name;
}
} // namespace

QString markImage(RelayBrand brand)
{
    return QStringLiteral("RelayBrand-") + capitalised(brand);
}

QString macIconResource(RelayBrand brand)
{
    if (brand == RelayBrand::prompt)
        return QStringLiteral("Vezav");
    return QStringLiteral("Vezav-") + capitalised(brand);
}

QString menuIcon(RelayBrand brand)
{
    return QStringLiteral("BrandMenu-") + rawValue(brand);
}

RelayBrand stored(const Defaults &defaults)
{
    return fromRawValue(defaults.string(storageKey).value_or(QString())).value_or(standard);
}

void retireUnoffered(Defaults &defaults)
{
    const std::optional<QString> text = defaults.string(storageKey);
    if (!text)
        return;
    const std::optional<RelayBrand> brand = fromRawValue(*text);
    if (!brand || isOffered(*brand))
        return;
    defaults.set(storageKey, rawValue(standard));
}
} // namespace relaybrand

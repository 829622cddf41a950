#pragma once

#include <QString>
#include <array>
#include <optional>

// The user's appearance choice, stored by its raw value under "app.appearance".
enum class Appearance
{
    system,
    light,
    warm,
    dark
};

// The colour and icon theme, stored by its case name under "app.brand".
enum class Brand
{
    promptCyan,
    prompt,
    promptPhoton,
    prism,
    prismAurora,
    prismHologram,
    starEmerald,
    cryoOctagram,
    titaniumCore,
    cobaltSeal,
    phosphorMatrix,
    liquidGlass,
};

namespace appearance {
inline constexpr std::array<Appearance, 4> allCases{Appearance::system, Appearance::light,
                                                         Appearance::warm, Appearance::dark};
inline const QString storageKey = QStringLiteral("app.appearance");
QString rawValue(Appearance appearance);
std::optional<Appearance> fromRawValue(const QString &raw);
QString title(Appearance appearance);
// Only the warm appearance uses the warm light values.
inline bool isWarm(Appearance appearance)
{
    return appearance == Appearance::warm;
}
// The choice in the shared preferences; `system` when nothing or an unknown
// text is stored.
Appearance stored();
} // namespace appearance

namespace brand {
inline constexpr std::array<Brand, 12> allCases{
    Brand::promptCyan,   Brand::prompt,        Brand::promptPhoton,   Brand::prism,
    Brand::prismAurora,  Brand::prismHologram, Brand::starEmerald,    Brand::cryoOctagram,
    Brand::titaniumCore, Brand::cobaltSeal,    Brand::phosphorMatrix, Brand::liquidGlass};
// The brands the user can pick, in menu order.
inline constexpr std::array<Brand, 5> offered{Brand::prismAurora, Brand::promptCyan,
                                                   Brand::starEmerald, Brand::cryoOctagram,
                                                   Brand::cobaltSeal};
inline constexpr Brand standard = Brand::prismAurora;
inline const QString storageKey = QStringLiteral("app.brand");

QString rawValue(Brand brand);
std::optional<Brand> fromRawValue(const QString &raw);
QString title(Brand brand);
bool isOffered(Brand brand);
// Image names: "RelayBrand-PromptCyan", "Vezav-PromptCyan" ("Vezav" for
// prompt), "BrandMenu-promptCyan".
QString markImage(Brand brand);
QString applicationIconResource(Brand brand);
QString menuIcon(Brand brand);
// The brand in the shared preferences; `standard` when nothing or an unknown
// text is stored.
Brand stored();
// Rewrites a stored brand that is no longer offered to the standard one.
// Nothing stored, or a text that names no brand, is left as it is.
void retireUnoffered();
} // namespace brand

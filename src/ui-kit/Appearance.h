#pragma once

#include <QString>
#include <array>
#include <optional>

class Defaults;

// The user's appearance choice, stored by its raw value under "relay.appearance".
enum class RelayAppearance
{
    system,
    light,
    warm,
    dark
};

// The colour and icon theme, stored by its case name under "relay.brand".
enum class RelayBrand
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

namespace relayappearance {
inline constexpr std::array<RelayAppearance, 4> allCases{RelayAppearance::system, RelayAppearance::light,
                                                         RelayAppearance::warm, RelayAppearance::dark};
inline const QString storageKey = QStringLiteral("relay.appearance");
QString rawValue(RelayAppearance appearance);
std::optional<RelayAppearance> fromRawValue(const QString &raw);
QString title(RelayAppearance appearance);
// Only the warm appearance uses the warm light values.
inline bool isWarm(RelayAppearance appearance)
{
    return appearance == RelayAppearance::warm;
}
// The stored choice; `system` when nothing or an unknown text is stored.
RelayAppearance stored(const Defaults &defaults);
} // namespace relayappearance

namespace relaybrand {
inline constexpr std::array<RelayBrand, 12> allCases{
    RelayBrand::promptCyan,   RelayBrand::prompt,        RelayBrand::promptPhoton,   RelayBrand::prism,
    RelayBrand::prismAurora,  RelayBrand::prismHologram, RelayBrand::starEmerald,    RelayBrand::cryoOctagram,
    RelayBrand::titaniumCore, RelayBrand::cobaltSeal,    RelayBrand::phosphorMatrix, RelayBrand::liquidGlass};
// The brands the user can pick, in menu order.
inline constexpr std::array<RelayBrand, 5> offered{RelayBrand::prismAurora, RelayBrand::promptCyan,
                                                   RelayBrand::starEmerald, RelayBrand::cryoOctagram,
                                                   RelayBrand::cobaltSeal};
inline constexpr RelayBrand standard = RelayBrand::prismAurora;
inline const QString storageKey = QStringLiteral("relay.brand");

QString rawValue(RelayBrand brand);
std::optional<RelayBrand> fromRawValue(const QString &raw);
QString title(RelayBrand brand);
bool isOffered(RelayBrand brand);
// Image names: "RelayBrand-PromptCyan", "Vezav-PromptCyan" ("Vezav" for
// prompt), "BrandMenu-promptCyan".
QString markImage(RelayBrand brand);
QString macIconResource(RelayBrand brand);
QString menuIcon(RelayBrand brand);
// The stored brand; `standard` when nothing or an unknown text is stored.
RelayBrand stored(const Defaults &defaults);
// Rewrites a stored brand that is no longer offered to the standard one.
// Nothing stored, or a text that names no brand, is left as it is.
void retireUnoffered(Defaults &defaults);
} // namespace relaybrand

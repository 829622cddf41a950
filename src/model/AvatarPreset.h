#pragma once

#include <QString>
#include <array>
#include <optional>

// One of the preset avatar pictures; `brand` stands for the account's own mark.
enum class AvatarPreset
{
    monkey,
    panda,
    chick,
    penguin,
    dino,
    astro,
    volt,
    neon,
    rust,
    mint,
    slime,
    drake,
    ghost,
    shroom,
    golem,
    kitsune,
    tanuki,
    daruma,
    maneki,
    shishi,
    brand,
};

namespace avatarpreset {
inline constexpr std::array<AvatarPreset, 21> allCases{
    AvatarPreset::monkey, AvatarPreset::panda,  AvatarPreset::chick,  AvatarPreset::penguin,
    AvatarPreset::dino,   AvatarPreset::astro,  AvatarPreset::volt,   AvatarPreset::neon,
    AvatarPreset::rust,   AvatarPreset::mint,   AvatarPreset::slime,  AvatarPreset::drake,
    AvatarPreset::ghost,  AvatarPreset::shroom, AvatarPreset::golem,  AvatarPreset::kitsune,
    AvatarPreset::tanuki, AvatarPreset::daruma, AvatarPreset::maneki, AvatarPreset::shishi,
    AvatarPreset::brand};
QString rawValue(AvatarPreset preset);
// Exactly the 21 raw values; letter case matters.
std::optional<AvatarPreset> fromRawValue(const QString &raw);
} // namespace avatarpreset

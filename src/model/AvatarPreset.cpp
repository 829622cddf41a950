/*
 * Maps each avatar preset to the text the host stores it as and back, through one constant table
 * used by both directions.
 */
#include "model/AvatarPreset.h"

#include "platform/RawValues.h"

namespace avatarpreset {
namespace {
// One row per preset, the same table serving both lookups, so a spelling changed here changes both
// what is written and what is recognised.
constexpr auto kRawValues = rawvalues::table<AvatarPreset>({
    {AvatarPreset::monkey, u"monkey"},   {AvatarPreset::panda, u"panda"},   {AvatarPreset::chick, u"chick"},
    {AvatarPreset::penguin, u"penguin"}, {AvatarPreset::dino, u"dino"},     {AvatarPreset::astro, u"astro"},
    {AvatarPreset::volt, u"volt"},       {AvatarPreset::neon, u"neon"},     {AvatarPreset::rust, u"rust"},
    {AvatarPreset::mint, u"mint"},       {AvatarPreset::slime, u"slime"},   {AvatarPreset::drake, u"drake"},
    {AvatarPreset::ghost, u"ghost"},     {AvatarPreset::shroom, u"shroom"}, {AvatarPreset::golem, u"golem"},
    {AvatarPreset::kitsune, u"kitsune"}, {AvatarPreset::tanuki, u"tanuki"}, {AvatarPreset::daruma, u"daruma"},
    {AvatarPreset::maneki, u"maneki"},   {AvatarPreset::shishi, u"shishi"}, {AvatarPreset::brand, u"brand"},
});
// Checked at compile time against allCases, so a preset added to the enum without a row here stops
// the build.
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(AvatarPreset preset)
{
    return rawvalues::rawValue(kRawValues, preset);
}

std::optional<AvatarPreset> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}
} // namespace avatarpreset

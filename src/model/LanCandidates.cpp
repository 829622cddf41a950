/*
 * A single member table drives both fromJson and toJson, so decoding and encoding always use the
 * same three JSON keys and members.
 */
#include "model/LanCandidates.h"

#include "platform/JsonMembers.h"

namespace {
constexpr auto lanCandidatesMembers = std::tuple{
    requiredMember("port", &LanCandidates::port),
    requiredMember("addresses", &LanCandidates::addresses),
    requiredMember("fingerprint", &LanCandidates::fingerprint),
};
} // namespace

LanCandidates LanCandidates::fromJson(const JsonReader &json)
{
    return decodeMembers<LanCandidates>(json, lanCandidatesMembers);
}

QJsonObject LanCandidates::toJson() const
{
    return encodeMembers(*this, lanCandidatesMembers);
}

/*
 * Reads and writes a transcript and its nested records through member tables. Each table pairs a
 * JSON key with a field and marks it required or optional. decodeMembers and encodeMembers walk
 * the same table, so a field added to a table is both read and written. stableID gives a turn a
 * key built from its request id when it has one. mergingDelta joins a delta reply onto an earlier
 * transcript.
 */
#include "model/Transcript.h"

#include "platform/JsonMembers.h"

#include <memory>

// --- Members ----------------------------------------------------------------

namespace {

using Turn = Transcript::Turn;
using HandoffBanner = Transcript::Turn::HandoffBanner;
using HandoffSegment = Transcript::HandoffSegment;
using HandoffChain = Transcript::HandoffChain;
using Plan = Transcript::Plan;
using Delta = Transcript::Delta;

// Every field of a banner is required except the two agent names, so a banner that lacks any other
// key fails to decode.
constexpr auto handoffBannerMembers = std::tuple{
    requiredMember("segmentId", &HandoffBanner::segmentId),
    requiredMember("fromAccountId", &HandoffBanner::fromAccountId),
    requiredMember("fromAccountLabel", &HandoffBanner::fromAccountLabel),
    requiredMember("fromEngine", &HandoffBanner::fromEngine),
    requiredMember("fromSessionId", &HandoffBanner::fromSessionId),
    requiredMember("toAccountId", &HandoffBanner::toAccountId),
    requiredMember("toAccountLabel", &HandoffBanner::toAccountLabel),
    requiredMember("toEngine", &HandoffBanner::toEngine),
    requiredMember("toSessionId", &HandoffBanner::toSessionId),
    requiredMember("timestamp", &HandoffBanner::timestamp),
    requiredMember("summary", &HandoffBanner::summary),
    requiredMember("handoffMarkdown", &HandoffBanner::handoffMarkdown),
    optionalMember("fromAgent", &HandoffBanner::fromAgent),
    optionalMember("toAgent", &HandoffBanner::toAgent),
};

// Only id, role, text and tools are required; every other member of a turn may be left out.
constexpr auto turnMembers = std::tuple{
    optionalMember("model", &Turn::model),
    requiredMember("id", &Turn::id),
    requiredMember("role", &Turn::role),
    requiredMember("text", &Turn::text),
    requiredMember("tools", &Turn::tools),
    optionalMember("thinking", &Turn::thinking),
    optionalMember("delivery", &Turn::delivery),
    optionalMember("deliveryTarget", &Turn::deliveryTarget),
    optionalMember("interjected", &Turn::interjected),
    optionalMember("timestamp", &Turn::timestamp),
    optionalMember("endOfTurn", &Turn::endOfTurn),
    optionalMember("phase", &Turn::phase),
    optionalMember("authorEngine", &Turn::authorEngine),
    optionalMember("authorLabel", &Turn::authorLabel),
    optionalMember("authorAgent", &Turn::authorAgent),
    optionalMember("handoff", &Turn::handoff),
    optionalMember("requestId", &Turn::requestId),
};

constexpr auto handoffSegmentMembers = std::tuple{
    requiredMember("segmentId", &HandoffSegment::segmentId),
    requiredMember("accountId", &HandoffSegment::accountId),
    requiredMember("accountLabel", &HandoffSegment::accountLabel),
    requiredMember("engine", &HandoffSegment::engine),
    requiredMember("nativeSessionId", &HandoffSegment::nativeSessionId),
    requiredMember("startedAt", &HandoffSegment::startedAt),
    optionalMember("handedOffAt", &HandoffSegment::handedOffAt),
    optionalMember("handoffSummary", &HandoffSegment::handoffSummary),
    optionalMember("agent", &HandoffSegment::agent),
};

// The JSON keys "unionMode" and "unionChain" keep the host's names while the fields are called
// chainMode and handoffChain; renaming a field must not change its key, or transcripts already in
// the cache stop decoding.
constexpr auto handoffChainMembers = std::tuple{
    requiredMember("logicalId", &HandoffChain::logicalId),
    requiredMember("unionMode", &HandoffChain::chainMode),
    requiredMember("activeSegmentId", &HandoffChain::activeSegmentId),
    requiredMember("segments", &HandoffChain::segments),
};

constexpr auto planMembers = std::tuple{
    requiredMember("items", &Plan::items),
    requiredMember("fromEarlierMessage", &Plan::fromEarlierMessage),
    requiredMember("closed", &Plan::closed),
    optionalMember("updatedAt", &Plan::updatedAt),
};

constexpr auto deltaMembers = std::tuple{
    requiredMember("replaceFrom", &Delta::replaceFrom),
};

// Four members are required: id, title, turns and truncated. Everything else, including taskPlan
// and the handoff chain, may be missing.
constexpr auto transcriptMembers = std::tuple{
    requiredMember("id", &Transcript::id),
    requiredMember("title", &Transcript::title),
    requiredMember("turns", &Transcript::turns),
    requiredMember("truncated", &Transcript::truncated),
    optionalMember("updatedAt", &Transcript::updatedAt),
    optionalMember("gitBranch", &Transcript::gitBranch),
    optionalMember("version", &Transcript::version),
    optionalMember("desktopSession", &Transcript::desktopSession),
    optionalMember("desktopPermissionMode", &Transcript::desktopPermissionMode),
    optionalMember("inputTokens", &Transcript::inputTokens),
    optionalMember("outputTokens", &Transcript::outputTokens),
    optionalMember("taskPlan", &Transcript::taskPlan),
    optionalMember("unionChain", &Transcript::handoffChain),
    optionalMember("delta", &Transcript::delta),
};

} // namespace

// --- Turn -------------------------------------------------------------------

HandoffBanner HandoffBanner::fromJson(const JsonReader &json)
{
    // Uses the same table as toJson below, so a banner written to the cache reads back with the
    // same members.
    return decodeMembers<HandoffBanner>(json, handoffBannerMembers);
}

QJsonObject HandoffBanner::toJson() const
{
    return encodeMembers(*this, handoffBannerMembers);
}

QString Transcript::Turn::stableID() const
{
    // Any request id, even an empty one, wins over the turn id. Lower-casing gives ids that differ
    // only in letter case one key, e.g. "AB12" becomes "request-ab12".
    if (requestId)
        return QStringLiteral("request-") + requestId->toLower();
    return id;
}

Turn Turn::fromJson(const JsonReader &json)
{
    return decodeMembers<Turn>(json, turnMembers);
}

QJsonObject Turn::toJson() const
{
    return encodeMembers(*this, turnMembers);
}

// --- Handoff chain, plan, delta -----------------------------------------------

HandoffSegment HandoffSegment::fromJson(const JsonReader &json)
{
    return decodeMembers<HandoffSegment>(json, handoffSegmentMembers);
}

QJsonObject HandoffSegment::toJson() const
{
    return encodeMembers(*this, handoffSegmentMembers);
}

HandoffChain HandoffChain::fromJson(const JsonReader &json)
{
    return decodeMembers<HandoffChain>(json, handoffChainMembers);
}

QJsonObject HandoffChain::toJson() const
{
    return encodeMembers(*this, handoffChainMembers);
}

Plan Plan::fromJson(const JsonReader &json)
{
    return decodeMembers<Plan>(json, planMembers);
}

QJsonObject Plan::toJson() const
{
    return encodeMembers(*this, planMembers);
}

Delta Delta::fromJson(const JsonReader &json)
{
    return decodeMembers<Delta>(json, deltaMembers);
}

QJsonObject Delta::toJson() const
{
    return encodeMembers(*this, deltaMembers);
}

// --- Transcript -------------------------------------------------------------

Transcript Transcript::fromJson(const JsonReader &json)
{
    return decodeMembers<Transcript>(json, transcriptMembers);
}

QJsonObject Transcript::toJson() const
{
    return encodeMembers(*this, transcriptMembers);
}

// --- Delta merge ------------------------------------------------------------

std::optional<Transcript> Transcript::mergingDelta(const Transcript &base) const &
{
    // Copies this reply and merges the copy, leaving the original untouched.
    return Transcript(*this).mergingDelta(base);
}

std::optional<Transcript> Transcript::mergingDelta(const Transcript &base) &&
{
    // No delta: the reply is whole and comes back unchanged, and the base is ignored.
    if (!delta)
        return std::move(*this);
    const qint64 from = delta->replaceFrom;
    // replaceFrom may equal the base's turn count, which appends the reply's turns after every
    // base turn; anything past that count or below zero cannot be merged.
    if (from < 0 || from > base.turns.size())
        return std::nullopt;
    // Example: a base of 10 turns, replaceFrom 7 and a reply of 4 turns give base turns 0 to 6
    // followed by the 4 reply turns, 11 in all. Every member other than turns comes from the
    // reply, not the base.
    QList<Turn> merged;
    merged.reserve(from + turns.size());
    merged.append(base.turns.constBegin(), base.turns.constBegin() + from);
    merged.append(std::move(turns));
    turns = std::move(merged);
    // Clearing the delta makes the result a whole transcript, so merging it again returns it as it
    // is.
    delta.reset();
    return std::move(*this);
}

/*
 * Decodes the host's acceptance replies from JSON into AcceptanceCard with its nested parts, and
 * into AcceptanceDiff. Every fromJson reads its members through JsonReader's required and optional
 * accessors, and nested members are read by passing the nested type to those same accessors. A
 * qHash for AcceptanceCard::File combines every member that its defaulted operator== compares, so
 * files can sit in Qt hash containers.
 */
#include "model/AcceptanceEvidence.h"

#include "platform/JsonReader.h"

#include <QHashFunctions>

AcceptanceCard::Plan AcceptanceCard::Plan::fromJson(const JsonReader &json)
{
    Plan plan;
    plan.done = json.required<qint64>("done");
    plan.total = json.required<qint64>("total");
    plan.open = json.required<QList<QString>>("open");
    return plan;
}

AcceptanceCard::File AcceptanceCard::File::fromJson(const JsonReader &json)
{
    File file;
    file.path = json.required<QString>("path");
    file.kind = json.required<QString>("kind");
    file.confirmed = json.required<bool>("confirmed");
    // Absent counts stay empty, so a file that reports no line counts differs from one that
    // reports zero.
    file.added = json.optional<qint64>("added");
    file.removed = json.optional<qint64>("removed");
    file.binary = json.optional<bool>("binary");
    file.from = json.optional<QString>("from");
    return file;
}

AcceptanceCard::Changes AcceptanceCard::Changes::fromJson(const JsonReader &json)
{
    Changes changes;
    changes.files = json.required<QList<File>>("files");
    changes.truncated = json.required<bool>("truncated");
    changes.shared = json.optional<QList<QString>>("shared");
    changes.others = json.optional<qint64>("others");
    return changes;
}

// The reads in a braced initializer run left to right, which matches the member order sha,
// subject, at.
AcceptanceCard::Commit AcceptanceCard::Commit::fromJson(const JsonReader &json)
{
    return Commit{json.required<QString>("sha"), json.required<QString>("subject"),
                  json.required<QString>("at")};
}

AcceptanceCard::Git AcceptanceCard::Git::fromJson(const JsonReader &json)
{
    Git git;
    git.branch = json.required<QString>("branch");
    git.commits = json.required<QList<Commit>>("commits");
    git.uncommitted = json.required<qint64>("uncommitted");
    git.pushed = json.optional<bool>("pushed");
    return git;
}

AcceptanceCard::Checks AcceptanceCard::Checks::fromJson(const JsonReader &json)
{
    return Checks{json.required<qint64>("passed"), json.required<qint64>("failed"),
                  json.required<qint64>("pending")};
}

AcceptanceCard::Pull AcceptanceCard::Pull::fromJson(const JsonReader &json)
{
    Pull pull;
    pull.number = json.required<qint64>("number");
    pull.state = json.required<QString>("state");
    pull.url = json.required<QString>("url");
    // The checks are required inside a pull, so a pull object without them fails to decode.
    pull.checks = json.required<Checks>("checks");
    return pull;
}

AcceptanceCard::Command AcceptanceCard::Command::fromJson(const JsonReader &json)
{
    return Command{json.required<QString>("label"), json.required<qint64>("exit")};
}

AcceptanceCard::Deliverable AcceptanceCard::Deliverable::fromJson(const JsonReader &json)
{
    Deliverable deliverable;
    deliverable.path = json.required<QString>("path");
    deliverable.kind = json.required<QString>("kind");
    deliverable.source = json.required<QString>("source");
    deliverable.bytes = json.required<qint64>("bytes");
    return deliverable;
}

AcceptanceCard AcceptanceCard::fromJson(const JsonReader &json)
{
    AcceptanceCard card;
    card.verdict = json.required<QString>("verdict");
    card.outcome = json.required<QString>("outcome");
    // Plan, git and pr stay empty when absent rather than taking default-constructed values.
    card.plan = json.optional<Plan>("plan");
    card.changes = json.required<Changes>("changes");
    card.git = json.optional<Git>("git");
    card.pr = json.optional<Pull>("pr");
    card.commands = json.required<QList<Command>>("commands");
    card.deliverables = json.required<QList<Deliverable>>("deliverables");
    card.missing = json.required<QList<QString>>("missing");
    return card;
}

namespace {
// Folds an optional into a hash seed.
template <class T> size_t combineOptional(size_t seed, const std::optional<T> &value)
{
    // The presence goes in as well, so that absent and a present default differ.
    seed = qHashMulti(seed, value.has_value());
    // For example, an absent added hashes only false into the seed, while added = 0 hashes true
    // and then 0, so the two differ.
    return value ? qHashMulti(seed, *value) : seed;
}
} // namespace

size_t qHash(const AcceptanceCard::File &file, size_t seed) noexcept
{
    // These are the same members operator== compares, so equal files always hash equally.
    size_t h = qHashMulti(seed, file.path, file.kind, file.confirmed);
    h = combineOptional(h, file.added);
    h = combineOptional(h, file.removed);
    h = combineOptional(h, file.binary);
    h = combineOptional(h, file.from);
    return h;
}

// Unwraps the top-level "card" member.
AcceptanceReply AcceptanceReply::fromJson(const JsonReader &json)
{
    return AcceptanceReply{json.required<AcceptanceCard>("card")};
}

// Only path and text are required; the four flags and counts stay empty when absent.
AcceptanceDiff AcceptanceDiff::fromJson(const JsonReader &json)
{
    AcceptanceDiff diff;
    diff.path = json.required<QString>("path");
    diff.text = json.required<QString>("text");
    diff.from = json.optional<QString>("from");
    diff.binary = json.optional<bool>("binary");
    diff.hidden = json.optional<qint64>("hidden");
    diff.clipped = json.optional<bool>("clipped");
    return diff;
}

AcceptanceDiffReply AcceptanceDiffReply::fromJson(const JsonReader &json)
{
    return AcceptanceDiffReply{json.required<AcceptanceDiff>("diff")};
}

/*
 * Turns a transcript into the prepared rounds the screen shows. ReadingRound::group cuts the turns
 * into rounds. Each round then gets a time divider, its user turns parsed into text and images,
 * its other turns, its last assistant id and a duration note. The bundle adds the plain rounds,
 * the task plan, the user-turn count, the last user turn and the lower-cased request ids, all in
 * one pass so that a background thread can build it.
 */
#include "rounds/core/PreparedTranscript.h"

#include "text/Dates.h"
#include "text/Durations.h"
#include "text/Localization.h"
#include "rounds/core/UserTurnAttachments.h"

PreparedUserTurn PreparedUserTurn::make(const Transcript::Turn &turn)
{
    UserTurnAttachments::Extracted extracted = UserTurnAttachments::extract(turn.text);
    PreparedUserTurn prepared;
    prepared.turn = turn;
    prepared.readable = UserTurnAttachments::readable(extracted);
    prepared.text = std::move(extracted.text);
    prepared.images = std::move(extracted.images);
    // A turn counts as a shell command when any of its tool calls is named Bash.
    prepared.isBash = std::any_of(turn.tools.cbegin(), turn.tools.cend(),
                                  [](const TranscriptTool &call) { return call.name == u"Bash"; });
    prepared.timestampDate = parseHostDate(turn.timestamp);
    return prepared;
}

std::optional<QDateTime> PreparedRound::computeDivider(const ReadingRound &round,
                                                       const ReadingRound *previous, const QTimeZone &zone)
{
    // A round with no start time never gets a divider; the first round with one always does.
    if (!round.startedAt)
        return std::nullopt;
    if (!previous)
        return round.startedAt;
    const std::optional<QDateTime> reference = previous->endedAt ? previous->endedAt : previous->startedAt;
    if (!reference)
        return round.startedAt;
    // A new day in `zone` always shows a divider. Otherwise 900000 ms, that is 15 minutes,
    // decides: a previous round ending at 10:00 and this one starting at 10:14 gives none, while
    // 10:15 gives the start time.
    if (round.startedAt->toTimeZone(zone).date() != reference->toTimeZone(zone).date())
        return round.startedAt;
    if (reference->msecsTo(*round.startedAt) >= 900'000)
        return round.startedAt;
    return std::nullopt;
}

QList<PreparedRound> PreparedRound::build(const QList<Transcript::Turn> &turns, bool runningNewest,
                                          const QTimeZone &zone)
{
    QList<ReadingRound> rounds = ReadingRound::group(turns);
    QList<PreparedRound> prepared;
    prepared.reserve(rounds.size());
    for (qsizetype k = 0; k < rounds.size(); ++k) {
        PreparedRound entry;
        // The earlier round has already moved into its prepared entry.
        entry.divider = computeDivider(rounds.at(k), k > 0 ? &prepared.last().round : nullptr, zone);
        const ReadingRound &round = rounds.at(k);
        for (const Transcript::Turn &turn : round.turns) {
            if (turn.role == u"user")
                entry.userTurns.append(PreparedUserTurn::make(turn));
            else
                entry.otherTurns.append(turn);
        }
        // Scans from the end so that the id is the last assistant turn's. User turns were split
        // off earlier, so they cannot match.
        for (auto it = entry.otherTurns.crbegin(); it != entry.otherTurns.crend(); ++it) {
            if (it->role == u"assistant") {
                entry.lastAssistantID = it->id;
                break;
            }
        }
        const bool stillRunning = runningNewest && k == rounds.size() - 1;
        // The newest round's duration is left out while it is still being answered, and so is any
        // round with no activity steps.
        if (!stillRunning && !round.steps.isEmpty())
            if (const std::optional<double> seconds = round.duration())
                entry.durationNote = L("用时 {0}", formatRunDuration(*seconds));
        // The round is moved in only after every read of rounds.at(k) above is done.
        entry.round = std::move(rounds[k]);
        prepared.append(std::move(entry));
    }
    return prepared;
}

PreparedTranscriptBundle PreparedTranscriptBundle::build(const Transcript &transcript, bool runningNewest,
                                                         const QTimeZone &zone)
{
    PreparedTranscriptBundle bundle;
    bundle.prepared = PreparedRound::build(transcript.turns, runningNewest, zone);
    bundle.rounds.reserve(bundle.prepared.size());
    for (const PreparedRound &round : bundle.prepared)
        bundle.rounds.append(round.round);
    bundle.plan = TaskPlan(transcript);
    // The last user turn is copied once: copying every one in turn touched
    // each turn's texts twice more, which a long conversation pays in cache misses.
    const Transcript::Turn *lastUser = nullptr;
    for (const Transcript::Turn &turn : transcript.turns) {
        if (turn.role != u"user")
            continue;
        ++bundle.userTurnCount;
        lastUser = &turn;
        if (turn.requestId)
            bundle.recordedRequests.insert(turn.requestId->toLower());
    }
    if (lastUser)
        bundle.lastUserTurn = *lastUser;
    return bundle;
}

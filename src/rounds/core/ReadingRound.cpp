/*
 * Cuts transcript turns into numbered rounds and builds each one. Assistant remarks are sorted
 * into answer messages or progress updates, and thinking, updates and tool calls become the
 * ordered activity steps. The earliest and latest parsable times set the round's span. Steps refer
 * into the original turn list and tool lists by position, so their ids and equality come from the
 * records they point to.
 */
#include "rounds/core/ReadingRound.h"

#include "text/Dates.h"
#include "text/Localization.h"

namespace {
const QString kUser = QStringLiteral("user");
const QString kAssistant = QStringLiteral("assistant");
const QString kNotice = QStringLiteral("notice");
const QString kCommentary = QStringLiteral("commentary");

ReadingRound buildRound(const QList<Transcript::Turn> &all, QList<Transcript::Turn>::const_iterator begin,
                        QList<Transcript::Turn>::const_iterator end, int number)
{
    ReadingRound round;
    round.id = begin->stableID();
    round.number = number;

    // The last turn holding a call that is real work: progress remarks up to
    // it belong to the activity, remarks after it are the answer.
    qsizetype lastWork = -1;
    // Walks backwards to find the last turn with a non-plan call; lastWork is its offset from
    // begin, or -1 when the round did no real work.
    for (auto it = end; it != begin;) {
        --it;
        const bool hasWork =
            std::any_of(it->tools.cbegin(), it->tools.cend(),
                        [](const TranscriptTool &call) { return !ReadingRound::isPlanCall(call); });
        if (hasWork) {
            lastWork = it - begin;
            break;
        }
    }
    const bool hasWork = lastWork >= 0;

    qsizetype toolCount = 0;
    qsizetype turnsWithTools = 0;
    for (auto it = begin; it != end; ++it) {
        toolCount += it->tools.size();
        turnsWithTools += it->tools.isEmpty() ? 0 : 1;
    }
    // Mostly one turn of a round calls tools: its list is then shared, not copied.
    const bool shareTools = turnsWithTools == 1;
    if (!shareTools)
        round.tools.reserve(toolCount);
    round.steps.reserve(toolCount + 2);

    for (auto it = begin; it != end; ++it) {
        const Transcript::Turn &turn = *it;
        const bool assistant = turn.role == kAssistant;
        if (assistant && turn.thinking) {
            QString trimmed = turn.thinking->trimmed();
            if (!trimmed.isEmpty())
                round.steps.append(ReadingRound::Step::thinking(turn.stableID(), std::move(trimmed)));
        }
        bool isUpdate = false;
        if (assistant && !turn.text.isEmpty()) {
            // An explicit phase decides, with commentary meaning update. Without one, a remark
            // counts as an update only when it comes at or before the last working turn.
            if (turn.phase)
                isUpdate = *turn.phase == kCommentary;
            else
                isUpdate = hasWork && (it - begin) <= lastWork;
        }
        if (isUpdate) {
            round.updates.append(turn);
            // The update step stores the whole transcript list and the turn's absolute index in
            // it, not the index within the round.
            round.steps.append(ReadingRound::Step::update(all, it - all.cbegin()));
        } else if (!turn.text.isEmpty() || turn.role == kNotice) {
            round.turns.append(turn);
        }
        if (shareTools && !turn.tools.isEmpty())
            round.tools = turn.tools;
        for (qsizetype i = 0; i < turn.tools.size(); ++i) {
            if (!shareTools)
                round.tools.append(turn.tools.at(i));
            round.steps.append(ReadingRound::Step::tool(turn.tools, i));
        }
    }

    // A round whose every remark became an update still needs an answer: the
    // last remark is shown as the reply.
    const bool hasAssistantMessage =
        std::any_of(round.turns.cbegin(), round.turns.cend(),
                    [](const Transcript::Turn &t) { return t.role == kAssistant; });
    // The promoted remark is removed from the steps by value, so each update step equal to it goes
    // too.
    if (!round.updates.isEmpty() && !hasAssistantMessage) {
        Transcript::Turn reply = round.updates.takeLast();
        round.steps.removeIf(
            [&reply](const ReadingRound::Step &step) { return step.isUpdate() && step.asUpdate() == reply; });
        round.turns.append(std::move(reply));
    }

    std::optional<QDateTime> firstUser;
    bool sawUser = false;
    for (auto it = begin; it != end; ++it) {
        const std::optional<QDateTime> date = parseHostDate(it->timestamp);
        // Only the very first user turn counts, even when its time does not parse. Its time, when
        // present, replaces the earliest time as the start.
        if (!sawUser && it->role == kUser) {
            sawUser = true;
            firstUser = date;
        }
        if (!date)
            continue;
        if (!round.startedAt || *date < *round.startedAt)
            round.startedAt = date;
        if (!round.endedAt || *date > *round.endedAt)
            round.endedAt = date;
    }
    if (firstUser)
        round.startedAt = firstUser;
    return round;
}
} // namespace

QString ReadingRound::Step::id() const
{
    // The kind values are 0 thinking, 1 update and 2 tool, matching the Step factories.
    switch (m_kind) {
    case 0:
        return QStringLiteral("thinking-") + asThinking().id;
    case 1:
        return QStringLiteral("update-") + asUpdate().stableID();
    default:
        return QStringLiteral("tool-") + asTool().id;
    }
}

bool ReadingRound::Step::operator==(const Step &other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case 0:
        return m_thinking == other.m_thinking;
    case 1:
        // Update and tool steps compare the records they point to, so steps built from different
        // lists with equal records are equal.
        return asUpdate() == other.asUpdate();
    default:
        return asTool() == other.asTool();
    }
}

bool ReadingRound::isPlanCall(const TranscriptTool &call)
{
    return call.todos || call.task || call.tasks || call.closesPlan.value_or(false);
}

QString ReadingRound::title() const
{
    for (const Transcript::Turn &turn : turns) {
        if (turn.role != kUser)
            continue;
        // A line feed that ends a CR LF pair is part of one line break and
        // does not end the first line.
        const QString &text = turn.text;
        // Example: "fix\nthen" gives "fix". A text starting with a line feed gives an empty title,
        // and a text with no bare line feed is returned whole.
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text.at(i) == u'\n' && (i == 0 || text.at(i - 1) != u'\r'))
                return text.left(i);
        return text;
    }
    return L("会话记录");
}

std::optional<double> ReadingRound::duration() const
{
    if (!startedAt || !endedAt)
        return std::nullopt;
    const double seconds = double(startedAt->msecsTo(*endedAt)) / 1000.0;
    // Rounds shorter than a second or as long as a day or more get no duration.
    if (seconds < 1 || seconds >= 86400)
        return std::nullopt;
    return seconds;
}

QList<ReadingRound> ReadingRound::group(const QList<Transcript::Turn> &turns)
{
    QList<ReadingRound> rounds;
    if (turns.isEmpty())
        return rounds;
    auto start = turns.cbegin();
    // The first turn always opens the first round, whatever its role; an interjected user turn
    // stays inside the current round.
    for (auto it = turns.cbegin() + 1; it != turns.cend(); ++it) {
        if (it->role == kUser && !it->interjected.value_or(false)) {
            rounds.append(buildRound(turns, start, it, int(rounds.size()) + 1));
            start = it;
        }
    }
    // The final round runs to the end of the list, so a non-empty transcript always yields at
    // least one round.
    rounds.append(buildRound(turns, start, turns.cend(), int(rounds.size()) + 1));
    return rounds;
}

/*
 * Plans the timeline's list. entries() orders the cards, the builder rows, the tail and the
 * anchor. jumpTarget() finds a round's first row. resyncKey() hashes the tail snapshot so the tail
 * is re-synced only when a shown value changes. sizes() derives text sizes from the reading scale
 * and the size step.
 */
#include "timeline/core/TimelineListPlan.h"

#include <QHashFunctions>
#include <algorithm>

namespace TimelineListPlan {

QList<Entry> entries(const QList<ChatTimelineRow> &rows, bool hasTailCards, bool tailCardsLead)
{
    QList<Entry> out;
    // Leaves room for the up to three added entries: cards, tail and anchor.
    out.reserve(rows.size() + 3);
    if (hasTailCards && tailCardsLead)
        out.append({Entry::Kind::tailCards, -1});
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString &id = rows.at(i).id;
        // The builder's own tail rows are skipped by id, since the cards and tail entries stand
        // for them.
        if (id != tailCardsID && id != tailStatusID)
            out.append({Entry::Kind::row, i});
    }
    if (hasTailCards && !tailCardsLead)
        out.append({Entry::Kind::tailCards, -1});
    out.append({Entry::Kind::tail, -1});
    out.append({Entry::Kind::anchor, -1});
    return out;
}

std::optional<QString> jumpTarget(const QList<ChatTimelineRow> &rows, const QString &roundID)
{
    const auto found = std::find_if(rows.cbegin(), rows.cend(), [&roundID](const ChatTimelineRow &row) {
        return row.roundID == roundID;
    });
    if (found == rows.cend())
        return std::nullopt;
    return found->id;
}

namespace {
// Chains each value into seed with Qt's QHashCombine, so the order of add() calls is part of the
// key.
struct Hasher
{
    size_t seed = 0x7a11;
    template <class T> void add(const T &value) { seed = QtPrivate::QHashCombine()(seed, value); }
    template <class T> void add(const std::optional<T> &value)
    {
        // The presence flag goes first, so a missing optional is distinct from a present one.
        add(value.has_value());
        if (value)
            add(*value);
    }
    // Every invalid time hashes as -1.
    void add(const QDateTime &value) { add(value.isValid() ? value.toMSecsSinceEpoch() : qint64(-1)); }
    void add(const RunProgress &p)
    {
        add(p.started);
        add(p.lastOutput);
        add(p.textDelta);
        add(p.confirmed);
        add(p.disconnected);
        add(p.step);
        add(p.waitingForUser);
        add(p.stopping);
    }
};
} // namespace

quint64 resyncKey(const ConversationTailStatusSnapshot &snapshot)
{
    Hasher h;
    h.add(snapshot.progress);
    h.add(snapshot.startingProgress);
    // The job enters through its tail signature only, so job changes outside that signature leave
    // the key unchanged.
    h.add(tailJobSignature(snapshot.visibleJob));
    h.add(snapshot.isRunning);
    h.add(int(snapshot.streamingHealth));
    h.add(snapshot.canRetry);
    h.add(snapshot.lostRunningJob);
    h.add(snapshot.desktopAcceptanceEligible);
    h.add(snapshot.missingTranscriptError);
    h.add(snapshot.agentName);
    return quint64(h.seed);
}

double Sizes::headingSize(int level) const
{
    // Example: heading 20, delta 2 and scale 1.5 give 33. The result is never below 12.
    return std::max((textRoleSize(TextRoleKind::heading, level) + delta) * fontScale, 12.0);
}

Sizes sizes(double fontScale, ReadingSize fontSize)
{
    const double reply = textRoleSize(TextRoleKind::reply);
    Sizes s;
    s.fontScale = fontScale;
    s.delta = readingsize::delta(fontSize);
    // The size step is scaled with the reply size, then floored at 11. Example: reply 16, delta -2
    // and scale 0.7 give 9.8, which becomes 11, while baseSize (scale only, no floor) is 11.2.
    s.size = std::max(fontScale * (reply + s.delta), 11.0);
    s.baseSize = reply * fontScale;
    return s;
}

} // namespace TimelineListPlan

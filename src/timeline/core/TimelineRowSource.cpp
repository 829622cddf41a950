#include "timeline/core/TimelineRowSource.h"

#include <QtConcurrent/QtConcurrentMap>
#include <numeric>

namespace {
// Rounds per part of the head: few enough parts for a short conversation
// to be built on one thread, enough for a long one to use the cores.
constexpr qsizetype partRounds = 128;
} // namespace

bool TimelineRowSource::update(const ChatTimelineBuilder::Input &input)
{
    const QList<PreparedRound> none;
    const QList<PreparedRound> &rounds = input.preparedRounds ? *input.preparedRounds : none;
    HeadKey key{rounds,           input.truncated,       input.focusMode,
                input.focusRound, input.collapsedRounds, input.defaultAgent};
    bool headChanged = false;
    if (!m_key || m_whole || !(*m_key == key)) {
        m_key = std::move(key);
        if (!buildHead(input)) {
            buildWhole(input);
            return true;
        }
        headChanged = true;
    }

    const std::optional<Job::LiveReply> &live = input.liveReply;
    // A live reply that names a turn of an older round is decided by the
    // whole list; so is a newest round whose id an older one repeats.
    if (m_newestRepeated || (live && m_headTurnIDs.contains(live->id))) {
        buildWhole(input);
        return true;
    }
    ChatTimelineBuilder::Input part = input;
    QList<PreparedRound> newest;
    if (!rounds.isEmpty())
        newest.append(rounds.last());
    part.preparedRounds = &newest;
    part.truncated = false;
    part.documents = &m_tailDocuments;
    QList<ChatTimelineRow> tail = ChatTimelineBuilder::build(part);
    for (const ChatTimelineRow &row : std::as_const(tail)) {
        // The builder numbers repeated ids over the whole list; a repeat
        // across the split needs the whole list to number it.
        if (m_headIDs.contains(row.id)) {
            buildWhole(input);
            return true;
        }
    }
    if (m_whole) {
        m_whole = false;
        headChanged = true;
    }
    m_tail = std::move(tail);
    return headChanged;
}

bool TimelineRowSource::buildHead(const ChatTimelineBuilder::Input &input)
{
    const QList<PreparedRound> none;
    const QList<PreparedRound> &rounds = input.preparedRounds ? *input.preparedRounds : none;
    const QList<PreparedRound> older =
        rounds.isEmpty() ? QList<PreparedRound>() : rounds.first(rounds.size() - 1);
    ChatTimelineBuilder::Input base;
    base.focusMode = input.focusMode;
    // Without a focus round focus mode opens the newest round, which is not
    // among the older ones: name it so none of them opens.
    base.focusRound = input.focusRound;
    if (input.focusMode && !base.focusRound && !rounds.isEmpty())
        base.focusRound = rounds.last().id();
    base.collapsedRounds = input.collapsedRounds;
    base.defaultAgent = input.defaultAgent;

    const qsizetype parts = std::max<qsizetype>(1, (older.size() + partRounds - 1) / partRounds);
    while (qsizetype(m_partDocuments.size()) < parts)
        m_partDocuments.push_back(std::make_unique<TimelineDocuments>());
    m_partDocuments.resize(parts);
    std::vector<QList<ChatTimelineRow>> built(parts);
    auto buildPart = [&](qsizetype part) {
        const QList<PreparedRound> slice = older.mid(part * partRounds, partRounds);
        ChatTimelineBuilder::Input in = base;
        in.preparedRounds = &slice;
        in.truncated = input.truncated && part == 0;
        in.documents = m_partDocuments.at(part).get();
        built[part] = ChatTimelineBuilder::build(in);
        built[part].removeLast(); // the tail status: the tail has it
    };
    if (parts == 1) {
        buildPart(0);
    } else {
        std::vector<qsizetype> indices(parts);
        std::iota(indices.begin(), indices.end(), 0);
        QtConcurrent::blockingMap(indices, buildPart);
    }

    QList<ChatTimelineRow> head;
    qsizetype total = 0;
    for (const QList<ChatTimelineRow> &part : built)
        total += part.size();
    head.reserve(total);
    m_headIDs.clear();
    m_headIDs.reserve(total);
    for (const QList<ChatTimelineRow> &part : built) {
        for (const ChatTimelineRow &row : part) {
            if (m_headIDs.contains(row.id))
                return false;
            m_headIDs.insert(row.id);
        }
        head.append(part);
    }
    m_headTurnIDs.clear();
    m_newestRepeated = false;
    for (const PreparedRound &round : older) {
        for (const Transcript::Turn &turn : round.otherTurns)
            m_headTurnIDs.insert(turn.id);
        m_newestRepeated = m_newestRepeated || round.id() == rounds.last().id();
    }
    m_head = std::move(head);
    m_whole = false;
    return true;
}

void TimelineRowSource::buildWhole(const ChatTimelineBuilder::Input &input)
{
    ChatTimelineBuilder::Input whole = input;
    whole.documents = &m_headDocuments;
    m_head = ChatTimelineBuilder::build(whole);
    m_tail.clear();
    m_whole = true;
}

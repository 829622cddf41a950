#include "timeline/TimelineRowSource.h"

bool TimelineRowSource::update(const ChatTimelineBuilder::Input &input)
{
    const QList<PreparedRound> none;
    const QList<PreparedRound> &rounds = input.preparedRounds ? *input.preparedRounds : none;
    HeadKey key{rounds,           input.truncated,       input.focusMode,
                input.focusRound, input.collapsedRounds, input.defaultAgent};
    bool headChanged = false;
    if (!m_key || m_whole || !(*m_key == key)) {
        headChanged = buildHead(input);
        m_key = std::move(key);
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
    const QList<PreparedRound> &rounds = *input.preparedRounds;
    ChatTimelineBuilder::Input part;
    const QList<PreparedRound> older =
        rounds.isEmpty() ? QList<PreparedRound>() : rounds.first(rounds.size() - 1);
    part.preparedRounds = &older;
    part.truncated = input.truncated;
    part.focusMode = input.focusMode;
    // Without a focus round focus mode opens the newest round, which is not
    // among the older ones: name it so none of them opens.
    part.focusRound = input.focusRound;
    if (input.focusMode && !part.focusRound && !rounds.isEmpty())
        part.focusRound = rounds.last().id();
    part.collapsedRounds = input.collapsedRounds;
    part.defaultAgent = input.defaultAgent;
    part.documents = &m_headDocuments;
    QList<ChatTimelineRow> head = ChatTimelineBuilder::build(part);
    head.removeLast(); // the tail status: the tail has it
    m_headIDs.clear();
    m_headIDs.reserve(head.size());
    for (const ChatTimelineRow &row : std::as_const(head))
        m_headIDs.insert(row.id);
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

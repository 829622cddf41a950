#pragma once

#include "rounds/core/ChatTimelineRow.h"
#include "rounds/core/TimelineDocuments.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// Builds one conversation's timeline rows in two parts, so that a streamed
// reply costs the same in a conversation of two thousand rounds as in one of
// ten: the head, every round but the newest (and the truncation notice),
// rebuilt only when the rounds or the display choices change; and the tail,
// the newest round with the live reply, the tail cards and the tail status,
// rebuilt on every build. Together they are exactly the builder's rows for
// the same input; where a split could differ (the live reply names a turn of
// an older round, an id of the tail repeats one of the head) the whole list
// is built at once and held as the head. Main thread only (the head's parts
// are built on the thread pool while the caller waits).
class TimelineRowSource final
{
public:
    // Builds the rows of `input`; its `documents` is not used: the source
    // keeps the parsed messages of each part itself. Returns whether the
    // head changed.
    bool update(const ChatTimelineBuilder::Input &input);

    const QList<ChatTimelineRow> &head() const { return m_head; }
    const QList<ChatTimelineRow> &tail() const { return m_tail; }
    // Head and tail as one list.
    QList<ChatTimelineRow> rows() const { return m_head + m_tail; }
    // Whether the last build went through the whole list at once.
    bool builtWhole() const { return m_whole; }

private:
    struct HeadKey
    {
        QList<PreparedRound> rounds;
        bool truncated = false;
        bool focusMode = false;
        std::optional<QString> focusRound;
        QSet<QString> collapsedRounds;
        QString defaultAgent;
        bool operator==(const HeadKey &) const = default;
    };
    // False when two parts of the head repeat a row id: the whole list
    // must number it.
    bool buildHead(const ChatTimelineBuilder::Input &input);
    void buildWhole(const ChatTimelineBuilder::Input &input);

    std::optional<HeadKey> m_key; // none: the head must be built again
    QList<ChatTimelineRow> m_head;
    QList<ChatTimelineRow> m_tail;
    QSet<QString> m_headIDs;       // row ids of the head
    QSet<QString> m_headTurnIDs;   // turn ids of the head's rounds
    bool m_newestRepeated = false; // an older round has the newest round's id
    bool m_whole = false;
    TimelineDocuments m_headDocuments;
    // The head is built in parts of a fixed number of rounds, on several
    // threads: opening a long conversation parses every message once, and
    // the parts share that work. Each part keeps its parsed messages.
    std::vector<std::unique_ptr<TimelineDocuments>> m_partDocuments;
    TimelineDocuments m_tailDocuments;
};

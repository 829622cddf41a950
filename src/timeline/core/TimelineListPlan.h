#pragma once

#include "rounds/core/ChatTimelineRow.h"
#include "timeline/core/ConversationTailStatusState.h"
#include "ui-kit/core/TextTokens.h"

#include <QList>
#include <QString>
#include <optional>

// How the timeline lays out the builder's rows: the order of the list's
// entries, the row a jump lands on, the key that re-syncs the tail status
// and the text sizes handed to the rows.
namespace TimelineListPlan {

inline const QString tailCardsID = QStringLiteral("tail-cards");
inline const QString tailStatusID = QStringLiteral("tail-status");
inline const QString bottomAnchorID = QStringLiteral("latest");

struct Entry
{
    enum class Kind
    {
        tailCards, // the screen's tail cards
        row,       // a row of the builder, by its position in the builder's list
        tail,      // the tail status view
        anchor     // the bottom strip the list scrolls to
    };
    Kind kind = Kind::row;
    qsizetype row = -1;
    bool operator==(const Entry &) const = default;
};

// Cards first when they lead, then every row except the tail rows of the
// builder (shown by the cards and the tail instead), the cards when they
// trail, the tail and the anchor. No cards without `hasTailCards`.
QList<Entry> entries(const QList<ChatTimelineRow> &rows, bool hasTailCards, bool tailCardsLead);

// The id of the first row, in list order and of any kind, of the round.
std::optional<QString> jumpTarget(const QList<ChatTimelineRow> &rows, const QString &roundID);

// Changes exactly when a value the tail shows changes: both progresses and,
// of the visible job, the fields of its signature (so an end time or exit
// code that arrives after the status still reaches the tail), the flags,
// the error and the agent name. A live reply that grows does not change it.
quint64 resyncKey(const ConversationTailStatusSnapshot &snapshot);

struct Sizes
{
    double size = 16;     // prose and code, with the size step, at least 11
    double baseSize = 16; // tables: the reading scale only
    double headingSize(int level) const;
    double fontScale = 1;
    int delta = 0;
    bool operator==(const Sizes &) const = default;
};
Sizes sizes(double fontScale, ReadingSize fontSize);

} // namespace TimelineListPlan

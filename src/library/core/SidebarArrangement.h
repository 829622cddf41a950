#pragma once

#include "model/Conversation.h"
#include "model/SessionMark.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

struct FocusInbox;

// The lanes of the newer focus inbox; they also group the sidebar by status.
enum class InboxLane
{
    waiting,
    stuck,
    running,
    review
};

namespace inboxlane {
inline constexpr std::array<InboxLane, 4> allCases{InboxLane::waiting, InboxLane::stuck, InboxLane::running,
                                                   InboxLane::review};
QString rawValue(InboxLane lane);
std::optional<InboxLane> fromRawValue(const QString &raw);
QString title(InboxLane lane);
} // namespace inboxlane

enum class SidebarGrouping
{
    date,
    status,
    mark,
    none
};
enum class SidebarSort
{
    updated,
    prompt,
    created,
    name,
    custom
};
enum class SidebarDirection
{
    descending,
    ascending
};

namespace sidebargrouping {
inline constexpr std::array<SidebarGrouping, 4> allCases{SidebarGrouping::date, SidebarGrouping::status,
                                                         SidebarGrouping::mark, SidebarGrouping::none};
QString rawValue(SidebarGrouping value);
std::optional<SidebarGrouping> fromRawValue(const QString &raw);
QString title(SidebarGrouping value);
} // namespace sidebargrouping

namespace sidebarsort {
inline constexpr std::array<SidebarSort, 5> allCases{
    SidebarSort::updated, SidebarSort::prompt, SidebarSort::created, SidebarSort::name, SidebarSort::custom};
QString rawValue(SidebarSort value);
std::optional<SidebarSort> fromRawValue(const QString &raw);
QString title(SidebarSort value);
} // namespace sidebarsort

namespace sidebardirection {
inline constexpr std::array<SidebarDirection, 2> allCases{SidebarDirection::descending,
                                                          SidebarDirection::ascending};
QString rawValue(SidebarDirection value);
std::optional<SidebarDirection> fromRawValue(const QString &raw);
QString title(SidebarDirection value);
} // namespace sidebardirection

namespace sidebarpreferences {
inline const QString groupingKey = QStringLiteral("sidebar.grouping");
inline const QString sortKey = QStringLiteral("sidebar.sort");
inline const QString directionKey = QStringLiteral("sidebar.direction");
} // namespace sidebarpreferences

namespace sessionmarkcolor {
// 24-bit RGB of a mark in the light and the dark appearance.
quint32 light(SessionMark mark);
quint32 dark(SessionMark mark);
} // namespace sessionmarkcolor

// A conversation of a list by its address: the lists the sidebar derives
// point into the one list they come from instead of copying every row.
using ConversationRef = const Conversation *;
QList<ConversationRef> conversationRefs(const QList<Conversation> &conversations);
QList<Conversation> conversationValues(const QList<ConversationRef> &refs);

// One section of the conversations list, of conversations or of references.
template <class Row> struct SidebarSectionOf
{
    QString id;
    std::optional<QString> title;
    std::optional<SessionMark> mark;
    QList<Row> rows;
    bool operator==(const SidebarSectionOf &) const = default;
};
using SidebarSection = SidebarSectionOf<Conversation>;
using SidebarRefSection = SidebarSectionOf<ConversationRef>;

// How the sidebar groups, orders and filters conversations. Pure values and
// functions: nothing here stores state or talks to the host.
struct SidebarArrangement
{
    SidebarGrouping grouping = SidebarGrouping::date;
    SidebarSort sort = SidebarSort::updated;
    SidebarDirection direction = SidebarDirection::descending;
    std::optional<SessionMark> markFilter;

    bool operator==(const SidebarArrangement &) const = default;
    bool isDefault() const
    {
        return grouping == SidebarGrouping::date && sort == SidebarSort::updated &&
               direction == SidebarDirection::descending;
    }

    enum class DateBucket
    {
        today,
        yesterday,
        week,
        month,
        earlier
    };
    static QString bucketRawValue(DateBucket bucket);
    static QString bucketTitle(DateBucket bucket);
    static DateBucket bucketOf(const std::optional<QDateTime> &date, const QDateTime &now);

    static std::optional<QDateTime> time(const Conversation &conversation, SidebarSort sort);
    static double position(const Conversation &conversation, const QHash<QString, double> &order);
    QList<Conversation> ordered(const QList<Conversation> &conversations,
                                const QHash<QString, double> &order) const;
    // The same order over references; the conversations stay where they are.
    QList<ConversationRef> orderedRefs(QList<ConversationRef> conversations,
                                       const QHash<QString, double> &order) const;
    static QHash<QString, InboxLane> lanes(const std::optional<FocusInbox> &focus,
                                           const std::optional<QString> &accountID,
                                           const QSet<QString> &running,
                                           const QHash<QString, QString> &waiting);
    using Nest = std::function<QList<Conversation>(const QList<Conversation> &)>;
    QList<SidebarSection> sections(const QList<Conversation> &conversations,
                                   const QHash<QString, SessionMark> &marks,
                                   const QHash<QString, double> &order,
                                   const QHash<QString, InboxLane> &lanes, const QDateTime &now,
                                   const Nest &nest) const;
    // The same sections over references. `nest` gives the identifiers of a
    // section's rows in their nested order; it is asked only for a section in
    // which a row's parent is listed too (otherwise the rows stay as they are).
    using RefNest = std::function<QStringList(const QList<ConversationRef> &)>;
    QList<SidebarRefSection> sectionRefs(const QList<ConversationRef> &conversations,
                                         const QHash<QString, SessionMark> &marks,
                                         const QHash<QString, double> &order,
                                         const QHash<QString, InboxLane> &lanes, const QDateTime &now,
                                         const RefNest &nest) const;
    // The first `limit` rows of the sections, in order, and how many rows
    // were left out.
    template <class Row>
    static std::pair<QList<SidebarSectionOf<Row>>, int> capped(const QList<SidebarSectionOf<Row>> &sections,
                                                               int limit)
    {
        QList<SidebarSectionOf<Row>> kept;
        int hidden = 0;
        qsizetype budget = limit;
        for (const SidebarSectionOf<Row> &section : sections) {
            if (budget <= 0) {
                hidden += int(section.rows.size());
                continue;
            }
            SidebarSectionOf<Row> cut = section;
            if (cut.rows.size() > budget) {
                hidden += int(cut.rows.size() - budget);
                cut.rows = cut.rows.first(budget);
            }
            budget -= cut.rows.size();
            kept.append(std::move(cut));
        }
        return {kept, hidden};
    }

    // The position a conversation dropped in front of another gets, as the
    // host stores it; nothing when no stored value fits strictly between the
    // neighbours (`dropPositions` renumbers them then).
    static std::optional<double> position(const QString &moving, const QString &before,
                                          const QList<Conversation> &conversations,
                                          const QHash<QString, double> &order);
    // Every position to store so that `moving` lands right in front of
    // `before`: the moved conversation first, then any neighbours that had to
    // be renumbered because the stored four decimals leave no room between
    // them. Empty when the drop does nothing.
    struct PositionWrite
    {
        QString id;
        double position = 0;
        bool operator==(const PositionWrite &) const = default;
    };
    static QList<PositionWrite> dropPositions(const QString &moving, const QString &before,
                                              const QList<Conversation> &conversations,
                                              const QHash<QString, double> &order);
    static QString positionString(double position);
    // A position as it reads back from the host: rounded to four decimals.
    static double storedPosition(double position);
};

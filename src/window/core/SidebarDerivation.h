#pragma once

#include "library/core/SidebarArrangement.h"
#include "model/Account.h"
#include "model/Conversation.h"
#include "model/LibrarySettings.h"
#include "model/SavedHost.h"
#include "model/FocusInbox.h"
#include "workspace/ProjectGroup.h"

#include <QDateTime>
#include <QMap>
#include <functional>
#include <memory>
#include <optional>

// Which list the sidebar shows.
enum class SidebarPerspective { conversations, projects };

namespace sidebarperspective {
inline const QString storageKey = QStringLiteral("desktop.sidebarPerspective.v3");
inline constexpr std::array<SidebarPerspective, 2> allCases{SidebarPerspective::conversations,
                                                            SidebarPerspective::projects};
QString rawValue(SidebarPerspective perspective);
std::optional<SidebarPerspective> fromRawValue(const QString &raw);
QString title(SidebarPerspective perspective);
QString icon(SidebarPerspective perspective);
QString activeIcon(SidebarPerspective perspective);
} // namespace sidebarperspective

// What the sidebar reads of the workspace on one evaluation.
struct SidebarSource
{
    QList<Conversation> sessions;
    QList<ProjectGroup> projects;
    QHash<QString, QString> projectHints;
    LibrarySettings library;
    bool libraryValuesSupported = false;
    std::optional<FocusInbox> focus;
    std::optional<QString> accountID;
    QSet<QString> running;
    QHash<QString, QString> waiting;
    // Each conversation followed by its sub-task members (the workspace's own
    // nesting); absent keeps lists unchanged.
    std::function<QList<Conversation>(const QList<Conversation> &)> nested;
};

// The window state the sidebar derives its lists from.
struct SidebarViewState
{
    QString query;
    SidebarPerspective perspective = SidebarPerspective::conversations;
    SidebarGrouping grouping = SidebarGrouping::date;
    SidebarSort sort = SidebarSort::updated;
    SidebarDirection direction = SidebarDirection::descending;
    std::optional<SessionMark> markFilter;
};

// The ten inputs of the list area, derived afresh on every evaluation.
struct SidebarInputs
{
    QList<ProjectGroup> matches;
    QHash<QString, QString> hints;
    QList<Conversation> matchingConversations;
    QList<Conversation> pinnedConversations;
    // The rows of the sections point into this list (the matching
    // conversations, shared with the workspace's own list when nothing
    // filters it); it cannot change while the sections live.
    std::shared_ptr<const QList<Conversation>> rowSource;
    QList<SidebarRefSection> sections;
    QMap<SessionMark, int> markCounts;
    std::optional<QList<Conversation>> customOrder;
    QString trimmedQuery;
    bool showsProjects = false;
    bool showsConversations = true;
    // The marks table the rows read (empty without library values).
    QHash<QString, SessionMark> marks;
};

namespace sidebar {
// A stored custom sort counts as `updated` while the host takes no library values.
SidebarSort effectiveSort(SidebarSort stored, bool libraryValuesSupported);
SidebarInputs derive(const SidebarSource &source, const SidebarViewState &view, const QDateTime &now);

// The inbox row's count: the badge, else the inbox's waiting, else needs-you; 0 without a snapshot.
qint64 inboxCount(const std::optional<FocusInbox> &focus);
QString inboxTitle(qint64 count);
QString recordsTitle(qint64 attentionCount);

// The account footer's two lines.
QString accountTitle(const SavedHost &host, const std::optional<Account> &account, const QString &currentHostTitle);
QString planText(const std::optional<Account> &account, const std::optional<QString> &model);

// What one conversation row shows.
struct RowFlags
{
    bool pinned = false;
    std::optional<SessionMark> mark;
    bool member = false;
    bool selected = false;
    bool live = false;
    std::optional<QString> waiting; // the reason, shown as a pill
    bool showsPin = false;          // pin symbol (only without a waiting pill)
    std::optional<QString> time;    // the time the row shows (none with a waiting pill)
    QString timeText;               // its short text; empty: nothing shown
    bool draggable = false;
    bool operator==(const RowFlags &) const = default;
};

// The time a conversation row shows under the stored sort.
std::optional<QString> rowTime(const Conversation &conversation, SidebarSort storedSort);
// The identifiers of a list, for member look-ups.
QSet<QString> idsOf(const QList<Conversation> &list);
// A row of the conversations perspective. `list` holds the identifiers of
// the list where sub-task members are looked for (empty: none);
// `customOrder` present allows dragging.
RowFlags conversationRow(const Conversation &conversation, const QSet<QString> &list, SidebarSort storedSort,
                         const LibrarySettings &library, bool libraryValuesSupported, const QSet<QString> &running,
                         const QHash<QString, QString> &waiting, const std::optional<QString> &selectedID,
                         bool customOrder, const QDateTime &now, bool withText = true);
// A conversation row under a project: no mark, no drag; time from `updatedAt`;
// the pin shows only outside the pinned tier.
RowFlags projectSessionRow(const Conversation &conversation, const QList<Conversation> &groupSessions,
                           bool projectPinned, const QString &query, const LibrarySettings &library,
                           const QSet<QString> &running, const QHash<QString, QString> &waiting,
                           const std::optional<QString> &selectedID, const QDateTime &now, bool withText = true);

QString conversationsEmptyText(bool synced, const QString &trimmedQuery);
QString projectsEmptyText(bool synced, const QString &trimmedQuery);
QString rowTooltip(const Conversation &conversation);
// Whether a project is open: expanded, or any search text (spaces too) typed.
bool projectOpen(const QString &projectID, const QSet<QString> &expanded, const QString &query);

// The widths the perspective switcher gives its segments.
QList<double> segmentWidths(const QList<double> &idealWidths, double boundsWidth, double spacing);
} // namespace sidebar

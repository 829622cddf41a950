/*
 * Turns the workspace's conversations, projects and library settings into what the sidebar draws,
 * and formats its titles, row flags and segment widths. derive runs the whole pipeline for one
 * view state: trim the query, match projects, search conversations, filter by mark, split off
 * pinned rows, then hand the unpinned ones to SidebarArrangement for sections. The row functions
 * are called once per row with the same library settings, running set and waiting map. No function
 * keeps state between calls.
 */
#include "window/core/SidebarDerivation.h"

#include "library/core/ConversationLibrary.h"
#include "platform/RawValues.h"
#include "text/Dates.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"

namespace {
constexpr auto kPerspectiveRawValues = rawvalues::table<SidebarPerspective>({
    {SidebarPerspective::conversations, u"conversations"},
    {SidebarPerspective::projects, u"projects"},
});
static_assert(rawvalues::covers(kPerspectiveRawValues, sidebarperspective::allCases));
} // namespace

QString sidebarperspective::rawValue(SidebarPerspective perspective)
{
    return rawvalues::rawValue(kPerspectiveRawValues, perspective, SidebarPerspective::projects);
}

std::optional<SidebarPerspective> sidebarperspective::fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kPerspectiveRawValues, raw);
}

QString sidebarperspective::title(SidebarPerspective perspective)
{
    // Any perspective other than conversations is treated as projects here and in both icon
    // functions.
    return perspective == SidebarPerspective::conversations ? L("对话") : L("项目");
}

QString sidebarperspective::icon(SidebarPerspective perspective)
{
    return perspective == SidebarPerspective::conversations ? QStringLiteral("bubble.left.and.bubble.right")
                                                            : QStringLiteral("folder");
}

QString sidebarperspective::activeIcon(SidebarPerspective perspective)
{
    return perspective == SidebarPerspective::conversations ? QStringLiteral("bubble.left.and.bubble.right.fill")
                                                            : QStringLiteral("folder.fill");
}

namespace sidebar {
SidebarSort effectiveSort(SidebarSort stored, bool libraryValuesSupported)
{
    // Without library-value support, a stored custom sort falls back to updated; every other sort
    // passes through unchanged.
    if (stored == SidebarSort::custom && !libraryValuesSupported)
        return SidebarSort::updated;
    return stored;
}

SidebarInputs derive(const SidebarSource &source, const SidebarViewState &view, const QDateTime &now)
{
    SidebarInputs out;
    // Every later match uses the trimmed query, so a query of only spaces counts as empty.
    out.trimmedQuery = view.query.trimmed();
    const QString &q = out.trimmedQuery;

    for (const ProjectGroup &group : source.projects) {
        auto matched = group.matching(q);
        // Groups with no match are skipped, and the ungrouped group never appears among the
        // matches even when it matches.
        if (matched && !matched->isUngrouped())
            out.matches.append(std::move(*matched));
    }
    // With no query, the source's precomputed hints are used; otherwise the hints are derived from
    // the matched groups only.
    out.hints = q.isEmpty() ? source.projectHints : ProjectGroup::directoryHints(out.matches);

    QList<Conversation> searched;
    if (q.isEmpty()) {
        searched = source.sessions;
    } else {
        // This is a case-insensitive substring search over the title, the preview and the project
        // display name.
        for (const Conversation &c : source.sessions)
            if (c.title.contains(q, Qt::CaseInsensitive) || c.preview.contains(q, Qt::CaseInsensitive) ||
                c.projectDisplayName().contains(q, Qt::CaseInsensitive))
                searched.append(c);
    }

    // Marks stay empty without library-value support, so a mark filter then leaves no matching
    // conversations and no mark counts.
    if (source.libraryValuesSupported)
        out.marks = source.library.marks;
    const SidebarSort sort = effectiveSort(view.sort, source.libraryValuesSupported);
    const SidebarArrangement arrangement{view.grouping, sort, view.direction, view.markFilter};

    if (!view.markFilter) {
        out.matchingConversations = searched;
    } else {
        for (const Conversation &c : searched) {
            const auto mark = out.marks.constFind(c.id);
            if (mark != out.marks.constEnd() && *mark == *view.markFilter)
                out.matchingConversations.append(c);
        }
    }

    // Pinned and unpinned rows are references into the matching list: the
    // whole library is not copied once per step.
    out.rowSource = std::make_shared<const QList<Conversation>>(out.matchingConversations);
    // The pointers point into rowSource, which out holds through a shared pointer, so they stay
    // valid for as long as out keeps it.
    QList<ConversationRef> pinned, unpinned;
    unpinned.reserve(out.rowSource->size());
    for (const Conversation &c : *out.rowSource)
        (source.library.pinnedSessions.contains(c.id) ? pinned : unpinned).append(&c);
    // Pinned rows are ordered by the same arrangement with the library's order and then converted
    // back to values.
    out.pinnedConversations = conversationValues(arrangement.orderedRefs(pinned, source.library.order));

    QHash<QString, InboxLane> lanes;
    // Inbox lanes are computed only for status grouping; other groupings pass an empty map.
    if (view.grouping == SidebarGrouping::status)
        lanes = SidebarArrangement::lanes(source.focus, source.accountID, source.running, source.waiting);

    const bool searching = !q.isEmpty();
    // The lambda captures the search flag and a copy of nested, so it refers to nothing in this
    // frame.
    const auto nested = source.nested;
    out.sections = arrangement.sectionRefs(unpinned, out.marks, source.library.order, lanes, now,
                                           [searching, nested](const QList<ConversationRef> &rows) {
                                               QStringList ids;
                                               ids.reserve(rows.size());
                                               // While searching, or when there is no nested
                                               // function, a section keeps the arrangement's order;
                                               // otherwise its ids follow the order nested returns.
                                               if (searching || !nested) {
                                                   for (ConversationRef c : rows)
                                                       ids.append(c->id);
                                                   return ids;
                                               }
                                               for (const Conversation &c : nested(conversationValues(rows)))
                                                   ids.append(c.id);
                                               return ids;
                                           });

    // Counts run over all sessions and ignore the query and the mark filter, so each mark's count
    // stays the same while searching.
    for (const Conversation &c : source.sessions) {
        const auto mark = out.marks.constFind(c.id);
        if (mark != out.marks.constEnd())
            out.markCounts[*mark] += 1;
    }

    // The custom list is built from all sessions with date grouping, descending direction and no
    // filter, whatever the view's other settings are.
    if (sort == SidebarSort::custom) {
        const SidebarArrangement custom{SidebarGrouping::date, SidebarSort::custom, SidebarDirection::descending,
                                        std::nullopt};
        out.customOrder = custom.ordered(source.sessions, source.library.order);
    }

    out.showsProjects = view.perspective == SidebarPerspective::projects;
    out.showsConversations = view.perspective == SidebarPerspective::conversations;
    return out;
}

qint64 inboxCount(const std::optional<FocusInbox> &focus)
{
    // The badge comes first, then the inbox's waiting count, then counts.needsYou; no focus gives
    // 0.
    if (!focus)
        return 0;
    if (focus->badge)
        return *focus->badge;
    if (focus->inbox)
        return focus->inbox->waiting;
    return focus->counts.needsYou;
}

QString inboxTitle(qint64 count)
{
    // A count of zero or below shows the bare title.
    if (count >= 1)
        return L("收件箱") + QStringLiteral(" · ") + QString::number(count);
    return L("收件箱");
}

QString recordsTitle(qint64 attentionCount)
{
    // Unlike inboxTitle, the count is appended even when it is 0.
    return L("待处理与发送记录") + QStringLiteral(" · ") + QString::number(attentionCount);
}

QString accountTitle(const SavedHost &host, const std::optional<Account> &account, const QString &currentHostTitle)
{
    // The account's name shows only for a host with a CLI account id and a known account;
    // otherwise the host's own title shows.
    if (host.cliAccountID && account)
        return account->isAPIService() ? account->apiTitle() : account->label;
    return currentHostTitle;
}

QString planText(const std::optional<Account> &account, const std::optional<QString> &model)
{
    // No account gives CLI. An API service gives its line for the model, or else its billing line.
    // Otherwise the display plan is used, then the engine's product name when signed in, and last
    // the sign-in prompt.
    if (!account)
        return QStringLiteral("CLI");
    if (account->isAPIService())
        return account->apiCurrentLine(model).value_or(account->apiBillingLine());
    if (const auto plan = account->displayPlan())
        return *plan;
    if (account->signedIn)
        return AgentNames::product(account->engine);
    return L("待登录");
}

std::optional<QString> rowTime(const Conversation &conversation, SidebarSort storedSort)
{
    // Takes the stored sort, so custom and updated both fall through to updatedAt, and a missing
    // prompt or start time also falls back to updatedAt.
    switch (storedSort) {
    case SidebarSort::prompt:
        return conversation.lastPromptAt ? conversation.lastPromptAt : conversation.updatedAt;
    case SidebarSort::created:
        return conversation.startedAt ? conversation.startedAt : conversation.updatedAt;
    default:
        return conversation.updatedAt;
    }
}

QSet<QString> idsOf(const QList<Conversation> &list)
{
    QSet<QString> ids;
    ids.reserve(list.size());
    for (const Conversation &c : list)
        ids.insert(c.id);
    return ids;
}

RowFlags conversationRow(const Conversation &conversation, const QSet<QString> &list, SidebarSort storedSort,
                         const LibrarySettings &library, bool libraryValuesSupported, const QSet<QString> &running,
                         const QHash<QString, QString> &waiting, const std::optional<QString> &selectedID,
                         bool customOrder, const QDateTime &now, bool withText)
{
    RowFlags flags;
    flags.pinned = library.pinnedSessions.contains(conversation.id);
    if (libraryValuesSupported) {
        const auto mark = library.marks.constFind(conversation.id);
        if (mark != library.marks.constEnd())
            flags.mark = *mark;
    }
    // A member: its parent is in the row's list (the workspace's membership rule).
    flags.member = conversation.parentId && list.contains(*conversation.parentId);
    flags.selected = selectedID && *selectedID == conversation.id;
    const auto wait = waiting.constFind(conversation.id);
    if (wait != waiting.constEnd())
        flags.waiting = *wait;
    // A waiting conversation is never shown as live, and while it waits its row shows neither a
    // pin nor a time.
    flags.live = running.contains(conversation.id) && !flags.waiting;
    if (!flags.waiting) {
        flags.showsPin = flags.pinned;
        flags.time = rowTime(conversation, storedSort);
        // withText lets callers skip the time formatting when only the flags are needed.
        if (withText)
            flags.timeText = shortTime(flags.time, now);
    }
    // Only rows that are not members can be dragged, and only in custom order.
    flags.draggable = !flags.member && customOrder;
    return flags;
}

RowFlags projectSessionRow(const Conversation &conversation, const QList<Conversation> &groupSessions,
                           bool projectPinned, const QString &query, const LibrarySettings &library,
                           const QSet<QString> &running, const QHash<QString, QString> &waiting,
                           const std::optional<QString> &selectedID, const QDateTime &now, bool withText)
{
    RowFlags flags;
    flags.pinned = library.pinnedSessions.contains(conversation.id);
    // Rows are marked as members only when the query is empty.
    flags.member = query.isEmpty() && ConversationLibrary::isMember(conversation, groupSessions);
    flags.selected = selectedID && *selectedID == conversation.id;
    const auto wait = waiting.constFind(conversation.id);
    if (wait != waiting.constEnd())
        flags.waiting = *wait;
    flags.live = running.contains(conversation.id) && !flags.waiting;
    if (!flags.waiting) {
        // The pin is hidden when the whole project is pinned, and the time is always updatedAt,
        // whatever the sort.
        flags.showsPin = flags.pinned && !projectPinned;
        flags.time = conversation.updatedAt;
        if (withText)
            flags.timeText = shortTime(flags.time, now);
    }
    // Project rows carry no mark and are never draggable.
    return flags;
}

QString conversationsEmptyText(bool synced, const QString &trimmedQuery)
{
    // The loading text comes first, then the no-match text when there is a query, then the empty
    // text.
    if (!synced)
        return L("正在读取项目…");
    if (!trimmedQuery.isEmpty())
        return L("没有匹配的会话");
    return L("还没有会话");
}

QString projectsEmptyText(bool synced, const QString &trimmedQuery)
{
    if (!synced)
        return L("正在读取项目…");
    if (!trimmedQuery.isEmpty())
        return L("没有匹配的项目或会话");
    return L("还没有项目");
}

QString rowTooltip(const Conversation &conversation)
{
    return conversation.title + QStringLiteral(" · ") + conversation.projectDisplayName();
}

bool projectOpen(const QString &projectID, const QSet<QString> &expanded, const QString &query)
{
    // Any non-empty query opens every project, whatever was expanded.
    return expanded.contains(projectID) || !query.isEmpty();
}

QList<double> segmentWidths(const QList<double> &idealWidths, double boundsWidth, double spacing)
{
    QList<double> widths;
    const qsizetype n = idealWidths.size();
    if (n == 0)
        return widths;
    // The spacing between segments is taken off before the width is shared out, and the available
    // width is floored at 0.
    const double available = std::max(boundsWidth - spacing * double(std::max<qsizetype>(n - 1, 0)), 0.0);
    double total = 0;
    for (double w : idealWidths)
        total += w;
    // With a positive total, spare width is split evenly and a shortfall scales each ideal down.
    // E.g. ideals 60, 80 and 100 with spacing 10: bounds of 300 leave 280, giving 73.33, 93.33 and
    // 113.33; bounds of 200 leave 180, giving 45, 60 and 75. A zero total splits the width
    // equally.
    for (double ideal : idealWidths) {
        if (total <= 0)
            widths.append(available / double(n));
        else if (available >= total)
            widths.append(ideal + (available - total) / double(n));
        else
            widths.append(available * ideal / total);
    }
    return widths;
}
} // namespace sidebar

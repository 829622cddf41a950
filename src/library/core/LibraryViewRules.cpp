/*
 * Turns library state into what the library screen shows: sheet raw names, stable row ids, project
 * tiers with their rows, the overlay and error block, menus, status items, popover size and backup
 * texts. rows is the main path. It filters projects by the trimmed search and splits them into
 * pinned tiers. Then it lays out a project row followed, when open, by its conversations or by a
 * first-conversation row.
 */
#include "library/core/LibraryViewRules.h"

#include "platform/RawValues.h"
#include "text/Localization.h"

#include <algorithm>

namespace librarysheet {
namespace {
constexpr auto kRawValues = rawvalues::table<LibrarySheet>({
    {LibrarySheet::github, u"github"},
    {LibrarySheet::add, u"add"},
    {LibrarySheet::manage, u"manage"},
    {LibrarySheet::compose, u"compose"},
    {LibrarySheet::project, u"project"},
    {LibrarySheet::usage, u"usage"},
    {LibrarySheet::archive, u"archive"},
    {LibrarySheet::avatar, u"avatar"},
    {LibrarySheet::profile, u"profile"},
    {LibrarySheet::batch, u"batch"},
});
// Compilation fails unless every LibrarySheet case has an entry in the table.
static_assert(rawvalues::covers(kRawValues, allCases));
} // namespace

QString rawValue(LibrarySheet sheet)
{
    return rawvalues::rawValue(kRawValues, sheet);
}

std::optional<LibrarySheet> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kRawValues, raw);
}
} // namespace librarysheet

QString LibraryRow::id() const
{
    // The prefixes keep row kinds apart: a project row and its first-conversation row share
    // group.id, but one gets "project:" and the other "first:".
    switch (kind) {
    case Kind::project:
        return QStringLiteral("project:") + group.id;
    case Kind::firstConversation:
        return QStringLiteral("first:") + group.id;
    case Kind::conversation:
        break;
    }
    return QStringLiteral("conversation:") + conversation.id;
}

namespace libraryscreen {

QString query(const QString &search)
{
    return search.trimmed();
}

bool expanded(const std::optional<bool> &chosen, bool searching, int projectCount, const ProjectGroup &group)
{
    // Checked in order: a search opens every group, then the user's own choice wins, then a lone
    // project opens. Otherwise only a group with no sessions starts open, so that its
    // first-conversation row shows.
    if (searching)
        return true;
    if (chosen)
        return *chosen;
    if (projectCount == 1)
        return true;
    return group.sessions.isEmpty();
}

Rows rows(const RowsInput &input)
{
    Rows out;
    out.query = query(input.search);
    const bool searching = !out.query.isEmpty();
    QList<ProjectGroup> groups;
    // While searching, only groups with a match are kept, and directory hints are recomputed from
    // the kept groups that are not the ungrouped one; otherwise the given hints are used
    // unchanged.
    if (searching) {
        for (const ProjectGroup &group : input.projects)
            if (auto matched = group.matching(out.query))
                groups.append(std::move(*matched));
        QList<ProjectGroup> grouped;
        for (const ProjectGroup &group : groups)
            if (!group.isUngrouped())
                grouped.append(group);
        out.hints = ProjectGroup::directoryHints(grouped);
    } else {
        groups = input.projects;
        out.hints = input.hints;
    }
    // This counts all projects, not the filtered ones, so a search that leaves a single group does
    // not trigger the lone-project rule.
    const int projectCount = int(input.projects.size());
    for (const ProjectTierBlock &block : projecttier::split(groups, input.pinnedProjects)) {
        LibraryTier tier;
        tier.tier = block.tier;
        for (const ProjectGroup &group : block.groups) {
            // A group with no entry in expansion has no user choice, so the default rules of
            // expanded decide.
            const auto chosen = input.expansion.contains(group.id)
                                    ? std::optional<bool>(input.expansion.value(group.id))
                                    : std::nullopt;
            const bool open = expanded(chosen, searching, projectCount, group);
            tier.rows.append({LibraryRow::Kind::project, group, open, {}});
            if (!open)
                continue;
            if (group.sessions.isEmpty()) {
                tier.rows.append({LibraryRow::Kind::firstConversation, group, false, {}});
                continue;
            }
            // Search results, or a missing nested function, give the flat list; otherwise sub-task
            // members are placed under their parents.
            const QList<Conversation> list =
                searching || !input.nested ? group.sessions : input.nested(group.sessions);
            // Each conversation row carries only the group's id and location, with its sessions
            // left empty.
            for (const Conversation &conversation : list)
                tier.rows.append({LibraryRow::Kind::conversation, ProjectGroup{group.id, group.location, {}},
                                  false, conversation});
        }
        out.tiers.append(std::move(tier));
    }
    return out;
}

Overlay overlay(bool hasTiers, bool hasError, bool hasSyncError, const std::optional<Account> &account,
                bool synced, bool searching)
{
    // Checked in order: content or any error hides the overlay, then a signed-out account does,
    // then a spinner shows until synced. Only a synced, empty library chooses between no matches
    // and no projects.
    if (hasTiers || hasError || hasSyncError)
        return Overlay::none;
    if (account && !account->signedIn)
        return Overlay::none; // the sign-in button stands there instead
    if (!synced)
        return Overlay::spinner;
    return searching ? Overlay::noMatches : Overlay::noProjects;
}

std::optional<QString> errorBlock(const std::optional<QString> &error, bool hasTiers,
                                  const std::optional<QString> &syncError)
{
    if (error)
        return error;
    // The screen's own error always shows; a sync error shows only when there are no tiers.
    if (!hasTiers && syncError)
        return syncError;
    return std::nullopt;
}

bool showsSignIn(const std::optional<Account> &account)
{
    return account && !account->signedIn;
}

QString signInTitle(const Account &account)
{
    return L("登录此主机的 %@").replace(QStringLiteral("%@"), AgentNames::product(account.engine));
}

bool canCompose(const std::optional<Account> &account, bool engineInstalled)
{
    return account && account->signedIn && engineInstalled;
}

QString pollingKey(bool active, bool pathEmpty, bool noSheet)
{
    const auto word = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // For example, active with an empty path and no sheet gives "true-true-true", the only key for
    // which polls is true.
    return word(active) + u'-' + word(pathEmpty) + u'-' + word(noSheet);
}

bool polls(bool active, bool pathEmpty, bool noSheet)
{
    return active && pathEmpty && noSheet;
}

QSize popoverSize(QSize window, bool settings, int accounts)
{
    // Width is the window width less 32, clamped to 240–440. Height is the window height less 90,
    // at least 200 and at most a ceiling: 570 for settings, otherwise 76 per account plus 340,
    // capped at 560. An 800×700 window with two accounts gives 440×492; with three accounts the
    // ceiling reaches 560.
    const int width = std::min(std::max(window.width() - 32, 240), 440);
    const int ceiling = settings ? 570 : std::min(76 * accounts + 340, 560);
    const int height = std::min(std::max(window.height() - 90, 200), ceiling);
    return {width, height};
}

QList<ProjectAction> projectActions(const ProjectGroup &group, bool pinned, bool canCompose)
{
    using Kind = ProjectAction::Kind;
    QList<ProjectAction> items;
    items.append({Kind::manageSessions, L("批量管理会话"), QStringLiteral("checkmark.circle"),
                  QStringLiteral("manageProjectSessions")});
    items.append({Kind::divider, {}, {}, {}});
    const PinLook pin = pinLook(pinned);
    items.append({Kind::pin, pin.text, pin.symbol, pin.identifier});
    // Only a location starting with "/" gets the GitHub, path and compose items; the compose item
    // also carries canCompose.
    if (group.location.startsWith(u'/')) {
        items.append({Kind::github, L("GitHub 与代码评审"),
                      QStringLiteral("point.3.connected.trianglepath.dotted"),
                      QStringLiteral("projectGitHub")});
        items.append(
            {Kind::path, L("查看完整路径"), QStringLiteral("folder"), QStringLiteral("projectPath")});
        items.append({Kind::compose, L("在此项目新建对话"), QStringLiteral("square.and.pencil"),
                      QStringLiteral("projectCompose"), canCompose});
    }
    items.append({Kind::remove, L("删除工作区"), QStringLiteral("trash"), QStringLiteral("removeProject"),
                  true, true});
    return items;
}

PinLook pinLook(bool pinned)
{
    if (pinned)
        return {L("取消置顶"), QStringLiteral("pin.slash"), QStringLiteral("unpinItem")};
    return {L("置顶此项"), QStringLiteral("pin"), QStringLiteral("pinItem")};
}

QList<StatusItem> statusLine(const Conversation &conversation, bool running,
                             const std::optional<QString> &waiting)
{
    QList<StatusItem> items;
    // The waiting item comes first, and the running item is left out while waiting, so the two
    // never appear together.
    if (waiting)
        items.append({StatusItem::Kind::waiting, {}, *waiting});
    if (conversation.editor)
        items.append(
            {StatusItem::Kind::editor,
             conversation.editor->isDesktop() ? QStringLiteral("Claude Desktop") : QStringLiteral("VS Code"),
             {}});
    if (running && !waiting)
        items.append({StatusItem::Kind::running, L("执行中"), {}});
    return items;
}

bool offersDelete(const Conversation &conversation)
{
    // A desktopReadOnly value other than true does not block deleting.
    return conversation.canDelete(nullptr) && conversation.desktopReadOnly != true;
}

QString expansionValue(bool expanded)
{
    return expanded ? L("已展开") : L("已收起");
}

QString usageTitle(const std::optional<Account> &account)
{
    if (account)
        if (const auto plan = account->displayPlan(); plan && !plan->isEmpty())
            return L("套餐与用量 · ") + *plan;
    return L("套餐与用量");
}

QString backupTitle(BackupHealth health)
{
    switch (health) {
    case BackupHealth::checking:
        return L("正在检查");
    case BackupHealth::ready:
        return L("本机已就绪");
    case BackupHealth::unconfirmed:
        return L("备份状态未确认");
    case BackupHealth::pending:
        return L("有记录待备份");
    case BackupHealth::unavailable:
        return L("钥匙串暂不可用");
    case BackupHealth::empty:
        // empty falls out of the switch to the text after it, and so does any value outside the
        // listed cases.
        break;
    }
    return L("等待首次备份");
}

QString backupDetail(BackupHealth health)
{
    switch (health) {
    case BackupHealth::checking:
        return L("正在比对本机偏好与备份副本。");
    case BackupHealth::ready:
        return L("偏好设置已保存在本机钥匙串，与备份副本一致。");
    case BackupHealth::unconfirmed:
        return L("备份副本暂时无法确认，本机的偏好设置不受影响。");
    case BackupHealth::pending:
        return L("有偏好设置尚未写入备份，下次比对时会补上。");
    case BackupHealth::unavailable:
        return L("暂时读不到钥匙串，偏好设置只保存在本机。");
    case BackupHealth::empty:
        break;
    }
    return L("还没有备份记录，更改一项偏好设置后会开始备份。");
}
} // namespace libraryscreen

/*
 * Turns the batch sheet's state (tab, counts, search, account and sync status) into the strings
 * and the empty state that the widgets show; each function stands alone. Counts go through
 * QString::number before L. Row times come from the host's date string, shown in the translator's
 * locale.
 */
#include "library/core/BatchSheetLayout.h"

#include "text/Dates.h"
#include "text/Localization.h"

namespace batchsheet {

QString tabRawValue(Tab tab)
{
    return tab == Tab::active ? QStringLiteral("active") : QStringLiteral("archived");
}

QString tabTitle(Tab tab, int candidates, int archivedAndDeleted)
{
    // Only the words are translated; the count follows them as it is.
    if (tab == Tab::active)
        return L("当前会话") + QStringLiteral(" · ") + QString::number(candidates);
    if (archivedAndDeleted >= 1)
        return L("已归档") + QStringLiteral(" · ") + QString::number(archivedAndDeleted);
    return L("已归档");
}

QString subtitleScope(Tab tab, const QString &scopeTitle)
{
    return tab == Tab::active ? scopeTitle : L("已归档会话");
}

QString subtitleCount(Tab tab, int candidates, int archivedAndDeleted)
{
    // The count is chosen by tab: the active tab uses candidates, the archived tab uses
    // archivedAndDeleted.
    return L("{0} 条会话", QString::number(tab == Tab::active ? candidates : archivedAndDeleted));
}

QString searchPlaceholder(Tab tab)
{
    return tab == Tab::active ? L("搜索项目或会话") : L("搜索归档会话");
}

QString selectAllTitle(bool allVisibleSelected)
{
    return allVisibleSelected ? L("取消全选") : L("全选当前结果");
}

EmptyState emptyState(Tab tab, const QString &search, bool accountBound, bool contextIsCurrent, int visible,
                      int matchingArchived, int matchingDeleted, const std::optional<QString> &syncError)
{
    using Kind = EmptyState::Kind;
    // The archived tab decides on the two match counts alone; accountBound, visible and syncError
    // are not read.
    if (tab == Tab::archived) {
        if (matchingArchived == 0 && matchingDeleted == 0)
            return {Kind::message, QStringLiteral("archivebox"),
                    search.isEmpty() ? L("暂无归档会话") : L("没有匹配的会话"), QString()};
        return {};
    }
    // With a bound account, the active tab shows a message only when no row is visible and the
    // context is current; otherwise no empty state shows.
    if (accountBound) {
        if (visible == 0 && contextIsCurrent)
            return {Kind::message, QStringLiteral("checklist"),
                    search.isEmpty() ? L("没有可选择的会话") : L("没有匹配的会话"), QString()};
        return {};
    }
    // Before the account is bound, a sync error shows with its text as the description; otherwise
    // a spinner shows.
    if (syncError)
        return {Kind::message, QStringLiteral("wifi.exclamationmark"), L("暂时无法读取会话"), *syncError};
    return {Kind::spinner, QString(), QString(), QString()};
}

QString rowTime(const std::optional<QString> &updatedAt)
{
    const auto date = parseHostDate(updatedAt);
    // An absent or unparsable date gives an empty string, which rowDetails leaves out.
    if (!date)
        return QString();
    const QLocale locale = Translator::shared().locale();
    // The date is converted to local time first, so month, day and hour follow the device's clock.
    const QDateTime local = date->toLocalTime();
    return locale.toString(local, QStringLiteral("MM/dd ")) +
           locale.toString(local.time(), QStringLiteral("h:mm AP"));
}

QStringList rowDetails(const Conversation &conversation, bool projectScope, bool running,
                       const QHash<QString, QString> &failures)
{
    QStringList details;
    if (!projectScope)
        details.append(conversation.project());
    if (const QString time = rowTime(conversation.updatedAt); !time.isEmpty())
        details.append(time);
    if (running && !failures.contains(conversation.id))
        details.append(L("执行中"));
    return details;
}

QString progress(int processed, int total)
{
    return L("正在处理 {0} / {1}", QString::number(processed), QString::number(total));
}

QString selectionCount(int selected)
{
    return L("已选 {0} 条", QString::number(selected));
}

QString recoverableCount(int count)
{
    return L("{0} 条可恢复", QString::number(count));
}

bool showsDelete(const std::optional<Account> &account, const QList<Conversation> &chosen)
{
    // Without an account the account check is skipped. A single chosen row with desktopReadOnly
    // set hides delete for the whole selection, while an unset flag does not.
    if (account && !account->canDeleteSessions())
        return false;
    for (const Conversation &conversation : chosen)
        if (conversation.desktopReadOnly == true)
            return false;
    return true;
}

} // namespace batchsheet

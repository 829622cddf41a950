/*
 * Builds what the archived list shows from two conversation lists and a search. Each list is
 * filtered on its own, and a section is added only when rows remain, with deleted rows before
 * archived ones. The other helpers give the empty view's title, the recovery line of a deleted
 * row, and whether the opened conversation is still listed.
 */
#include "library/core/ArchivedListing.h"

#include "text/Dates.h"
#include "text/Localization.h"

namespace archivedlisting {

QList<Conversation> filtered(const QList<Conversation> &conversations, const QString &search)
{
    if (search.isEmpty())
        return conversations;
    QList<Conversation> result;
    for (const Conversation &conversation : conversations)
        if (conversation.title.contains(search, Qt::CaseInsensitive) ||
            conversation.project().contains(search, Qt::CaseInsensitive))
            result.append(conversation);
    return result;
}

QList<ArchivedSection> sections(const QList<Conversation> &recentlyDeleted,
                                const QList<Conversation> &archived, const QString &search)
{
    QList<ArchivedSection> result;
    // When no deleted conversation matches, its section is skipped. The result can then be empty,
    // which is the case emptyTitle covers.
    if (auto rows = filtered(recentlyDeleted, search); !rows.isEmpty())
        result.append({QStringLiteral("deleted"), L("最近删除 · 30 天内可恢复"), std::move(rows)});
    if (auto rows = filtered(archived, search); !rows.isEmpty())
        result.append({QStringLiteral("archived"), L("已归档"), std::move(rows)});
    return result;
}

QString emptyTitle(const QString &search)
{
    return search.isEmpty() ? L("暂无归档会话") : L("没有匹配的会话");
}

std::optional<QString> recoverLine(const Conversation &conversation)
{
    if (!conversation.recoverUntil)
        return std::nullopt;
    return L("可恢复至 ") + shortTime(conversation.recoverUntil);
}

bool openedVanished(const std::optional<QString> &openedID, const QStringList &listedIDs)
{
    // This is false when nothing is opened, even if listedIDs is empty.
    return openedID && !listedIDs.contains(*openedID);
}

} // namespace archivedlisting

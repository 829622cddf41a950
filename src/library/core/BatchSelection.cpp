/*
 * Implements the batch sheet's rules over conversation lists and id sets, with no state kept
 * between calls. A scope picks a base list; candidates narrows it by account, scope ids and
 * finished ids; visible filters it by search. The selection helpers keep the chosen ids in step
 * with the candidates. After a run, the BatchSessionResult drives the summary text, the outcome
 * kind and the failed records, which are passed back into candidates for another try.
 */
#include "library/core/BatchSelection.h"

#include "text/Localization.h"
#include "workspace/ProjectGroup.h"

#include <algorithm>

QString BatchSessionScope::id() const
{
    if (sessionIDs) {
        // Sorting makes the id independent of set order: {b, a} and {a, b} both give "recent:a,b",
        // so equal sets always give equal ids.
        QStringList ids(sessionIDs->begin(), sessionIDs->end());
        ids.sort();
        return QStringLiteral("recent:") + ids.join(QLatin1Char(','));
    }
    if (projectID)
        return *projectID;
    return QStringLiteral("all");
}

BatchSessionScope BatchSessionScope::all()
{
    return {std::nullopt, L("所有项目"), std::nullopt};
}

BatchSessionScope BatchSessionScope::project(const ProjectGroup &group)
{
    return {group.id, group.name(), std::nullopt};
}

BatchSessionScope BatchSessionScope::recent(const QList<Conversation> &conversations)
{
    QSet<QString> ids;
    for (const Conversation &conversation : conversations)
        ids.insert(conversation.id);
    return {std::nullopt, L("最近会话"), ids};
}

namespace batchselection {

QList<Conversation> baseFor(const BatchSessionScope &scope, const QList<ProjectGroup> &projects,
                            const QList<Conversation> &sessions)
{
    // Scopes without a project, recent ones included, start from every session; a recent scope's
    // ids are applied later in candidates.
    if (!scope.projectID)
        return sessions;
    for (const ProjectGroup &group : projects)
        if (group.id == *scope.projectID)
            return group.sessions;
    return {};
}

QList<Conversation> candidates(const QList<Conversation> &base, const QList<Conversation> &failedRecords,
                               const std::optional<QString> &accountID, const BatchSessionScope &scope,
                               const QSet<QString> &completed)
{
    QList<Conversation> result;
    // Without an account nothing is a candidate, failed records included.
    if (!accountID)
        return result;
    // kept deduplicates across both passes. A failed record that is already in the base is added
    // once, at its base position.
    QSet<QString> kept;
    const auto consider = [&](const Conversation &conversation) {
        if (conversation.accountId != *accountID || completed.contains(conversation.id) ||
            kept.contains(conversation.id))
            return;
        if (scope.sessionIDs && !scope.sessionIDs->contains(conversation.id))
            return;
        kept.insert(conversation.id);
        result.append(conversation);
    };
    for (const Conversation &conversation : base)
        consider(conversation);
    for (const Conversation &conversation : failedRecords)
        consider(conversation);
    return result;
}

QList<Conversation> visible(const QList<Conversation> &candidates, const QString &search)
{
    // Unlike the archived list's filter, the search is trimmed, so "  a " matches like "a".
    const QString query = search.trimmed();
    if (query.isEmpty())
        return candidates;
    QList<Conversation> result;
    for (const Conversation &conversation : candidates)
        if (conversation.title.contains(query, Qt::CaseInsensitive) ||
            conversation.project().contains(query, Qt::CaseInsensitive))
            result.append(conversation);
    return result;
}

QList<Conversation> chosen(const QList<Conversation> &candidates, const QSet<QString> &selected)
{
    QList<Conversation> result;
    for (const Conversation &conversation : candidates)
        if (selected.contains(conversation.id))
            result.append(conversation);
    return result;
}

bool allVisibleSelected(const QList<Conversation> &visible, const QSet<QString> &selected)
{
    // An empty visible list never counts as all selected, so toggledAll then inserts nothing
    // rather than deselecting.
    return !visible.isEmpty() &&
           std::all_of(visible.begin(), visible.end(),
                       [&](const Conversation &conversation) { return selected.contains(conversation.id); });
}

QSet<QString> toggledAll(const QList<Conversation> &visible, const QSet<QString> &selected)
{
    QSet<QString> result = selected;
    // The choice is made once, before the loop, and selected ids outside visible are untouched.
    // Example: visible {a,b} and selected {a,c} give {a,b,c}; toggling again gives {c}.
    const bool deselect = allVisibleSelected(visible, selected);
    for (const Conversation &conversation : visible) {
        if (deselect)
            result.remove(conversation.id);
        else
            result.insert(conversation.id);
    }
    return result;
}

QSet<QString> pruned(const QSet<QString> &selected, const QList<Conversation> &candidates)
{
    // This iterates the candidates, not the selection, so ids that are no longer candidates drop
    // out.
    QSet<QString> result;
    for (const Conversation &conversation : candidates)
        if (selected.contains(conversation.id))
            result.insert(conversation.id);
    return result;
}

ConfirmationTexts confirmation(LibraryChoice::Action action, int count)
{
    // clang-format off
    if (action == LibraryChoice::Action::deleteSession)
        return {L("删除所选会话？"),
                L("将从当前账号的主机 CLI 删除所选 {0} 条会话。恢复副本保留 30 天，可在「已归档 → 最近删除」找回。仍在运行或打开的会话会保留并显示原因。", count),
                L("删除 {0} 条会话", count), true};
    // clang-format on
    return {L("归档所选会话？"), L("将所选 {0} 条会话移至「已归档」，可以随时恢复。", count),
            L("归档 {0} 条会话", count), false};
}

QString summary(LibraryChoice::Action action, const BatchSessionResult &result)
{
    const int done = int(result.succeeded.size());
    QString text = action == LibraryChoice::Action::deleteSession ? L("已删除 {0} 条会话", done)
                                                                  : L("已归档 {0} 条会话", done);
    if (!result.failures.isEmpty())
        text += L("，{0} 条未完成", int(result.failures.size()));
    return text;
}

Outcome outcome(const BatchSessionResult &result)
{
    if (result.failures.isEmpty())
        return Outcome::success;
    // With some failures, the outcome is attention when at least one succeeded and error when none
    // did. For example, 3 succeeded and 1 failed gives attention.
    return result.succeeded.isEmpty() ? Outcome::error : Outcome::attention;
}

QList<Conversation> failedRecords(const QList<Conversation> &records, const BatchSessionResult &result)
{
    QList<Conversation> failed;
    // Walking records keeps the sending order. Failure ids with no matching record are left out.
    for (const Conversation &conversation : records)
        if (result.failures.contains(conversation.id))
            failed.append(conversation);
    return failed;
}

} // namespace batchselection

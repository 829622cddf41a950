/*
 * Pure functions behind the automations list and the automation detail. They cover search
 * filtering, merging a reloaded reply with the tasks whose switch is in flight, switching or
 * replacing a task by id, and choosing the list overlay. They also build the localized texts for
 * captions, info rows, run rows and the delete dialog through L. Every function takes its inputs
 * by value or const reference, returns a new value and keeps no state.
 */
#include "automations/core/AutomationScreenRules.h"

#include "model/PermissionMode.h"
#include "text/Localization.h"

#include <algorithm>

namespace automationlist {

QList<ScheduledTask> shown(const QList<ScheduledTask> &tasks, const QString &search)
{
    // Only an exactly empty string skips filtering; a search made of spaces still filters.
    if (search.isEmpty())
        return tasks;
    QList<ScheduledTask> out;
    for (const ScheduledTask &task : tasks) {
        // A task without a prompt can match only on its title or folder. For example, "BACK"
        // matches the title "Nightly backup".
        const bool matches = task.title.contains(search, Qt::CaseInsensitive) ||
                             (task.prompt && task.prompt->contains(search, Qt::CaseInsensitive)) ||
                             task.cwd.contains(search, Qt::CaseInsensitive);
        if (matches)
            out.append(task);
    }
    return out;
}

QList<ScheduledTask> merged(const QList<ScheduledTask> &held, const QList<ScheduledTask> &reply,
                            const QSet<QString> &toggling)
{
    QList<ScheduledTask> out;
    // The result follows the reply's order and size. `held` is consulted only for ids that are
    // toggling.
    out.reserve(reply.size());
    for (const ScheduledTask &task : reply) {
        // Linear lookup for each reply task, so the cost grows with the size of held times the
        // size of reply.
        const auto local = std::find_if(held.begin(), held.end(), [&](const ScheduledTask &candidate) {
            return candidate.id == task.id;
        });
        // A toggling id with no held copy takes the reply's version.
        if (toggling.contains(task.id) && local != held.end())
            out.append(*local);
        else
            out.append(task);
    }
    return out;
}

QList<ScheduledTask> switched(QList<ScheduledTask> tasks, const QString &id, bool enabled)
{
    // Every task with that id changes. When no task matches, the list comes back unchanged.
    for (ScheduledTask &task : tasks)
        if (task.id == id)
            task.enabled = enabled;
    return tasks;
}

QList<ScheduledTask> replaced(QList<ScheduledTask> tasks, const ScheduledTask &task)
{
    // A task whose id is not in the list is not added.
    for (ScheduledTask &held : tasks)
        if (held.id == task.id)
            held = task;
    return tasks;
}

Overlay overlay(bool loaded, const QList<ScheduledTask> &tasks, const std::optional<QString> &error,
                const QString &search)
{
    // Empty is checked first, so a search over an empty list shows the empty overlay rather than
    // noResults. An error with an empty list shows no overlay.
    if (loaded && tasks.isEmpty() && !error)
        return Overlay::empty;
    // For example, loaded tasks with search "zzz" that none contain gives noResults.
    if (loaded && !search.isEmpty() && shown(tasks, search).isEmpty())
        return Overlay::noResults;
    return Overlay::none;
}

QString caption(const ScheduledTask &task, const QList<Account> &accounts)
{
    std::optional<QString> engine;
    const auto account = std::find_if(accounts.begin(), accounts.end(), [&](const Account &candidate) {
        return candidate.id == task.accountId;
    });
    // The workspace account's short engine name wins over the label stored on the task.
    if (account != accounts.end())
        engine = account->shortEngineName();
    else
        engine = task.accountLabel;
    QStringList parts;
    // An absent or empty engine leaves only the folder; with no folder either, the caption is an
    // empty string.
    if (engine && !engine->isEmpty())
        parts.append(*engine);
    const QString folder = task.folderName();
    if (!folder.isEmpty())
        parts.append(folder);
    return parts.join(QStringLiteral(" · "));
}

QString toggleAccessibleName(const ScheduledTask &task)
{
    return task.title + QStringLiteral("，") + (task.enabled ? L("已启用") : L("已暂停"));
}

QString pausedHeader(int count)
{
    return L("已暂停 · {0}", count);
}

} // namespace automationlist

namespace automationdetail {

QList<InfoRow> infoRows(const ScheduledTask &task, const QList<Account> &accounts)
{
    QList<InfoRow> rows;
    rows.append({L("计划"), task.schedule.summary()});
    rows.append({L("时区"), task.schedule.tz});
    // The next run is listed only for an enabled task that has a next run time.
    if (task.enabled && task.nextRunAt)
        rows.append({L("下次运行"), automationtime::stamp(task.nextRunAt)});
    // The task's own pause text takes priority over the generic paused status.
    if (const auto paused = task.pauseText())
        rows.append({L("状态"), *paused});
    else if (!task.enabled)
        rows.append({L("状态"), L("已暂停")});
    const auto account = std::find_if(accounts.begin(), accounts.end(), [&](const Account &candidate) {
        return candidate.id == task.accountId;
    });
    if (account != accounts.end())
        rows.append({L("AI 账号"), account->shortEngineName() + QStringLiteral(" · ") +
                                       account->email.value_or(account->label)});
    else
        rows.append({L("AI 账号"), task.accountId});
    rows.append({L("目录"), task.cwd});
    // A stored mode that fromRawValue cannot parse adds no row.
    if (task.permissionMode)
        if (const auto mode = permissionmode::fromRawValue(*task.permissionMode))
            rows.append({L("权限"), permissionmode::title(*mode)});
    if (task.selection && task.selection->model)
        rows.append({L("模型"), ModelSelection::displayName(*task.selection->model)});
    return rows;
}

std::optional<QString> dstNote(const ScheduledTask &task)
{
    // An absent flag counts as false. Hourly schedules get no note, even in a shifting zone.
    if (!task.dstNote.value_or(false) || task.schedule.kind() == AutomationKind::hourly)
        return std::nullopt;
    return L("这个时区会调整夏令时：调整那天，凌晨 1 点到 3 点之间的时间可能跳过或运行两次。");
}

QList<AutomationRun> sortedRuns(QList<AutomationRun> runs)
{
    const auto key = [](const AutomationRun &run) {
        // The key is the start time, else the planned time, else an empty string. Sorting
        // descending as text puts runs with neither time last.
        return run.startedAt.value_or(run.scheduledAt.value_or(QString()));
    };
    // A stable sort keeps runs with equal keys in the host's order.
    std::stable_sort(runs.begin(), runs.end(),
                     [&](const AutomationRun &a, const AutomationRun &b) { return key(a) > key(b); });
    return runs;
}

QString runTitle(const AutomationRun &run)
{
    return automationtime::stamp(run.startedAt ? run.startedAt : run.scheduledAt);
}

QString runDetail(const AutomationRun &run)
{
    // The status always comes first, followed by the reason and the duration when they exist.
    QStringList parts{run.statusText()};
    if (const auto reason = run.reasonText())
        parts.append(*reason);
    if (const auto duration = run.duration())
        parts.append(*duration);
    return parts.join(QStringLiteral(" · "));
}

QString deleteTitle(const ScheduledTask &task)
{
    return L("删除「{0}」？", task.title);
}

QString deleteMessage(const ScheduledTask &task)
{
    return task.isRunning() ? L("正在进行的这次运行会先停下。之前运行产生的会话不会删除。")
                            : L("之前运行产生的会话不会删除。");
}

} // namespace automationdetail

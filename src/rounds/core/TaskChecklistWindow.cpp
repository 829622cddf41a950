/*
 * Picks which tasks the checklist shows and builds its labels from a TaskPlan: windowing when
 * collapsed, the expand title, the plan title, and per-item active and blocker lines.
 */
#include "rounds/core/TaskChecklistWindow.h"

#include "text/Localization.h"

#include <algorithm>

namespace TaskChecklistWindow {

// Example: 10 items with the first in-progress item at index 8 gives start min(7, 4) = 4, so rows
// 4 to 9. Since total ≥ 7 here, total − windowSize is at least 1.
Range visible(const TaskPlan &plan, bool expanded)
{
    const qsizetype total = plan.items.size();
    if (expanded || total < expandThreshold)
        return {0, total};
    qsizetype start = 0;
    const auto active = std::find_if(plan.items.cbegin(), plan.items.cend(), [](const TaskPlan::Item &item) {
        return item.status == u"in_progress";
    });
    if (active != plan.items.cend()) {
        const qsizetype position = active - plan.items.cbegin();
        // An in-progress item at index 0, or none at all, keeps the window at the first task.
        if (position > 0)
            start = std::min(position - 1, total - windowSize);
    }
    return {start, windowSize};
}

bool showsExpandButton(const TaskPlan &plan)
{
    return plan.items.size() >= expandThreshold;
}

QString expandTitle(const TaskPlan &plan, bool expanded)
{
    return expanded ? L("收起任务") : L("显示全部 {0} 项", plan.items.size());
}

QString title(const TaskPlan &plan)
{
    return plan.fromEarlierMessage ? L("上一条消息之前的计划") : L("任务清单");
}

// Shown only for an in-progress item whose active form exists and differs from its title.
std::optional<QString> activeLine(const TaskPlan::Item &item)
{
    if (item.status != u"in_progress" || !item.activeForm || *item.activeForm == item.title)
        return std::nullopt;
    return item.activeForm;
}

// Takes the open prerequisites from TaskPlan::blockers, prefixes each id with '#', and joins them
// after the label.
std::optional<QString> blockerLine(const TaskPlan &plan, const TaskPlan::Item &item)
{
    const QStringList blockers = plan.blockers(item);
    if (blockers.isEmpty())
        return std::nullopt;
    QStringList marked;
    marked.reserve(blockers.size());
    for (const QString &id : blockers)
        marked << u'#' + id;
    return L("等待前置任务") + QStringLiteral(" · ") + marked.join(QStringLiteral(", "));
}

} // namespace TaskChecklistWindow

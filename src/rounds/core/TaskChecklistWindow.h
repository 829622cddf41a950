#pragma once

#include "rounds/core/TaskPlan.h"

// Which tasks the checklist shows: a long plan shows a window of six tasks
// around the one in progress until the user asks for all of them.
namespace TaskChecklistWindow {
inline constexpr qsizetype windowSize = 6;
// A plan with this many tasks or more shows the expand button.
inline constexpr qsizetype expandThreshold = 7;

struct Range
{
    qsizetype first = 0;
    qsizetype count = 0;
    bool operator==(const Range &) const = default;
};

// The consecutive tasks to show: all of them when expanded or short, else
// six, starting one before the first task in progress but no later than six
// before the end, or at the first task when none is in progress.
Range visible(const TaskPlan &plan, bool expanded);
bool showsExpandButton(const TaskPlan &plan);
// "显示全部 {0} 项" or "收起任务", translated.
QString expandTitle(const TaskPlan &plan, bool expanded);
// "上一条消息之前的计划" or "任务清单", translated.
QString title(const TaskPlan &plan);
// The present-tense line under an item, or none when it adds nothing.
std::optional<QString> activeLine(const TaskPlan::Item &item);
// "等待前置任务 · #1, #2", or none when every prerequisite is done.
std::optional<QString> blockerLine(const TaskPlan &plan, const TaskPlan::Item &item);
} // namespace TaskChecklistWindow

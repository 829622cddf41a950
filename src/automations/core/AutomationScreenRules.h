#pragma once

#include "model/Account.h"
#include "model/Automation.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The decisions of the automations list and the automation detail, pure so
// that tests call them without widgets.
namespace automationlist {
// The tasks the list shows: all for an empty search (spaces count as a
// search), else those whose title, prompt or folder contains the text,
// ignoring case; always in the host's order.
QList<ScheduledTask> shown(const QList<ScheduledTask> &tasks, const QString &search);
// A loaded reply merged with what is held: a task whose switch is still in
// flight keeps its local copy; tasks the reply lacks are dropped.
QList<ScheduledTask> merged(const QList<ScheduledTask> &held, const QList<ScheduledTask> &reply,
                            const QSet<QString> &toggling);
// `tasks` with the task of `id` switched to `enabled`; unchanged without one.
QList<ScheduledTask> switched(QList<ScheduledTask> tasks, const QString &id, bool enabled);
// `tasks` with the task of the returned one's id replaced by it.
QList<ScheduledTask> replaced(QList<ScheduledTask> tasks, const ScheduledTask &task);

enum class Overlay
{
    none,
    empty,
    noResults
};
Overlay overlay(bool loaded, const QList<ScheduledTask> &tasks, const std::optional<QString> &error,
                const QString &search);

// The row's caption: the engine name of the task's account (the workspace's
// account, else the stored label) and the folder name, joined by " · ".
QString caption(const ScheduledTask &task, const QList<Account> &accounts);
QString toggleAccessibleName(const ScheduledTask &task);
QString pausedHeader(int count);
} // namespace automationlist

namespace automationdetail {
struct InfoRow
{
    QString label;
    QString value;
    bool operator==(const InfoRow &) const = default;
};
// The information section's labelled rows, in order.
QList<InfoRow> infoRows(const ScheduledTask &task, const QList<Account> &accounts);
// The daylight-saving note, for a task whose host says its zone shifts and
// whose schedule is not hourly.
std::optional<QString> dstNote(const ScheduledTask &task);
// Newest first by start (or planned) time compared as text; equal keys keep
// the host's order, runs without either time last.
QList<AutomationRun> sortedRuns(QList<AutomationRun> runs);
// The run row's two lines.
QString runTitle(const AutomationRun &run);
QString runDetail(const AutomationRun &run);
QString deleteTitle(const ScheduledTask &task);
QString deleteMessage(const ScheduledTask &task);
} // namespace automationdetail

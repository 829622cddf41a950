/*
 * Builds a conversation's checklist from a transcript, either by copying the host's plan or by
 * replaying finished tool calls in turn order. To-do calls replace a positional list wholesale.
 * Task calls merge changes into a table keyed by id, with a separate list that keeps first-seen
 * order. Whichever kind of call came last decides which source becomes the items. The query
 * methods then compare each item's status against the four status constants.
 */
#include "rounds/core/TaskPlan.h"

#include "text/Dates.h"
#include "text/Localization.h"

#include <QHash>

namespace {
const QString kPending = QStringLiteral("pending");
const QString kInProgress = QStringLiteral("in_progress");
const QString kCompleted = QStringLiteral("completed");
const QString kDeleted = QStringLiteral("deleted");

// Placeholder title for a task that has none yet.
QString untitled(const QString &id)
{
    return L("任务 #") + id;
}

// Changes with an empty id are ignored, and "deleted" removes the id from both the table and the
// order. An unseen id is inserted as pending with a placeholder title and appended to the order.
// After that, only fields present in the change overwrite the item. Example: blockedBy ["1"] with
// addBlockedBy ["1", "2"] gives ["1", "2"].
void merge(const TranscriptTool::TaskChange &change, QHash<QString, TaskPlan::Item> &table,
           QStringList &order)
{
    if (change.id.isEmpty())
        return;
    if (change.status && *change.status == kDeleted) {
        table.remove(change.id);
        order.removeAll(change.id);
        return;
    }
    auto found = table.find(change.id);
    if (found == table.end()) {
        found = table.insert(change.id, TaskPlan::Item{change.id, untitled(change.id), kPending, {}, {}, {}});
        order.append(change.id);
    }
    TaskPlan::Item &item = *found;
    if (change.title)
        item.title = *change.title;
    if (change.status)
        item.status = *change.status;
    if (change.activeForm)
        item.activeForm = change.activeForm;
    if (change.owner)
        item.owner = change.owner;
    if (change.blockedBy)
        item.blockedBy = *change.blockedBy;
    if (change.addBlockedBy)
        for (const QString &id : *change.addBlockedBy)
            if (!item.blockedBy.contains(id))
                item.blockedBy.append(id);
}

// Whether the plan's time lies before the prompt's. Both are compared as
// instants, so a time written with fractional seconds orders correctly
// against one without; only a time that cannot be read falls back to the
// texts.
bool before(const QString &planTime, const QString &promptTime)
{
    const std::optional<QDateTime> plan = parseHostDate(planTime);
    const std::optional<QDateTime> prompt = parseHostDate(promptTime);
    if (plan && prompt)
        return *plan < *prompt;
    return planTime < promptTime;
}
} // namespace

// Without a transcript the plan stays empty and isCurrent is false. A host plan takes precedence
// over the tool calls.
TaskPlan::TaskPlan(const std::optional<Transcript> &transcript)
{
    if (!transcript)
        return;
    if (transcript->taskPlan)
        buildFromHost(*transcript);
    else
        buildFromCalls(*transcript);
}

// Missing titles and statuses get the placeholder and "pending"; truncated is always false here.
void TaskPlan::buildFromHost(const Transcript &transcript)
{
    const Transcript::Plan &plan = *transcript.taskPlan;
    items.reserve(plan.items.size());
    for (const TranscriptTool::TaskChange &change : plan.items)
        items.append(Item{change.id, change.title.value_or(untitled(change.id)),
                          change.status.value_or(kPending), change.activeForm, change.owner,
                          change.blockedBy.value_or(QStringList())});
    closed = plan.closed;
    truncated = false;
    fromEarlierMessage = plan.fromEarlierMessage;
    // Only the newest user turn is checked. If it has no timestamp, the flag stays false.
    if (!fromEarlierMessage && plan.updatedAt) {
        for (auto it = transcript.turns.crbegin(); it != transcript.turns.crend(); ++it) {
            if (it->role != u"user")
                continue;
            if (it->timestamp)
                fromEarlierMessage = before(*plan.updatedAt, *it->timestamp);
            break;
        }
    }
}

void TaskPlan::buildFromCalls(const Transcript &transcript)
{
    QList<Item> todos;
    QHash<QString, Item> table;
    QStringList order;
    bool tableInUse = false;
    qsizetype lastUser = -1;
    qsizetype lastChange = -1;
    bool isClosed = false;

    for (qsizetype index = 0; index < transcript.turns.size(); ++index) {
        const Transcript::Turn &turn = transcript.turns.at(index);
        if (turn.role == u"user")
            lastUser = index;
        for (const TranscriptTool &call : turn.tools) {
            // Calls still running or failed are skipped; only returned or completed calls shape
            // the plan.
            if (!call.state || (*call.state != u"returned" && *call.state != u"completed"))
                continue;
            if (call.todos) {
                todos.clear();
                for (qsizetype i = 0; i < call.todos->size(); ++i) {
                    const TranscriptTool::Todo &todo = call.todos->at(i);
                    todos.append(Item{QStringLiteral("todo-") + QString::number(i),
                                      todo.title,
                                      todo.status,
                                      todo.activeForm,
                                      {},
                                      {}});
                }
                tableInUse = false;
                isClosed = false;
                lastChange = index;
            }
            // A full task list first prunes the table and the order to the ids it names, then
            // merges each change.
            if (call.tasks) {
                QSet<QString> named;
                for (const TranscriptTool::TaskChange &change : *call.tasks)
                    named.insert(change.id);
                for (auto it = table.begin(); it != table.end();)
                    it = named.contains(it.key()) ? std::next(it) : table.erase(it);
                order.removeIf([&named](const QString &id) { return !named.contains(id); });
                for (const TranscriptTool::TaskChange &change : *call.tasks)
                    merge(change, table, order);
                tableInUse = true;
                isClosed = false;
                lastChange = index;
            }
            // A single task change merges without pruning.
            if (call.task && !call.task->id.isEmpty()) {
                merge(*call.task, table, order);
                tableInUse = true;
                isClosed = false;
                lastChange = index;
            }
            // The plan stays closed until a later to-do or task change reopens it.
            if (call.closesPlan.value_or(false))
                isClosed = true;
        }
        if (turn.endOfTurn.value_or(false))
            isClosed = true;
    }

    if (tableInUse) {
        items.reserve(order.size());
        for (const QString &id : order)
            items.append(table.value(id));
    } else {
        items = todos;
    }
    // True when the last change came before the latest user turn. With no change at all (−1), it
    // is false.
    fromEarlierMessage = lastChange >= 0 && lastChange < lastUser;
    truncated = transcript.truncated;
    closed = isClosed;
}

// Counts items whose status is exactly "completed".
int TaskPlan::completed() const
{
    return int(std::count_if(items.cbegin(), items.cend(),
                             [](const Item &item) { return item.status == kCompleted; }));
}

// An id with no matching completed item counts as open, including ids not in the plan. Each lookup
// scans all items.
QStringList TaskPlan::blockers(const Item &item) const
{
    if (item.status == kCompleted)
        return {};
    QStringList open;
    for (const QString &id : item.blockedBy) {
        const bool done = std::any_of(items.cbegin(), items.cend(), [&id](const Item &other) {
            return other.id == id && other.status == kCompleted;
        });
        if (!done)
            open.append(id);
    }
    return open;
}

// A pending item's title depends on whether blockers remain. Any status outside the three known
// ones gets the last, fallback text.
QString TaskPlan::statusTitle(const Item &item) const
{
    if (item.status == kCompleted)
        return L("已完成");
    if (item.status == kInProgress)
        return L("进行中");
    if (item.status == kPending)
        return blockers(item).isEmpty() ? L("待办") : L("等待前置任务");
    return L("状态未确认");
}

// Branches exactly like statusTitle, so an item's symbol and status text always match.
QString TaskPlan::symbol(const Item &item) const
{
    if (item.status == kCompleted)
        return QStringLiteral("checkmark.circle.fill");
    if (item.status == kInProgress)
        return QStringLiteral("ellipsis.circle");
    if (item.status == kPending)
        return blockers(item).isEmpty() ? QStringLiteral("circle.dashed") : QStringLiteral("pause.circle");
    return QStringLiteral("questionmark.circle");
}

// Example: a completed item "Build" gives "- [x] Build — " followed by its statusTitle. Items are
// joined with "\n" and there is no trailing newline.
QString TaskPlan::markdown() const
{
    QStringList lines;
    lines.reserve(items.size());
    for (const Item &item : items)
        lines.append(QStringLiteral("- [") + (item.status == kCompleted ? u'x' : u' ') +
                     QStringLiteral("] ") + item.title + QStringLiteral(" — ") + statusTitle(item));
    return lines.join(u'\n');
}

/*
 * Pure helpers for the focus header, list and board, plus one QObject that keeps a count. The
 * focusheader functions choose the hint by inbox version and reduce task and warning lists.
 * PausedAutomations numbers each recount with a generation; the coroutine it starts applies its
 * result only if no later recount began and the selected host is unchanged. The focuslist
 * functions turn columns into filter chips, the picked filter and open sections. The focusboard
 * functions decide which drops are taken, track the drag target, and compare item-to-column maps
 * across renders to find a column to scroll to.
 */
#include "focus/core/FocusInboxRules.h"

#include "text/Localization.h"

#include <QPointer>
#include <QSet>
#include <cmath>

namespace focusheader {

namespace {
// A version above 1 counts as the newer model; a missing version or version 1 counts as the older
// one, so 2 gives true and 1 gives false.
bool newer(std::optional<qint64> inboxVersion)
{
    return inboxVersion && *inboxVersion > 1;
}
} // namespace

// The hint shows only while it has not been seen, and then for the newer model or when `manual` is
// exactly true; a missing or false `manual` on version 1 hides it.
bool hintVisible(std::optional<qint64> inboxVersion, std::optional<bool> manual, bool hintSeen)
{
    return !hintSeen && (newer(inboxVersion) || manual == true);
}

QString hintText(std::optional<qint64> inboxVersion, bool board)
{
    // Four texts in all: the newer or older model, each in a board form and a list form.
    if (newer(inboxVersion))
        return board ? L("拖到「放着」明早再看，拖到底部「最近」就收起")
                     : L("右滑：处理完了　左滑：明早 9 点再看");
    return board ? L("把卡片拖到「等你」「等别人」「稍后」「跟进中」「已完结」来整理；⋯ 里还能加备注。")
                 : L("右滑：处理完了；左滑：稍后到明早 9 点。长按或 ⋯ "
                     "还能选别的时间、标「等我处理」「等别人」、加备注。");
}

// A task counts only when it is disabled and has a pause text; an enabled task with a text, or a
// disabled one without, is not counted.
int pausedCount(const QList<ScheduledPause> &tasks)
{
    return int(std::count_if(tasks.begin(), tasks.end(),
                             [](const ScheduledPause &task) { return !task.enabled && task.pauseText; }));
}

// The first occurrence keeps its place: messages a, b, a give a, b. The membership check scans the
// list each time.
QStringList distinctWarnings(const QList<FocusInbox::Warning> &warnings)
{
    QStringList messages;
    for (const FocusInbox::Warning &warning : warnings)
        if (!messages.contains(warning.message))
            messages.append(warning.message);
    return messages;
}

} // namespace focusheader

PausedAutomations::PausedAutomations(std::function<std::optional<QString>()> selectedHost, QObject *parent)
    : QObject(parent), m_selectedHost(std::move(selectedHost))
{}

void PausedAutomations::setPaused(int paused)
{
    // The signal fires only on a real change, so repeated zero counts emit nothing.
    if (paused == m_paused)
        return;
    m_paused = paused;
    emit pausedChanged();
}

void PausedAutomations::recount(Fetch fetch)
{
    // The generation is bumped before the early return, so a run still pending from an earlier
    // recount is discarded even when this call only resets the count to zero.
    const quint64 generation = ++m_generation;
    if (!fetch) {
        setPaused(0);
        return;
    }
    // The host is captured now; `run` compares it with the selected host once the fetch returns.
    // The returned task is not awaited.
    run(std::move(fetch), m_selectedHost ? m_selectedHost() : std::nullopt, generation);
}

QCoro::Task<> PausedAutomations::run(Fetch fetch, std::optional<QString> host, quint64 generation)
{
    // The guard lets the coroutine notice that the object was destroyed while it waited.
    QPointer<PausedAutomations> self(this);
    int paused = 0;
    try {
        // Any failure of the fetch yields zero paused tasks rather than keeping the old count.
        paused = focusheader::pausedCount(co_await fetch());
    } catch (...) {
        paused = 0;
    }
    // A newer count was asked for, or the host the count belongs to is no
    // longer the selected one.
    if (!self || generation != m_generation || (m_selectedHost ? m_selectedHost() : std::nullopt) != host)
        co_return;
    setPaused(paused);
}

namespace focuslist {

QList<FocusColumn> columnsWithItems(const QList<FocusColumn> &columns)
{
    QList<FocusColumn> kept;
    for (const FocusColumn &column : columns)
        if (!column.items.isEmpty())
            kept.append(column);
    return kept;
}

QString picked(const QString &filter, const QString &search, const QList<FocusColumn> &columns)
{
    // A search always shows every column. Otherwise the filter is kept only if some column has
    // that id: "lane-stuck" with no such column falls back to "all".
    if (!search.isEmpty() || columns.isEmpty())
        return all;
    for (const FocusColumn &column : columns)
        if (column.id == filter)
            return filter;
    return all;
}

QList<FocusColumn> shown(const QList<FocusColumn> &columns, const QString &picked)
{
    if (picked == all)
        return columns;
    QList<FocusColumn> kept;
    for (const FocusColumn &column : columns)
        if (column.id == picked)
            kept.append(column);
    return kept;
}

QList<FilterChip> chips(const QList<FocusColumn> &given, const FocusInbox::Inbox &inbox, bool everyColumn)
{
    // The "all" chip is always filled. Without `everyColumn` its count sums the given columns'
    // totals except "resolved" and "closed", then four lane chips take their counts from the inbox
    // and are filled when above zero, then each non-lane column is added.
    QList<FilterChip> chips;
    FilterChip first{all, L("全部"), std::nullopt, true};
    if (!everyColumn) {
        qint64 sum = 0;
        for (const FocusColumn &column : given)
            if (column.id != u"resolved" && column.id != u"closed")
                sum += column.total;
        first.count = sum;
    }
    chips.append(first);
    if (everyColumn) {
        for (const FocusColumn &column : given)
            chips.append({column.id, column.title, column.total, !column.items.isEmpty()});
        return chips;
    }
    const QList<std::pair<QString, QString>> lanes{{QStringLiteral("lane-waiting"), L("等你")},
                                                   {QStringLiteral("lane-stuck"), L("卡住")},
                                                   {QStringLiteral("lane-running"), L("在跑")},
                                                   {QStringLiteral("lane-review"), L("做完待看")}};
    const QList<qint64> counts{inbox.waiting, inbox.stuck, inbox.running, inbox.review};
    for (int i = 0; i < lanes.size(); ++i)
        chips.append({lanes[i].first, lanes[i].second, counts[i], counts[i] > 0});
    for (const FocusColumn &column : given)
        if (!column.id.startsWith(QStringLiteral("lane-")))
            chips.append({column.id, column.title, column.total, column.total > 0});
    return chips;
}

QString chipObjectName(const QString &id)
{
    // Every "lane-" is removed, so "lane-waiting" becomes "focusFilter-waiting".
    return QStringLiteral("focusFilter-") + QString(id).remove(QStringLiteral("lane-"));
}

QString chipAccessibleName(const FilterChip &chip)
{
    // A count of zero is still spoken, as "title 0"; only a missing count leaves the title alone.
    return chip.count ? chip.title + u' ' + QString::number(*chip.count) : chip.title;
}

bool chipTakesTap(const FilterChip &chip, const QString &picked)
{
    return chip.filled && chip.id != picked;
}

QString emptyText(const QString &search, bool handled)
{
    // A search takes precedence over `handled`, so a search with no match never shows the handled
    // text.
    if (!search.isEmpty())
        return L("没有匹配的任务");
    if (handled)
        return L("都处理完了") + u'\n' + L("需要你批准、回答或核对的事会出现在这里。");
    return L("等你拍板的事、在跑的任务、你标记的会话都会出现在这里");
}

QString sectionPreferenceKey(const QString &columnId)
{
    // Any id other than "closed" maps to the resolved preference.
    return columnId == u"closed" ? closedKey : resolvedKey;
}

bool sectionOpen(const FocusColumn &column, bool picked, bool preference, const QString &search)
{
    // A section is open if any one holds: it is picked, it never collapses, the stored preference
    // is set, or a search is active.
    return picked || !column.collapses || preference || !search.isEmpty();
}

QString sectionObjectName(const QString &columnId)
{
    return QStringLiteral("focusSection-") + QString(columnId).remove(QStringLiteral("lane-"));
}

bool drawerOpen(bool resolvedExpanded, const QString &search)
{
    return resolvedExpanded || !search.isEmpty();
}

} // namespace focuslist

namespace focusboard {

int columnWidthAt(double textScale)
{
    // A zero or negative scale falls back to 1; a scale of 1.25 gives 292 × 1.25 = 365.
    return int(std::lround(columnWidth * (textScale > 0 ? textScale : 1.0)));
}

bool showsBoard(int width)
{
    // The threshold is inclusive: exactly 860 shows the board.
    return width >= boardWidth;
}

QString columnKey(const QString &columnId)
{
    return QString(columnId).remove(QStringLiteral("lane-"));
}

namespace {
std::optional<FocusInboxItem> findIn(const QList<FocusInboxItem> &items, const QString &id)
{
    for (const FocusInboxItem &item : items)
        if (item.id == id)
            return item;
    return std::nullopt;
}
} // namespace

std::optional<FocusInboxItem> columnDrop(const FocusColumn &column, const FocusInbox &focus,
                                         const std::optional<QString> &text)
{
    // The desk's items are searched first, then the flat items. A column without a drop kind, a
    // missing text, an unknown id, or an item already in the target column are all refused.
    if (!column.drop || !text)
        return std::nullopt;
    std::optional<FocusInboxItem> item;
    if (focus.desk)
        item = findIn(focus.desk->allItems(), *text);
    if (!item)
        item = findIn(focus.items, *text);
    if (!item || findIn(column.items, *text))
        return std::nullopt;
    return item;
}

std::optional<FocusInboxItem> drawerDrop(const FocusInbox &focus, const std::optional<QString> &text)
{
    // Only the newer model's desk can be dropped on the drawer, and an item already settled is
    // refused.
    if (!text || !focus.desk)
        return std::nullopt;
    const auto item = findIn(focus.desk->allItems(), *text);
    if (!item || findIn(focus.desk->settled, *text))
        return std::nullopt;
    return item;
}

std::optional<QString> entered(const std::optional<QString> &target, const FocusColumn &column)
{
    // Entering a column without a drop kind keeps the previous target, so a drag over such a
    // column still points at the last droppable one.
    return column.drop ? std::optional<QString>(column.id) : target;
}

std::optional<QString> left(const std::optional<QString> &target, const QString &columnId)
{
    // Leaving clears the target only if it is that column, so leaving the old column after
    // entering the next one keeps the new target.
    return target == columnId ? std::nullopt : target;
}

QHash<QString, QString> columnMap(const QList<FocusColumn> &columns)
{
    QHash<QString, QString> map;
    for (const FocusColumn &column : columns)
        for (const FocusInboxItem &item : column.items)
            if (!map.contains(item.id))
                map.insert(item.id, column.id);
    return map;
}

std::optional<QString> movedColumn(const QHash<QString, QString> &before,
                                   const QHash<QString, QString> &after)
{
    if (before.isEmpty() || before == after)
        return std::nullopt;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const auto old = before.constFind(it.key());
        if (old != before.constEnd() && *old != it.value())
            return it.value();
    }
    return std::nullopt;
}

bool drawerExpanded(bool drawerOpen, const QString &search)
{
    return !search.isEmpty() || drawerOpen;
}

} // namespace focusboard

/*
 * Turns an inbox into board columns for both inbox models, and runs card actions with error and
 * haptic feedback. For the older model, `all` fills one column per lane and then five bucket
 * columns, and keeps any item already shown in a lane out of the buckets. For the desk, all138
 * builds the you, running and parked columns, and settled138 builds the recent and ended segments.
 * A non-empty search replaces the stored lists with matching items. focusRun clears the error,
 * starts a haptic operation and then runs the action, which reports success or failure.
 */
#include "focus/core/FocusColumns.h"

#include "feedback/FriendlyError.h"
#include "focus/core/FocusPresentation.h"
#include "focus/core/SnoozeChoice.h"
#include "model/HostError.h"
#include "outbox/HapticOperation.h"
#include "text/Localization.h"

#include <QPointer>
#include <QSet>
#include <QUuid>

namespace {
// An empty search keeps every item, so callers need not test for it.
QList<FocusInboxItem> searched(const QList<FocusInboxItem> &items, const QString &search)
{
    if (search.isEmpty())
        return items;
    QList<FocusInboxItem> kept;
    for (const FocusInboxItem &item : items)
        if (focuspresent::matches(item, search))
            kept.append(item);
    return kept;
}

// Keeps only items whose foldedUnder is unset, so folded items get no card of their own.
QList<FocusInboxItem> topLevel(const QList<FocusInboxItem> &items)
{
    QList<FocusInboxItem> kept;
    for (const FocusInboxItem &item : items)
        if (!item.foldedUnder)
            kept.append(item);
    return kept;
}

struct BucketColumn
{
    FocusBucket bucket;
    QString title;
    FocusDrop drop;
    QString hint;
    bool collapses;
    bool showsStatus;
};
} // namespace

// Lanes come first, in inboxlane::allCases order, then the buckets in the table's order. Every
// lane and bucket gets a column even when it is empty; the board description does the filtering.
QList<FocusColumn> FocusColumn::all(const FocusInbox &focus, const FocusInboxIndex &index,
                                    const QString &search)
{
    // Only computed when searching; without a search, the prebuilt index supplies each list.
    const QList<FocusInboxItem> matched =
        search.isEmpty() ? QList<FocusInboxItem>() : searched(focus.items, search);
    QList<FocusColumn> columns;
    QSet<QString> inLanes;
    for (InboxLane lane : inboxlane::allCases) {
        const QString raw = inboxlane::rawValue(lane);
        FocusColumn column;
        if (!search.isEmpty()) {
            for (const FocusInboxItem &item : matched)
                if (item.lane == raw)
                    column.items.append(item);
        } else {
            column.items = index.byLane.value(raw);
        }
        // Without a search, the total is the inbox's own lane count when present, and it never
        // drops below the cards held. For example, an inbox count of 40 with 25 indexed items
        // gives 40, while a search finding 3 gives 3.
        const qint64 count = search.isEmpty() && focus.inbox ? inboxlane::count(lane, *focus.inbox)
                                                             : qint64(column.items.size());
        column.total = qMax(count, qint64(column.items.size()));
        column.id = QStringLiteral("lane-") + raw;
        column.title = inboxlane::title(lane);
        if (lane == InboxLane::waiting) {
            column.drop = FocusDrop::todo;
            column.emptyHint = L("拖到这里：等我处理");
        } else {
            column.emptyHint = L("没有");
        }
        // Records lane items so the bucket pass below can skip them.
        for (const FocusInboxItem &item : std::as_const(column.items))
            inLanes.insert(item.id);
        columns.append(std::move(column));
    }
    const BucketColumn buckets[] = {
        {FocusBucket::waitingOthers, L("等别人"), FocusDrop::waitingOthers, L("拖到这里：在等别人回复"),
         false, false},
        {FocusBucket::later, L("稍后"), FocusDrop::later, L("拖到这里：明早 9 点再提醒"), false, false},
        {FocusBucket::following, L("跟进中"), FocusDrop::follow, L("拖到这里：跟进"), false, true},
        {FocusBucket::resolved, L("已完结"), FocusDrop::done, L("拖到这里：处理完了"), true, true},
        {FocusBucket::closed, L("已结束"), FocusDrop::close, L("拖到这里：结束"), true, true},
    };
    for (const BucketColumn &b : buckets) {
        const QString raw = focusbucket::rawValue(b.bucket);
        QList<FocusInboxItem> candidates;
        if (!search.isEmpty()) {
            for (const FocusInboxItem &item : matched)
                if (item.bucket == raw)
                    candidates.append(item);
        } else {
            candidates = index.byBucket.value(b.bucket);
        }
        FocusColumn column;
        column.id = raw;
        column.title = b.title;
        column.drop = b.drop;
        column.emptyHint = b.hint;
        column.collapses = b.collapses;
        column.showsStatus = b.showsStatus;
        // A bucket keeps only items with no lane that are not already in a lane column, so each
        // card shows once. Its total is the kept count.
        for (const FocusInboxItem &item : std::as_const(candidates))
            if (!item.lane && !inLanes.contains(item.id))
                column.items.append(item);
        column.total = column.items.size();
        columns.append(std::move(column));
    }
    return columns;
}

QList<FocusColumn> FocusColumn::all138(const FocusInbox &focus, const QString &search)
{
    // Without a desk, falls back to the lane-and-bucket columns, built from a fresh index of this
    // inbox.
    if (!focus.desk)
        return all(focus, FocusInboxIndex(focus), search);
    const InboxDesk &desk = *focus.desk;
    // Each desk list is reduced to top-level cards first, then searched.
    auto pick = [&search](const QList<FocusInboxItem> &items) { return searched(topLevel(items), search); };

    FocusColumn you;
    you.id = QStringLiteral("you");
    you.title = L("等你");
    const QList<FocusInboxItem> act = pick(desk.act);
    const QList<FocusInboxItem> read = pick(desk.read);
    const QList<FocusInboxItem> todo = pick(desk.todo);
    you.items = act + read + todo;
    you.sections = {{QStringLiteral("act"), L("要你动手"), act},
                    {QStringLiteral("read"), L("做完待看"), read},
                    {QStringLiteral("todo"), L("你的待办"), todo}};
    you.total = focus.badge.value_or(act.size());
    you.emptyHint = L("没有等你的事");

    FocusColumn running;
    running.id = QStringLiteral("running");
    running.title = L("在跑");
    running.items = pick(desk.running);
    running.total = running.items.size();
    running.emptyHint = L("没有在跑的任务");

    FocusColumn parked;
    parked.id = QStringLiteral("parked");
    parked.title = L("放着");
    parked.items = pick(desk.parked);
    parked.total = parked.items.size();
    parked.drop = FocusDrop::parked;
    parked.emptyHint = L("把卡拖到这里，明早 9 点再看");
    return {you, running, parked};
}

QList<FocusColumn> FocusColumn::settled138(const FocusInbox &focus, const QString &search)
{
    if (!focus.desk)
        return {};
    QList<FocusInboxItem> recent;
    QList<FocusInboxItem> ended;
    // Settled top-level items are split by `ended`: ended ones go to the ended segment and the
    // rest to recent.
    for (const FocusInboxItem &item : topLevel(focus.desk->settled))
        (item.ended ? ended : recent).append(item);
    // Each segment shows at most the first 20 matching cards, but its total is set before the
    // search and the cap. For example, 35 recent items with no search show 20 cards with a total
    // of 35.
    auto capped = [&search](const QList<FocusInboxItem> &items) {
        return searched(items, search).mid(0, 20);
    };

    FocusColumn recentColumn;
    recentColumn.id = QStringLiteral("recent");
    recentColumn.title = L("最近");
    recentColumn.total = recent.size();
    recentColumn.items = capped(recent);
    recentColumn.drop = FocusDrop::settled;
    recentColumn.emptyHint = L("拖到这里就收起");
    recentColumn.showsStatus = true;

    FocusColumn endedColumn;
    endedColumn.id = QStringLiteral("ended");
    endedColumn.title = L("已结束");
    endedColumn.total = ended.size();
    endedColumn.items = capped(ended);
    endedColumn.emptyHint = L("没有");
    endedColumn.showsStatus = true;
    return {recentColumn, endedColumn};
}

namespace {
// Takes error, action and operation by value so they live in the coroutine frame after focusRun
// returns. Success finishes the haptic with selection. Any exception, including non-std ones,
// becomes a friendly message for the sink and is also reported to the operation.
QCoro::Task<> runFocusAction(FocusErrorSink error, std::function<QCoro::Task<>()> action,
                             HapticOperation operation)
{
    try {
        co_await action();
        operation.finish(HapticKind::selection);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (error)
            error(FriendlyError::message(failure));
        operation.fail(failure);
    }
}
} // namespace

// The earlier error is cleared before the action starts, so the sink shows only this run's
// failure. Each run gets a haptic operation with a fresh UUID, and the task is started without
// being awaited.
void focusRun(FocusErrorSink error, std::function<QCoro::Task<>()> action)
{
    if (error)
        error(std::nullopt);
    HapticOperation operation(QUuid::createUuid().toString(QUuid::WithoutBraces), false);
    runFocusAction(std::move(error), std::move(action), std::move(operation));
}

/*
 * Derives the text lines of a card's row from a single inbox item: ended, held and context lines,
 * the reason slot and the footer texts. reasonSlot decides the reason line; for items that tell
 * their own reason it tries reason138 first and only then falls back to the snooze, question and
 * why-or-preview rules shared with older items. Nothing here keeps state; snooze dates are worded
 * by the caller's `label` function.
 */
#include "focus/core/FocusRowLines.h"

#include "focus/core/FocusPresentation.h"
#include "model/EngineStyle.h"
#include "text/Localization.h"

namespace focusrow {

QString endedLine(const FocusInboxItem::Ended &ended)
{
    if (ended.kind == u"archived")
        return L("已结束 · 已归档");
    if (ended.kind == u"deleted")
        return L("已结束 · 已删除");
    if (ended.kind == u"gone")
        return L("已结束 · 已移除");
    // An ended kind outside the three named ones gets the bare ended wording with no detail.
    return L("已结束");
}

std::optional<QString> heldLine(const FocusInboxItem &item)
{
    if (!item.isHeld())
        return std::nullopt;
    const std::optional<QString> mark = item.heldMark();
    // A held item with no mark gets its own wording instead of a mark-based one.
    if (!mark)
        return L("你的标记先放一边：它现在需要你");
    const QString &held = *mark;
    const QString dot = QStringLiteral(" · ");
    // "closed" is worded apart: the user turned reminders off and the item is waiting again.
    if (held == u"closed")
        return L("你设过不再提醒") + dot + L("现在又在等你");
    QString title;
    if (held == u"todo")
        title = L("待办");
    else if (held == u"waiting")
        title = L("等别人");
    else if (held == u"later")
        title = L("稍后");
    else if (held == u"done")
        title = L("已处理");
    // A mark outside the four known values leaves the title empty, so only the new-activity
    // wording shows and the mark is not named.
    if (title.isEmpty())
        return L("有新动静");
    return L("你标了「{0}」", title) + dot + L("有新动静");
}

std::optional<QString> contextLine(const FocusInboxItem &item)
{
    if (!item.tellsOwnReason())
        return std::nullopt;
    const QString kind = item.kind.value_or(QString());
    // This check comes before the ended check below, which would otherwise hide that an archived
    // item still waits for approval or an answer.
    if (item.ended && item.ended->kind == u"archived" && (kind == u"approve" || kind == u"answer"))
        return L("已归档，但还在等你批准");
    // Items with a job that are running or waiting on approval or an answer get no context line.
    if (item.jobId && (kind == u"running" || kind == u"approve" || kind == u"answer"))
        return std::nullopt;
    if (item.ended)
        return std::nullopt;
    // A paused count of zero or none shows nothing; a count of 3 gives the paused wording with 3
    // unsent.
    if (item.queuePaused && *item.queuePaused >= 1)
        return L("排队暂停") + QStringLiteral(" · ") + L("{0} 条没发", *item.queuePaused);
    return std::nullopt;
}

std::optional<QString> reason138(const FocusInboxItem &item,
                                 const std::function<QString(const QDateTime &)> &label)
{
    // A snoozed date wins first; a "later" item without a date falls through to the next rules.
    if (item.kind == u"later")
        if (const auto date = item.snoozeDate())
            return L("稍后 · {0}", label(*date));
    if (item.whyArgs)
        if (const auto text = item.whyArgs->text())
            return text;
    // A question shows its own lines, so neither why nor preview is used for it.
    if (item.question)
        return std::nullopt;
    if (item.why) {
        const QString why = inboxWhy(*item.why);
        // A why that words to an empty text falls back to the last message preview, which may
        // itself be none.
        if (!why.isEmpty())
            return why;
    }
    return item.lastMessagePreview;
}

bool showsEndedNotice(const FocusInboxItem &item)
{
    // Only items that don't tell their own reason, can't be opened and have ended show the notice.
    return !item.tellsOwnReason() && item.openable == false && item.ended.has_value();
}

ReasonSlot reasonSlot(const FocusInboxItem &item, const std::function<QString(const QDateTime &)> &label)
{
    ReasonSlot slot;
    // When reason138 yields none for such an item, the older rules below still run.
    if (item.tellsOwnReason())
        if (const auto text = reason138(item, label)) {
            slot.kind = ReasonSlot::Kind::text;
            slot.text = *text;
            slot.danger = item.kind == u"failed";
            // The object name's prefix picks ended over snoozed over the general why.
            const QString prefix = item.ended              ? QStringLiteral("focusEnded-")
                                   : item.kind == u"later" ? QStringLiteral("focusSnoozed-")
                                                           : QStringLiteral("focusWhy-");
            slot.objectName = prefix + item.session.id;
            return slot;
        }
    // The older model's snooze reason shows its date the same way as reason138's "later" case.
    if (item.reason == u"snoozed")
        if (const auto date = item.snoozeDate()) {
            slot.kind = ReasonSlot::Kind::text;
            slot.text = L("稍后 · {0}", label(*date));
            slot.objectName = QStringLiteral("focusSnoozed-") + item.session.id;
            return slot;
        }
    if (item.question) {
        slot.kind = ReasonSlot::Kind::question;
        return slot;
    }
    std::optional<QString> text;
    // A why takes precedence over the preview here even when inboxWhy words it to an empty text,
    // which then fills the slot as is.
    if (item.why)
        text = inboxWhy(*item.why);
    else if (item.lastMessagePreview)
        text = item.lastMessagePreview;
    if (text) {
        slot.kind = ReasonSlot::Kind::text;
        slot.text = *text;
        // On this path the object name stays empty, so the line carries none.
        slot.danger = item.reason == u"job_failed";
    }
    return slot;
}

QString projectText(const FocusInboxItem &item, bool showsAccount)
{
    const QString project = item.session.projectDisplayName();
    // With the account shown the text is the account label, a dot separator, then the project
    // name.
    return showsAccount ? item.accountLabel + QStringLiteral(" · ") + project : project;
}

std::optional<QString> relayText(const FocusInboxItem &item)
{
    // A chain of fewer than two segments has no handoff to report.
    if (!item.handoffChain || item.handoffChain->segmentCount < 2)
        return std::nullopt;
    // Without an agent name the engine's display name is used.
    const QString agent = item.agentName().value_or(EngineStyle(item.engine).name);
    return QStringLiteral("· ") + L("接力，现在在 {0}", agent);
}

std::optional<QString> planText(const FocusInboxItem &item)
{
    if (!item.planProgress)
        return std::nullopt;
    // Completed 2 of 5 gives "2/5".
    return QStringLiteral("%1/%2").arg(item.planProgress->completed).arg(item.planProgress->total);
}

} // namespace focusrow

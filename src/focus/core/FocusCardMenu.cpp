/*
 * Builds the menu entries a focus card shows for its item, and runs the entry a user picks.
 * focusMenu picks one of three shapes: the newer menu for items that list their exits, the older
 * menu for open items, or a single reopen entry for closed ones. Entries are plain data (text,
 * symbol, effect, optional date, state, URL or submenu). triggerFocusMenuEntry maps each effect
 * either to a FocusInboxService call run through focusRun or to one of the card's own commands.
 * Object names are built from the session id, so each card's entries stay distinct.
 */
#include "focus/core/FocusCardMenu.h"

#include "focus/core/FocusInboxService.h"
#include "focus/core/SnoozeChoice.h"
#include "model/HostError.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"

namespace {
// Packs one entry; `on` stays true and `destructive` false unless the caller changes them
// afterwards.
FocusMenuEntry entry(QString text, const char *symbol, FocusMenuEffect effect, QString objectName = {})
{
    FocusMenuEntry e;
    e.text = std::move(text);
    e.symbol = QString::fromUtf8(symbol);
    e.effect = effect;
    e.objectName = std::move(objectName);
    return e;
}

QString doneTitle(const FocusInboxItem &item)
{
    const QString held = item.held.value_or(QString());
    QString mark;
    if (held == u"todo")
        mark = L("待办");
    else if (held == u"waiting")
        mark = L("等别人");
    else if (held == u"later")
        mark = L("稍后");
    return mark.isEmpty() ? L("处理完了") : L("处理完了（去掉「{0}」）", mark);
}

// The title depends only on whether a note already exists; both titles open the card's note
// editor.
FocusMenuEntry noteEntry(const FocusInboxItem &item)
{
    return entry(item.note ? L("改备注…") : L("加备注…"), "square.and.pencil", FocusMenuEffect::editNote);
}

// One entry toggles following: `on` is the new state, so a followed item gets on=false (unfollow)
// and an unfollowed one on=true.
FocusMenuEntry followEntry(const FocusInboxItem &item)
{
    FocusMenuEntry e = item.followed ? entry(L("取消关注"), "star.slash", FocusMenuEffect::follow)
                                     : entry(L("关注"), "star", FocusMenuEffect::follow);
    e.on = !item.followed;
    return e;
}

// A remote link exists only for an item with a question and a session editor; the URL is that
// editor's control URL.
std::optional<QUrl> remoteUrl(const FocusInboxItem &item)
{
    if (!item.question || !item.session.editor)
        return std::nullopt;
    return item.session.editor->controlURL();
}

// Both menus share these entries, in this order: scheduled tasks, only for an automation when the
// window can open them, then the remote link when remoteUrl yields one.
void appendShared(QList<FocusMenuEntry> &entries, const FocusInboxItem &item, bool scheduledTasks)
{
    if (item.automation && scheduledTasks)
        entries.append(
            entry(L("打开定时任务"), "clock.arrow.circlepath", FocusMenuEffect::openScheduledTasks));
    if (const auto url = remoteUrl(item)) {
        FocusMenuEntry link = entry(L("打开官方遥控"), "arrow.up.forward.app", FocusMenuEffect::openRemote);
        link.url = *url;
        entries.append(link);
    }
}

QList<FocusMenuEntry> newerMenu(const FocusInboxItem &item, bool scheduledTasks, const QDateTime &now,
                                const QTimeZone &zone)
{
    const QString &id = item.session.id;
    const bool todoMarked = item.kind == u"todo" || item.held == u"todo";
    QList<FocusMenuEntry> entries;
    if (item.allows(QStringLiteral("done")))
        entries.append(entry(doneTitle(item), "checkmark.circle", FocusMenuEffect::done,
                             QStringLiteral("focusMenuDone-") + id));
    if (todoMarked && item.allows(QStringLiteral("clear"))) {
        FocusMenuEntry e = entry(L("取消待办"), "tray.and.arrow.up", FocusMenuEffect::todo);
        e.on = false;
        entries.append(e);
    } else if (!todoMarked && item.allows(QStringLiteral("todo"))) {
        entries.append(entry(L("待办"), "tray.and.arrow.down", FocusMenuEffect::todo));
    }
    if (item.allows(QStringLiteral("waiting"))) {
        FocusMenuEntry waiting = entry(L("等别人"), "person.2", FocusMenuEffect::submenu);
        waiting.submenu.append(entry(L("一直等"), "", FocusMenuEffect::waiting));
        // The three-day choice carries no date; its time is worked out when it is tapped.
        waiting.submenu.append(entry(L("3 天后问我"), "", FocusMenuEffect::waitingThreeDays));
        // The Monday entry appears only when snoozechoice::date yields a date for it. It reuses
        // the waiting effect with that date, while the first entry has no date and so waits with
        // no ask-again time.
        if (const auto monday = snoozechoice::date(SnoozeChoice::monday, now, zone)) {
            FocusMenuEntry e = entry(L("下周一问我"), "", FocusMenuEffect::waiting);
            e.date = monday;
            waiting.submenu.append(e);
        }
        entries.append(waiting);
    }
    if (item.allows(QStringLiteral("later"))) {
        FocusMenuEntry later = entry(L("稍后"), "clock", FocusMenuEffect::submenu);
        // Each snooze choice available now becomes an entry carrying its own date, and the
        // custom-time entry comes after all of them.
        for (const auto &[choice, date] : snoozechoice::available(now, zone)) {
            FocusMenuEntry e = entry(snoozechoice::title(choice, now, zone), "", FocusMenuEffect::later);
            e.date = date;
            later.submenu.append(e);
        }
        later.submenu.append(entry(L("选时间…"), "", FocusMenuEffect::custom));
        // For an item already in later that allows clear, a dateless later entry ends the snooze
        // at once.
        if (item.kind == u"later" && item.allows(QStringLiteral("clear")))
            later.submenu.append(entry(L("现在看"), "", FocusMenuEffect::later));
        entries.append(later);
    }
    // Ended items get no note entry. They keep the follow entry only while followed, so following
    // can still be turned off.
    if (!item.ended)
        entries.append(noteEntry(item));
    if (!item.ended || item.followed)
        entries.append(followEntry(item));
    appendShared(entries, item, scheduledTasks);
    if (item.allows(QStringLiteral("ack")))
        entries.append(entry(L("已核对，继续对话"), "checkmark.circle", FocusMenuEffect::ack));
    // One entry covers both actions. When recover is allowed its title wins, but both run the same
    // restore effect.
    if (item.allows(QStringLiteral("restore")) || item.allows(QStringLiteral("recover")))
        entries.append(entry(item.allows(QStringLiteral("recover")) ? L("找回") : L("恢复"),
                             "arrow.counterclockwise", FocusMenuEffect::restore,
                             QStringLiteral("focusRestore-") + id));
    if (item.allows(QStringLiteral("clear")) && !todoMarked && item.kind != u"later")
        entries.append(entry(L("放回收件箱"), "tray.and.arrow.down", FocusMenuEffect::backToInbox,
                             QStringLiteral("focusBack-") + id));
    if (item.allows(QStringLiteral("dismiss")))
        entries.append(entry(L("不再显示"), "eye.slash", FocusMenuEffect::dismiss,
                             QStringLiteral("focusDismiss-") + id));
    // In this menu, closing and ending a live run are the only destructive entries, and they come
    // last.
    if (item.allows(QStringLiteral("closed"))) {
        FocusMenuEntry e = entry(L("不再提醒"), "xmark.circle", FocusMenuEffect::noMoreReminders,
                                 QStringLiteral("focusClose-") + id);
        e.destructive = true;
        entries.append(e);
    }
    if (item.allows(QStringLiteral("end_live"))) {
        // The title differs for a running item. Picking the entry only calls the card's endLive
        // command, so nothing reaches the host until the card's confirmation.
        FocusMenuEntry e =
            entry(item.kind == u"running" ? L("停掉它，不再提醒…") : L("拒绝，停掉它…"), "stop.circle",
                  FocusMenuEffect::endLive, QStringLiteral("focusEndLive-") + id);
        e.destructive = true;
        entries.append(e);
    }
    return entries;
}

QList<FocusMenuEntry> olderMenu(const FocusInboxItem &item, bool manual, bool scheduledTasks,
                                const QDateTime &now, const QTimeZone &zone)
{
    const QString &id = item.session.id;
    QList<FocusMenuEntry> entries;
    if (manual) {
        const bool todo = item.isTodo();
        FocusMenuEntry todoEntry =
            todo ? entry(L("取消等我处理"), "tray.and.arrow.up", FocusMenuEffect::manualState)
                 : entry(L("等我处理"), "tray.and.arrow.down", FocusMenuEffect::manualState);
        if (!todo)
            todoEntry.state = QStringLiteral("todo");
        entries.append(todoEntry);
        const bool waiting = item.isWaitingOthers();
        FocusMenuEntry waitingEntry =
            entry(waiting ? L("不再等别人") : L("等别人"), "person.2", FocusMenuEffect::manualState);
        if (!waiting)
            waitingEntry.state = QStringLiteral("waiting_others");
        entries.append(waitingEntry);
        FocusMenuEntry later = entry(L("稍后"), "clock", FocusMenuEffect::submenu);
        for (const auto &[choice, date] : snoozechoice::available(now, zone)) {
            FocusMenuEntry e = entry(snoozechoice::title(choice, now, zone), "", FocusMenuEffect::snooze);
            e.date = date;
            later.submenu.append(e);
        }
        later.submenu.append(entry(L("自定义…"), "", FocusMenuEffect::custom));
        // A snoozed item also gets a dateless snooze entry that brings it back now.
        if (item.snoozeDate())
            later.submenu.append(entry(L("现在就回来"), "", FocusMenuEffect::snooze));
        entries.append(later);
        entries.append(noteEntry(item));
    }
    entries.append(followEntry(item));
    appendShared(entries, item, scheduledTasks);
    // A resolved item offers putting it back with on=false. Otherwise resolve appears only when
    // canResolve allows it, with `on` left true.
    if (item.bucket == focusbucket::rawValue(FocusBucket::resolved)) {
        FocusMenuEntry e = entry(L("放回收件箱"), "tray.and.arrow.down", FocusMenuEffect::resolve);
        e.on = false;
        entries.append(e);
    } else if (item.canResolve()) {
        entries.append(entry(L("处理完了"), "checkmark.circle", FocusMenuEffect::resolve,
                             QStringLiteral("focusMenuDone-") + id));
    }
    if (manual)
        entries.append(entry(L("结束"), "xmark.circle", FocusMenuEffect::noMoreReminders,
                             QStringLiteral("focusClose-") + id));
    return entries;
}
} // namespace

QList<FocusMenuEntry> focusMenu(const FocusInboxItem &item, bool manual, bool scheduledTasks,
                                const QDateTime &now, const QTimeZone &zone)
{
    // The order of these checks matters: an item that lists its exits gets the newer menu even
    // when closed, so only older-model closed items reach the single reopen entry.
    if (item.listsExits())
        return newerMenu(item, scheduledTasks, now, zone);
    if (!item.isClosed())
        return olderMenu(item, manual, scheduledTasks, now, zone);
    return {entry(L("重新打开"), "arrow.uturn.backward", FocusMenuEffect::reopen,
                  QStringLiteral("focusReopen-") + item.session.id)};
}

void triggerFocusMenuEntry(const FocusMenuEntry &entry, const FocusInboxItem &item,
                           QPointer<FocusInboxService> inbox, const FocusErrorSink &error,
                           const FocusCardCommands &commands)
{
    // Sends a service call through focusRun for its error reporting and haptics. The call is made
    // on liveFocusInbox(inbox) when the task runs.
    auto run = [&](std::function<QCoro::Task<>(FocusInboxService &)> action) {
        focusRun(error, [inbox, action]() -> QCoro::Task<> { co_await action(liveFocusInbox(inbox)); });
    };
    auto call = [](const std::function<void()> &command) {
        if (command)
            command();
    };
    // The item and the entry's fields are copied because the action lambdas capture them by value
    // and may run after the menu entry is gone.
    const FocusInboxItem it = item;
    const bool on = entry.on;
    const std::optional<QDateTime> date = entry.date;
    const std::optional<QString> state = entry.state;
    // Submenu headers do nothing themselves. Card commands run only if the card supplied them, and
    // every other effect is a host call.
    switch (entry.effect) {
    case FocusMenuEffect::submenu:
        return;
    case FocusMenuEffect::done:
        return run([it](FocusInboxService &i) { return i.done(it); });
    case FocusMenuEffect::todo:
        return run([it, on](FocusInboxService &i) { return i.todo(it, on); });
    case FocusMenuEffect::waiting:
        return run([it, date](FocusInboxService &i) { return i.waiting(it, true, date); });
    case FocusMenuEffect::waitingThreeDays: {
        // Three days from the tap, not calendar days.
        const QDateTime askAt = Clock::shared().now().addSecs(259200);
        return run([it, askAt](FocusInboxService &i) { return i.waiting(it, true, askAt); });
    }
    case FocusMenuEffect::later:
        return run([it, date](FocusInboxService &i) { return i.later(it, date); });
    case FocusMenuEffect::custom:
        return call(commands.custom);
    case FocusMenuEffect::editNote:
        return call(commands.editNote);
    case FocusMenuEffect::follow:
        return run([it, on](FocusInboxService &i) { return i.follow(it, on); });
    case FocusMenuEffect::openScheduledTasks:
        return call(commands.openScheduledTasks);
    case FocusMenuEffect::openRemote:
        if (commands.openUrl)
            commands.openUrl(entry.url);
        return;
    case FocusMenuEffect::ack:
        return run([it](FocusInboxService &i) -> QCoro::Task<> { co_await i.ack(it); });
    case FocusMenuEffect::restore:
        return run([it](FocusInboxService &i) -> QCoro::Task<> {
            // Restore needs a selected host. Without one the task throws a HostError, which
            // focusRun turns into the sink's error message.
            const std::optional<SavedHost> host = i.workspace().selected();
            if (!host)
                throw HostError(L("请先连接此主机"));
            co_await i.restore(it, *host);
        });
    case FocusMenuEffect::backToInbox:
        return run([it](FocusInboxService &i) { return i.backToInbox(it); });
    case FocusMenuEffect::dismiss:
        return run([it](FocusInboxService &i) -> QCoro::Task<> { co_await i.dismiss(it); });
    case FocusMenuEffect::noMoreReminders:
        return run([it](FocusInboxService &i) { return i.noMoreReminders(it); });
    case FocusMenuEffect::endLive:
        return call(commands.endLive);
    case FocusMenuEffect::reopen:
        return run([it](FocusInboxService &i) { return i.reopen(it); });
    case FocusMenuEffect::manualState:
        return run([it, state](FocusInboxService &i) { return i.setManualState(it, state); });
    case FocusMenuEffect::snooze:
        return run([it, date](FocusInboxService &i) { return i.snooze(it, date); });
    case FocusMenuEffect::resolve:
        return run([it, on](FocusInboxService &i) { return i.resolve(it, on); });
    }
}

/*
 * Decides what a focus card's chips and confirmation show, and runs their host commands.
 * primaryCommand and secondaryChip turn the item's main and secondary action names into commands,
 * and endLiveAlert builds the dialog shown before a run is ended. noteToSend and the snooze-range
 * helpers bound what the user enters. Each run function copies the item and sends one
 * FocusInboxService call through focusRun, so failures reach the error sink.
 */
#include "focus/core/FocusCardRules.h"

#include "focus/core/FocusCardMenu.h"
#include "focus/core/FocusInboxService.h"
#include "focus/core/SnoozeChoice.h"
#include "model/HostError.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"

#include <QTextBoundaryFinder>

namespace focuscard {

// Maps the host's main action name to a command; for example, got_it becomes repark and close
// becomes noMoreReminders. An unknown name opens the card. With no main action, the card goes back
// to the inbox only when the item offers that, and otherwise opens.
PrimaryCommand primaryCommand(const FocusInboxItem &item)
{
    if (const auto main = item.mainAction()) {
        const QString &p = *main;
        if (p == u"ack")
            return PrimaryCommand::ack;
        if (p == u"end_live")
            return PrimaryCommand::confirmEndLive;
        if (p == u"close")
            return PrimaryCommand::noMoreReminders;
        if (p == u"done")
            return PrimaryCommand::done;
        if (p == u"got_it")
            return PrimaryCommand::repark;
        if (p == u"still_waiting")
            return PrimaryCommand::stillWaiting;
        if (p == u"restore" || p == u"recover")
            return PrimaryCommand::restore;
        if (p == u"dismiss")
            return PrimaryCommand::dismiss;
        return PrimaryCommand::open;
    }
    if (item.offersBackToInbox())
        return PrimaryCommand::backToInbox;
    return PrimaryCommand::open;
}

// Only repark and later_tomorrow become chips; any other secondary action name, or none, shows no
// chip.
std::optional<SecondaryChip> secondaryChip(const FocusInboxItem &item)
{
    const std::optional<QString> secondary = item.secondaryAction();
    if (!secondary)
        return std::nullopt;
    if (*secondary == u"repark")
        return SecondaryChip{SecondaryCommand::repark, L("知道了")};
    if (*secondary == u"later_tomorrow")
        return SecondaryChip{SecondaryCommand::laterTomorrow, L("明早再看")};
    return std::nullopt;
}

double rowOpacity(const FocusInboxItem &item)
{
    // Closed cards draw at 62% opacity.
    return item.isClosed() ? 0.62 : 1.0;
}

EndLiveAlert endLiveAlert(const FocusInboxItem &item)
{
    const bool running = item.kind == u"running";
    // A missing paused-queue count counts as 0.
    const qint64 queued = item.queuePaused.value_or(0);
    EndLiveAlert alert;
    alert.title = running ? L("停掉它？") : L("拒绝，停掉它？");
    alert.message =
        running ? L("它还在跑。会先停掉这次运行；以后不再提醒你，你再开口就恢复。")
                : L("它在等你批准「{0}」。会拒绝这次请求、停掉这次运行；以后不再提醒你，你再开口就恢复。",
                    item.session.title);
    // The queue line and the two clear/keep buttons appear only when messages are queued. For
    // example, queuePaused 3 adds the line and both buttons, while 0 leaves one destructive clear
    // button.
    if (queued > 0)
        alert.message += u'\n' + L("还有 {0} 条排队消息没发。", queued);
    if (queued >= 1) {
        alert.buttons = {{L("停掉，排队也清掉"), QStringLiteral("clear"), true},
                         {L("停掉，排队留着"), QStringLiteral("keep"), false}};
    } else {
        alert.buttons = {{running ? L("停掉它") : L("拒绝，停掉它"), QStringLiteral("clear"), true}};
    }
    return alert;
}

QString noteToSend(const QString &draft)
{
    // Counts grapheme clusters rather than QChars, so a combined character or emoji is never
    // split. The loop stops after 120 boundaries, or returns the whole draft when the boundaries
    // run out first. For example, a 150-grapheme draft is cut at its 120th boundary, and a draft
    // of exactly 120 comes back whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, draft);
    int count = 0;
    qsizetype end = 0;
    while (count < 120) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return draft;
        end = next;
        ++count;
    }
    return draft.left(end);
}

QPair<QDateTime, QDateTime> customSnoozeRange(const QDateTime &now)
{
    // 120 s is two minutes, and 7775880 s is 90 × 86400 s minus 120 s.
    return {now.addSecs(120), now.addSecs(7775880)};
}

QDateTime customSnoozeStart(const QDateTime &created)
{
    // 10800 s is 3 × 3600 s.
    return created.addSecs(10800);
}

namespace {
// Shared wrapper: the service is reached through the QPointer only when the task runs, and the
// action is copied into the task.
void runOn(QPointer<FocusInboxService> inbox, const FocusErrorSink &error,
           std::function<QCoro::Task<>(FocusInboxService &)> action)
{
    focusRun(error, [inbox, action]() -> QCoro::Task<> { co_await action(liveFocusInbox(inbox)); });
}

// Takes the item by value because it is moved into restore after the host check. A missing
// selected host throws HostError, which focusRun reports.
QCoro::Task<> restoreOnSelected(FocusInboxService &inbox, FocusInboxItem item)
{
    const std::optional<SavedHost> host = inbox.workspace().selected();
    if (!host)
        throw HostError(L("请先连接此主机"));
    co_await inbox.restore(std::move(item), *host);
}
} // namespace

void runPrimary(PrimaryCommand command, const FocusInboxItem &item, QPointer<FocusInboxService> inbox,
                const FocusErrorSink &error)
{
    const FocusInboxItem it = item;
    switch (command) {
    case PrimaryCommand::open:
    case PrimaryCommand::confirmEndLive:
        return;
    case PrimaryCommand::ack:
        return runOn(inbox, error, [it](FocusInboxService &i) -> QCoro::Task<> { co_await i.ack(it); });
    case PrimaryCommand::noMoreReminders:
        return runOn(inbox, error, [it](FocusInboxService &i) { return i.noMoreReminders(it); });
    case PrimaryCommand::done:
        return runOn(inbox, error, [it](FocusInboxService &i) { return i.done(it); });
    case PrimaryCommand::repark:
        return runOn(inbox, error, [it](FocusInboxService &i) -> QCoro::Task<> { co_await i.repark(it); });
    // Asks again three days (259200 s) after the tap, like the menu's three-day waiting entry.
    case PrimaryCommand::stillWaiting: {
        const QDateTime askAt = Clock::shared().now().addSecs(259200);
        return runOn(inbox, error, [it, askAt](FocusInboxService &i) { return i.waiting(it, true, askAt); });
    }
    case PrimaryCommand::restore:
        return runOn(inbox, error, [it](FocusInboxService &i) { return restoreOnSelected(i, it); });
    case PrimaryCommand::dismiss:
        return runOn(inbox, error, [it](FocusInboxService &i) -> QCoro::Task<> { co_await i.dismiss(it); });
    case PrimaryCommand::backToInbox:
        return runOn(inbox, error, [it](FocusInboxService &i) { return i.backToInbox(it); });
    }
}

void runSecondary(SecondaryCommand command, const FocusInboxItem &item, QPointer<FocusInboxService> inbox,
                  const FocusErrorSink &error)
{
    const FocusInboxItem it = item;
    if (command == SecondaryCommand::repark)
        return runOn(inbox, error, [it](FocusInboxService &i) -> QCoro::Task<> { co_await i.repark(it); });
    // Any command other than repark is laterTomorrow. It snoozes until the morning choice's date,
    // using snoozechoice's own now and zone; if no morning date exists, later is called with no
    // date.
    const std::optional<QDateTime> morning =
        snoozechoice::date(SnoozeChoice::morning, snoozechoice::now(), snoozechoice::zone());
    runOn(inbox, error, [it, morning](FocusInboxService &i) { return i.later(it, morning); });
}

// `queue` is the chosen alert button's value and is passed on unchanged.
void runEndLive(const FocusInboxItem &item, const QString &queue, QPointer<FocusInboxService> inbox,
                const FocusErrorSink &error)
{
    const FocusInboxItem it = item;
    runOn(inbox, error,
          [it, queue](FocusInboxService &i) -> QCoro::Task<> { co_await i.endLive(it, queue); });
}

// A nullopt note is passed to setNote as it is.
void runNote(const FocusInboxItem &item, std::optional<QString> note, QPointer<FocusInboxService> inbox,
             const FocusErrorSink &error)
{
    const FocusInboxItem it = item;
    runOn(inbox, error, [it, note](FocusInboxService &i) { return i.setNote(it, note); });
}

// `until` is captured by value so the task keeps its own copy.
void runLater(const FocusInboxItem &item, QDateTime until, QPointer<FocusInboxService> inbox,
              const FocusErrorSink &error)
{
    const FocusInboxItem it = item;
    runOn(inbox, error, [it, until](FocusInboxService &i) { return i.later(it, until); });
}

} // namespace focuscard

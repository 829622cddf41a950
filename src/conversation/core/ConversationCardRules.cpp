/*
 * Pure decision functions for the conversation screen: which tail cards show, the host queue tray,
 * the options menu entries, how reader links open and how a transcript is shared as text. Each
 * takes plain values (jobs, approvals, outbox items, host info, menu inputs) and returns a flag,
 * an optional or a list, keeping no state between calls, so callers can recompute them on any
 * change. Some build on each other: hasTailCards calls asksAcknowledgement, items calls
 * isResolvedBucket, and the caller passes canResolveHere's result into MenuInput.
 */
#include "conversation/core/ConversationCardRules.h"

#include "model/ReadingResource.h"
#include "text/Dates.h"
#include "text/Localization.h"

#include <QDir>
#include <QFileInfo>

namespace conversationcards {

bool showsChecklist(bool planCurrent, const std::optional<QString> &suppressedForRound,
                    const std::optional<QString> &lastRoundID)
{
    if (!planCurrent)
        return false;
    // A missing suppression or missing newest round leaves the checklist shown; it hides only when
    // both are set and equal, e.g. suppressed for "r7" while the newest round is "r7".
    return !(suppressedForRound && lastRoundID && *suppressedForRound == *lastRoundID);
}

bool asksAcknowledgement(const std::optional<Job> &latestJob)
{
    // An uncertain status alone is not enough: once reconciledAt is set, the acknowledgement card
    // no longer asks.
    return latestJob && latestJob->status == u"uncertain" && !latestJob->reconciledAt;
}

bool hasTailCards(bool pendingHere, bool checklist, const std::optional<Job> &latestJob,
                  const std::optional<EditorSession> &editor)
{
    // Any one reason is enough: pending outbox items here, the checklist, an unacknowledged
    // uncertain job, a non-empty approvals list, or an editor session waiting.
    if (pendingHere || checklist || asksAcknowledgement(latestJob))
        return true;
    if (latestJob && latestJob->approvals && !latestJob->approvals->isEmpty())
        return true;
    return editor && editor->status == u"waiting";
}

std::optional<qsizetype> shortcutOwner(const QList<JobApproval> &approvals)
{
    // Scans front to back so the earliest pending approval wins; with approvals [answered,
    // pending, pending] the result is 1.
    for (qsizetype i = 0; i < approvals.size(); ++i)
        if (approvals.at(i).pending())
            return i;
    return std::nullopt;
}

QString draftScope(const QString &localScope, const Job &job)
{
    // Concatenates the local scope, the job's account id and the job id with no separator.
    return localScope + job.accountId + job.id;
}

std::optional<RunProgress> startingProgress(const QList<OutboxSender::Item> &pendingHere,
                                            const std::optional<Job> &latestJob)
{
    if (pendingHere.isEmpty())
        return std::nullopt;
    // Only the newest pending item decides; if the host has not yet taken it (not delivered), no
    // starting progress shows.
    const OutboxSender::Item &item = pendingHere.last();
    if (item.phase.kind != OutboxSender::Phase::Kind::delivered)
        return std::nullopt;
    // A finished job that ended at or after the item was created already covers this message, so
    // the placeholder is dropped; a running job or an unparsable end date keeps it.
    if (latestJob && !latestJob->running()) {
        const std::optional<QDateTime> ended = parseHostDate(latestJob->endedAt);
        if (ended && *ended >= item.created)
            return std::nullopt;
    }
    // The progress is timed from delivery when known, otherwise from when the message was created.
    return RunProgress::starting(L("思考中…"),
                                 item.deliveredAt ? item.deliveredAt : std::optional(item.created));
}

Composer withdrawnIntoComposer(const Composer &current, const QString &text,
                               const std::optional<QString> &quote)
{
    Composer out = current;
    // With draft "b" and withdrawn text "a" the composer reads "a\nb"; an empty draft takes the
    // text alone.
    out.draft = current.draft.isEmpty() ? text : text + u'\n' + current.draft;
    // An existing quote is kept; the withdrawn message's quote only fills an empty slot.
    if (!current.quote)
        out.quote = quote;
    return out;
}

QString answerFeature(const JobApproval &approval, const QString &decision)
{
    // Questions take precedence over the decision; any decision other than "allow" counts as
    // denied.
    if (approval.questions && !approval.questions->isEmpty())
        return QStringLiteral("question_answered");
    return decision == u"allow" ? QStringLiteral("approval_allowed") : QStringLiteral("approval_denied");
}

} // namespace conversationcards

namespace conversationqueue {

bool canSendNow(bool archived, const std::optional<HostInfo> &info, const QString &engine)
{
    // Archived conversations, unknown host info or a host without capabilities never offer
    // send-now.
    if (archived || !info || !info->capabilities)
        return false;
    // An engine missing from the capabilities map counts as unsupported, as does a missing
    // queueSendNow flag.
    const auto flags = info->capabilities->constFind(engine);
    if (flags == info->capabilities->constEnd())
        return false;
    return flags->value(QStringLiteral("queueSendNow"), false);
}

std::optional<QueueTrayState> trayState(const QList<QueuedMessage> &queued,
                                        const std::optional<Job> &latestJob, bool canSendNow, bool busy,
                                        const std::optional<QString> &sendingID)
{
    // No tray at all for an empty queue, whatever the job is doing.
    if (queued.isEmpty())
        return std::nullopt;
    QueueTrayState state;
    state.items = queued;
    state.running = latestJob && latestJob->running();
    // A job with no steerable value counts as not steerable.
    state.steerable = latestJob && latestJob->steerable.value_or(false);
    state.canSendNow = canSendNow;
    state.busy = busy;
    state.sendingID = sendingID;
    return state;
}

bool needsStopConfirmation(const std::optional<Job> &latestJob)
{
    // Only a running job that cannot take an interjection needs confirmation; no job or a finished
    // one sends straight away.
    return latestJob && latestJob->running() && !latestJob->steerable.value_or(false);
}

} // namespace conversationqueue

namespace conversationmenu {

bool isResolvedBucket(const FocusInboxItem &item)
{
    return item.bucket == u"resolved" || item.bucket == u"closed";
}

bool canResolveHere(const std::optional<FocusInboxItem> &focusItem, const std::optional<Job> &latestJob)
{
    // A focus inbox item decides on its own; without one, no job means resolvable, a running job
    // is not, and an uncertain outcome blocks resolving.
    if (focusItem)
        return focusItem->canResolve();
    if (!latestJob)
        return true;
    if (latestJob->running())
        return false;
    return latestJob->status != u"uncertain";
}

QList<Item> items(const MenuInput &in)
{
    using K = Item::Kind;
    QList<Item> out;
    // Folder entries need an absolute working folder, one starting with '/'.
    const bool withFolder = in.cwd && in.cwd->startsWith(u'/');
    if (!in.deleted)
        out.append({K::button, QStringLiteral("renameSession"), L("重命名"), QStringLiteral("pencil")});
    // The focus block needs a live, non-archived conversation and a focus inbox, and closes with
    // its own divider.
    if (!in.deleted && !in.archived && in.hasFocusInbox) {
        const bool followed = in.focusItem && in.focusItem->followed;
        out.append({K::button, QStringLiteral("focusFollow"), followed ? L("取消跟进") : L("跟进"),
                    followed ? QStringLiteral("star.slash") : QStringLiteral("star")});
        // A resolved or closed item offers reactivation instead; otherwise resolving shows only
        // when the caller's canResolveHere allows it.
        if (in.focusItem && isResolvedBucket(*in.focusItem))
            out.append({K::button, QStringLiteral("focusReactivate"), L("重新激活"),
                        QStringLiteral("arrow.uturn.backward")});
        else if (in.canResolveHere)
            out.append({K::button, QStringLiteral("focusResolve"), L("标记完结"),
                        QStringLiteral("checkmark.circle")});
        out.append({K::divider, {}, {}, {}});
    }
    if (!in.archived && in.hasHandoffTargets)
        out.append({K::submenu, QStringLiteral("seamlessHandoffMenu"), L("无感接力到…"),
                    QStringLiteral("bolt.horizontal.fill")});
    if (!in.archived)
        out.append({K::button, QStringLiteral("handoffButton"), L("接力到…"),
                    QStringLiteral("arrow.triangle.swap")});
    // Export has no condition, so it stays even for archived or deleted conversations.
    out.append({K::button, QStringLiteral("handoffExportButton"), L("导出对话…"),
                QStringLiteral("square.and.arrow.up.on.square")});
    if (!in.archived) {
        out.append({K::toggle, QStringLiteral("chainModeToggle"), L("联合模式"), {}, in.chainMode});
        out.append({K::divider, {}, {}, {}});
    }
    if (withFolder)
        out.append({K::button, QStringLiteral("gitHubSheet"), L("GitHub 与代码评审"),
                    QStringLiteral("point.3.connected.trianglepath.dotted")});
    out.append(
        {K::button, QStringLiteral("showRunInspector"), L("运行详情"), QStringLiteral("sidebar.right")});
    out.append({K::button, QStringLiteral("recoveryCenter"), L("待处理与发送记录"), QStringLiteral("tray")});
    // Batch management needs all three conditions and brings the divider before the trailing
    // group.
    if (!in.archived && in.canManageSessions && withFolder) {
        out.append({K::button, QStringLiteral("manageProjectSessions"), L("批量管理会话"),
                    QStringLiteral("checkmark.circle")});
        out.append({K::divider, {}, {}, {}});
    }
    out.append(
        {K::button, QStringLiteral("refreshConversation"), L("刷新"), QStringLiteral("arrow.clockwise")});
    out.append({K::toggle, QStringLiteral("followNewMessages"), L("跟随新消息"), {}, in.following});
    out.append({K::button, QStringLiteral("readingDemo"), L("阅读示例"), QStringLiteral("text.book.closed")});
    out.append({K::button, QStringLiteral("copyWorkingFolder"), L("复制工作目录"), QStringLiteral("folder")});
    // The remote-control link and the share entry appear only with a control URL and a transcript,
    // respectively.
    if (in.controlURL)
        out.append({K::link, QStringLiteral("officialRemoteControl"), L("在官方遥控中处理权限"), {}});
    if (in.hasTranscript)
        out.append({K::share, QStringLiteral("shareConversation"), L("分享对话文本"),
                    QStringLiteral("square.and.arrow.up")});
    return out;
}

} // namespace conversationmenu

namespace readerlinks {

Opening opening(const QString &link)
{
    const QUrl url(link);
    if (url.isValid()) {
        // Scheme comparison ignores case, so "MAILTO:" also goes to the system.
        const QString scheme = url.scheme().toLower();
        if (scheme == u"mailto" || scheme == u"tel")
            return Opening::system;
    }
    // Web pages as ReadingResource recognises them open in the preview before the scheme check
    // below.
    if (ReadingResource::webPage(link))
        return Opening::preview;
    // Any other link with a scheme separator is ignored unless it starts with file: or
    // razedufile:; text without "://", such as a relative path, falls through to the preview.
    if (link.contains(QStringLiteral("://")) && !link.startsWith(QStringLiteral("file:")) &&
        !link.startsWith(QStringLiteral("razedufile:")))
        return Opening::ignored;
    return Opening::preview;
}

std::optional<QString> localPath(bool usesLocalFiles, const std::optional<QString> &cwd, const QString &path)
{
    // Only absolute paths, with local file use and a non-empty working folder, are considered.
    if (!usesLocalFiles || !cwd || cwd->isEmpty() || !path.startsWith(u'/'))
        return std::nullopt;
    // canonicalFilePath follows links and returns empty for a path that does not exist, so a
    // missing folder or file gives none.
    const QString root = QFileInfo(*cwd).canonicalFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || real.isEmpty())
        return std::nullopt;
    // The trailing '/' keeps a sibling such as /work/app2 from matching root /work/app; the root
    // itself is accepted by the equality test.
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (real != root && !real.startsWith(prefix))
        return std::nullopt;
    return real;
}

QString sharedText(const QList<Transcript::Turn> &turns, const QString &agent)
{
    QStringList entries;
    for (const Transcript::Turn &turn : turns) {
        // Any role other than user and assistant is labelled as system.
        const QString speaker = turn.role == u"user"        ? L("我")
                                : turn.role == u"assistant" ? agent
                                                            : L("系统");
        entries.append(speaker + u'\n' + turn.text);
    }
    // Two turns give "我\nhi\n\n<agent>\nhello": speaker and text per turn, turns joined by a blank
    // line.
    return entries.join(QStringLiteral("\n\n"));
}

} // namespace readerlinks

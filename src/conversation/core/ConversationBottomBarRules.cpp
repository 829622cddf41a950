/*
 * Pure rules for the conversation screen's bottom bar. They choose one of four contents and give
 * the symbol and text for each non-composer content. They pick the composer placeholder by a fixed
 * priority, answer small questions about the latest job and the editor session, format the rounds
 * list and step the text scale. Nothing is stored; callers pass the screen's current values each
 * time.
 */
#include "conversation/core/ConversationBottomBarRules.h"

#include "model/TextCut.h"
#include "text/Localization.h"

#include <algorithm>

namespace bottombar {

// Archived wins over everything else. Example: archived=false, desktopConversation=true,
// liveDesktop=false gives desktopNotice; with liveDesktop=true it gives composer.
Content content(bool archived, const Conversation &session, bool desktopConversation, bool liveDesktop)
{
    if (archived) {
        // Reopen is offered only for a desktop session whose resumable result exists and is ok;
        // any other archived conversation gets the plain notice.
        if (session.desktopSession.value_or(false) && session.resumable && session.resumable->ok)
            return Content::reopen;
        return Content::archiveNotice;
    }
    if (!desktopConversation || liveDesktop)
        return Content::composer;
    return Content::desktopNotice;
}

QString noticeSymbol(Content content)
{
    switch (content) {
    case Content::archiveNotice:
        return QStringLiteral("archivebox");
    case Content::desktopNotice:
        return QStringLiteral("desktopcomputer");
    case Content::reopen:
        return QStringLiteral("arrow.clockwise.circle");
    case Content::composer:
        break;
    }
    // The composer shows no notice, so it falls through to an empty symbol.
    return {};
}

QString noticeText(Content content, const Conversation &session)
{
    switch (content) {
    case Content::archiveNotice:
        // A set recoverUntil selects the recently-deleted wording over the archived one.
        return session.recoverUntil ? L("最近删除 · 恢复后可继续对话") : L("已归档 · 恢复后可继续对话");
    case Content::desktopNotice:
        return session.desktopSession.value_or(false) ? L("在主机的 Claude 桌面版打开此会话即可继续")
                                                      : L("请在 Claude 桌面版中继续此对话");
    case Content::reopen:
        return L("此会话已由桌面版归档，可从 Razedu 继续接力");
    case Content::composer:
        break;
    }
    return {};
}

QString placeholder(const PlaceholderInputs &inputs)
{
    // Order of checks: disconnected, then an approval still pending or answering, then sending
    // into a run, then an editor's status, then plan mode. The first match wins.
    if (inputs.disconnected)
        return L("任务同步中…");
    if (inputs.latestJob && inputs.latestJob->approvals) {
        for (const JobApproval &approval : *inputs.latestJob->approvals) {
            if (approval.status == u"pending" || approval.status == u"answering")
                return L("请先处理上方的确认");
        }
    }
    // Only a steerable latest job offers both keys. With runningSend wait, Enter queues and
    // Alt+Enter interjects; otherwise the reverse. A non-steerable run can only queue.
    if (inputs.sendsIntoRun) {
        if (inputs.latestJob && inputs.latestJob->steerable.value_or(false)) {
            return inputs.runningSend == RunningSend::wait
                       ? L("排队，这一轮结束后发送；Alt+回车插话给 {0}", inputs.agentName)
                       : L("插话给 {0}，Alt+回车排队到这一轮之后", inputs.agentName);
        }
        return L("排队，这一轮结束后发送");
    }
    if (inputs.editor) {
        const QString &status = inputs.editor->status;
        if (status == u"idle")
            return L("等待输入");
        if (status == u"busy" || status == u"working")
            return L("执行中");
        if (status == u"waiting")
            return L("等待处理");
        // Any editor status not listed above gets the generic connected wording.
        return L("已连接");
    }
    if (inputs.permissionMode == PermissionMode::plan)
        return permissionmode::title(PermissionMode::plan) + QStringLiteral(" · ") +
               L("给 {0} 发消息…", inputs.agentName);
    // No placeholder text applies, so an empty string is returned.
    return {};
}

bool running(const std::optional<EditorSession> &editor, const std::optional<Job> &latestJob)
{
    // A job counts as running here only when no editor session is attached.
    return !editor && latestJob && latestJob->running();
}

bool stopping(const std::optional<QString> &stoppingJobID, const std::optional<Job> &latestJob)
{
    // Stopping is true only while the recorded stopping id equals the latest job's id; a newer job
    // clears it without any reset.
    return stoppingJobID && latestJob && *stoppingJobID == latestJob->id;
}

bool steerable(const std::optional<Job> &latestJob)
{
    return latestJob && latestJob->steerable.value_or(false);
}

bool asksBlock(const std::optional<EditorSession> &editor, bool desktopConversation)
{
    return !editor && !desktopConversation;
}

QString roundItemTitle(int number, const QString &title)
{
    // The title is cut to its first 70 characters. Example: number 3 gives "3. " followed by the
    // cut title.
    return QString::number(number) + QStringLiteral(". ") + firstCharacters(title, 70);
}

QString roundsAccessibilityLabel(int count)
{
    return L("对话轮次") + QStringLiteral(" · ") + QString::number(count);
}

double largerScale(std::optional<double> stored)
{
    // A missing or zero stored scale is treated as 1.0, so one step up gives 1.1. Otherwise the
    // step adds 0.1, capped at 1.7: 1.65 becomes 1.7.
    if (!stored || *stored == 0)
        return 1.1;
    return std::min(*stored + 0.1, 1.7);
}

double smallerScale(std::optional<double> stored)
{
    // Mirrors largerScale: missing or zero gives 0.9. Otherwise the step subtracts 0.1, floored at
    // 0.85: 0.9 would reach 0.8, so it returns 0.85.
    if (!stored || *stored == 0)
        return 0.9;
    return std::max(*stored - 0.1, 0.85);
}

} // namespace bottombar

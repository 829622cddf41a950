/*
 * Supplies the labels, symbols, colours and pane list of the run inspector from a job, an editor
 * session, a transcript and an Inspection. Each function is a stateless mapping; status() and
 * errorText() decide what the header and error pane show, and panes() builds the pane list with
 * counts taken from the same Inspection and TaskPlan.
 */
#include "runs/core/InspectorRules.h"

#include "model/ReadingResource.h"
#include "model/SavedHost.h"
#include "text/Localization.h"

namespace runinspector {
namespace {
struct JobLook
{
    QString text;
    QString symbol;
};

// Order matters: uncertain is checked first, stopping before plain running, and a job that is not
// running, failed or interrupted counts as completed.
JobLook jobLook(const Job &job)
{
    if (job.status == u"uncertain")
        return {L("状态待确认"), QStringLiteral("questionmark.circle")};
    if (job.stopRequested.value_or(false) && job.running())
        return {L("停止中"), QStringLiteral("circle.dotted")};
    if (job.running())
        return {L("正在执行"), QStringLiteral("circle.dotted")};
    if (job.failed())
        return {L("执行失败"), QStringLiteral("exclamationmark.circle")};
    if (job.wasInterrupted())
        return {L("已停止"), QStringLiteral("stop.circle")};
    return {L("执行完成"), QStringLiteral("checkmark.circle")};
}
} // namespace

Status status(const std::optional<EditorSession> &editor, const std::optional<Job> &job,
              const std::optional<Transcript> &transcript)
{
    InkRole color = InkRole::text;
    // Colour is set only without an editor and for a finished job: failed is danger, "exited" is
    // success, anything else muted; otherwise it stays text.
    if (!editor && job && !job->running())
        color = job->failed()              ? InkRole::danger
                : job->status == u"exited" ? InkRole::success
                                           : InkRole::muted;
    const QString jobSymbol = job ? jobLook(*job).symbol : QStringLiteral("bubble.left");
    if (editor) {
        const QString &s = editor->status;
        // Editor status wins over the job; "waiting" uses the raised-hand symbol and any unknown
        // status reads as connected.
        if (s == u"busy" || s == u"working")
            return {L("原窗口执行中"), jobSymbol, color};
        if (s == u"idle")
            return {L("原窗口等待输入"), jobSymbol, color};
        if (s == u"waiting")
            return {L("原窗口等待处理"), QStringLiteral("hand.raised"), color};
        return {L("原窗口已连接"), jobSymbol, color};
    }
    if (!job)
        return {transcript ? L("历史会话") : L("正在读取会话"), QStringLiteral("bubble.left"), color};
    const JobLook look = jobLook(*job);
    return {look.text, look.symbol, color};
}

std::optional<QString> errorText(const std::optional<Job> &job)
{
    // No error text for a missing job, a job that has not failed, or an uncertain job.
    if (!job || !job->failed() || job->status == u"uncertain")
        return std::nullopt;
    QString text;
    // Precedence is error detail, then the last 5000 characters of the log, then the short error;
    // an empty chosen text yields nothing, e.g. an empty detail hides an existing log.
    if (job->errorDetail)
        text = *job->errorDetail;
    else if (!job->log.isEmpty())
        text = job->log.size() <= 5000 ? job->log : job->log.right(5000);
    else if (job->error)
        text = *job->error;
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QList<Pane> panes(const std::optional<Job> &job, const Inspection &inspection, const TaskPlan &plan,
                  qsizetype replyLinks)
{
    QList<Pane> out;
    // The error pane is first and only present when errorText has text, so the list holds 9 or 10
    // panes.
    if (errorText(job))
        out.append({QStringLiteral("error"), L("错误详情"), QStringLiteral("exclamationmark.triangle"),
                    std::nullopt});
    out.append(
        {QStringLiteral("environment"), L("当前环境"), QStringLiteral("laptopcomputer"), std::nullopt});
    out.append({QStringLiteral("context"), L("会话上下文"), QStringLiteral("text.alignleft"), std::nullopt});
    out.append({QStringLiteral("progress"), L("执行进度"), QStringLiteral("checklist"), plan.items.size()});
    // The outputs count adds the reply links to the produced files.
    out.append({QStringLiteral("outputs"), L("产出文件"), QStringLiteral("doc.richtext"),
                inspection.outputs.size() + replyLinks});
    out.append({QStringLiteral("background"), L("后台任务"), QStringLiteral("terminal"),
                inspection.background.size()});
    out.append(
        {QStringLiteral("agents"), L("子 Agent"), QStringLiteral("person.2"), inspection.agents.size()});
    out.append({QStringLiteral("files"), L("代码与文件变更"), QStringLiteral("doc.badge.plus"),
                inspection.files.size()});
    out.append({QStringLiteral("calls"), L("最近调用"), QStringLiteral("wrench.and.screwdriver"),
                inspection.calls.size()});
    out.append({QStringLiteral("integrations"), L("MCP、插件与技能"), QStringLiteral("puzzlepiece.extension"),
                inspection.integrations.size()});
    return out;
}

std::optional<QString> headerBranch(const std::optional<Transcript> &transcript)
{
    // An empty branch name is treated like a missing one.
    if (!transcript || !transcript->gitBranch || transcript->gitBranch->isEmpty())
        return std::nullopt;
    return transcript->gitBranch;
}

QString state(const TranscriptTool &tool)
{
    const QString s = tool.state.value_or(QString());
    // An unknown or absent state falls back to whether the call has a result.
    if (tool.state) {
        if (s == u"returned")
            return L("已返回");
        if (s == u"failed")
            return L("失败");
        if (s == u"completed")
            return L("已完成");
        if (s == u"background")
            return L("已在后台启动");
        if (s == u"stopped")
            return L("已停止");
        if (s == u"requested")
            return L("尚无返回记录");
    }
    return tool.result ? L("已返回") : L("仅有调用记录");
}

InkRole stateColor(const TranscriptTool &tool)
{
    // An absent state compares unequal to both literals and gives muted.
    if (tool.state == u"failed")
        return InkRole::danger;
    if (tool.state == u"completed")
        return InkRole::success;
    return InkRole::muted;
}

QString model(const std::optional<Transcript> &transcript)
{
    if (transcript) {
        // Scans from the newest turn, so the most recent turn naming a model wins.
        for (qsizetype i = transcript->turns.size() - 1; i >= 0; --i) {
            if (transcript->turns.at(i).model)
                return *transcript->turns.at(i).model;
        }
    }
    return L("未提供");
}

QList<TranscriptTool> recentCalls(const Inspection &inspection)
{
    // The last five calls, or all of them when there are fewer.
    return inspection.calls.mid(std::max<qsizetype>(0, inspection.calls.size() - 5));
}

QString agentTitle(const TranscriptTool &tool)
{
    return tool.agent ? tool.agent->title : tool.preview;
}

QString agentCaption(const TranscriptTool &tool)
{
    if (tool.agent && tool.agent->kind)
        return *tool.agent->kind + QStringLiteral(" · ") + state(tool);
    return state(tool);
}

QString backgroundTitle(const TranscriptTool &tool)
{
    return tool.background ? tool.background->title : tool.preview;
}

QString branchValue(const std::optional<Transcript> &transcript)
{
    if (transcript && transcript->gitBranch)
        return *transcript->gitBranch;
    return L("未提供");
}

QString scope(const SavedHost &host, const Conversation &session)
{
    // The scope joins context id, account id and conversation id with '|'.
    return host.contextID() + u'|' + session.accountId + u'|' + session.id;
}

QList<ReplyLink> newLinks(const QList<ReplyLink> &links, const Inspection &inspection,
                          const std::optional<QString> &cwd)
{
    // Links whose resolved path matches an output or a deleted file are dropped, so only other
    // destinations remain.
    QSet<QString> shown;
    for (const QString &path : inspection.deleted)
        shown.insert(ReadingResource::filePath(path, cwd).path);
    for (const QString &path : inspection.outputs)
        shown.insert(ReadingResource::filePath(path, cwd).path);
    QList<ReplyLink> kept;
    for (const ReplyLink &link : links) {
        if (!shown.contains(ReadingResource(link.destination, cwd).path))
            kept.append(link);
    }
    return kept;
}

QString lastComponent(const QString &path)
{
    // Unlike the acceptance card's version, trailing slashes are not stripped, so "a/b/" gives an
    // empty string.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}
} // namespace runinspector

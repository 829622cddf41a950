/*
 * Builds the localised short texts of approval cards. named treats an empty agent name as no
 * agent, and filled puts the name into a localised template. heading and summaryTarget pick texts
 * from the approval's tool, questions and target fields, falling back to the raw tool title or the
 * heading. warningText looks codes up in a fixed table built on first use.
 */
#include "approvals/core/ApprovalTexts.h"

#include "text/Localization.h"

#include <QHash>
#include <QRegularExpression>

namespace {
// An empty name counts as absent, so callers fall back to the default texts.
std::optional<QString> named(const std::optional<QString> &agent)
{
    if (agent && !agent->isEmpty())
        return agent;
    return std::nullopt;
}

// Every "%@" in the localised template is replaced, so a translation may place the name anywhere.
QString filled(const char *key, const QString &agent)
{
    QString text = L(key);
    return text.replace(QStringLiteral("%@"), agent);
}
} // namespace

namespace approvaltexts {
bool hasQuestions(const JobApproval &approval)
{
    return approval.questions && !approval.questions->isEmpty();
}

// Trailing slashes are chopped first. For example, "a/b/" becomes "a/b" and returns "b", "///"
// shrinks to "/" and returns it, and a name with no slash returns unchanged.
QString lastComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed == u"/")
        return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

// A named agent wins. Otherwise a title containing the fixed name checked here picks the second
// text, and anything else gets the default.
QString askingHeading(const std::optional<QString> &agent, const QString &title)
{
    if (const auto name = named(agent))
        return filled("%@ 想确认", *name);
    if (title.contains(QStringLiteral("Codex")))
        return L("Codex 需要你的回答");
    return L("Claude 想确认");
}

QString planHeading(const std::optional<QString> &agent)
{
    if (const auto name = named(agent))
        return filled("%@ 拟好了计划", *name);
    return L("Claude 拟好了计划");
}

QString planSubtitle(const std::optional<QString> &agent)
{
    if (const auto name = named(agent))
        return filled("批准后，%@ 将继续执行该计划。", *name);
    return L("批准后，Claude 将继续执行该计划。");
}

// The plan prompt takes precedence and ignores the title; the title check applies only to ordinary
// denials.
QString denyPrompt(const std::optional<QString> &agent, bool plan, const QString &title)
{
    const auto name = named(agent);
    if (plan)
        return name ? filled("告诉 %@ 计划要怎么改", *name) : L("告诉 Claude 计划要怎么改");
    if (name)
        return filled("告诉 %@ 为什么拒绝（可选）", *name);
    if (title.contains(QStringLiteral("Codex")))
        return L("告诉 Codex 为什么拒绝（可选）");
    return L("告诉 Claude 为什么拒绝（可选）");
}

// The "mode" scope ignores its label, while the other kinds insert it into the template.
QString scopeTitle(const JobApproval::Scope &scope)
{
    if (scope.kind == u"mode")
        return L("本会话内自动接受文件修改");
    if (scope.kind == u"directory")
        return L("本会话内允许访问 {0}", scope.label);
    return L("本会话内允许 {0}", scope.label);
}

// The table is built once. Values are source keys passed through L at each lookup, so the current
// language is used every time.
QString warningText(const QString &code)
{
    static const QHash<QString, const char *> texts{
        {QStringLiteral("recursiveDelete"), "会删除文件或整个目录"},
        {QStringLiteral("privileged"), "以管理员权限运行"},
        {QStringLiteral("forcePush"), "会强制覆盖远程分支"},
        {QStringLiteral("discardChanges"), "会丢弃未提交的修改"},
        {QStringLiteral("pipeToShell"), "会下载并直接执行脚本"},
        {QStringLiteral("diskWrite"), "会直接写入或抹掉磁盘"},
        {QStringLiteral("recursivePermission"), "会批量修改文件权限"},
        {QStringLiteral("system"), "会影响系统进程或服务"},
        {QStringLiteral("outsideWorkdir"), "路径在工作目录之外"},
        {QStringLiteral("sensitiveFile"), "涉及密钥、凭据或 Git 内部文件"},
        {QStringLiteral("safetyCheck"), "CLI 安全检查要求人工确认"},
        {QStringLiteral("readsSecrets"), "会读取密钥、凭据或环境变量"},
        {QStringLiteral("publishes"), "会推送、发布或合并到外部"},
        {QStringLiteral("remoteExec"), "会在其他机器、云或集群上执行"},
        {QStringLiteral("sendsData"), "会把数据发送到外部"},
        {QStringLiteral("dbWrite"), "会删除数据库里的数据或表"},
        {QStringLiteral("mcpWrite"), "MCP 工具会写入、发送或执行操作"},
    };
    const auto found = texts.constFind(code);
    return found == texts.cend() ? code : L(found.value());
}

// Questions outrank the tool name. For an edit, three entries give the counted text with 3, while
// one entry or none gives the generic text. For "mcp__srv__do__it", the parts are mcp, srv, do,
// it, shown as srv and "do__it".
QString heading(const JobApproval &approval, const std::optional<QString> &agent)
{
    const QString &tool = approval.tool;
    if (hasQuestions(approval))
        return askingHeading(agent, approval.title);
    if (tool == u"Bash" || tool == u"PowerShell")
        return L("运行命令");
    if (tool == u"Edit" || tool == u"MultiEdit") {
        const qsizetype edits = approval.edits ? approval.edits->size() : 0;
        return edits > 1 ? L("修改 {0} 处", edits) : L("修改文件");
    }
    if (tool == u"Write")
        return L("写入文件");
    if (tool == u"NotebookEdit")
        return L("修改笔记本");
    if (tool == u"ExitPlanMode")
        return planHeading(agent);
    if (tool == u"EnterPlanMode")
        return L("进入计划模式");
    if (tool == u"WebFetch")
        return L("访问网页");
    if (tool == u"Read")
        return L("读取文件");
    const QStringList parts = tool.split(QStringLiteral("__"));
    if (parts.size() >= 3 && parts.first() == u"mcp")
        return L("调用 {0} · {1}", parts.at(1), parts.mid(2).join(QStringLiteral("__")));
    return approval.title;
}

QString summaryTarget(const JobApproval &approval, const std::optional<QString> &agent)
{
    if (approval.command) {
        // Only the text before the first carriage return or line feed is kept, so "ls\nrm x" gives
        // "ls". A command takes precedence even when a path or address is also set.
        const qsizetype end = approval.command->indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
        return end < 0 ? *approval.command : approval.command->left(end);
    }
    if (approval.path)
        return lastComponent(*approval.path);
    if (approval.url)
        return *approval.url;
    return heading(approval, agent);
}
} // namespace approvaltexts

/*
 * Classifies a transcript tool call into a kind with an optional short target, then derives a
 * symbol name, a past-tense title and an in-progress line from them. The constructor checks
 * structured fields and fixed name sets in a fixed priority order, and the first match wins. Names
 * of the form "mcp__server__tool" become external calls. The helpers shorten text by grapheme
 * count and turn identifiers into readable words.
 */
#include "rounds/core/ToolActivity.h"

#include "text/Localization.h"
#include "rounds/core/UserTurnAttachments.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QUuid>

namespace {
using Kind = ToolActivity::Kind;

// Builds a set from Latin-1 literals; each name set below is a function-local static, built once
// on first use.
QSet<QString> set(std::initializer_list<const char *> names)
{
    QSet<QString> result;
    for (const char *name : names)
        result.insert(QString::fromLatin1(name));
    return result;
}

// These sets are matched against the lower-cased full name; only planningNames is matched against
// the normalised key.
const QSet<QString> &agentNames()
{
    static const QSet<QString> s = set({"agent", "task", "invoke_subagent", "collabagenttoolcall"});
    return s;
}
const QSet<QString> &readNames()
{
    static const QSet<QString> s = set(
        {"read", "read_file", "view_file", "view", "notebookread", "view_file_outline", "view_code_item"});
    return s;
}
const QSet<QString> &listNames()
{
    static const QSet<QString> s = set({"list_dir", "list_directory", "ls"});
    return s;
}
const QSet<QString> &editNames()
{
    static const QSet<QString> s = set({"edit", "multiedit", "edit_file", "notebookedit",
                                        "replace_file_content", "multi_replace_file_content", "apply_patch",
                                        "str_replace", "str_replace_editor", "sed_file", "filechange"});
    return s;
}
const QSet<QString> &writeNames()
{
    static const QSet<QString> s = set({"write", "write_file", "write_to_file", "create_file"});
    return s;
}
const QSet<QString> &commandNames()
{
    static const QSet<QString> s = set({"bash", "shell", "run_command", "exec", "exec_command", "terminal",
                                        "command", "local_shell", "commandexecution"});
    return s;
}
const QSet<QString> &monitorNames()
{
    static const QSet<QString> s =
        set({"bashoutput", "taskoutput", "killshell", "killbash", "taskstop", "command_status",
             "read_terminal", "send_command_input", "write_stdin", "wait"});
    return s;
}
const QSet<QString> &searchNames()
{
    static const QSet<QString> s = set({"grep", "glob", "grep_search", "find", "find_by_name",
                                        "codebase_search", "file_search", "search", "toolsearch"});
    return s;
}
const QSet<QString> &webNames()
{
    static const QSet<QString> s =
        set({"websearch", "webfetch", "web_search", "search_web", "read_url_content", "fetch"});
    return s;
}
// Names of plan tools, normalised to lower-case letters and digits.
const QSet<QString> &planningNames()
{
    static const QSet<QString> s =
        set({"todowrite",     "todoread",     "writetodos",  "updatetodos", "todo",
             "plan",          "updateplan",   "updatesteps", "managetask",  "managetasks",
             "taskboundary",  "taskcreate",   "taskupdate",  "tasklist",    "taskget",
             "enterplanmode", "exitplanmode", "wrapup",      "markchapter", "updatetopic"});
    return s;
}

QString normalisedKey(const QString &text)
{
    QString key;
    const QString lower = text.toLower();
    key.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const char32_t code = lower.at(i).isHighSurrogate() && i + 1 < lower.size()
                                  ? QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1))
                                  : char32_t(lower.at(i).unicode());
        const qsizetype width = QChar::requiresSurrogates(code) ? 2 : 1;
        if (QChar::isLetterOrNumber(code))
            key += lower.mid(i, width);
        // Skips the low surrogate of a pair that was already handled.
        i += width - 1;
    }
    return key;
}

// The first non-empty line of a preview, trimmed of spaces and tabs.
std::optional<QString> firstLine(const QString &preview)
{
    // Breaks on CR LF, LF, VT, FF, CR, NEL and the line and paragraph separators. A line of only
    // spaces survives SkipEmptyParts and trims to an empty string, which shortText then turns into
    // none.
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    const QStringList lines = preview.split(breaks, Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    QString line = lines.first();
    qsizetype from = 0;
    qsizetype to = line.size();
    while (from < to && (line.at(from) == u' ' || line.at(from) == u'\t'))
        ++from;
    while (to > from && (line.at(to - 1) == u' ' || line.at(to - 1) == u'\t'))
        --to;
    return line.mid(from, to - from);
}

// A server name that parses as a 36-character UUID is dropped, leaving only the tool's words.
// Example: server "github" with tool "create_issue" gives "github: create issue".
QString service(const QString &server, const QString &tool)
{
    const QString toolWords = ToolActivity::words(tool, false, true);
    if (!QUuid::fromString(server).isNull() && server.size() == 36)
        return toolWords;
    const QString serverWords = ToolActivity::words(server, true, false);
    if (toolWords.isEmpty())
        return serverWords;
    return serverWords + QStringLiteral(": ") + toolWords.toLower();
}
} // namespace

// Counts grapheme clusters. toNextBoundary returns −1 at the end, so empty text counts 0.
qsizetype ToolActivity::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Cuts after `count` clusters, or returns the whole text when it has fewer.
QString ToolActivity::firstCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

// Collapses whitespace runs, then shortens to `limit` clusters including the ellipsis. Example:
// limit 5 with "hello world" gives "hell…".
std::optional<QString> ToolActivity::shortText(const std::optional<QString> &text, int limit)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const QString collapsed = text->simplified();
    if (characterCount(collapsed) <= limit)
        return collapsed;
    return firstCharacters(collapsed, limit - 1) + QStringLiteral("…");
}

// Underscores, and hyphens unless kept, become spaces. An uppercase letter right after a lowercase
// one starts a new lower-cased word, and space runs collapse. Example: "readFile" gives "Read
// file" when capitalised. "HTTPServer" stays whole, because no uppercase letter there follows a
// lowercase one.
QString ToolActivity::words(const QString &text, bool keepHyphens, bool capitalised)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'_' || (c == u'-' && !keepHyphens)) {
            out += u' ';
        } else if (c.isUpper() && !out.isEmpty() && out.back().isLower()) {
            out += u' ';
            out += c.toLower();
        } else {
            out += c;
        }
    }
    QString joined = out.split(u' ', Qt::SkipEmptyParts).join(u' ');
    if (capitalised && !joined.isEmpty())
        joined = joined.left(1).toUpper() + joined.mid(1);
    return joined;
}

ToolActivity::ToolActivity(const TranscriptTool &call)
{
    const QString lower = call.name.toLower();
    const QStringList pieces = call.name.split(QStringLiteral("__"));
    // Needs at least three pieces and a first piece of exactly "mcp", case-sensitive.
    const bool mcp = pieces.size() >= 3 && pieces.first() == u"mcp";
    // For MCP calls only the tool part is normalised, so a planning tool behind a server still
    // counts as a plan.
    const QString key = normalisedKey(mcp ? pieces.mid(2).join(u'_') : call.name);
    const std::optional<QString> line = firstLine(call.preview);
    // The explicit file wins; otherwise the first preview line is used as the path.
    const std::optional<QString> path = call.file ? call.file : line;
    const std::optional<QString> baseName =
        path ? std::optional<QString>(UserTurnAttachments::lastPathComponent(*path)) : std::nullopt;
    const QStringList pathFiles = path ? QStringList{*path} : QStringList{};

    name = words(call.name, false, true);
    failed = call.state && *call.state == u"failed";

    // The order matters. Structured agent and plan fields come before name sets, and plan names
    // come before MCP, so "mcp__x__update_plan" is a plan, not external.
    if (call.agent) {
        kind = Kind::agent;
        target = shortText(call.agent->title, 28);
    } else if (agentNames().contains(lower)) {
        kind = Kind::agent;
    } else if (call.todos || call.task || call.tasks || call.closesPlan.value_or(false)) {
        kind = Kind::plan;
    } else if (planningNames().contains(key)) {
        kind = Kind::plan;
    } else if (call.skill || lower == u"skill") {
        kind = Kind::skill;
        target = shortText(call.skill, 28);
    } else if (mcp) {
        kind = Kind::external;
        target = shortText(service(pieces.at(1), pieces.mid(2).join(QStringLiteral("__"))), 36);
    } else if (readNames().contains(lower)) {
        kind = Kind::read;
        target = shortText(baseName, 36);
        files = pathFiles;
    } else if (listNames().contains(lower)) {
        kind = Kind::list;
        target = shortText(baseName, 36);
        files = pathFiles;
    } else if (editNames().contains(lower)) {
        kind = Kind::edit;
        const QList<TranscriptTool::FileChange> changes =
            call.fileChanges.value_or(QList<TranscriptTool::FileChange>());
        // Two or more file changes show a count instead of a file name. files lists every changed
        // path, or the single path when there are no changes.
        target = changes.size() < 2 ? shortText(baseName, 36)
                                    : std::optional<QString>(L("{0} 个文件", changes.size()));
        if (changes.isEmpty()) {
            files = pathFiles;
        } else {
            for (const TranscriptTool::FileChange &change : changes)
                files.append(change.path);
        }
    } else if (writeNames().contains(lower)) {
        kind = Kind::write;
        target = shortText(baseName, 36);
        files = pathFiles;
    } else if (commandNames().contains(lower)) {
        kind = Kind::command;
        // The target is the first preview line, typically the command text.
        target = shortText(line, 36);
    } else if (monitorNames().contains(lower)) {
        kind = Kind::monitor;
    } else if (searchNames().contains(lower)) {
        kind = Kind::search;
        target = shortText(line, 28);
    } else if (webNames().contains(lower)) {
        kind = Kind::web;
        target = shortText(line, 28);
    } else {
        kind = Kind::other;
    }
}

// Names of symbols; external and other share the fallback symbol after the switch.
QString ToolActivity::symbol(Kind kind)
{
    switch (kind) {
    case Kind::read:
        return QStringLiteral("doc.text");
    case Kind::list:
        return QStringLiteral("folder");
    case Kind::edit:
        return QStringLiteral("pencil");
    case Kind::write:
        return QStringLiteral("doc.badge.plus");
    case Kind::command:
    case Kind::monitor:
        return QStringLiteral("terminal");
    case Kind::search:
        return QStringLiteral("magnifyingglass");
    case Kind::web:
        return QStringLiteral("globe");
    case Kind::agent:
        return QStringLiteral("person.2");
    case Kind::plan:
        return QStringLiteral("checklist");
    case Kind::skill:
        return QStringLiteral("sparkles");
    case Kind::external:
    case Kind::other:
        break;
    }
    return QStringLiteral("wrench.and.screwdriver");
}

// Plan and monitor ignore the target. External and other fall back to the words of the tool's
// name.
QString ToolActivity::title() const
{
    const bool has = target.has_value();
    const QString t = target.value_or(QString());
    switch (kind) {
    case Kind::read:
        return has ? L("读取 {0}", t) : L("读取文件");
    case Kind::list:
        return has ? L("查看 {0}", t) : L("查看目录");
    case Kind::edit:
        return has ? L("编辑 {0}", t) : L("编辑文件");
    case Kind::write:
        return has ? L("写入 {0}", t) : L("写入文件");
    case Kind::command:
        return has ? L("运行 {0}", t) : L("运行命令");
    case Kind::search:
        return has ? L("搜索 {0}", t) : L("搜索代码");
    case Kind::web:
        return has ? L("联网搜索 {0}", t) : L("联网搜索");
    case Kind::agent:
        return has ? L("子智能体 · {0}", t) : L("子智能体");
    case Kind::plan:
        return L("更新了计划");
    case Kind::monitor:
        return L("查看了命令输出");
    case Kind::skill:
        return has ? L("使用技能 {0}", t) : L("使用技能");
    case Kind::external:
        return has ? L("使用工具 {0}", t) : name;
    case Kind::other:
        break;
    }
    return name;
}

// Only read, edit, write and command use the target. A read without a target shares list's text.
QString ToolActivity::ongoing() const
{
    const bool has = target.has_value();
    const QString t = target.value_or(QString());
    switch (kind) {
    case Kind::read:
        return has ? L("正在读取 {0}", t) : L("正在查看文件…");
    case Kind::list:
        return L("正在查看文件…");
    case Kind::edit:
        return has ? L("正在编辑 {0}", t) : L("正在编辑文件…");
    case Kind::write:
        return has ? L("正在写入 {0}", t) : L("正在写入文件…");
    case Kind::command:
        return has ? L("正在运行 {0}", t) : L("正在运行命令…");
    case Kind::search:
        return L("正在搜索代码…");
    case Kind::web:
        return L("正在联网搜索…");
    case Kind::agent:
        return L("子智能体工作中…");
    case Kind::plan:
        return L("正在更新计划…");
    case Kind::monitor:
        return L("正在运行命令…");
    case Kind::skill:
        return L("正在使用技能…");
    case Kind::external:
    case Kind::other:
        break;
    }
    return L("正在使用工具…");
}

/*
 * Maps a host's error code and message to a failure card: a title that names the CLI, guidance,
 * and whether retry or handoff is the remedy to stress. Each known code picks fixed texts. Any
 * other code falls back to readable(), which takes the message member out of a JSON error or
 * shortens the raw text, counting characters as the user sees them through the two grapheme
 * helpers.
 */
#include "runs/core/RunFailure.h"

#include "model/Job.h"
#include "text/Localization.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {
// Characters as the user sees them.
qsizetype graphemeCount(const QString &text)
{
    // Each boundary after the start closes one grapheme, so an empty text counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString firstGraphemes(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        // end stays at the last boundary reached, so a shorter text comes back whole and left()
        // never splits a cluster.
        end = next;
    }
    return text.left(end);
}
} // namespace

RunFailure::RunFailure(const std::optional<QString> &code, const std::optional<QString> &error,
                       const QString &agent)
{
    const QString name = agent.isEmpty() ? QStringLiteral("CLI") : agent;
    const QString c = code.value_or(QString());
    if (code && c == u"auth_required") {
        title = L("{0} 需要重新登录", name);
        guidance =
            error && error->contains(u"DEEPSEEK_API_KEY")
                ? L("DeepSeek 还没有可用的 API Key。在电脑终端运行 dsh web，到 Models 页面保存后再重试。")
                : L("在账号列表里点「登录」，到电脑的浏览器完成授权，再重试这条消息。");
        primary = Remedy::retry;
    } else if (code && c == u"quota") {
        title = L("{0} 的额度暂时用完了", name);
        guidance = L("可以稍后重试，或把对话接力给其他 CLI 继续。");
        primary = Remedy::handoff;
    } else if (code && c == u"network") {
        title = L("{0} 暂时连不上服务", name);
        guidance = L("网络恢复后重试即可，对话内容不会丢失。");
        primary = Remedy::retry;
    } else if (code && c == u"context_length") {
        title = L("对话已超出 {0} 的上下文上限", name);
        guidance = L("接力到新会话会带上精简摘要继续。");
        primary = Remedy::handoff;
    } else if (code && (c == u"session_incompatible" || c == u"session_missing")) {
        title = L("{0} 无法续接这条会话", name);
        guidance = L("可以接力到新会话继续，原有记录保持不变。");
        primary = Remedy::handoff;
    } else if (code && c == u"cli_missing") {
        title = L("这台电脑上没有找到 {0}", name);
        guidance = L("请在这台电脑上安装或重新连接该 CLI 后重试。");
        primary = Remedy::retry;
    } else {
        title = L("{0} 没有完成这次回复", name);
        // The readable text is its own key: a known host message gets its
        // translation, anything else shows as written.
        const std::optional<QString> text = readable(error);
        guidance = text ? L(LocalizedText(*text)) : L("任务未正常结束");
        primary = Remedy::retry;
    }
}

RunFailure::RunFailure(const Job &job, const QString &agent) : RunFailure(job.errorCode, job.error, agent) {}

std::optional<QString> RunFailure::readable(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression member(QStringLiteral(R"re("message"\s*:\s*"((?:[^"\\]|\\.)*)")re"));
    const QRegularExpressionMatch match = member.match(trimmed);
    if (match.hasMatch()) {
        const QString matched = match.captured(0);
        static const QRegularExpression opening(QStringLiteral(R"re(:\s*")re"));
        const QRegularExpressionMatch open = opening.match(matched);
        QString value = matched.mid(open.capturedEnd(0));
        value.chop(1);
        value.replace(QStringLiteral("\\\""), QStringLiteral("\""));
        value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        return value;
    }
    // Up to 240 graphemes pass as they are; 300 become the first 237 plus an ellipsis, 238 in all.
    if (graphemeCount(trimmed) <= 240)
        return trimmed;
    return firstGraphemes(trimmed, 237) + QStringLiteral("…");
}

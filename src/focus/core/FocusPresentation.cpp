/*
 * Turns the host's inbox lanes and cards into what the views show: a lane's count, a card's
 * localized status title and tone, its primary button with a symbol name, search matching, and a
 * translated reason line. Known reason, settled and action codes map to fixed localized texts.
 * Unknown codes give an empty title, a quiet tone or no button. inboxWhy peels an optional risk
 * prefix and count suffix off the host's line, translates the core against known phrases and
 * prefixes, then wraps the result back in the same order.
 */
#include "focus/core/FocusPresentation.h"

#include "model/EngineStyle.h"
#include "text/Localization.h"

#include <QRegularExpression>

namespace inboxlane {

qint64 count(InboxLane lane, const FocusInbox::Inbox &inbox)
{
    // Each lane reads its own counter. The trailing zero is reached only for a value outside the
    // four enumerators.
    switch (lane) {
    case InboxLane::waiting:
        return inbox.waiting;
    case InboxLane::stuck:
        return inbox.stuck;
    case InboxLane::running:
        return inbox.running;
    case InboxLane::review:
        return inbox.review;
    }
    return 0;
}

} // namespace inboxlane

namespace focuspresent {

namespace {
// Any reason code not listed gives an empty string, and statusTitle returns that as it is.
QString reasonTitle(const QString &reason)
{
    if (reason == u"approval_pending")
        return L("待批准");
    if (reason == u"question_pending")
        return L("待回答");
    if (reason == u"editor_waiting")
        return L("原窗口等待处理");
    if (reason == u"outcome_unknown")
        return L("结果待核对");
    if (reason == u"quota_limited")
        return L("额度受限");
    if (reason == u"job_failed")
        return L("执行失败");
    if (reason == u"actively_running")
        return L("执行中");
    if (reason == u"awaiting_reply")
        return L("待回复");
    if (reason == u"manual_follow")
        return L("跟进中");
    if (reason == u"union_chain")
        return L("接力中");
    if (reason == u"task_plan_open")
        return L("有未完成步骤");
    if (reason == u"recent_active")
        return L("近期活跃");
    if (reason == u"marked_done")
        return L("已完结");
    if (reason == u"went_quiet")
        return L("放了几天");
    if (reason == u"manual_todo")
        return L("等我处理");
    if (reason == u"waiting_others")
        return L("等别人");
    if (reason == u"snoozed")
        return L("稍后");
    if (reason == u"snooze_due")
        return L("稍后到了");
    if (reason == u"closed")
        return L("已结束");
    return QString();
}
} // namespace

QString statusTitle(const FocusInboxItem &item)
{
    // A settled state overrides the reason. A settled value other than the three listed falls back
    // to the reason's title.
    if (const auto settled = item.settledAs()) {
        if (*settled == u"done")
            return L("已处理");
        if (*settled == u"closed")
            return L("不再提醒");
        if (*settled == u"ended")
            return L("已结束");
    }
    return reasonTitle(item.reason);
}

Tone statusTone(const FocusInboxItem &item)
{
    // Tone follows only the reason, not the settled state, so a settled card keeps its reason's
    // tone. Every unlisted reason is quiet.
    const QString &r = item.reason;
    if (r == u"approval_pending" || r == u"question_pending" || r == u"editor_waiting" ||
        r == u"awaiting_reply" || r == u"manual_todo" || r == u"snooze_due")
        return Tone::brand;
    if (r == u"outcome_unknown" || r == u"quota_limited")
        return Tone::warning;
    if (r == u"job_failed")
        return Tone::danger;
    if (r == u"actively_running")
        return Tone::success;
    return Tone::quiet;
}

bool isResolvedBucket(const FocusInboxItem &item)
{
    // Compares the card's raw bucket string with the raw value of the resolved bucket.
    return item.bucket == focusbucket::rawValue(FocusBucket::resolved);
}

std::optional<FocusPrimaryAction> primaryAction(const FocusInboxItem &item)
{
    auto action = [](QString title, const char *symbol) {
        return FocusPrimaryAction{std::move(title), QString::fromUtf8(symbol)};
    };
    // The host's main action is checked first. An unrecognized main action falls through to the
    // back-to-inbox check, the same as a card with none.
    if (const auto main = item.mainAction()) {
        const QString &p = *main;
        if (p == u"approve")
            return action(L("去批准"), "checkmark.shield");
        if (p == u"answer")
            return action(L("去回答"), "text.bubble");
        if (p == u"read")
            return action(L("看回复"), "arrow.up.right");
        if (p == u"see_reply")
            return action(L("查看回复"), "arrow.up.right");
        if (p == u"handle")
            return action(L("去处理"), "arrow.up.right");
        if (p == u"open" || p == u"open_remote")
            return action(L("打开"), "arrow.up.right");
        if (p == u"ack")
            return action(L("已核对，继续对话"), "checkmark.circle");
        if (p == u"progress")
            return action(L("看进度"), "arrow.up.right");
        if (p == u"got_it")
            return action(L("知道了"), "checkmark");
        if (p == u"now")
            return action(L("现在看"), "play.circle");
        if (p == u"still_waiting")
            return action(L("还在等"), "clock");
        if (p == u"reopen")
            return action(L("放回收件箱"), "tray.and.arrow.down");
        if (p == u"restore")
            return action(L("恢复"), "arrow.counterclockwise");
        if (p == u"recover")
            return action(L("找回"), "arrow.counterclockwise");
        if (p == u"dismiss")
            return action(L("不再显示"), "eye.slash");
        if (p == u"done")
            return action(L("处理完了"), "checkmark.circle.fill");
        if (p == u"close")
            return action(L("不再提醒"), "xmark.circle");
        if (p == u"end_live")
            return action(L("拒绝，停掉它"), "stop.circle");
    }
    // Without a recognized main action, a card that offers going back to the inbox still gets that
    // button; otherwise there is no primary button.
    if (item.offersBackToInbox())
        return action(L("放回收件箱"), "tray.and.arrow.down");
    return std::nullopt;
}

bool matches(const FocusInboxItem &item, const QString &query)
{
    // An empty query matches every card.
    if (query.isEmpty())
        return true;
    // Case-insensitive substring search over the title, note, project name, engine display name,
    // agent name and account label, stopping at the first hit.
    auto has = [&query](const QString &text) { return text.contains(query, Qt::CaseInsensitive); };
    if (has(item.session.title))
        return true;
    if (item.note && has(*item.note))
        return true;
    if (has(item.session.projectDisplayName()))
        return true;
    if (has(EngineStyle(item.engine).name))
        return true;
    if (const auto agent = item.agentName(); agent && has(*agent))
        return true;
    return has(item.accountLabel);
}

} // namespace focuspresent

QString inboxWhy(const QString &text)
{
    // The risk prefix is stripped first, so the count suffix and the core phrase are matched
    // without it.
    static const QString risky = QString::fromUtf8("高风险，");
    // Anchored at the end, so only a count suffix closing the line is taken.
    static const QRegularExpression countSuffix(QString::fromUtf8("（共 \\d+ 件）$"));
    QString rest = text;
    const bool highRisk = rest.startsWith(risky);
    if (highRisk)
        rest = rest.mid(risky.size());
    std::optional<QString> count;
    if (const auto match = countSuffix.match(rest); match.hasMatch()) {
        QString digits;
        // Only the digits of the matched suffix are kept as the count, and the suffix is then cut
        // from the core text.
        for (QChar c : match.captured())
            if (c.isDigit())
                digits += c;
        count = digits;
        rest = rest.left(match.capturedStart());
    }

    // Core phrases translated whole through the localization table. Any other core must start with
    // one of the prefixes tried below, or the text comes back untranslated.
    static const QStringList whole{QString::fromUtf8("在跑"),
                                   QString::fromUtf8("跑失败了"),
                                   QString::fromUtf8("做完了，回复还没看"),
                                   QString::fromUtf8("额度用完了"),
                                   QString::fromUtf8("不知道上一次跑完没有，要你核对"),
                                   QString::fromUtf8("在 Claude 桌面版里等你"),
                                   QString::fromUtf8("放了 3 天没处理，已移出等你"),
                                   QString::fromUtf8("你标了等我处理"),
                                   QString::fromUtf8("在等别人"),
                                   QString::fromUtf8("稍后提醒到了")};
    // Yields the rest of the core after `prefix` when the core starts with it, and nothing
    // otherwise.
    auto after = [&rest](const char *prefix) -> std::optional<QString> {
        const QString p = QString::fromUtf8(prefix);
        if (!rest.startsWith(p))
            return std::nullopt;
        return rest.mid(p.size());
    };

    QString translated;
    if (whole.contains(rest)) {
        translated = L(LocalizedText(rest));
    } else if (const auto arg = after("想运行：")) {
        translated = L("想运行：{0}", *arg);
    } else if (const auto arg = after("想改：")) {
        translated = L("想改：{0}", *arg);
    } else if (const auto arg = after("等你批准：")) {
        // The generic single-operation placeholder is itself localized; any other argument is
        // passed through as the host wrote it.
        translated = L("等你批准：{0}", *arg == QString::fromUtf8("一次操作") ? L("一次操作") : *arg);
    } else if (const auto arg = after("问了一个问题：")) {
        translated = L("问了一个问题：{0}", *arg);
    } else if (const auto arg = after("跑失败了：")) {
        translated = L("跑失败了：{0}", *arg);
    } else if (const auto arg = after("在跑，计划 ")) {
        // The plan argument is split at its first slash into two numbers. Without a slash, the
        // whole original text is returned untranslated.
        const qsizetype slash = arg->indexOf(u'/');
        if (slash < 0)
            return text;
        translated = L("在跑，计划 {0}/{1}", arg->left(slash), arg->mid(slash + 1));
    } else {
        // Text with no known phrase or prefix is returned exactly as given, with its prefix and
        // suffix.
        return text;
    }
    // Wrapping goes from the inside out, count suffix first and then risk prefix, which restores
    // the host's original order.
    if (count)
        translated = L("{0}（共 {1} 件）", translated, *count);
    if (highRisk)
        translated = L("高风险，{0}", translated);
    return translated;
}

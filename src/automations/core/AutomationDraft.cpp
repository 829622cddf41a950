/*
 * Turns a stored scheduled task into an editable draft, checks the draft, and turns it into the
 * JSON body sent to the host. It also decides which accounts and permission modes an automation
 * may use. Three methods share one consent rule: needsConsent asks for consent, stillAgreed lets
 * an earlier consent carry over for the same account, folder and full mode, and body adds the
 * consent flag under that same condition. Support verdicts come from the host's record for the
 * account when there is one, otherwise from the application's per-engine rules.
 */
#include "automations/core/AutomationDraft.h"

#include "model/Account.h"
#include "model/HostInfo.h"
#include "platform/Clock.h"
#include "text/Localization.h"

#include <QTextBoundaryFinder>
#include <QTimeZone>

namespace {
constexpr qsizetype kDraftTitleLimit = 80;
// Counted in UTF-8 bytes, not characters: a prompt in a script that takes three bytes per
// character reaches the limit at about 2,666 characters.
constexpr qsizetype kDraftPromptBytes = 8000;

// The first `limit` user-perceived characters of `text`.
QString draftGraphemePrefix(const QString &text, qsizetype limit)
{
    // Each toNextBoundary call moves past one grapheme. For "abc" with limit 2, the calls return 1
    // and 2, count reaches 2, and the result is text.left(2), which is "ab".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out before `limit` graphemes were counted, so it is already short enough
        // and comes back whole.
        if (next < 0)
            return text;
        ++count;
    }
    const qsizetype end = finder.position();
    return end < 0 ? text : text.left(end);
}
} // namespace

AutomationDraft AutomationDraft::fromTask(const ScheduledTask &task)
{
    AutomationDraft draft;
    draft.title = task.title;
    draft.accountId = task.accountId;
    draft.cwd = task.cwd;
    // A missing prompt becomes empty, which problem() later rejects.
    draft.prompt = task.prompt.value_or(QString());
    draft.permissionMode =
        task.permissionMode
            ? permissionmode::fromRawValue(*task.permissionMode).value_or(PermissionMode::auto_)
            : PermissionMode::auto_;
    draft.model = task.selection ? task.selection->model : std::nullopt;
    draft.kind = task.schedule.kind().value_or(AutomationKind::daily);
    draft.time = task.schedule.time.value_or(QStringLiteral("09:00"));
    draft.date = task.schedule.date.value_or(today());
    draft.tz = task.schedule.tz;
    draft.maxRuntimeMinutes = task.maxRuntimeMinutes.value_or(60);
    draft.dailyRunCap = task.dailyRunCap.value_or(4);
    // Consent is never carried in the draft itself. An earlier consent on the task is honoured
    // only through stillAgreed.
    draft.consented = false;
    return draft;
}

QString AutomationDraft::today()
{
    // Adds 86,400 seconds before taking the date, so the default date of a one-off task is
    // tomorrow in the system time zone.
    const QDateTime tomorrow = Clock::shared().now().addSecs(86400).toTimeZone(QTimeZone::systemTimeZone());
    return tomorrow.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString AutomationDraft::systemZone()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    // An empty system zone id falls back to "UTC", so the schedule always names a zone.
    return id.isEmpty() ? QStringLiteral("UTC") : QString::fromUtf8(id);
}

AutomationSchedule AutomationDraft::schedule() const
{
    AutomationSchedule out;
    out.type = automationkind::rawValue(kind);
    // Hourly schedules carry no time, and only one-off schedules carry a date. A daily schedule
    // therefore sends its time and zone but not the draft's date.
    if (kind != AutomationKind::hourly)
        out.time = time;
    if (kind == AutomationKind::once)
        out.date = date;
    out.tz = tz;
    return out;
}

std::optional<QString> AutomationDraft::problem() const
{
    if (title.trimmed().isEmpty())
        return L("填写名称");
    if (accountId.isEmpty())
        return L("选择 AI 账号");
    if (!cwd.startsWith(u'/'))
        return L("选择目录");
    const QString trimmed = prompt.trimmed();
    if (trimmed.isEmpty())
        return L("填写要 AI 做的事");
    // Measured on the trimmed prompt, the same text that body() sends.
    if (trimmed.toUtf8().size() > kDraftPromptBytes)
        return L("提示词太长（最多 8000 字节）");
    return std::nullopt;
}

bool AutomationDraft::stillAgreed(const AutomationDraft &draft, const std::optional<ScheduledTask> &editing)
{
    // All of these must hold: the task is being edited, it records a consent time, it has the same
    // account and folder, and its stored mode string equals the draft's. Changing any of them
    // needs a fresh consent.
    return editing && editing->fullAccessConsentAt && editing->accountId == draft.accountId &&
           editing->cwd == draft.cwd && editing->permissionMode &&
           *editing->permissionMode == permissionmode::rawValue(draft.permissionMode);
}

bool AutomationDraft::needsConsent(const std::optional<ScheduledTask> &editing) const
{
    // Only full mode ever needs consent, and not when the dialog already confirmed it or the
    // edited task's consent still covers the draft.
    return permissionMode == PermissionMode::full && !consented && !stillAgreed(*this, editing);
}

QJsonObject AutomationDraft::body(bool apiAccount, const std::optional<ScheduledTask> &editing) const
{
    QJsonObject out{
        {QStringLiteral("title"), draftGraphemePrefix(title.trimmed(), kDraftTitleLimit)},
        {QStringLiteral("accountId"), accountId},
        {QStringLiteral("cwd"), cwd},
        {QStringLiteral("prompt"), prompt.trimmed()},
        {QStringLiteral("permissionMode"), permissionmode::rawValue(permissionMode)},
        {QStringLiteral("schedule"), schedule().body()},
        {QStringLiteral("maxRuntimeMinutes"), maxRuntimeMinutes},
    };
    // An empty model name counts as no choice. The key is then sent as JSON null so that the host
    // clears any earlier selection.
    if (model && !model->isEmpty())
        out.insert(QStringLiteral("selection"), QJsonObject{{QStringLiteral("model"), *model}});
    else
        out.insert(QStringLiteral("selection"), QJsonValue::Null);
    // The daily run cap is sent only for API accounts.
    if (apiAccount)
        out.insert(QStringLiteral("dailyRunCap"), dailyRunCap);
    // Mirrors needsConsent: the flag goes out exactly when full mode is covered by fresh or
    // carried-over consent.
    if (permissionMode == PermissionMode::full && (consented || stillAgreed(*this, editing)))
        out.insert(QStringLiteral("fullAccessConsent"), true);
    return out;
}

AutomationEngineSupport AutomationEngineSupport::of(const Account &account, const HostInfo *)
{
    if (account.demo)
        return unsupported(L("演示账号不能建定时任务"));
    if (account.isDisabled())
        return unsupported(L("这个账号已在主机上停用"));
    const QString engine = account.engine.value_or(QStringLiteral("claude"));
    if (engine == u"claude") {
        if (account.isAPIService())
            return of(Kind::supported);
        return unsupported(L("通过网页登录的 Claude 账号暂时不能运行定时任务，请改用 API 模型或其他 CLI。"));
    }
    if (engine == u"codex")
        return of(Kind::supported);
    if (engine == u"deepseek")
        return of(Kind::needsConsent);
    if (engine == u"antigravity" || engine == u"cursor" || engine == u"copilot" || engine == u"grok")
        return of(Kind::experimental);
    return unsupported(L("这个 CLI 暂不支持定时任务"));
}

AutomationEngineSupport AutomationEngineSupport::of(const Account &account,
                                                    const std::optional<AutomationAccount> &host)
{
    // With no host record, the application's own rules are used, without host information.
    if (!host)
        return of(account, static_cast<const HostInfo *>(nullptr));
    if (host->available) {
        // The experimental status is checked before the full-only flag, so an experimental entry
        // that is also full-only still counts as experimental.
        if (host->policy && host->policy->status == u"experimental")
            return of(Kind::experimental);
        if (host->policy && host->policy->fullOnly.value_or(false))
            return of(Kind::needsConsent);
        return of(Kind::supported);
    }
    // The host's reason is passed through the translator before it is shown.
    if (host->reason)
        return unsupported(Translator::shared().text(*host->reason));
    return unsupported(L("这个 CLI 暂不支持定时任务"));
}

QList<PermissionMode> AutomationEngineSupport::modes(const Account &account,
                                                     const std::optional<AutomationAccount> &host,
                                                     const HostInfo *info)
{
    // Capability flags are looked up under the account's engine, with the same default engine as
    // of().
    std::optional<QMap<QString, bool>> flags;
    if (info && info->capabilities) {
        const QString engine = account.engine.value_or(QStringLiteral("claude"));
        if (info->capabilities->contains(engine))
            flags = info->capabilities->value(engine);
    }
    const QList<PermissionMode> supported = permissionmode::supported(flags);
    QList<PermissionMode> candidates;
    // With a host policy, the candidates follow the host's order and drop unrecognised strings. A
    // policy with no modes therefore offers none.
    if (host && host->policy) {
        for (const QString &raw : host->policy->modes)
            if (const auto mode = permissionmode::fromRawValue(raw))
                candidates.append(*mode);
    } else {
        candidates = {PermissionMode::plan, PermissionMode::auto_, PermissionMode::full};
    }
    QList<PermissionMode> out;
    // Whatever the candidates are, the result keeps only plan, auto and full, and only those the
    // capability flags support.
    for (PermissionMode mode : candidates) {
        const bool allowed =
            mode == PermissionMode::plan || mode == PermissionMode::auto_ || mode == PermissionMode::full;
        if (allowed && supported.contains(mode))
            out.append(mode);
    }
    return out;
}

/*
 * Pure rules over a snapshot held in AutomationEditorContext. They decide which pool accounts the
 * picker offers and why the others are left out, which permission modes an account gets, and how a
 * draft is started and refitted when its account changes. Once the host lists any account, its
 * verdicts win over the application's own. Accounts the host does not list then fall back to the
 * application's rules without host information. The namespace's helpers format picker rows, folder
 * names and consent text, and convert the draft's time and date strings to and from QTime and
 * QDate.
 */
#include "automations/core/AutomationEditorRules.h"

#include "text/Localization.h"

std::optional<AutomationAccount> AutomationEditorContext::hostEntry(const Account &account) const
{
    for (const AutomationAccount &entry : hostAccounts)
        if (entry.accountId == account.id)
            return entry;
    return std::nullopt;
}

AutomationEngineSupport AutomationEditorContext::verdict(const Account &account) const
{
    if (hostAccounts.isEmpty())
        return AutomationEngineSupport::of(account, info ? &*info : nullptr);
    return AutomationEngineSupport::of(account, hostEntry(account));
}

QList<PermissionMode> AutomationEditorContext::offeredModes(const Account &account) const
{
    return AutomationEngineSupport::modes(account, hostEntry(account), info ? &*info : nullptr);
}

QList<Account> AutomationEditorContext::eligible() const
{
    using Kind = AutomationEngineSupport::Kind;
    QList<Account> out;
    for (const Account &account : pool) {
        // The edited task's own account stays offered even if it is now unsupported or
        // experimental, so an existing task never loses its account in the picker.
        if (task && account.id == task->accountId) {
            out.append(account);
            continue;
        }
        switch (verdict(account).kind) {
        case Kind::supported:
        case Kind::needsConsent:
            out.append(account);
            break;
        case Kind::experimental:
            // Experimental accounts appear only when the experimental preference is on. Otherwise
            // accountNotes explains how to enable them.
            if (experimental)
                out.append(account);
            break;
        case Kind::unsupported:
            break;
        }
    }
    return out;
}

std::optional<Account> AutomationEditorContext::account(const QString &id) const
{
    for (const Account &account : pool)
        if (account.id == id)
            return account;
    return std::nullopt;
}

bool AutomationEditorContext::isAPI(const QString &accountId) const
{
    const auto chosen = account(accountId);
    if (!chosen)
        return false;
    // A host entry that states a kind overrides the account's own API flag.
    if (const auto entry = hostEntry(*chosen); entry && entry->kind)
        return *entry->kind == u"api";
    return chosen->isAPIService();
}

std::optional<QString> AutomationEditorContext::consentHint(const AutomationDraft &draft) const
{
    // The needsConsent hint comes first and shows whatever mode is selected, because such an
    // account is offered only under a consent rule.
    if (const auto chosen = account(draft.accountId);
        chosen && verdict(*chosen).kind == AutomationEngineSupport::Kind::needsConsent)
        return L("DeepSeek 只有「完全放行」：任务运行时不会有任何确认，保存前要你再确认一次。");
    if (draft.permissionMode == PermissionMode::full)
        return L("完全放行的任务运行时不会有任何确认，保存前要你再确认一次。");
    return std::nullopt;
}

QStringList AutomationEditorContext::accountNotes() const
{
    const QList<Account> offered = eligible();
    QStringList notes;
    for (const Account &account : pool) {
        // Offered accounts, including the edited task's own, produce no note. Supported and
        // needsConsent accounts are always offered, so only experimental or unsupported ones can
        // add one.
        if (offered.contains(account))
            continue;
        const AutomationEngineSupport support = verdict(account);
        QString note;
        if (support.kind == AutomationEngineSupport::Kind::experimental)
            note = L("打开「显示实验性 CLI」后可以选 {0}。", account.shortEngineName());
        else if (support.kind == AutomationEngineSupport::Kind::unsupported)
            note = support.reason;
        // Several accounts with the same reason give one note, in pool order.
        if (!note.isEmpty() && !notes.contains(note))
            notes.append(note);
    }
    return notes;
}

namespace automationeditor {

QString accountRow(const Account &account)
{
    return QStringList{account.shortEngineName(), account.email.value_or(account.label), account.sourceTag()}
        .join(QStringLiteral(" · "));
}

QString folderLabel(const QString &cwd)
{
    if (cwd.isEmpty())
        return L("请选择");
    // A throwaway task is built only to reuse its folder-name rule.
    ScheduledTask named;
    named.cwd = cwd;
    return named.folderName();
}

QString consentMessage(const std::optional<Account> &account, const QString &cwd)
{
    ScheduledTask named;
    named.cwd = cwd;
    return L("这个任务会在无人看着时运行，{0} "
             "将不经任何确认执行命令、修改或删除「{1}」里的文件。只在你信任这个目录和这条指令时保存。",
             account ? account->shortEngineName() : QStringLiteral("AI"), named.folderName());
}

AutomationDraft prepared(const AutomationEditorContext &context, const std::optional<QString> &hostTimeZone,
                         const std::optional<Account> &current)
{
    // A stored task starts from its own values. The host time zone and account choice below apply
    // only to new tasks.
    if (context.task)
        return AutomationDraft::fromTask(*context.task);
    AutomationDraft draft;
    // The zone comes from the explicit host zone, then from the host information, else it stays
    // the system zone.
    if (hostTimeZone)
        draft.tz = *hostTimeZone;
    else if (context.info && context.info->hostTimeZone)
        draft.tz = *context.info->hostTimeZone;
    const QList<Account> offered = context.eligible();
    // If nothing is offered, the account stays empty and problem() reports that an account must be
    // chosen.
    if (current && offered.contains(*current))
        draft.accountId = current->id;
    else if (!offered.isEmpty())
        draft.accountId = offered.first().id;
    // No models are loaded yet, so any model choice is cleared here.
    fitToAccount(draft, context, {});
    return draft;
}

void fitToAccount(AutomationDraft &draft, const AutomationEditorContext &context,
                  const QList<ModelChoice> &models)
{
    const auto chosen = context.account(draft.accountId);
    // An account missing from the pool leaves the draft untouched, including its consent.
    if (!chosen)
        return;
    const QList<PermissionMode> offered = context.offeredModes(*chosen);
    if (!offered.contains(draft.permissionMode)) {
        std::optional<PermissionMode> next;
        if (const auto entry = context.hostEntry(*chosen);
            entry && entry->policy && entry->policy->recommended) {
            const auto recommended = permissionmode::fromRawValue(*entry->policy->recommended);
            if (recommended && offered.contains(*recommended))
                next = recommended;
        }
        if (!next) {
            // Without a usable recommendation, the first offered mode in the order auto, plan,
            // full wins. If no mode is offered, auto is kept anyway.
            for (PermissionMode mode : {PermissionMode::auto_, PermissionMode::plan, PermissionMode::full}) {
                if (offered.contains(mode)) {
                    next = mode;
                    break;
                }
            }
        }
        draft.permissionMode = next.value_or(PermissionMode::auto_);
    }
    // Consent is reset even when the mode stays, because a consent belongs to one account.
    draft.consented = false;
    const bool listed =
        draft.model && std::any_of(models.begin(), models.end(),
                                   [&](const ModelChoice &choice) { return choice.value == *draft.model; });
    // The edited task's model is kept on its own account before the model list arrives. For
    // example, with an empty list, model "x" on the task's account survives.
    const bool ownTask = context.task && context.task->accountId == chosen->id;
    if (!listed && !ownTask)
        draft.model = std::nullopt;
}

bool showsDate(AutomationKind kind)
{
    return kind == AutomationKind::once;
}

bool showsTime(AutomationKind kind)
{
    return kind != AutomationKind::hourly;
}

bool showsLimits(const AutomationDraft &draft, bool isAPI)
{
    // Limits are shown for full-access tasks and for API accounts.
    return draft.permissionMode == PermissionMode::full || isAPI;
}

QTime timeOf(const QString &text)
{
    QList<int> numbers;
    // Pieces that are not numbers are dropped and shift later ones forward, so "x:15" reads as
    // 15:00, and "" reads as 09:00.
    for (const QString &piece : text.split(u':', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = piece.toInt(&ok);
        if (ok)
            numbers.append(value);
    }
    // QTime is invalid for out-of-range numbers such as 25:00, and timeText then shows that as
    // "09:00".
    return QTime(numbers.value(0, 9), numbers.size() > 1 ? numbers.at(1) : 0);
}

QString timeText(const QTime &time)
{
    const int hour = time.isValid() ? time.hour() : 9;
    const int minute = time.isValid() ? time.minute() : 0;
    return QString::asprintf("%02d:%02d", hour, minute);
}

QDate dateOf(const QString &text, const QDate &today)
{
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // A date that does not parse falls back to the caller's `today`.
    return date.isValid() ? date : today;
}

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace automationeditor

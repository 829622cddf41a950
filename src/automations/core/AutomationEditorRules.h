#pragma once

#include "automations/core/AutomationDraft.h"
#include "model/Account.h"
#include "model/HostInfo.h"
#include "model/ModelSelection.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTime>
#include <optional>

// What the editor's rules read: the accounts it may offer (the CLI accounts,
// then the API services), the host's verdicts, the host information, the
// task being edited and the experimental-agents preference. Everything here
// is a pure function of these.
struct AutomationEditorContext
{
    QList<Account> pool;
    QList<AutomationAccount> hostAccounts;
    std::optional<HostInfo> info;
    std::optional<ScheduledTask> task;
    bool experimental = false;

    std::optional<AutomationAccount> hostEntry(const Account &account) const;
    // The host's verdict as soon as the host lists any account, else the
    // application's own.
    AutomationEngineSupport verdict(const Account &account) const;
    QList<PermissionMode> offeredModes(const Account &account) const;
    // The accounts the picker offers, in pool order; the edited task's own
    // account always.
    QList<Account> eligible() const;
    std::optional<Account> account(const QString &id) const;
    bool isAPI(const QString &accountId) const;
    std::optional<QString> consentHint(const AutomationDraft &draft) const;
    // Why accounts are missing from the picker, each reason once.
    QStringList accountNotes() const;
};

namespace automationeditor {
// The picker's row: short engine name, e-mail or label, and the source tag.
QString accountRow(const Account &account);
// The folder's last path component, or "请选择" while none is chosen.
QString folderLabel(const QString &cwd);
QString consentMessage(const std::optional<Account> &account, const QString &cwd);

// The starting draft: the task's, or for a new one the host's time zone and
// the current account when it is offered, else the first offered one,
// fitted to that account.
AutomationDraft prepared(const AutomationEditorContext &context, const std::optional<QString> &hostTimeZone,
                         const std::optional<Account> &current);
// Mode, consent and model fitted to the chosen account; `models` is the
// list loaded so far.
void fitToAccount(AutomationDraft &draft, const AutomationEditorContext &context,
                  const QList<ModelChoice> &models);

// The form's visible sections.
bool showsDate(AutomationKind kind);
bool showsTime(AutomationKind kind);
bool showsLimits(const AutomationDraft &draft, bool isAPI);

// The time picker over the draft's "HH:mm" text: numbers split at ":", the
// hour 9 and the minute 0 when missing.
QTime timeOf(const QString &text);
QString timeText(const QTime &time);
// The date picker over "yyyy-MM-dd": `today` when it does not parse.
QDate dateOf(const QString &text, const QDate &today);
QString dateText(const QDate &date);
} // namespace automationeditor

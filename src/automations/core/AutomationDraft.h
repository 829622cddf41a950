#pragma once

#include "model/Automation.h"
#include "model/PermissionMode.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct Account;
struct HostInfo;

// The editor's state of one automation, a field per control: empty for a new
// task or taken from a stored one. It checks itself, knows when saving needs
// the user's consent to full access, and becomes the body the host takes.
struct AutomationDraft
{
    QString title;
    QString accountId;
    QString cwd;
    QString prompt;
    PermissionMode permissionMode = PermissionMode::auto_;
    std::optional<QString> model;
    AutomationKind kind = AutomationKind::daily;
    QString time = QStringLiteral("09:00");
    QString date = today();
    QString tz = systemZone();
    int maxRuntimeMinutes = 60;
    int dailyRunCap = 4;
    // Set only by the consent dialog; it decides whether the consent is sent.
    bool consented = false;

    bool operator==(const AutomationDraft &) const = default;

    static AutomationDraft fromTask(const ScheduledTask &task);
    // Tomorrow's calendar day, 86,400 seconds from now, "yyyy-MM-dd" in the
    // system time zone.
    static QString today();
    static QString systemZone();

    AutomationSchedule schedule() const;
    // The first thing that keeps the draft from being saved, or none.
    std::optional<QString> problem() const;
    bool needsConsent(const std::optional<ScheduledTask> &editing) const;
    // Whether the edited task's earlier consent covers the draft: the same
    // account, folder and mode "full".
    static bool stillAgreed(const AutomationDraft &draft, const std::optional<ScheduledTask> &editing);
    QJsonObject body(bool apiAccount, const std::optional<ScheduledTask> &editing) const;
};

// Whether an account may run automations.
struct AutomationEngineSupport
{
    enum class Kind
    {
        unsupported,
        supported,
        needsConsent,
        experimental
    };
    Kind kind = Kind::supported;
    QString reason; // why not, for unsupported (already localised)

    bool operator==(const AutomationEngineSupport &) const = default;

    static AutomationEngineSupport unsupported(QString reason)
    {
        return {Kind::unsupported, std::move(reason)};
    }
    static AutomationEngineSupport of(Kind kind) { return {kind, {}}; }

    // From the application's own rules.
    static AutomationEngineSupport of(const Account &account, const HostInfo *info);
    // From the host's record when there is one, else the application's rules.
    static AutomationEngineSupport of(const Account &account, const std::optional<AutomationAccount> &host);
    // The modes an automation of the account may use, in order; never ask
    // or acceptEdits.
    static QList<PermissionMode> modes(const Account &account, const std::optional<AutomationAccount> &host,
                                       const HostInfo *info);
};

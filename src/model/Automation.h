#pragma once

#include "model/ModelSelection.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class JsonReader;

// Automations are tasks the host stores and runs on its own schedule; the
// application reads, edits and triggers them. Every timestamp travels as
// text and is parsed only where something is shown.

// The kinds of schedule, in the order the editor offers them.
enum class AutomationKind
{
    hourly,
    daily,
    weekdays,
    once
};

namespace automationkind {
inline constexpr std::array<AutomationKind, 4> allCases{AutomationKind::hourly, AutomationKind::daily,
                                                        AutomationKind::weekdays, AutomationKind::once};
QString rawValue(AutomationKind kind);
std::optional<AutomationKind> fromRawValue(const QString &raw);
QString title(AutomationKind kind);
} // namespace automationkind

// When a task runs. `type` stays text, so a kind this version does not know
// still decodes and shows as written.
struct AutomationSchedule
{
    QString type;
    std::optional<QString> time; // "HH:mm", not used by hourly
    std::optional<QString> date; // "yyyy-MM-dd", once only
    QString tz;

    bool operator==(const AutomationSchedule &) const = default;
    static AutomationSchedule fromJson(const JsonReader &json);

    std::optional<AutomationKind> kind() const { return automationkind::fromRawValue(type); }
    // One line for lists: "每天 09:00", "3月1日 08:30 运行一次", or the raw type.
    QString summary() const;
    // The schedule as the host takes it: "type" and "tz", "time" unless
    // hourly, "date" for once only.
    QJsonObject body() const;
    // A "yyyy-MM-dd" day as abbreviated month and day, read and shown in UTC
    // so the day written is the day shown; other text unchanged, none empty.
    static QString dayText(const std::optional<QString> &day);
};

// One automation as the host stores it.
struct ScheduledTask
{
    QString id;
    QString title;
    QString accountId;
    QString cwd;
    std::optional<QString> prompt;
    std::optional<QString> permissionMode;
    std::optional<ModelSelection> selection;
    AutomationSchedule schedule;
    bool enabled = false;
    std::optional<QString> pauseReason;
    std::optional<int> failCount;
    std::optional<QString> nextRunAt;
    std::optional<QString> lastRunAt;
    std::optional<QString> lastRunStatus;
    std::optional<QString> lastJobId;
    std::optional<QString> lastSessionId;
    std::optional<int> maxRuntimeMinutes;
    std::optional<int> dailyRunCap;
    std::optional<QString> hostId;
    std::optional<QString> deletedAt;
    std::optional<bool> running;
    std::optional<QString> accountLabel;
    std::optional<QString> engine;
    std::optional<QString> fullAccessConsentAt;
    std::optional<bool> dstNote;

    bool operator==(const ScheduledTask &) const = default;
    static ScheduledTask fromJson(const JsonReader &json);

    // The last path component of the working folder.
    QString folderName() const;
    bool isDeleted() const { return deletedAt.has_value(); }
    bool isRunning() const { return running.value_or(false); }
    // Why the host paused the task; none while enabled or for a reason this
    // version has no words for.
    std::optional<QString> pauseText() const;
    // The schedule and the task's state, joined with " · ".
    QString detailLine(const QDateTime &now) const;
    QString detailLine() const;
};

// One run of a task.
struct AutomationRun
{
    QString runId;
    std::optional<QString> automationId;
    std::optional<QString> scheduledAt;
    std::optional<QString> trigger;
    std::optional<int> missed;
    std::optional<QString> error;
    std::optional<QString> startedAt;
    std::optional<QString> endedAt;
    std::optional<QString> jobId;
    std::optional<QString> sessionId;
    QString status;
    std::optional<QString> skipReason;
    std::optional<QString> failReason;

    bool operator==(const AutomationRun &) const = default;
    static AutomationRun fromJson(const JsonReader &json);

    QString statusText() const;
    // A known skip reason first, then the failure reason (the host's own
    // error text where it has one).
    std::optional<QString> reasonText() const;
    // How long the run took; none without both ends or when it ended before
    // it started.
    std::optional<QString> duration() const;
};

// The host's verdict on one account for automations.
struct AutomationAccount
{
    struct Policy
    {
        QStringList modes;
        std::optional<QString> recommended;
        std::optional<QString> status;
        std::optional<bool> fullOnly;
        bool operator==(const Policy &) const = default;
        static Policy fromJson(const JsonReader &json);
    };

    QString accountId;
    std::optional<QString> engine;
    std::optional<QString> kind;
    bool available = false;
    std::optional<QString> reason;
    std::optional<Policy> policy;

    bool operator==(const AutomationAccount &) const = default;
    static AutomationAccount fromJson(const JsonReader &json);
};

// The list reply. Read member by member, so that one unreadable part leaves
// the others: tasks under "automations" or else "tasks", else none.
struct AutomationOverview
{
    QList<ScheduledTask> automations;
    QList<AutomationAccount> accounts;
    std::optional<QString> hostTimeZone;

    bool operator==(const AutomationOverview &) const = default;
    static AutomationOverview fromJson(const JsonReader &json);
};

struct AutomationRuns
{
    QList<AutomationRun> runs;
    static AutomationRuns fromJson(const JsonReader &json);
};

// The reply of a save or a switch: the task under "task" or "automation",
// or none, which is no error.
struct AutomationSaved
{
    std::optional<ScheduledTask> task;
    static AutomationSaved fromJson(const JsonReader &json);
};

namespace automationtime {
// A host timestamp (parseFocusDate).
std::optional<QDateTime> parse(const QString &text);
// Short date and time in the interface language and the system time zone;
// empty for no text or text that is no timestamp.
QString stamp(const std::optional<QString> &text);
QString relative(const QDateTime &date, const QDateTime &now);
} // namespace automationtime

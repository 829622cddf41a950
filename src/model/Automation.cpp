/*
 * Decodes scheduled tasks, their runs, the accounts that may run them and the save reply, and
 * turns their codes into localised texts. AutomationSchedule maps its raw type to an
 * AutomationKind through automationkind::fromRawValue, and summary and body branch on that kind.
 * ScheduledTask::detailLine joins the schedule summary with the running, paused or next-run state
 * measured against a given time. Timestamps are parsed by automationtime::parse, and dates are
 * written by calendartext in the shared Translator's locale. Unknown status and reason codes are
 * shown as written, while unknown pause reasons yield no text.
 */
#include "model/Automation.h"

#include "model/FocusDate.h"
#include "platform/Clock.h"
#include "platform/JsonReader.h"
#include "text/CalendarText.h"
#include "text/Localization.h"

#include <QTimeZone>

namespace {
// The time shown for daily and weekday schedules that carry none.
const QString kAutomationDefaultTime = QStringLiteral("09:00");

// The one "yyyy-MM-dd" reader, made on first use and only read afterwards.
const QLocale &automationPosixLocale()
{
    // A fixed English (US) locale, so reading "yyyy-MM-dd" does not depend on the user's locale.
    static const QLocale posix(QLocale::English, QLocale::UnitedStates);
    return posix;
}

std::optional<QDate> automationDay(const QString &text)
{
    // A text in another layout, or naming an impossible day, gives an invalid QDate and so
    // nullopt.
    const QDate day = automationPosixLocale().toDate(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return day;
}
} // namespace

namespace automationkind {
QString rawValue(AutomationKind kind)
{
    switch (kind) {
    case AutomationKind::hourly:
        return QStringLiteral("hourly");
    case AutomationKind::daily:
        return QStringLiteral("daily");
    case AutomationKind::weekdays:
        return QStringLiteral("weekdays");
    case AutomationKind::once:
        return QStringLiteral("once");
    }
    return {};
}

// Exact, case-sensitive match over allCases through rawValue, so "Daily" gives nullopt.
std::optional<AutomationKind> fromRawValue(const QString &raw)
{
    for (AutomationKind kind : allCases)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

QString title(AutomationKind kind)
{
    switch (kind) {
    case AutomationKind::hourly:
        return L("每小时");
    case AutomationKind::daily:
        return L("每天");
    case AutomationKind::weekdays:
        return L("工作日");
    case AutomationKind::once:
        return L("只运行一次");
    }
    return {};
}
} // namespace automationkind

AutomationSchedule AutomationSchedule::fromJson(const JsonReader &json)
{
    AutomationSchedule schedule;
    // The raw type string is kept even when it names no known kind; summary and body still read
    // it.
    schedule.type = json.required<QString>("type");
    schedule.time = json.optional<QString>("time");
    schedule.date = json.optional<QString>("date");
    schedule.tz = json.required<QString>("tz");
    return schedule;
}

QString AutomationSchedule::summary() const
{
    const auto known = kind();
    // A type that names no known kind is shown as its raw text.
    if (!known)
        return type;
    switch (*known) {
    case AutomationKind::hourly:
        return L("每小时");
    case AutomationKind::daily:
        // Daily and weekday schedules without a time show "09:00".
        return L("每天 {0}", time.value_or(kAutomationDefaultTime));
    case AutomationKind::weekdays:
        return L("工作日 {0}", time.value_or(kAutomationDefaultTime));
    case AutomationKind::once:
        // A missing date or time leaves spaces at the ends of the text, which trimmed() removes.
        return L("{0} {1} 运行一次", dayText(date), time.value_or(QString())).trimmed();
    }
    return type;
}

QJsonObject AutomationSchedule::body() const
{
    QJsonObject out{{QStringLiteral("type"), type}, {QStringLiteral("tz"), tz}};
    const auto known = kind();
    // Time is dropped only for hourly schedules, so an unknown type keeps its time. Date is kept
    // only for one-off schedules. type and tz are always written.
    if (time && known != AutomationKind::hourly)
        out.insert(QStringLiteral("time"), *time);
    if (date && known == AutomationKind::once)
        out.insert(QStringLiteral("date"), *date);
    return out;
}

// nullopt gives an empty text; a date that does not parse is shown as written; otherwise it is
// written as a month and day in the user's locale.
QString AutomationSchedule::dayText(const std::optional<QString> &day)
{
    if (!day)
        return {};
    const auto parsed = automationDay(*day);
    if (!parsed)
        return *day;
    return calendartext::monthDay(*parsed, Translator::shared().locale());
}

ScheduledTask ScheduledTask::fromJson(const JsonReader &json)
{
    ScheduledTask task;
    task.id = json.required<QString>("id");
    task.title = json.required<QString>("title");
    task.accountId = json.required<QString>("accountId");
    task.cwd = json.required<QString>("cwd");
    task.prompt = json.optional<QString>("prompt");
    task.permissionMode = json.optional<QString>("permissionMode");
    task.selection = json.optional<ModelSelection>("selection");
    task.schedule = json.required<AutomationSchedule>("schedule");
    task.enabled = json.required<bool>("enabled");
    task.pauseReason = json.optional<QString>("pauseReason");
    task.failCount = json.optional<int>("failCount");
    task.nextRunAt = json.optional<QString>("nextRunAt");
    task.lastRunAt = json.optional<QString>("lastRunAt");
    task.lastRunStatus = json.optional<QString>("lastRunStatus");
    task.lastJobId = json.optional<QString>("lastJobId");
    task.lastSessionId = json.optional<QString>("lastSessionId");
    task.maxRuntimeMinutes = json.optional<int>("maxRuntimeMinutes");
    task.dailyRunCap = json.optional<int>("dailyRunCap");
    task.hostId = json.optional<QString>("hostId");
    task.deletedAt = json.optional<QString>("deletedAt");
    task.running = json.optional<bool>("running");
    task.accountLabel = json.optional<QString>("accountLabel");
    task.engine = json.optional<QString>("engine");
    task.fullAccessConsentAt = json.optional<QString>("fullAccessConsentAt");
    task.dstNote = json.optional<bool>("dstNote");
    return task;
}

// Example: "/a/b/" gives "b". "/" and "///" both come down to "/". A path without a slash, or an
// empty one, is returned whole.
QString ScheduledTask::folderName() const
{
    QString path = cwd;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == u"/")
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

std::optional<QString> ScheduledTask::pauseText() const
{
    // Only a disabled task with a pause reason gets a text. An unknown code gives nullopt, so
    // detailLine then shows the generic paused text.
    if (enabled || !pauseReason)
        return std::nullopt;
    const QString &code = *pauseReason;
    if (code == u"auth_required")
        return L("需重新登录");
    if (code == u"cli_missing")
        return L("CLI 未安装，请重装");
    if (code == u"quota")
        return L("额度已用尽");
    if (code == u"fail_count")
        return L("已连续失败 3 次");
    if (code == u"uncertain_receipt")
        return L("上次运行结果待确认，请检查");
    if (code == u"device_revoked")
        return L("创建它的设备已移除");
    if (code == u"account_unavailable")
        return L("这个账号现在不能运行定时任务");
    return std::nullopt;
}

QString ScheduledTask::detailLine(const QDateTime &now) const
{
    // Precedence: running first, then a known pause reason, then the next run of an enabled task,
    // then the generic paused text. An enabled task whose nextRunAt is missing or does not parse
    // shows only the summary.
    QStringList parts{schedule.summary()};
    if (isRunning()) {
        parts.append(L("正在运行"));
    } else if (const auto paused = pauseText()) {
        parts.append(*paused);
    } else if (enabled) {
        if (nextRunAt) {
            if (const auto next = automationtime::parse(*nextRunAt))
                parts.append(L("下次 {0}", automationtime::relative(*next, now)));
        }
    } else {
        parts.append(L("已暂停"));
    }
    return parts.join(QStringLiteral(" · "));
}

// Reads the shared clock; the overload taking `now` gives repeatable output for a fixed time.
QString ScheduledTask::detailLine() const
{
    return detailLine(Clock::shared().now());
}

AutomationRun AutomationRun::fromJson(const JsonReader &json)
{
    AutomationRun run;
    run.runId = json.required<QString>("runId");
    run.automationId = json.optional<QString>("automationId");
    run.scheduledAt = json.optional<QString>("scheduledAt");
    run.trigger = json.optional<QString>("trigger");
    run.missed = json.optional<int>("missed");
    run.error = json.optional<QString>("error");
    run.startedAt = json.optional<QString>("startedAt");
    run.endedAt = json.optional<QString>("endedAt");
    run.jobId = json.optional<QString>("jobId");
    run.sessionId = json.optional<QString>("sessionId");
    run.status = json.required<QString>("status");
    run.skipReason = json.optional<QString>("skipReason");
    run.failReason = json.optional<QString>("failReason");
    return run;
}

// Unknown status codes are returned as written.
QString AutomationRun::statusText() const
{
    if (status == u"completed")
        return L("已完成");
    if (status == u"failed")
        return L("失败");
    if (status == u"skipped")
        return L("已跳过");
    if (status == u"aborted")
        return L("已中止");
    if (status == u"running")
        return L("正在运行");
    if (status == u"pending")
        return L("等待开始");
    return status;
}

std::optional<QString> AutomationRun::reasonText() const
{
    // Known skip codes win. An unknown skip code falls through to the failure handling below, and
    // if there is no failure reason as well, the result is nullopt.
    if (skipReason) {
        const QString &code = *skipReason;
        if (code == u"overlap")
            return L("上一次还没结束");
        if (code == u"busy_cap")
            return L("已有 4 个任务在跑");
        if (code == u"cwd_missing")
            return L("目录不存在");
        if (code == u"stale")
            return L("错过太久，已跳过");
        if (code == u"rate_limit")
            return L("今天的次数已用完");
        if (code == u"once_fired")
            return L("已经运行过");
    }
    if (!failReason)
        return std::nullopt;
    const QString &code = *failReason;
    if (code == u"approval_timeout")
        return L("等待批准超时");
    if (code == u"approval_denied")
        return L("批准被拒绝");
    if (code == u"max_runtime")
        return L("超过最长运行时间");
    if (code == u"deleted")
        return L("任务已删除");
    if (code == u"uncertain")
        return L("主机重启，结果待确认");
    // Any error text from the host, translated, takes precedence over the "launch" text and over
    // unknown failure codes, but not over the known codes above.
    if (error)
        return Translator::shared().text(*error);
    if (code == u"launch")
        return L("没能启动");
    return code;
}

std::optional<QString> AutomationRun::duration() const
{
    if (!startedAt || !endedAt)
        return std::nullopt;
    const auto start = automationtime::parse(*startedAt);
    const auto end = automationtime::parse(*endedAt);
    // Both stamps must exist and parse, and an end before the start gives nullopt. Equal stamps
    // give 0 seconds; an empty text for that also becomes nullopt below.
    if (!start || !end || *end < *start)
        return std::nullopt;
    const double seconds = double(start->msecsTo(*end)) / 1000.0;
    const QString text = calendartext::shortDuration(seconds, Translator::shared().locale());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

AutomationAccount::Policy AutomationAccount::Policy::fromJson(const JsonReader &json)
{
    Policy policy;
    policy.modes = json.required<QList<QString>>("modes");
    policy.recommended = json.optional<QString>("recommended");
    policy.status = json.optional<QString>("status");
    policy.fullOnly = json.optional<bool>("fullOnly");
    return policy;
}

AutomationAccount AutomationAccount::fromJson(const JsonReader &json)
{
    AutomationAccount account;
    account.accountId = json.required<QString>("accountId");
    account.engine = json.optional<QString>("engine");
    account.kind = json.optional<QString>("kind");
    account.available = json.required<bool>("available");
    account.reason = json.optional<QString>("reason");
    account.policy = json.optional<Policy>("policy");
    return account;
}

AutomationOverview AutomationOverview::fromJson(const JsonReader &json)
{
    AutomationOverview overview;
    // When lenient gives no list under "automations", "tasks" is tried. With neither, the overview
    // holds no tasks rather than failing; accounts likewise default to empty.
    auto tasks = json.lenient<QList<ScheduledTask>>("automations");
    if (!tasks)
        tasks = json.lenient<QList<ScheduledTask>>("tasks");
    overview.automations = tasks.value_or(QList<ScheduledTask>{});
    overview.accounts =
        json.lenient<QList<AutomationAccount>>("accounts").value_or(QList<AutomationAccount>{});
    // The host's time zone is read from the "macTimeZone" key.
    overview.hostTimeZone = json.lenient<QString>("macTimeZone");
    return overview;
}

AutomationRuns AutomationRuns::fromJson(const JsonReader &json)
{
    return AutomationRuns{json.required<QList<AutomationRun>>("runs")};
}

AutomationSaved AutomationSaved::fromJson(const JsonReader &json)
{
    // Same fallback as the overview, from "task" to "automation"; the saved task may stay nullopt.
    auto task = json.lenient<ScheduledTask>("task");
    if (!task)
        task = json.lenient<ScheduledTask>("automation");
    return AutomationSaved{std::move(task)};
}

namespace automationtime {
std::optional<QDateTime> parse(const QString &text)
{
    // Forwards to parseFocusDate, so automation stamps are read by the same parser as focus dates.
    return parseFocusDate(text);
}

QString stamp(const std::optional<QString> &text)
{
    if (!text)
        return {};
    const auto date = parse(*text);
    if (!date)
        return {};
    // Converts to the system time zone before formatting, so the month, day and time shown are
    // local to this computer.
    return calendartext::monthDayTime(date->toTimeZone(QTimeZone::systemTimeZone()),
                                      Translator::shared().locale());
}

QString relative(const QDateTime &date, const QDateTime &now)
{
    return calendartext::relative(date, now, Translator::shared().locale());
}
} // namespace automationtime

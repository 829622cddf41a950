/*
 * Keeps the host's scheduled tasks, the runs made from them and the request ids of run-now calls
 * in one AutomationStore, and serves the routes that list, create, edit, delete and run them.
 * registerAutomationRoutes loads the store from its JSON file, starts a clock thread and registers
 * the routes; every change is written back to the whole file. The clock and the read routes both
 * call automationRunDue. It first ends runs whose jobs ended, then stops runs past their runtime
 * limit, then starts each enabled task whose nextRunAt has come and plans that task's next time. A
 * run starts as a demo prompt job in a new conversation, created under the HostState lock, which
 * is taken only while the store's mutex is already held. stopAutomationClock sets the clock's stop
 * flag and joins its thread.
 */
#include "DemoEngine.h"
#include "HostServer.h"
#include "HostState.h"
#include "JsonFile.h"
#include "Routes.h"

#include <QDir>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QTimeZone>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {
// The scheduled tasks of the host, their runs and what tests changed. Kept
// in "automations.json" of the data folder; one mutex guards it all. The
// state's lock is only ever taken inside this one, never the other way.
struct AutomationStore
{
    // Taken by every route handler and by each tick of the clock thread before any member below is
    // read or changed.
    QMutex mutex;
    // Set by registerAutomationRoutes to automations.json in the state's data folder, before the
    // first load.
    QString file;
    // Deleting a task only stamps deletedAt, so a task leaves this list only when the test
    // settings route replaces the whole list.
    QList<QJsonObject> tasks;                // in creation order, deleted ones included
    // A run's status is skipped, running, completed, aborted or failed; runs are only appended and
    // never removed.
    QHash<QString, QList<QJsonObject>> runs; // by task id, oldest first
    // Lets a repeated run-now request return the run it first made; it is saved with the tasks, so
    // this holds across restarts.
    QHash<QString, QString> runRequests;     // task id + "\n" + request id -> run id
    // Only the test settings route changes it; automationNow adds it to the real UTC time. For
    // example, 3600 makes every check act one hour later.
    qint64 clockOffsetSeconds = 0;           // the host's clock runs this far ahead
    // Test settings.
    QString listKey = QStringLiteral("automations");
    // Read by automationSaved when a created or edited task is returned.
    QString saveReplyKey = QStringLiteral("task"); // "task", "automation" or "none"
    // When unset, automationAccounts builds verdicts from the offered accounts instead.
    std::optional<QJsonArray> accounts;
    // When unset, the list reports the system zone from automationZoneId.
    std::optional<QString> macTimeZone;
};

QString automationKey(const char *key)
{
    return QString::fromLatin1(key);
}

QDateTime automationNow(const AutomationStore &store)
{
    return QDateTime::currentDateTimeUtc().addSecs(store.clockOffsetSeconds);
}

QString automationStamp(const QDateTime &when)
{
    // Always written in UTC with milliseconds, the same form that the due and limit checks parse
    // back with Qt::ISODateWithMs.
    return when.toUTC().toString(Qt::ISODateWithMs);
}

QString automationZoneId()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    // An empty system zone id falls back to "UTC".
    return id.isEmpty() ? QStringLiteral("UTC") : QString::fromUtf8(id);
}

QStringList automationOfferedAccounts()
{
    QStringList ids;
    // A comma-separated list; entries are trimmed and empty or repeated ones are dropped, so " a,
    // b,,a" gives a and b.
    for (const QString &listed : qEnvironmentVariable("VIRUREVOR_HOST_ACCOUNTS").split(u',')) {
        const QString id = listed.trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    // With no usable entry the host offers a single account, "demo".
    return ids.isEmpty() ? QStringList{QStringLiteral("demo")} : ids;
}

// The host's verdicts: every offered account may run tasks, in plan, auto
// or full mode, unless a test listed other verdicts.
QJsonArray automationAccounts(const AutomationStore &store)
{
    // Verdicts set by a test replace the built ones entirely.
    if (store.accounts)
        return *store.accounts;
    QJsonArray out;
    for (const QString &id : automationOfferedAccounts())
        out.append(QJsonObject{
            {automationKey("accountId"), id},
            {automationKey("engine"), QStringLiteral("claude")},
            {automationKey("kind"), QStringLiteral("cli")},
            {automationKey("available"), true},
            {automationKey("policy"),
             QJsonObject{{automationKey("modes"),
                          QJsonArray{QStringLiteral("plan"), QStringLiteral("auto"), QStringLiteral("full")}},
                         {automationKey("recommended"), QStringLiteral("plan")}}},
        });
    return out;
}

QTime automationTimeOf(const QJsonObject &schedule)
{
    // The time is "HH:MM"; empty pieces are skipped, so a missing or empty time yields no pieces
    // at all.
    const QStringList pieces =
        schedule.value(automationKey("time")).toString().split(u':', Qt::SkipEmptyParts);
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = pieces.value(0).toInt(&hourOk);
    const int minute = pieces.value(1).toInt(&minuteOk);
    // A piece that does not parse takes the default of hour 9 or minute 0; for example "7" gives
    // 07:00 and "" gives 09:00.
    const QTime time(hourOk ? hour : 9, minuteOk ? minute : 0);
    // Numbers out of range, such as "25:00", make an invalid time and fall back to 09:00.
    return time.isValid() ? time : QTime(9, 0);
}

// The first planned time strictly after `after`, in the schedule's zone;
// none for a one-off whose time has passed.
std::optional<QDateTime> automationNextRun(const QJsonObject &schedule, const QDateTime &after)
{
    // An empty or unknown tz falls back to UTC, so every schedule gets a usable zone.
    QTimeZone zone(schedule.value(automationKey("tz")).toString().toUtf8());
    if (!zone.isValid())
        zone = QTimeZone::utc();
    const QString type = schedule.value(automationKey("type")).toString();
    // Dates and times below are taken in the schedule's zone, so a planned wall-clock time stays
    // fixed in that zone.
    const QDateTime local = after.toTimeZone(zone);
    if (type == u"hourly")
        return QDateTime(local.date(), QTime(local.time().hour(), 0), zone).addSecs(3600);
    const QTime time = automationTimeOf(schedule);
    if (type == u"once") {
        const QDate day = QDate::fromString(schedule.value(automationKey("date")).toString(), Qt::ISODate);
        // A missing or bad date uses the day of `after`; for example, a time of 09:00 checked at
        // 10:00 on that day gives no next run.
        const QDateTime when(day.isValid() ? day : local.date(), time, zone);
        return when > after ? std::optional(when) : std::nullopt;
    }
    // Every other type, daily included, takes the first day from today on whose time is later than
    // `after`. Weekdays also skip Saturday and Sunday: past the time on a Friday, offsets 1 and 2
    // are skipped and Monday at offset 3 is returned. Nine days cover both cases.
    for (int offset = 0; offset < 9; ++offset) {
        const QDateTime when(local.date().addDays(offset), time, zone);
        if (when <= after)
            continue;
        if (type == u"weekdays" && when.date().dayOfWeek() > 5)
            continue;
        return when;
    }
    return std::nullopt;
}

void automationPlanNext(QJsonObject &task, const QDateTime &after)
{
    const auto next = automationNextRun(task.value(automationKey("schedule")).toObject(), after);
    // With no next time nextRunAt is removed, and automationRunDue never starts the task on its
    // own until a later edit plans it again.
    if (next)
        task.insert(automationKey("nextRunAt"), automationStamp(*next));
    else
        task.remove(automationKey("nextRunAt"));
}

void automationSave(AutomationStore &store)
{
    QJsonArray tasks;
    for (const QJsonObject &task : store.tasks)
        tasks.append(task);
    QJsonObject runs;
    for (auto it = store.runs.begin(); it != store.runs.end(); ++it) {
        QJsonArray list;
        for (const QJsonObject &run : it.value())
            list.append(run);
        runs.insert(it.key(), list);
    }
    QJsonObject requests;
    for (auto it = store.runRequests.begin(); it != store.runRequests.end(); ++it)
        requests.insert(it.key(), it.value());
    // The whole store is rewritten on each save, including deleted tasks and every run.
    writeJsonObject(store.file, QJsonObject{{automationKey("tasks"), tasks},
                                            {automationKey("runs"), runs},
                                            {automationKey("runRequests"), requests}});
}

void automationLoad(AutomationStore &store)
{
    // When nothing can be read the store stays empty and the host starts with no tasks.
    const auto saved = readJsonObject(store.file);
    if (!saved)
        return;
    // Entries that are not objects become empty objects through toObject.
    for (const QJsonValue &task : saved->value(automationKey("tasks")).toArray())
        store.tasks.append(task.toObject());
    const QJsonObject runs = saved->value(automationKey("runs")).toObject();
    for (auto it = runs.begin(); it != runs.end(); ++it)
        for (const QJsonValue &run : it.value().toArray())
            store.runs[it.key()].append(run.toObject());
    const QJsonObject requests = saved->value(automationKey("runRequests")).toObject();
    for (auto it = requests.begin(); it != requests.end(); ++it)
        store.runRequests.insert(it.key(), it.value().toString());
}

// The pointer points into store.tasks and is only good while that list is not changed. Deleted
// tasks are found too, so callers check deletedAt themselves.
QJsonObject *automationFind(AutomationStore &store, const QString &id)
{
    for (QJsonObject &task : store.tasks)
        if (task.value(automationKey("id")).toString() == id)
            return &task;
    return nullptr;
}

// Brings runs up to date with their jobs: a job that ended ends its run.
void automationFollowJobs(AutomationStore &store, HostState &state)
{
    // The file is written only if at least one run changed.
    bool changed = false;
    for (auto it = store.runs.begin(); it != store.runs.end(); ++it) {
        for (QJsonObject &run : it.value()) {
            if (run.value(automationKey("status")).toString() != u"running")
                continue;
            // A run whose job the state does not know stays running; only the runtime limit can
            // end it.
            const auto job = state.job(run.value(automationKey("jobId")).toString());
            if (!job)
                continue;
            // The job's status maps to the run's status: exited gives completed, stopped gives
            // aborted, and any other non-running status gives failed with reason "launch" plus the
            // job's error text if it has one.
            const QString status = job->record.value(automationKey("status")).toString();
            if (status == u"running")
                continue;
            run.insert(automationKey("endedAt"), automationStamp(automationNow(store)));
            if (status == u"exited") {
                run.insert(automationKey("status"), QStringLiteral("completed"));
            } else if (status == u"stopped") {
                run.insert(automationKey("status"), QStringLiteral("aborted"));
            } else {
                run.insert(automationKey("status"), QStringLiteral("failed"));
                run.insert(automationKey("failReason"), QStringLiteral("launch"));
                const QString error = job->record.value(automationKey("error")).toString();
                if (!error.isEmpty())
                    run.insert(automationKey("error"), error);
            }
            // Clearing the task's running flag lets its next start go ahead instead of being
            // skipped as an overlap.
            if (QJsonObject *task = automationFind(store, it.key())) {
                task->insert(automationKey("running"), false);
                task->insert(automationKey("lastRunStatus"), run.value(automationKey("status")));
            }
            changed = true;
        }
    }
    if (changed)
        automationSave(store);
}

// Whether the task has started as many runs today, in its schedule's zone,
// as its daily cap allows. A task without a cap has none.
bool automationCapReached(const AutomationStore &store, const QJsonObject &task)
{
    const QJsonValue cap = task.value(automationKey("dailyRunCap"));
    // A missing or non-numeric cap means the task has no cap.
    if (!cap.isDouble())
        return false;
    QTimeZone zone(
        task.value(automationKey("schedule")).toObject().value(automationKey("tz")).toString().toUtf8());
    if (!zone.isValid())
        zone = QTimeZone::utc();
    // Today is read on the host clock, so a moved clock also moves the day the cap counts.
    const QDate today = automationNow(store).toTimeZone(zone).date();
    int started = 0;
    // Every run with a startedAt today counts, including runs that have since ended. Skipped runs
    // have no startedAt, so they never count.
    for (const QJsonObject &run : store.runs.value(task.value(automationKey("id")).toString())) {
        const QDateTime at =
            QDateTime::fromString(run.value(automationKey("startedAt")).toString(), Qt::ISODateWithMs);
        if (at.isValid() && at.toTimeZone(zone).date() == today)
            ++started;
    }
    // For example, with a cap of 2 and two runs started today the cap is reached, and the next
    // scheduled run is skipped.
    return started >= cap.toInt();
}

// Asks a running job to stop, as a stop from a client would. Caller holds
// the state's lock.
void automationStopJobLocked(HostState &state, const QString &jobId)
{
    HostState::Job *job = state.jobLocked(jobId);
    // Does nothing for an unknown job, a job that is not running, or one already asked to stop, so
    // asking twice adds no second update.
    if (!job || job->record.value(automationKey("status")).toString() != u"running" || job->stopAsked)
        return;
    job->stopAsked = true;
    // The job's record gets stopRequested, the same mark a stop from a client would set.
    state.updateJobLocked(jobId,
                          [](QJsonObject &record) { record.insert(automationKey("stopRequested"), true); });
}

// Ends the task's running run with the given failure and stops its job.
void automationEndRunning(AutomationStore &store, HostState &state, const QString &taskId,
                          const QString &status, const QString &failReason)
{
    // Normally at most one run is running, because automationStartRun skips a start while the
    // task's running flag is set.
    for (QJsonObject &run : store.runs[taskId]) {
        if (run.value(automationKey("status")).toString() != u"running")
            continue;
        {
            // The state's lock is taken inside the store's lock, in the order the store's comment
            // requires.
            QMutexLocker lock(&state.mutex());
            automationStopJobLocked(state, run.value(automationKey("jobId")).toString());
        }
        // The run ends at once rather than when its job stops; automationFollowJobs then passes
        // over it because it is no longer running.
        run.insert(automationKey("status"), status);
        run.insert(automationKey("failReason"), failReason);
        run.insert(automationKey("endedAt"), automationStamp(automationNow(store)));
        if (QJsonObject *task = automationFind(store, taskId)) {
            task->insert(automationKey("running"), false);
            task->insert(automationKey("lastRunStatus"), status);
        }
    }
}

// A run that has gone on longer than its task allows is stopped.
bool automationEnforceLimits(AutomationStore &store, HostState &state)
{
    const QDateTime now = automationNow(store);
    QStringList overdue;
    for (const QJsonObject &task : std::as_const(store.tasks)) {
        const QString taskId = task.value(automationKey("id")).toString();
        // A task without its own limit gets 60 minutes.
        const int minutes = task.value(automationKey("maxRuntimeMinutes")).toInt(60);
        for (const QJsonObject &run : store.runs.value(taskId)) {
            const QDateTime started =
                QDateTime::fromString(run.value(automationKey("startedAt")).toString(), Qt::ISODateWithMs);
            // For example, a run started at 10:00 under a 60-minute limit is overdue from 11:00
            // on.
            if (run.value(automationKey("status")).toString() == u"running" && started.isValid() &&
                started.addSecs(qint64(minutes) * 60) <= now)
                overdue.append(taskId);
        }
    }
    // Runs are ended after the scan, so the loop above only reads the runs it walks through.
    for (const QString &taskId : std::as_const(overdue))
        automationEndRunning(store, state, taskId, QStringLiteral("failed"), QStringLiteral("max_runtime"));
    return !overdue.isEmpty();
}

// Starts one run of a task as a demo job in a conversation of its own.
QJsonObject automationStartRun(AutomationStore &store, HostState &state, QJsonObject &task,
                               const QString &trigger, const QString &scheduledAt)
{
    const QString taskId = task.value(automationKey("id")).toString();
    const QString account = task.value(automationKey("accountId")).toString();
    const QString cwd = task.value(automationKey("cwd")).toString();
    // Runs are stamped on the host's clock, the one their limits are read on.
    const QString now = automationStamp(automationNow(store));
    QJsonObject run{
        {automationKey("runId"), HostState::newId()},
        {automationKey("automationId"), taskId},
        {automationKey("trigger"), trigger},
        {automationKey("scheduledAt"), scheduledAt},
    };
    // An overlap is still recorded, as a skipped run with no startedAt or job.
    if (task.value(automationKey("running")).toBool()) {
        run.insert(automationKey("status"), QStringLiteral("skipped"));
        run.insert(automationKey("skipReason"), QStringLiteral("overlap"));
        store.runs[taskId].append(run);
        return run;
    }
    // The daily cap applies only to scheduled starts, so a run-now request bypasses it; an overlap
    // is checked for both.
    if (trigger == u"schedule" && automationCapReached(store, task)) {
        run.insert(automationKey("status"), QStringLiteral("skipped"));
        run.insert(automationKey("skipReason"), QStringLiteral("rate_limit"));
        store.runs[taskId].append(run);
        return run;
    }
    // The job runs as the task says: its model and its permission mode,
    // sent the way a client sends them with a prompt.
    QJsonObject body{
        {automationKey("accountId"), account},
        {automationKey("cwd"), cwd},
        {automationKey("prompt"), task.value(automationKey("prompt"))},
    };
    // Permission mode and selection are passed on only when the task has them in the right type.
    if (task.value(automationKey("permissionMode")).isString())
        body.insert(automationKey("permissionMode"), task.value(automationKey("permissionMode")));
    if (task.value(automationKey("selection")).isObject())
        body.insert(automationKey("selection"), task.value(automationKey("selection")));
    QString jobId;
    QString session;
    {
        // The conversation and the job are made under one hold of the state's lock, so the job
        // starts in the conversation made for it.
        QMutexLocker lock(&state.mutex());
        session = state.createConversationLocked(account, cwd, task.value(automationKey("title")).toString());
        body.insert(automationKey("sessionId"), session);
        // The job id is stored on the run, so automationFollowJobs and the runtime limit can find
        // its job later.
        jobId = DemoEngine::startPromptLocked(state, body);
    }
    run.insert(automationKey("status"), QStringLiteral("running"));
    run.insert(automationKey("startedAt"), now);
    run.insert(automationKey("jobId"), jobId);
    run.insert(automationKey("sessionId"), session);
    store.runs[taskId].append(run);
    task.insert(automationKey("running"), true);
    task.insert(automationKey("lastRunAt"), now);
    task.insert(automationKey("lastRunStatus"), QStringLiteral("running"));
    task.insert(automationKey("lastJobId"), jobId);
    task.insert(automationKey("lastSessionId"), session);
    return run;
}

// Runs every enabled task whose planned time has come, once per planned
// time, and plans its next one.
void automationRunDue(AutomationStore &store, HostState &state)
{
    // Ended jobs are followed first, so a finished run clears its task's running flag before due
    // tasks start and is not counted as an overlap.
    automationFollowJobs(store, state);
    const QDateTime now = automationNow(store);
    bool changed = automationEnforceLimits(store, state);
    for (QJsonObject &task : store.tasks) {
        // Disabled and deleted tasks are never started by the clock.
        if (!task.value(automationKey("enabled")).toBool() || task.contains(automationKey("deletedAt")))
            continue;
        const QString due = task.value(automationKey("nextRunAt")).toString();
        const QDateTime when = QDateTime::fromString(due, Qt::ISODateWithMs);
        // A missing, unparsable or future nextRunAt means the task is not due.
        if (due.isEmpty() || !when.isValid() || when > now)
            continue;
        // scheduledAt records the planned time, not the moment of the check.
        automationStartRun(store, state, task, QStringLiteral("schedule"), due);
        // The next time is planned from now, not from the missed time, so missed times turn into
        // one run. For example, an hourly task due at 08:00 but seen at 10:30 runs once, and its
        // next time is 11:00.
        automationPlanNext(task, now);
        changed = true;
    }
    if (changed)
        automationSave(store);
}

QJsonObject automationAccountOf(const AutomationStore &store, const QString &id)
{
    // Returns an empty object for an account with no verdict.
    for (const QJsonValue &value : automationAccounts(store))
        if (value.toObject().value(automationKey("accountId")).toString() == id)
            return value.toObject();
    return {};
}

// Copies the editable members of a save body onto a task; an error text
// when the body cannot be taken.
std::optional<QString> automationApply(QJsonObject &task, const QJsonObject &body, bool creating)
{
    // Text members are checked only when present; an absent one keeps the task's current value.
    static const char *texts[] = {"title", "accountId", "cwd", "prompt", "permissionMode"};
    for (const char *key : texts) {
        const QJsonValue value = body.value(automationKey(key));
        if (value.isUndefined())
            continue;
        if (!value.isString())
            return QStringLiteral("%1 must be a string").arg(automationKey(key));
        task.insert(automationKey(key), value);
    }
    // Numbers are stored as integers; a value of any other type is ignored without an error.
    for (const char *key : {"maxRuntimeMinutes", "dailyRunCap"}) {
        const QJsonValue value = body.value(automationKey(key));
        if (value.isDouble())
            task.insert(automationKey(key), value.toInt());
    }
    // A selection that is present but not an object, null included, removes the task's selection.
    if (body.contains(automationKey("selection"))) {
        const QJsonValue selection = body.value(automationKey("selection"));
        if (selection.isObject())
            task.insert(automationKey("selection"), selection);
        else
            task.remove(automationKey("selection"));
    }
    // The schedule is replaced as a whole; a non-object becomes an empty object and fails the
    // check.
    if (body.contains(automationKey("schedule"))) {
        const QJsonObject schedule = body.value(automationKey("schedule")).toObject();
        if (!schedule.value(automationKey("type")).isString() ||
            !schedule.value(automationKey("tz")).isString())
            return QStringLiteral("schedule needs type and tz");
        task.insert(automationKey("schedule"), schedule);
    }
    // An enabled that is not a boolean is ignored.
    if (body.value(automationKey("enabled")).isBool())
        task.insert(automationKey("enabled"), body.value(automationKey("enabled")));
    // On creation the merged task must have a non-blank title and prompt, an account and a
    // schedule.
    if (creating) {
        if (task.value(automationKey("title")).toString().trimmed().isEmpty() ||
            task.value(automationKey("prompt")).toString().trimmed().isEmpty() ||
            task.value(automationKey("accountId")).toString().isEmpty() ||
            !task.contains(automationKey("schedule")))
            return QStringLiteral("title, accountId, prompt and schedule are required");
    }
    // Checked on every save against the merged task, so an edit that leaves out cwd is still
    // refused if the stored cwd is not absolute; an empty cwd fails too.
    if (!task.value(automationKey("cwd")).toString().startsWith(u'/'))
        return QStringLiteral("cwd must be an absolute folder");
    // For full mode, a body with fullAccessConsent sets the consent time the first time, or again
    // whenever the body names the mode. Without that consent, only a body that names the mode is
    // refused, so an edit that leaves full mode untouched passes.
    if (task.value(automationKey("permissionMode")).toString() == u"full") {
        if (body.value(automationKey("fullAccessConsent")).toBool()) {
            if (!task.contains(automationKey("fullAccessConsentAt")) ||
                body.contains(automationKey("permissionMode")))
                task.insert(automationKey("fullAccessConsentAt"), HostState::nowText());
        } else if (body.contains(automationKey("permissionMode"))) {
            return QStringLiteral("完全放行需要先确认");
        }
    }
    // No value means the body was accepted. On a refusal the task may already have been partly
    // changed, so callers must drop it.
    return std::nullopt;
}

HostResponse automationSaved(const AutomationStore &store, const QJsonObject &task)
{
    // With "none" the reply carries only ok, not the task.
    if (store.saveReplyKey == u"none")
        return HostResponse::json(QJsonObject{{automationKey("ok"), true}});
    return HostResponse::json(QJsonObject{{store.saveReplyKey, task}});
}

HostResponse automationNotFound()
{
    return HostResponse::error(404, QStringLiteral("没有这个定时任务"));
}

// The host's own clock: a thread that looks at the tasks a few times a
// second, so a task runs at its planned time and a run ends at its limit
// whether or not any client is reading the list.
struct AutomationClock
{
    // Guards stopping, and lets stopAutomationClock wake the thread during its wait.
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};

AutomationClock &automationClock()
{
    // One clock per process, shared by automationStartClock and stopAutomationClock.
    static AutomationClock clock;
    return clock;
}

void automationStartClock(std::shared_ptr<AutomationStore> store, HostState &state)
{
    AutomationClock &clock = automationClock();
    // The thread holds its own shared pointer to the store, keeping the store alive for as long as
    // the thread runs; the state is held by reference.
    clock.thread = std::thread([store = std::move(store), &state, &clock] {
        std::unique_lock wait(clock.mutex);
        // wait_for returns true once stopping is set, which ends the loop; otherwise it times out
        // every 100 ms and the body runs a tick.
        while (
            !clock.wake.wait_for(wait, std::chrono::milliseconds(100), [&clock] { return clock.stopping; })) {
            // The clock mutex is released during the work, so stopAutomationClock can set the flag
            // without waiting for a whole pass.
            wait.unlock();
            {
                QMutexLocker lock(&store->mutex);
                automationRunDue(*store, state);
            }
            wait.lock();
        }
    });
}
} // namespace

void stopAutomationClock()
{
    AutomationClock &clock = automationClock();
    {
        // The flag is set under the mutex, so the waiting thread's check cannot miss it between
        // testing it and sleeping.
        std::lock_guard lock(clock.mutex);
        clock.stopping = true;
    }
    clock.wake.notify_all();
    // The joinable check makes the call do nothing when no clock was started or it was already
    // joined.
    if (clock.thread.joinable())
        clock.thread.join();
}

// Scheduled tasks: the overview, runs, edits and run-now. A task that is due
// runs on the host's own clock, and also whenever a request of this family
// looks at the tasks, so a test that moves the clock sees it run at once.
void registerAutomationRoutes(HostServer &server, HostState &state)
{
    // One store, shared by every route below and by the clock thread.
    auto store = std::make_shared<AutomationStore>();
    store->file = QDir(state.dataDir()).filePath(QStringLiteral("automations.json"));
    // Saved tasks are loaded before the clock starts, so its first tick already sees them.
    automationLoad(*store);
    automationStartClock(store, state);

    server.route("GET", QStringLiteral("automations"),
                 [store, &state](const HostRequest &, const QStringList &) {
                     QMutexLocker lock(&store->mutex);
                     // Due tasks run before the list is built, so the reply shows their new runs
                     // and next times.
                     automationRunDue(*store, state);
                     QJsonArray tasks;
                     for (const QJsonObject &task : store->tasks)
                         tasks.append(task);
                     return HostResponse::json(QJsonObject{
                         {store->listKey, tasks},
                         {automationKey("accounts"), automationAccounts(*store)},
                         {automationKey("macTimeZone"), store->macTimeZone.value_or(automationZoneId())},
                     });
                 });

    server.route("GET", QStringLiteral("automations/:id/runs"),
                 [store, &state](const HostRequest &, const QStringList &captures) {
                     QMutexLocker lock(&store->mutex);
                     automationRunDue(*store, state);
                     // Deleted tasks are still found here, so their runs stay readable.
                     if (!automationFind(*store, captures.value(0)))
                         return automationNotFound();
                     QJsonArray runs;
                     for (const QJsonObject &run : store->runs.value(captures.value(0)))
                         runs.append(run);
                     return HostResponse::json(QJsonObject{{automationKey("runs"), runs}});
                 });

    server.route("POST", QStringLiteral("automations"),
                 [store](const HostRequest &request, const QStringList &) {
                     const auto body = request.jsonBody();
                     if (!body)
                         return HostResponse::error(400, QStringLiteral("body must be a JSON object"));
                     QMutexLocker lock(&store->mutex);
                     // Defaults for a new task; the body may override enabled and
                     // maxRuntimeMinutes.
                     QJsonObject task{{automationKey("id"), HostState::newId()},
                                      {automationKey("enabled"), true},
                                      {automationKey("failCount"), 0},
                                      {automationKey("running"), false},
                                      {automationKey("hostId"), QStringLiteral("stand-in")},
                                      {automationKey("maxRuntimeMinutes"), 60}};
                     // A refused body leaves nothing stored; the half-built task is dropped.
                     if (const auto refused = automationApply(task, *body, true))
                         return HostResponse::error(400, *refused);
                     const QJsonObject account =
                         automationAccountOf(*store, task.value(automationKey("accountId")).toString());
                     // The label is the account id itself.
                     task.insert(automationKey("accountLabel"), task.value(automationKey("accountId")));
                     // The engine is copied only when the account has a verdict.
                     if (account.contains(automationKey("engine")))
                         task.insert(automationKey("engine"), account.value(automationKey("engine")));
                     // Planned on the host clock; a one-off whose time has passed gets no
                     // nextRunAt and never runs on its own.
                     automationPlanNext(task, automationNow(*store));
                     store->tasks.append(task);
                     automationSave(*store);
                     return automationSaved(*store, task);
                 });

    server.route("PATCH", QStringLiteral("automations/:id"),
                 [store](const HostRequest &request, const QStringList &captures) {
                     const auto body = request.jsonBody();
                     if (!body)
                         return HostResponse::error(400, QStringLiteral("body must be a JSON object"));
                     QMutexLocker lock(&store->mutex);
                     QJsonObject *held = automationFind(*store, captures.value(0));
                     if (!held || held->contains(automationKey("deletedAt")))
                         return automationNotFound();
                     // The edit works on a copy, so a refused body leaves the stored task as it
                     // was.
                     QJsonObject task = *held;
                     if (const auto refused = automationApply(task, *body, false))
                         return HostResponse::error(400, *refused);
                     // An enabled task is always planned again from now, so a stale nextRunAt left
                     // over from a paused period does not start it at once. A disabled task keeps
                     // its old nextRunAt, but automationRunDue skips it.
                     if (task.value(automationKey("enabled")).toBool()) {
                         task.remove(automationKey("pauseReason"));
                         automationPlanNext(task, automationNow(*store));
                     }
                     *held = task;
                     automationSave(*store);
                     return automationSaved(*store, task);
                 });

    server.route("DELETE", QStringLiteral("automations/:id"),
                 [store, &state](const HostRequest &, const QStringList &captures) {
                     QMutexLocker lock(&store->mutex);
                     // Ended jobs are followed first, so a run whose job already ended is recorded
                     // as completed rather than aborted by this delete.
                     automationFollowJobs(*store, state);
                     QJsonObject *task = automationFind(*store, captures.value(0));
                     if (!task || task->contains(automationKey("deletedAt")))
                         return automationNotFound();
                     // The run in progress stops first, as the delete dialog warns.
                     automationEndRunning(*store, state, captures.value(0), QStringLiteral("aborted"),
                                          QStringLiteral("deleted"));
                     task = automationFind(*store, captures.value(0));
                     // The delete only marks the task; it stays in the list and the file, and
                     // later edits, deletes and run-now calls answer 404.
                     task->insert(automationKey("deletedAt"), HostState::nowText());
                     task->insert(automationKey("enabled"), false);
                     task->remove(automationKey("nextRunAt"));
                     automationSave(*store);
                     HostResponse response;
                     // 204 tells the client that the reply has no body.
                     response.status = 204;
                     return response;
                 });

    server.route(
        "POST", QStringLiteral("automations/:id/run"),
        [store, &state](const HostRequest &request, const QStringList &captures) {
            // A missing or non-object body gives an empty object here, so it fails with the same
            // 400 as a missing requestId.
            const QString requestId =
                request.jsonBody().value_or(QJsonObject()).value(automationKey("requestId")).toString();
            if (requestId.isEmpty())
                return HostResponse::error(400, QStringLiteral("requestId is required"));
            QMutexLocker lock(&store->mutex);
            automationFollowJobs(*store, state);
            QJsonObject *task = automationFind(*store, captures.value(0));
            if (!task || task->contains(automationKey("deletedAt")))
                return automationNotFound();
            // The key joins task id and request id, so the same request id used on another task
            // starts a new run.
            const QString key = captures.value(0) + u'\n' + requestId;
            // A repeated request returns the first run's id with duplicate set and starts nothing.
            if (const auto earlier = store->runRequests.find(key); earlier != store->runRequests.end())
                return HostResponse::json(QJsonObject{{automationKey("ok"), true},
                                                      {automationKey("runId"), earlier.value()},
                                                      {automationKey("duplicate"), true}});
            // The request id is recorded even when the run is skipped as an overlap, so a retry
            // returns that skipped run's id.
            const QJsonObject run =
                automationStartRun(*store, state, *task, QStringLiteral("manual"), HostState::nowText());
            store->runRequests.insert(key, run.value(automationKey("runId")).toString());
            automationSave(*store);
            return HostResponse::json(QJsonObject{{automationKey("ok"), true}, {automationKey("run"), run}});
        });

    // The settings route exists only when the server runs with test hooks.
    if (!server.config().testHooks)
        return;
    // What tests may change: the key the list comes under, the key a saved
    // task comes back under ("none": neither), the account verdicts, the
    // Mac's time zone, stored tasks and runs as given, and the host's clock.
    server.route("PUT", QStringLiteral("automations/settings"),
                 [store, &state](const HostRequest &request, const QStringList &) {
                     const QJsonObject body = request.jsonBody().value_or(QJsonObject());
                     QMutexLocker lock(&store->mutex);
                     if (body.value(automationKey("listKey")).isString())
                         store->listKey = body.value(automationKey("listKey")).toString();
                     if (body.value(automationKey("saveReplyKey")).isString())
                         store->saveReplyKey = body.value(automationKey("saveReplyKey")).toString();
                     if (body.value(automationKey("accounts")).isArray())
                         store->accounts = body.value(automationKey("accounts")).toArray();
                     if (body.value(automationKey("macTimeZone")).isString())
                         store->macTimeZone = body.value(automationKey("macTimeZone")).toString();
                     // Tasks are replaced as a whole, while runs are replaced only for the task
                     // ids the body names; the rest are kept.
                     if (body.value(automationKey("tasks")).isArray()) {
                         store->tasks.clear();
                         for (const QJsonValue &task : body.value(automationKey("tasks")).toArray())
                             store->tasks.append(task.toObject());
                     }
                     const QJsonObject runs = body.value(automationKey("runs")).toObject();
                     for (auto it = runs.begin(); it != runs.end(); ++it) {
                         QList<QJsonObject> list;
                         for (const QJsonValue &run : it.value().toArray())
                             list.append(run.toObject());
                         store->runs.insert(it.key(), list);
                     }
                     // The advance adds to the offset; a negative value moves the clock back, and
                     // a missing one adds 0.
                     store->clockOffsetSeconds +=
                         qint64(body.value(automationKey("advanceSeconds")).toDouble());
                     automationSave(*store);
                     // Due tasks run inside this request, so a test that moves the clock sees its
                     // runs at once, and the reply gives the host's new time.
                     automationRunDue(*store, state);
                     return HostResponse::json(
                         QJsonObject{{automationKey("now"), automationStamp(automationNow(*store))}});
                 });
}

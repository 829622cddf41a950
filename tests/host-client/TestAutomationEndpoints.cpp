/*
 * Exercises the automation endpoints of HostClient against a StandInHost: listing, saving,
 * deleting, run-now, run history and the host's own scheduler. init gives every test a new
 * TestEnvironment in Chinese and a new StandInHost, and cleanup tears both down, so no task, run
 * or clock offset carries from one test to the next. settings() sends PUT automations/settings,
 * which the tests use to seed stored tasks, choose reply shapes and move the host's clock forward
 * with advanceSeconds. Host state is read either through HostClient or directly with m_host->call
 * and the host's data folder. The direct reads let the scheduling tests prove that a task ran
 * without any client read of the automations family.
 */
#include "Await.h"
#include "ExpectThrow.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "model/Automation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

namespace testautomationendpoints {

namespace {
// Body a client sends to create or edit a task: a daily 09:00 UTC schedule, a 60-minute limit and
// a null selection. The mode defaults to "plan"; fullAccessNeedsConsent passes "full" to reach the
// host's consent check.
QJsonObject automationBody(const QString &title, const QString &mode = QStringLiteral("plan"))
{
    return QJsonObject{
        {QStringLiteral("title"), title},
        {QStringLiteral("accountId"), QStringLiteral("demo")},
        {QStringLiteral("cwd"), QStringLiteral("/tmp")},
        {QStringLiteral("prompt"), QStringLiteral("look at yesterday's changes")},
        {QStringLiteral("permissionMode"), mode},
        {QStringLiteral("schedule"), QJsonObject{{QStringLiteral("type"), QStringLiteral("daily")},
                                                 {QStringLiteral("time"), QStringLiteral("09:00")},
                                                 {QStringLiteral("tz"), QStringLiteral("UTC")}}},
        {QStringLiteral("maxRuntimeMinutes"), 60},
        {QStringLiteral("selection"), QJsonValue::Null},
    };
}

// Task in the form the host stores it, seeded through settings: hourly schedule, enabled, with its
// title equal to its id. With deleted set it also carries a deletedAt stamp, and
// listLeavesOutDeletedTasksInOrder expects such a task to be left out of the list.
QJsonObject storedTask(const QString &id, bool deleted = false)
{
    QJsonObject task{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), id},
        {QStringLiteral("accountId"), QStringLiteral("demo")},
        {QStringLiteral("cwd"), QStringLiteral("/tmp")},
        {QStringLiteral("prompt"), QStringLiteral("p")},
        {QStringLiteral("schedule"), QJsonObject{{QStringLiteral("type"), QStringLiteral("hourly")},
                                                 {QStringLiteral("tz"), QStringLiteral("UTC")}}},
        {QStringLiteral("enabled"), true}};
    if (deleted)
        task.insert(QStringLiteral("deletedAt"), QStringLiteral("2025-03-01T08:00:00Z"));
    return task;
}

// A task stored on the host as it is, planned for `nextRunAt`.
QJsonObject plannedTask(const QString &id, const QString &nextRunAt,
                        const QString &prompt = QStringLiteral("p"))
{
    // The auto mode and the demo-large model are what
    // dueTaskRunsOnTheHostsClockWithNoClientReading finds in the started job's body, and the
    // 10-minute limit is the one runStopsAtTheTasksTimeLimit crosses.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), id},
        {QStringLiteral("accountId"), QStringLiteral("demo")},
        {QStringLiteral("cwd"), QStringLiteral("/tmp")},
        {QStringLiteral("prompt"), prompt},
        {QStringLiteral("permissionMode"), QStringLiteral("auto")},
        {QStringLiteral("selection"), QJsonObject{{QStringLiteral("model"), QStringLiteral("demo-large")}}},
        {QStringLiteral("schedule"), QJsonObject{{QStringLiteral("type"), QStringLiteral("hourly")},
                                                 {QStringLiteral("tz"), QStringLiteral("UTC")}}},
        {QStringLiteral("maxRuntimeMinutes"), 10},
        {QStringLiteral("enabled"), true},
        {QStringLiteral("running"), false},
        {QStringLiteral("nextRunAt"), nextRunAt}};
}

// Writes a time in UTC ISO form with milliseconds, so that a planned stamp built here compares
// equal, as a string, to the scheduledAt the host reports for the run.
QString hostStamp(const QDateTime &when)
{
    return when.toUTC().toString(Qt::ISODateWithMs);
}

// One fault rule for StandInHost::injectFaults, matched by method and path. The tests count on the
// first `times` matching requests being answered with `status` and `body`; for example, two 503s
// followed by a normal answer give three GETs in listRetriedAfterTwoBusyAnswers.
QJsonObject automationFault(const QString &method, const QString &path, int status, int times,
                            const QByteArray &body = {})
{
    return QJsonObject{{QStringLiteral("method"), method},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("body"), QString::fromUtf8(body)},
                       {QStringLiteral("times"), times}};
}
} // namespace

class TestAutomationEndpoints : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    // Rebuilt in init for each test. client() makes a new HostClient from the host's pairing on
    // every call, so tests hold no client between steps.
    std::unique_ptr<StandInHost> m_host;

    HostClient client() const { return HostClient(m_host->pairing()); }
    // The host's clock after the change.
    QDateTime settings(const QJsonObject &body)
    {
        // The reply's "now" is the host's clock, which can run ahead of the wall clock once
        // advanceSeconds has been used. Planned times are therefore built from this value and not
        // from the local clock.
        const QJsonObject reply = m_host->call("PUT", QStringLiteral("automations/settings"), body);
        return QDateTime::fromString(reply.value(QStringLiteral("now")).toString(), Qt::ISODateWithMs);
    }
    QJsonObject job(const QString &id) const
    {
        // Reads the job straight from the host; when there is no "job" key the result is an empty
        // object, and its status reads as an empty string.
        return m_host->call("GET", QStringLiteral("jobs/") + id).value(QStringLiteral("job")).toObject();
    }
    // The jobs of the demo account, read without asking anything of the
    // automations family.
    QJsonArray demoJobs() const
    {
        return m_host->call("GET", QStringLiteral("jobs?account=demo"))
            .value(QStringLiteral("jobs"))
            .toArray();
    }
    // What the host started a job with, as it keeps it in its data folder.
    QJsonObject jobBody(const QString &id) const
    {
        // Looks through every *.json file in the host's jobs folder and returns the "body" of the
        // file whose job.id matches. Files that cannot be opened are skipped, and an empty object
        // comes back when nothing matches, so the field checks that follow then fail instead of
        // crashing.
        QDir jobs(m_host->dataDir() + QStringLiteral("/jobs"));
        for (const QString &name : jobs.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile file(jobs.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
            if (kept.value(QStringLiteral("job")).toObject().value(QStringLiteral("id")).toString() == id)
                return kept.value(QStringLiteral("body")).toObject();
        }
        return {};
    }
    QString runNowJob(const QString &taskId)
    {
        // A new random request id each time, so this run is never merged with an earlier run-now
        // request for the same task.
        await(client().runAutomation(taskId, QUuid::createUuid().toString(QUuid::WithoutBraces)));
        const QList<AutomationRun> runs = await(client().automationRuns(taskId));
        // Takes the last run listed; the result is empty when there are no runs or that run has no
        // job, and callers check for empty before using it.
        return runs.isEmpty() ? QString() : runs.last().jobId.value_or(QString());
    }

private slots:
    void init()
    {
        // The message comparisons below expect the Chinese texts.
        m_env = std::make_unique<TestEnvironment>(Language::chinese);
        m_host = std::make_unique<StandInHost>();
    }
    void cleanup()
    {
        // Torn down in the reverse order of init.
        m_host.reset();
        m_env.reset();
    }

    void listLeavesOutDeletedTasksInOrder()
    {
        // "b" is marked deleted, so the list keeps "a" and "c" in their stored order. The
        // macTimeZone set here comes back as hostTimeZone, and the demo account comes first in the
        // accounts list.
        settings({{QStringLiteral("tasks"),
                   QJsonArray{storedTask(QStringLiteral("a")), storedTask(QStringLiteral("b"), true),
                              storedTask(QStringLiteral("c"))}},
                  {QStringLiteral("macTimeZone"), QStringLiteral("Asia/Taipei")}});
        const AutomationOverview overview = await(client().automations());
        QCOMPARE(overview.automations.size(), 2);
        QCOMPARE(overview.automations.at(0).id, QStringLiteral("a"));
        QCOMPARE(overview.automations.at(1).id, QStringLiteral("c"));
        QCOMPARE(overview.hostTimeZone, QStringLiteral("Asia/Taipei"));
        QCOMPARE(overview.accounts.value(0).accountId, QStringLiteral("demo"));
    }

    void listUnderTasksIsRead()
    {
        // The host puts the list under the key "tasks", and the client still finds it there.
        settings({{QStringLiteral("listKey"), QStringLiteral("tasks")},
                  {QStringLiteral("tasks"), QJsonArray{storedTask(QStringLiteral("a"))}}});
        QCOMPARE(await(client().automations()).automations.value(0).id, QStringLiteral("a"));
    }

    void newTaskIsPostedAndAnEditPatched()
    {
        const QJsonObject body = automationBody(QStringLiteral("Digest"));
        // With no id, saveAutomation posts to automations; with an id it patches automations/<id>.
        // Both requests carry the body unchanged, as the lastBody checks show.
        const auto created = await(client().saveAutomation(body, std::nullopt));
        QVERIFY(created);
        QCOMPARE(m_host->requestCount(QStringLiteral("POST automations")), 1);
        // A fresh task comes back enabled and with a nextRunAt that automationtime::parse accepts.
        QVERIFY(created->nextRunAt && automationtime::parse(*created->nextRunAt));
        QVERIFY(created->enabled);

        const auto edited = await(client().saveAutomation(body, created->id));
        QCOMPARE(m_host->requestCount(QStringLiteral("PATCH automations/") + created->id), 1);
        QCOMPARE(m_host->lastBody(QStringLiteral("PATCH automations/") + created->id), body);
        QCOMPARE(m_host->lastBody(QStringLiteral("POST automations")), body);
        QCOMPARE(edited->id, created->id);
    }

    void saveReplyUnderEitherKeyOrNeither()
    {
        // The host wraps the saved task under "automation", and the client still decodes it.
        settings({{QStringLiteral("saveReplyKey"), QStringLiteral("automation")}});
        const auto underAutomation =
            await(client().saveAutomation(automationBody(QStringLiteral("A")), std::nullopt));
        QVERIFY(underAutomation);
        QCOMPARE(underAutomation->title, QStringLiteral("A"));
        // With "none" the reply carries no task, so setAutomation yields an empty optional. The
        // change still reached the host, as the list shows it disabled.
        settings({{QStringLiteral("saveReplyKey"), QStringLiteral("none")}});
        QVERIFY(!await(client().setAutomation(underAutomation->id, false)));
        const auto listed = await(client().automations());
        QCOMPARE(listed.automations.value(0).enabled, false);
    }

    void fullAccessNeedsConsent()
    {
        QJsonObject body = automationBody(QStringLiteral("Full"), QStringLiteral("full"));
        // Full mode without fullAccessConsent is refused with 400 and the consent message. After
        // the flag is added, the save succeeds and the task records fullAccessConsentAt.
        EXPECT_THROW(HostError, refused, await(client().saveAutomation(body, std::nullopt)));
        QCOMPARE(refused->statusCode(), 400);
        QCOMPARE(refused->message(), QStringLiteral("完全放行需要先确认"));
        body.insert(QStringLiteral("fullAccessConsent"), true);
        const auto saved = await(client().saveAutomation(body, std::nullopt));
        QVERIFY(saved && saved->fullAccessConsentAt);
    }

    void deleteAnsweredWithNoContent()
    {
        const auto created =
            await(client().saveAutomation(automationBody(QStringLiteral("Gone")), std::nullopt));
        // A no-content answer gives nothing to decode, and the task drops out of the list. A
        // second delete of the same id gets 404.
        await(client().deleteAutomation(created->id));
        QVERIFY(await(client().automations()).automations.isEmpty());
        EXPECT_THROW(HostError, again, await(client().deleteAutomation(created->id)));
        QCOMPARE(again->statusCode(), 404);
    }

    void runsWithoutRunsFailToDecode()
    {
        const auto created =
            await(client().saveAutomation(automationBody(QStringLiteral("R")), std::nullopt));
        const QString path = QStringLiteral("automations/") + created->id + QStringLiteral("/runs");
        // For one GET, the runs request is answered 200 with only an "items" array. The client
        // cannot decode that, and reports an error with no status code that counts as temporarily
        // unreachable.
        m_host->injectFaults({automationFault(QStringLiteral("GET"), path, 200, 1, R"({"items": []})")});
        EXPECT_THROW(HostError, broken, await(client().automationRuns(created->id)));
        QCOMPARE(broken->message(), QStringLiteral("数据正在同步，请稍候再试"));
        QVERIFY(!broken->statusCode());
        QVERIFY(broken->temporarilyUnreachable());
    }

    void runNowIsDeduplicatedByRequest()
    {
        const auto created =
            await(client().saveAutomation(automationBody(QStringLiteral("Now")), std::nullopt));
        const QString request = QStringLiteral("0b5c7e4e-1d0a-4b59-9a0e-3a4c1a6f2d11");
        // The same requestId sent twice gives a single run. A different id gives a second run. The
        // POST body holds only the requestId.
        await(client().runAutomation(created->id, request));
        await(client().runAutomation(created->id, request));
        QList<AutomationRun> runs = await(client().automationRuns(created->id));
        QCOMPARE(runs.size(), 1);
        QVERIFY(runs.first().jobId && runs.first().sessionId);
        QCOMPARE(m_host->lastBody(QStringLiteral("POST automations/") + created->id + QStringLiteral("/run")),
                 (QJsonObject{{QStringLiteral("requestId"), request}}));
        await(client().runAutomation(created->id, QStringLiteral("another")));
        runs = await(client().automationRuns(created->id));
        QCOMPARE(runs.size(), 2);
        // The demo job ends and its run with it.
        QTRY_VERIFY_WITH_TIMEOUT(await(client().automationRuns(created->id)).first().status == u"completed",
                                 30000);
    }

    void listRetriedAfterTwoBusyAnswers()
    {
        // Two 503 answers, then the real one, make three GETs in all. The elapsed-time check shows
        // that the client waited at least 1100 ms in total across its retries.
        m_host->injectFaults({automationFault(QStringLiteral("GET"), QStringLiteral("automations"), 503, 2)});
        QElapsedTimer timer;
        timer.start();
        const AutomationOverview overview = await(client().automations());
        QVERIFY(overview.automations.isEmpty());
        QCOMPARE(m_host->requestCount(QStringLiteral("GET automations")), 3);
        QVERIFY2(timer.elapsed() >= 1100, qPrintable(QString::number(timer.elapsed())));
    }

    void patchFailsAtOnceOnBusy()
    {
        const auto created =
            await(client().saveAutomation(automationBody(QStringLiteral("P")), std::nullopt));
        const QString path = QStringLiteral("automations/") + created->id;
        // Three 503s are queued, yet only one PATCH is sent: the client does not retry this write.
        // The error keeps the 503 code and the busy message.
        m_host->injectFaults({automationFault(QStringLiteral("PATCH"), path, 503, 3)});
        EXPECT_THROW(HostError, busy, await(client().setAutomation(created->id, false)));
        QCOMPARE(busy->message(), QStringLiteral("服务正在响应，请稍候再试"));
        QCOMPARE(busy->statusCode(), 503);
        QCOMPARE(m_host->requestCount(QStringLiteral("PATCH ") + path), 1);
    }

    void identifierIsOnePathComponent()
    {
        // An id holding a slash goes out as a single request, which the host answers with 404. The
        // 404 reaches the caller as a HostError.
        EXPECT_THROW(HostError, missing, await(client().automationRuns(QStringLiteral("a/b"))));
        QCOMPARE(missing->statusCode(), 404);
        QCOMPARE(m_host->requestCount(QStringLiteral("GET automations/a/b/runs")), 1);
    }

    void dueTaskRunsOncePerPlannedTime()
    {
        const auto created =
            await(client().saveAutomation(automationBody(QStringLiteral("Due")), std::nullopt));
        // nextRunAt of a daily 09:00 task. For example, with the host at 15:00, next is 09:00 the
        // following day.
        const QDateTime next = *automationtime::parse(*created->nextRunAt);
        QVERIFY(await(client().automationRuns(created->id)).isEmpty());
        // Moves the host clock to 5 seconds past next: with the example above, 18 h = 64800 s,
        // plus 5.
        settings(
            {{QStringLiteral("advanceSeconds"), double(QDateTime::currentDateTimeUtc().secsTo(next) + 5)}});
        const QList<AutomationRun> runs = await(client().automationRuns(created->id));
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().trigger, QStringLiteral("schedule"));
        // The run is marked schedule-triggered, and its scheduledAt equals the nextRunAt the task
        // had before.
        QCOMPARE(runs.first().scheduledAt, created->nextRunAt);
        QVERIFY(runs.first().sessionId);
        // Reading again does not run it again; the next time moved a day on.
        QCOMPARE(await(client().automationRuns(created->id)).size(), 1);
        const auto listed = await(client().automations()).automations.value(0);
        // A daily task's next time moves exactly one day on.
        QCOMPARE(*automationtime::parse(*listed.nextRunAt), next.addDays(1));
    }

    void dueTaskRunsOnTheHostsClockWithNoClientReading()
    {
        // Empty settings change nothing and only read the host's clock; the planned time is 1.5 s
        // ahead of that clock.
        const QDateTime hostNow = settings({});
        const QString planned = hostStamp(hostNow.addMSecs(1500));
        settings({{QStringLiteral("tasks"), QJsonArray{plannedTask(QStringLiteral("soon"), planned)}}});
        // Read-count baseline; the later check that it is unchanged shows that the scheduler fired
        // without any client read.
        const int listReads = m_host->requestCount(QStringLiteral("GET automations"));

        // demoJobs asks the host directly, so the polling itself adds no GET automations. The job
        // gets up to 15 s to appear and 30 s to exit.
        QTRY_VERIFY_WITH_TIMEOUT(!demoJobs().isEmpty(), 15000);
        const QString jobId = demoJobs().first().toObject().value(QStringLiteral("id")).toString();
        QTRY_COMPARE_WITH_TIMEOUT(job(jobId).value(QStringLiteral("status")).toString(),
                                  QStringLiteral("exited"), 30000);
        // Nobody read the tasks while it came due, ran and ended.
        QCOMPARE(m_host->requestCount(QStringLiteral("GET automations")), listReads);
        QCOMPARE(m_host->requestCount(QStringLiteral("GET automations/soon/runs")), 0);
        QCOMPARE(demoJobs().size(), 1);

        // It ran as the task says.
        const QJsonObject body = jobBody(jobId);
        QCOMPARE(body.value(QStringLiteral("permissionMode")).toString(), QStringLiteral("auto"));
        QCOMPARE(body.value(QStringLiteral("selection")).toObject().value(QStringLiteral("model")).toString(),
                 QStringLiteral("demo-large"));

        // This is the first client read of the runs: one completed schedule run tied to that job,
        // planned for the exact stamp seeded above.
        const QList<AutomationRun> runs = await(client().automationRuns(QStringLiteral("soon")));
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().trigger, QStringLiteral("schedule"));
        QCOMPARE(runs.first().scheduledAt, planned);
        QCOMPARE(runs.first().jobId, jobId);
        QCOMPARE(runs.first().status, QStringLiteral("completed"));
        const ScheduledTask task = await(client().automations()).automations.value(0);
        QVERIFY(task.nextRunAt);
        // After the run, nextRunAt lies beyond the planned time.
        QVERIFY(*automationtime::parse(*task.nextRunAt) > *automationtime::parse(planned));
    }

    void dailyCapSkipsTheRunsBeyondIt()
    {
        // The host's clock moves to 01:00 of the next day, so every hour
        // below falls on one day in the schedule's zone.
        const QDateTime hostNow = settings({});
        // 01:00:30 UTC of the host's next day; the task is planned 20 s earlier, at 01:00:10. For
        // example, with the host at 14:20:00, the advance is 10 h 40 min 30 s = 38430 s.
        const QDateTime tomorrow(hostNow.date().addDays(1), QTime(1, 0, 30), QTimeZone::utc());
        QJsonObject task = plannedTask(QStringLiteral("capped"), hostStamp(tomorrow.addSecs(-20)));
        // At most two runs per day.
        task.insert(QStringLiteral("dailyRunCap"), 2);
        settings({{QStringLiteral("tasks"), QJsonArray{task}},
                  {QStringLiteral("advanceSeconds"), double(hostNow.secsTo(tomorrow))}});
        const auto runsNow = [this] { return await(client().automationRuns(QStringLiteral("capped"))); };
        // True once the newest run is no longer running.
        const auto ended = [&runsNow] {
            const QList<AutomationRun> runs = runsNow();
            return !runs.isEmpty() && runs.last().status != u"running";
        };
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 30000);
        // One hour on (about 02:00:30), the second hourly run becomes due. The next hour brings
        // the third, which passes the cap of 2.
        settings({{QStringLiteral("advanceSeconds"), 3600.0}});
        QTRY_VERIFY_WITH_TIMEOUT(runsNow().size() == 2 && ended(), 30000);
        settings({{QStringLiteral("advanceSeconds"), 3600.0}});
        // No wait is needed here: the run beyond the cap is recorded as skipped with no job
        // started, which leaves two demo jobs.
        QList<AutomationRun> runs = runsNow();
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs.at(0).status, QStringLiteral("completed"));
        QCOMPARE(runs.at(1).status, QStringLiteral("completed"));
        QCOMPARE(runs.at(2).status, QStringLiteral("skipped"));
        QCOMPARE(runs.at(2).skipReason, QStringLiteral("rate_limit"));
        QVERIFY(!runs.at(2).jobId);
        QCOMPARE(demoJobs().size(), 2);

        // A new day brings the runs back, once for the planned time missed.
        settings({{QStringLiteral("advanceSeconds"), 23 * 3600.0}});
        runs = runsNow();
        QCOMPARE(runs.size(), 4);
        QCOMPARE(runs.at(3).trigger, QStringLiteral("schedule"));
        QVERIFY(runs.at(3).jobId);
    }

    void runStopsAtTheTasksTimeLimit()
    {
        // Planned a day ahead so the scheduler does not fire during the test; the run is started
        // by hand. The [[demo:long]] prompt keeps the demo job running.
        settings({{QStringLiteral("tasks"),
                   QJsonArray{plannedTask(QStringLiteral("slow"),
                                          hostStamp(QDateTime::currentDateTimeUtc().addDays(1)),
                                          QStringLiteral("[[demo:long]] keep going"))}}});
        const QString jobId = runNowJob(QStringLiteral("slow"));
        QVERIFY(!jobId.isEmpty());
        // Nine minutes in, it still runs; past its ten, it is stopped.
        settings({{QStringLiteral("advanceSeconds"), 9 * 60.0}});
        QCOMPARE(job(jobId).value(QStringLiteral("status")).toString(), QStringLiteral("running"));
        settings({{QStringLiteral("advanceSeconds"), 61.0}});
        QTRY_COMPARE_WITH_TIMEOUT(job(jobId).value(QStringLiteral("status")).toString(),
                                  QStringLiteral("stopped"), 15000);
        const AutomationRun run = await(client().automationRuns(QStringLiteral("slow"))).value(0);
        // The stop shows up as a failed run with max_runtime, and the task no longer reports that
        // it is running.
        QCOMPARE(run.status, QStringLiteral("failed"));
        QCOMPARE(run.failReason, QStringLiteral("max_runtime"));
        QVERIFY(!await(client().automations()).automations.value(0).running.value_or(false));
    }

    void deletingARunningTaskStopsItsJob()
    {
        QJsonObject body = automationBody(QStringLiteral("Long"));
        body.insert(QStringLiteral("prompt"), QStringLiteral("[[demo:long]] keep going"));
        const auto created = await(client().saveAutomation(body, std::nullopt));
        const QString jobId = runNowJob(created->id);
        QVERIFY(!jobId.isEmpty());
        QCOMPARE(job(jobId).value(QStringLiteral("status")).toString(), QStringLiteral("running"));

        // Deleting the task while its job runs stops the job. The run becomes aborted with the
        // "deleted" reason and its Chinese reason text.
        await(client().deleteAutomation(created->id));
        QTRY_COMPARE_WITH_TIMEOUT(job(jobId).value(QStringLiteral("status")).toString(),
                                  QStringLiteral("stopped"), 15000);
        const AutomationRun run = await(client().automationRuns(created->id)).value(0);
        QCOMPARE(run.status, QStringLiteral("aborted"));
        QCOMPARE(run.failReason, QStringLiteral("deleted"));
        QCOMPARE(*run.reasonText(), QStringLiteral("任务已删除"));
    }
};

} // namespace testautomationendpoints

// Q_OBJECT in a .cpp file needs the moc output included below.
QTEST_GUILESS_MAIN(testautomationendpoints::TestAutomationEndpoints)
#include "TestAutomationEndpoints.moc"

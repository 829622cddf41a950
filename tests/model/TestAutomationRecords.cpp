/*
 * Checks how automation records decode from JSON and how they render text. The helpers build a
 * daily task object with every required key, let each test add, replace or strip keys, and then
 * decode it through ScheduledTask::fromJson or decodeJson. Failure tests compare the dotted path
 * that decodingErrorPath reports for the first member that fails. Each test gets a fresh
 * TestEnvironment in Chinese, so expected texts are Chinese unless a test switches to English.
 * cleanup drops the environment, so a language change never carries into the next test, and
 * time-relative text is measured against the fixed kAutomationNow.
 */
#include "DecodingErrors.h"
#include "TestEnvironment.h"
#include "model/Automation.h"
#include "platform/JsonReader.h"

#include <QTest>

namespace testautomationrecords {

namespace {
// A task with the required keys; `extra` (a JSON object text) adds or
// replaces keys.
QJsonObject automationTaskJson(const QByteArray &extra = "{}")
{
    // The base task is enabled and runs daily at 08:30 in the Asia/Taipei zone. It holds exactly
    // the six keys that the failure table treats as required.
    QJsonObject object = JsonReader::parse(R"({
        "id": "t-1", "title": "Daily digest", "accountId": "acc-1", "cwd": "/home/me/repo",
        "schedule": {"type": "daily", "time": "08:30", "tz": "Asia/Taipei"}, "enabled": true})")
                             .object();
    // Overlay keys replace base keys by name at the top level only. An overlaid schedule object
    // replaces the whole schedule, not just the fields it names, which is how the "schedule
    // without tz" row loses tz.
    const QJsonObject more = JsonReader::parse(extra).object();
    for (auto it = more.begin(); it != more.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Decodes from the QJsonObject directly, without a round trip through text.
ScheduledTask automationTask(const QByteArray &extra = "{}")
{
    return ScheduledTask::fromJson(JsonReader(automationTaskJson(extra)));
}

// Unlike automationTask, this starts from raw text with no base object, so the caller must supply
// every key that AutomationRun requires.
AutomationRun automationRun(const QByteArray &json)
{
    return decodeJson<AutomationRun>(json);
}

// The fixed reference instant for detailLine. 2025-03-01 08:00 UTC is two hours before the
// nextRunAt used in the "enabled with next run" row.
const QDateTime kAutomationNow = QDateTime::fromString(QStringLiteral("2025-03-01T08:00:00Z"), Qt::ISODate);
} // namespace

class TestAutomationRecords : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    // Every test starts in Chinese; a test that needs English switches the language on this
    // environment.
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    // Sets every optional key the decoder reads, plus a key named "unknown". This shows that
    // unrecognised keys are ignored rather than rejected.
    void taskDecodesEveryMember()
    {
        const ScheduledTask task = automationTask(R"({
            "prompt": "p", "permissionMode": "full", "selection": {"model": "m"}, "pauseReason": "quota",
            "failCount": 2, "nextRunAt": "n", "lastRunAt": "l", "lastRunStatus": "completed", "lastJobId": "j",
            "lastSessionId": "s", "maxRuntimeMinutes": 30, "dailyRunCap": 3, "hostId": "h", "deletedAt": "d",
            "running": true, "accountLabel": "Work", "engine": "codex", "fullAccessConsentAt": "c",
            "dstNote": true, "unknown": 1})");
        QCOMPARE(task.selection->model, QStringLiteral("m"));
        QCOMPARE(task.failCount, 2);
        QCOMPARE(task.maxRuntimeMinutes, 30);
        QCOMPARE(task.dailyRunCap, 3);
        // A deletedAt of plain "d" is enough for isDeleted, so presence counts here, not a
        // readable timestamp.
        QVERIFY(task.isDeleted());
        QVERIFY(task.isRunning());
        QCOMPARE(task.dstNote, true);
        QCOMPARE(task.fullAccessConsentAt, QStringLiteral("c"));
        QCOMPARE(task.schedule.kind(), AutomationKind::daily);
        // The base task has no deletedAt, so it reads as not deleted.
        QVERIFY(!automationTask().isDeleted());
    }

    // Each row gives a key to remove (empty for none), an overlay, and the path the decoding error
    // must report.
    void taskDecodingFailures_data()
    {
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("path");
        // Removing any one of the six base keys must be reported at that key's own name.
        for (const char *key : {"id", "title", "accountId", "cwd", "schedule", "enabled"})
            QTest::addRow("without %s", key)
                << QString::fromLatin1(key) << QByteArray("{}") << QString::fromLatin1(key);
        // Types are checked strictly: 1 is not accepted as a boolean, and 1.5 is refused where a
        // whole number is needed.
        QTest::newRow("enabled as a number") << "" << QByteArray(R"({"enabled": 1})") << "enabled";
        QTest::newRow("failCount not whole") << "" << QByteArray(R"({"failCount": 1.5})") << "failCount";
        QTest::newRow("prompt a number") << "" << QByteArray(R"({"prompt": 3})") << "prompt";
        // A failure inside a nested object is reported as a dotted path through that object.
        QTest::newRow("schedule without tz")
            << "" << QByteArray(R"({"schedule": {"type": "daily"}})") << "schedule.tz";
        QTest::newRow("selection model a number")
            << "" << QByteArray(R"({"selection": {"model": 1}})") << "selection.model";
    }
    void taskDecodingFailures()
    {
        QFETCH(QString, remove);
        QFETCH(QByteArray, extra);
        QFETCH(QString, path);
        QJsonObject object = automationTaskJson(extra);
        if (!remove.isEmpty())
            object.remove(remove);
        // Converted back to text because decodingErrorPath takes JSON bytes.
        const QByteArray json = QJsonDocument(object).toJson();
        QCOMPARE(decodingErrorPath<ScheduledTask>(json), path);
    }

    // An explicit null on an optional member decodes as absent rather than failing the type check.
    void nullOptionalsReadAsAbsent()
    {
        const ScheduledTask task = automationTask(R"({"prompt": null, "running": null, "selection": null})");
        QVERIFY(!task.prompt && !task.running && !task.selection);
    }

    // Rows for AutomationOverview, which decodes each member on its own. A broken member falls
    // back or comes out empty instead of failing the whole overview.
    void overviewFallsBackMemberByMember_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("accounts");
        QTest::addColumn<QString>("zone");
        // good and other decode as tasks. broken has no schedule, so decoding it as a task fails.
        const QByteArray good = R"({"id": "a", "title": "A", "accountId": "x", "cwd": "/a",
                                   "schedule": {"type": "hourly", "tz": "UTC"}, "enabled": true})";
        const QByteArray other = R"({"id": "b", "title": "B", "accountId": "x", "cwd": "/b",
                                    "schedule": {"type": "daily", "tz": "UTC"}, "enabled": false})";
        const QByteArray broken =
            R"({"id": "c", "title": "C", "accountId": "x", "cwd": "/c", "enabled": true})";
        const QByteArray account = R"({"accountId": "x", "available": true})";
        // macTimeZone is read into hostTimeZone.
        QTest::newRow("automations") << "{\"automations\": [" + good + "], \"accounts\": [" + account +
                                            "], \"macTimeZone\": \"Asia/Taipei\"}"
                                     << QStringList{"a"} << 1 << "Asia/Taipei";
        // One bad element discards the whole automations array, not just that element, and the
        // tasks array is used instead. So only "b" survives, not "a".
        QTest::newRow("one broken element falls back to tasks")
            << "{\"automations\": [" + good + "," + broken + "], \"tasks\": [" + other +
                   "], \"accounts\": [" + account + "]}"
            << QStringList{"b"} << 1 << "";
        // With no tasks to fall back to, the list is empty. accounts still decode, because each
        // member falls back on its own.
        QTest::newRow("broken without tasks is empty, accounts still read")
            << "{\"automations\": [" + broken + "], \"accounts\": [" + account + "]}" << QStringList{} << 1
            << "";
        // tasks alone is enough when automations is missing. With no accounts key, the account
        // count is zero.
        QTest::newRow("only tasks") << "{\"tasks\": [" + good + "]}" << QStringList{"a"} << 0 << "";
        // A numeric accountId and a numeric macTimeZone both fall back to empty or absent instead
        // of throwing.
        QTest::newRow("broken accounts and zone")
            << QByteArray(R"({"automations": [], "accounts": [{"accountId": 1}], "macTimeZone": 5})")
            << QStringList{} << 0 << "";
        // An empty object decodes to an empty overview with no zone.
        QTest::newRow("empty object") << QByteArray("{}") << QStringList{} << 0 << "";
    }
    void overviewFallsBackMemberByMember()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, ids);
        QFETCH(int, accounts);
        QFETCH(QString, zone);
        const auto overview = decodeJson<AutomationOverview>(json);
        QStringList got;
        for (const ScheduledTask &task : overview.automations)
            got.append(task.id);
        QCOMPARE(got, ids);
        QCOMPARE(overview.accounts.size(), accounts);
        // An absent zone is compared as the empty string.
        QCOMPARE(overview.hostTimeZone.value_or(QString()), zone);
    }

    void overviewThatIsNoObjectFails()
    {
        // The member fallbacks apply only inside an object; a top-level array still throws
        // DecodingError.
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodeJson<AutomationOverview>("[]"));
    }

    // Rows for AutomationSaved, which takes its task from either the task key or the automation
    // key.
    void savedReplyFallbacks_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        // Compact output keeps the task on one line so it can be spliced into the outer JSON text.
        const QByteArray task = QJsonDocument(automationTaskJson()).toJson(QJsonDocument::Compact);
        QTest::newRow("task") << "{\"task\": " + task + "}"
                              << "t-1";
        QTest::newRow("automation") << "{\"automation\": " + task + "}"
                                    << "t-1";
        // A task key that fails to decode does not fail the reply; the automation key is used
        // instead.
        QTest::newRow("broken task, good automation")
            << "{\"task\": {\"id\": 1}, \"automation\": " + task + "}"
            << "t-1";
        // With neither key present, task is absent and is compared as an empty id.
        QTest::newRow("neither") << QByteArray(R"({"ok": true})") << "";
    }
    void savedReplyFallbacks()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        const auto saved = decodeJson<AutomationSaved>(json);
        QCOMPARE(saved.task ? saved.task->id : QString(), id);
    }

    void runsReplyNeedsRuns()
    {
        // runs is required. An item without status is reported with its index in the path.
        QCOMPARE(decodingErrorPath<AutomationRuns>(R"({"items": []})"), QStringLiteral("runs"));
        QCOMPARE(decodingErrorPath<AutomationRuns>(R"({"runs": [{"runId": "r"}]})"),
                 QStringLiteral("runs[0].status"));
        QCOMPARE(decodeJson<AutomationRuns>(R"({"runs": [{"runId": "r", "status": "running"}]})").runs.size(),
                 1);
    }

    void accountPolicy()
    {
        // policy decodes its list of modes and its flags as given.
        const auto account = decodeJson<AutomationAccount>(
            R"({"accountId": "x", "kind": "api", "available": false, "reason": "r",
                "policy": {"modes": ["auto", "full"], "recommended": "auto", "status": "experimental", "fullOnly": true}})");
        QCOMPARE(account.policy->modes, (QStringList{"auto", "full"}));
        QCOMPARE(account.policy->fullOnly, true);
        // Once policy is present, its modes list is required.
        QCOMPARE(
            decodingErrorPath<AutomationAccount>(R"({"accountId": "x", "available": true, "policy": {}})"),
            QStringLiteral("policy.modes"));
    }

    void summary_data()
    {
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QString>("summary");
        // An hourly summary ignores the time it is given.
        QTest::newRow("hourly") << QByteArray(R"({"type": "hourly", "time": "07:00", "tz": "UTC"})")
                                << "每小时";
        // A daily schedule without a time shows 09:00.
        QTest::newRow("daily without time")
            << QByteArray(R"({"type": "daily", "tz": "UTC"})") << "每天 09:00";
        QTest::newRow("weekdays") << QByteArray(R"({"type": "weekdays", "time": "18:15", "tz": "UTC"})")
                                  << "工作日 18:15";
        // A once schedule with neither date nor time falls back to the bare once text.
        QTest::newRow("once without date and time")
            << QByteArray(R"({"type": "once", "tz": "UTC"})") << "运行一次";
        QTest::newRow("once")
            << QByteArray(R"({"type": "once", "date": "2025-03-01", "time": "08:30", "tz": "UTC"})")
            << "3月1日 08:30 运行一次";
        // A date that is not ISO is shown as written. The doubled space sits where the absent time
        // would go.
        QTest::newRow("once with a word for a day")
            << QByteArray(R"({"type": "once", "date": "tomorrow", "tz": "UTC"})") << "tomorrow  运行一次";
        // An unknown type shows its raw name and drops the time.
        QTest::newRow("unknown kind")
            << QByteArray(R"({"type": "monthly", "time": "07:00", "tz": "UTC"})") << "monthly";
    }
    void summary()
    {
        QFETCH(QByteArray, schedule);
        QFETCH(QString, summary);
        QCOMPARE(decodeJson<AutomationSchedule>(schedule).summary(), summary);
    }

    // In English the once summary uses an abbreviated month name with the time after it.
    void englishSummaryUsesTheTable()
    {
        m_env->localization().setLanguage(Language::english);
        const auto once = decodeJson<AutomationSchedule>(
            R"({"type": "once", "date": "2025-03-01", "time": "08:30", "tz": "UTC"})");
        QCOMPARE(once.summary(), QStringLiteral("Once on Mar 1 08:30"));
    }

    // body() keeps only the fields each kind uses; type and tz are kept in every row.
    void scheduleBody_data()
    {
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("hourly drops time and date")
            << QByteArray(R"({"type": "hourly", "time": "07:00", "date": "2025-03-01", "tz": "UTC"})")
            << QByteArray(R"({"type": "hourly", "tz": "UTC"})");
        QTest::newRow("daily keeps time, drops date")
            << QByteArray(R"({"type": "daily", "time": "09:00", "date": "2025-03-01", "tz": "UTC"})")
            << QByteArray(R"({"type": "daily", "time": "09:00", "tz": "UTC"})");
        QTest::newRow("once keeps both")
            << QByteArray(R"({"type": "once", "time": "09:00", "date": "2025-03-01", "tz": "UTC"})")
            << QByteArray(R"({"type": "once", "time": "09:00", "date": "2025-03-01", "tz": "UTC"})");
        // An unknown kind keeps time, as a daily one does, and drops date.
        QTest::newRow("unknown kind keeps time, never date")
            << QByteArray(R"({"type": "monthly", "time": "09:00", "date": "2025-03-01", "tz": "UTC"})")
            << QByteArray(R"({"type": "monthly", "time": "09:00", "tz": "UTC"})");
        // Fields that are absent stay absent rather than appearing as null or empty strings.
        QTest::newRow("once without date") << QByteArray(R"({"type": "once", "tz": "UTC"})")
                                           << QByteArray(R"({"type": "once", "tz": "UTC"})");
    }
    void scheduleBody()
    {
        QFETCH(QByteArray, schedule);
        QFETCH(QByteArray, body);
        // Whole objects are compared, so any extra key in body() fails the row.
        QCOMPARE(decodeJson<AutomationSchedule>(schedule).body(), JsonReader::parse(body).object());
    }

    // dayText turns an ISO date into a short month-and-day form and passes any other text through
    // unchanged.
    void dayText_data()
    {
        QTest::addColumn<std::optional<QString>>("day");
        QTest::addColumn<QString>("text");
        // An absent day gives the empty string.
        QTest::newRow("absent") << std::optional<QString>() << "";
        QTest::newRow("a day") << std::optional<QString>("2025-12-31") << "12月31日";
        QTest::newRow("a word") << std::optional<QString>("tomorrow") << "tomorrow";
        // February 30 is not a real date, so the text is passed through rather than rolled over
        // into March.
        QTest::newRow("no such day") << std::optional<QString>("2025-02-30") << "2025-02-30";
    }
    void dayText()
    {
        QFETCH(std::optional<QString>, day);
        QFETCH(QString, text);
        QCOMPARE(AutomationSchedule::dayText(day), text);
    }

    // pauseText yields text only for a disabled task with a known reason code.
    void pauseText_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("text");
        // A reason on an enabled task is ignored.
        QTest::newRow("enabled with a reason") << QByteArray(R"({"pauseReason": "quota"})") << "";
        // A disabled task without a reason gets no pause text; detailLine shows the generic paused
        // text for it instead.
        QTest::newRow("disabled without reason") << QByteArray(R"({"enabled": false})") << "";
        // Each known pauseReason code maps to its own message. The fail_count message carries the
        // number 3 although the overlay sets no failCount.
        const QList<std::pair<const char *, const char *>> codes{
            {"auth_required", "需重新登录"},
            {"cli_missing", "CLI 未安装，请重装"},
            {"quota", "额度已用尽"},
            {"fail_count", "已连续失败 3 次"},
            {"uncertain_receipt", "上次运行结果待确认，请检查"},
            {"device_revoked", "创建它的设备已移除"},
            {"account_unavailable", "这个账号现在不能运行定时任务"},
            {"mystery", ""},
        };
        // Rows are named by code, and each JSON overlay is built by splicing the code into a
        // pauseReason string.
        for (const auto &[code, text] : codes)
            QTest::addRow("%s", code) << QByteArray(R"({"enabled": false, "pauseReason": ")") + code + "\"}"
                                      << QString::fromUtf8(text);
    }
    void pauseText()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, text);
        // An absent pause text is compared as empty, which covers both the no-text rows and the
        // "mystery" code.
        QCOMPARE(automationTask(extra).pauseText().value_or(QString()), text);
    }

    // detailLine joins the schedule summary and a status part with a middle dot. When there is no
    // status part, only the summary shows.
    void detailLine_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("line");
        QTest::newRow("paused for quota")
            << QByteArray(R"({"enabled": false, "pauseReason": "quota"})") << "每天 08:30 · 额度已用尽";
        // nextRunAt is 10:00Z and kAutomationNow is 08:00Z, so the next-run part reads two hours
        // ahead.
        QTest::newRow("enabled with next run")
            << QByteArray(R"({"nextRunAt": "2025-03-01T10:00:00Z"})") << "每天 08:30 · 下次 2小时后";
        // A bare date is not a readable instant, so the next-run part is dropped and no dot
        // appears.
        QTest::newRow("enabled with unreadable next run")
            << QByteArray(R"({"nextRunAt": "2025-03-01"})") << "每天 08:30";
        QTest::newRow("enabled without next run") << QByteArray("{}") << "每天 08:30";
        // running takes precedence over the pause reason, even while the task is disabled.
        QTest::newRow("running while paused")
            << QByteArray(R"({"enabled": false, "pauseReason": "quota", "running": true})")
            << "每天 08:30 · 正在运行";
        QTest::newRow("paused by the user") << QByteArray(R"({"enabled": false})") << "每天 08:30 · 已暂停";
        // An unknown reason falls back to the same generic paused text as having no reason.
        QTest::newRow("paused for an unknown reason")
            << QByteArray(R"({"enabled": false, "pauseReason": "mystery"})") << "每天 08:30 · 已暂停";
    }
    void detailLine()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, line);
        QCOMPARE(automationTask(extra).detailLine(kAutomationNow), line);
    }

    // folderName returns the last component of cwd.
    void folderName_data()
    {
        QTest::addColumn<QString>("cwd");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/home/me/repo"
                               << "repo";
        // A trailing slash is ignored when taking the last component.
        QTest::newRow("trailing slash") << "/home/me/repo/"
                                        << "repo";
        // The root has no last component and is returned as it is.
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("relative") << "repo"
                                  << "repo";
    }
    void folderName()
    {
        QFETCH(QString, cwd);
        QFETCH(QString, name);
        // cwd is set after decoding, so folderName reads the field as it stands.
        ScheduledTask task = automationTask();
        task.cwd = cwd;
        QCOMPARE(task.folderName(), name);
    }

    // Known status codes are translated; an unknown code is shown as it is.
    void runStatusText_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("completed") << "completed"
                                   << "已完成";
        QTest::newRow("failed") << "failed"
                                << "失败";
        QTest::newRow("skipped") << "skipped"
                                 << "已跳过";
        QTest::newRow("aborted") << "aborted"
                                 << "已中止";
        QTest::newRow("running") << "running"
                                 << "正在运行";
        QTest::newRow("pending") << "pending"
                                 << "等待开始";
        QTest::newRow("unknown") << "queued_elsewhere"
                                 << "queued_elsewhere";
    }
    void runStatusText()
    {
        QFETCH(QString, status);
        QFETCH(QString, text);
        // A default-constructed run with only status set is enough for statusText.
        AutomationRun run;
        run.status = status;
        QCOMPARE(run.statusText(), text);
    }

    // reasonText tries the skip reason first, then the fail reason, then the error text, and stops
    // at the first that gives text.
    void reasonFallsThrough_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << QByteArray("{}") << "";
        // A known skipReason wins even when a failReason is also set.
        QTest::newRow("known skip wins over failure")
            << QByteArray(R"({"skipReason": "overlap", "failReason": "max_runtime"})") << "上一次还没结束";
        QTest::newRow("skip busy_cap") << QByteArray(R"({"skipReason": "busy_cap"})") << "已有 4 个任务在跑";
        QTest::newRow("skip cwd_missing") << QByteArray(R"({"skipReason": "cwd_missing"})") << "目录不存在";
        QTest::newRow("skip stale") << QByteArray(R"({"skipReason": "stale"})") << "错过太久，已跳过";
        QTest::newRow("skip rate_limit")
            << QByteArray(R"({"skipReason": "rate_limit"})") << "今天的次数已用完";
        QTest::newRow("skip once_fired") << QByteArray(R"({"skipReason": "once_fired"})") << "已经运行过";
        // An unknown skip reason gives no text of its own and falls through to the fail reason.
        QTest::newRow("unknown skip falls to failure")
            << QByteArray(R"({"skipReason": "moon", "failReason": "approval_denied"})") << "批准被拒绝";
        // With nothing left to fall through to, an unknown skip reason yields no text.
        QTest::newRow("unknown skip alone") << QByteArray(R"({"skipReason": "moon"})") << "";
        QTest::newRow("approval_timeout")
            << QByteArray(R"({"failReason": "approval_timeout"})") << "等待批准超时";
        QTest::newRow("max_runtime") << QByteArray(R"({"failReason": "max_runtime"})") << "超过最长运行时间";
        QTest::newRow("deleted") << QByteArray(R"({"failReason": "deleted"})") << "任务已删除";
        // uncertain has a fixed message, and error is ignored for it.
        QTest::newRow("uncertain ignores error")
            << QByteArray(R"({"failReason": "uncertain", "error": "boom"})") << "主机重启，结果待确认";
        // For launch, the error text wins over the launch message; without an error, the message
        // is used.
        QTest::newRow("launch with error")
            << QByteArray(R"({"failReason": "launch", "error": "spawn failed"})") << "spawn failed";
        QTest::newRow("launch without error") << QByteArray(R"({"failReason": "launch"})") << "没能启动";
        // An unknown failure code shows error when present, otherwise the raw code.
        QTest::newRow("unknown failure with error")
            << QByteArray(R"({"failReason": "odd", "error": "host text"})") << "host text";
        QTest::newRow("unknown failure alone") << QByteArray(R"({"failReason": "odd"})") << "odd";
    }
    void reasonFallsThrough()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, text);
        // runId and status are added so that every row decodes. status is failed in every row,
        // whatever the reason keys say.
        QJsonObject object = JsonReader::parse(extra).object();
        object.insert(QStringLiteral("runId"), QStringLiteral("r"));
        object.insert(QStringLiteral("status"), QStringLiteral("failed"));
        const auto run = automationRun(QJsonDocument(object).toJson());
        QCOMPARE(run.reasonText().value_or(QString()), text);
    }

    void hostErrorTextIsTranslated()
    {
        m_env->localization().setLanguage(Language::english);
        // The error text equals the Chinese text for the failed status. In English it comes out as
        // "Failed", so error text is translated rather than shown verbatim.
        const auto run =
            automationRun(R"({"runId": "r", "status": "failed", "failReason": "odd", "error": "失败"})");
        QCOMPARE(run.reasonText().value_or(QString()), QStringLiteral("Failed"));
    }

    // duration drops fractions at each unit: under 60 s it shows seconds, then minutes, then hours
    // with minutes.
    void duration_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        // 59.9 s is cut to 59 s, not rounded up to a minute.
        QTest::newRow("59.9 s shows seconds") << "2025-03-01T08:00:00.000Z"
                                              << "2025-03-01T08:00:59.900Z"
                                              << "59秒"
                                              << "59s";
        QTest::newRow("60 s shows minutes") << "2025-03-01T08:00:00Z"
                                            << "2025-03-01T08:01:00Z"
                                            << "1分钟"
                                            << "1m";
        // 3725 s is 1 h 2 min 5 s. Once minutes show, the seconds are dropped.
        QTest::newRow("3725 s") << "2025-03-01T08:00:00Z"
                                << "2025-03-01T09:02:05Z"
                                << "1小时2分钟"
                                << "1h 2m";
        // 7230 s is 2 h 0 min 30 s. The zero minutes are left out, so only the hours show.
        QTest::newRow("two whole hours") << "2025-03-01T08:00:00Z"
                                         << "2025-03-01T10:00:30Z"
                                         << "2小时"
                                         << "2h";
        QTest::newRow("same moment") << "2025-03-01T08:00:00Z"
                                     << "2025-03-01T08:00:00Z"
                                     << "0秒"
                                     << "0s";
        // A negative span gives no duration.
        QTest::newRow("end before start") << "2025-03-01T08:00:01Z"
                                          << "2025-03-01T08:00:00Z"
                                          << ""
                                          << "";
        // An end that cannot be read, or no end at all, gives no duration.
        QTest::newRow("unreadable end") << "2025-03-01T08:00:00Z"
                                        << "later"
                                        << ""
                                        << "";
        QTest::newRow("no end") << "2025-03-01T08:00:00Z"
                                << ""
                                << ""
                                << "";
    }
    void duration()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        AutomationRun run;
        run.startedAt = start;
        // An empty end column leaves endedAt absent.
        if (!end.isEmpty())
            run.endedAt = end;
        QCOMPARE(run.duration().value_or(QString()), zh);
        // The same run is checked again after switching to English, which shows the text is built
        // at each call rather than stored.
        m_env->localization().setLanguage(Language::english);
        QCOMPARE(run.duration().value_or(QString()), en);
    }

    void stampAndParse()
    {
        // parse needs a full timestamp with a time and a zone; fractional seconds are accepted.
        QVERIFY(automationtime::parse(QStringLiteral("2025-03-01T08:30:00Z")));
        QVERIFY(automationtime::parse(QStringLiteral("2025-03-01T08:30:00.5Z")));
        QVERIFY(!automationtime::parse(QStringLiteral("2025-03-01")));
        // stamp gives empty text for absent or unreadable input.
        QCOMPARE(automationtime::stamp(std::nullopt), QString());
        QCOMPARE(automationtime::stamp(QStringLiteral("soon")), QString());
        const QString stamp = automationtime::stamp(QStringLiteral("2025-03-01T12:00:00Z"));
        // The rendering follows the machine's local zone, so only the month marker and a colon are
        // checked.
        QVERIFY2(stamp.contains(u"月") && stamp.contains(u':'), qPrintable(stamp));
    }
};

} // namespace testautomationrecords

QTEST_GUILESS_MAIN(testautomationrecords::TestAutomationRecords)
#include "TestAutomationRecords.moc"

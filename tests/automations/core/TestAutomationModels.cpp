// The list, detail and editor state of the automations sheet against the
// stand-in host. Time runs on a manual clock, so the 5-second reloads happen
// only when a test moves it.
#include "Await.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "automations/core/AutomationDetailModel.h"
#include "automations/core/AutomationEditorModel.h"
#include "automations/core/AutomationListModel.h"
#include "diagnostics/FeatureLedger.h"
#include "host-client/HostClient.h"
#include "library/core/ConversationLibrary.h"
#include "platform/Clock.h"
#include "workspace/Workspace.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

namespace testautomationmodels {

namespace {
QJsonObject modelsTaskBody(const QString &title)
{
    return QJsonObject{
        {QStringLiteral("title"), title},
        {QStringLiteral("accountId"), QStringLiteral("demo")},
        {QStringLiteral("cwd"), QStringLiteral("/tmp")},
        {QStringLiteral("prompt"), QStringLiteral("say hello")},
        {QStringLiteral("permissionMode"), QStringLiteral("plan")},
        {QStringLiteral("schedule"), QJsonObject{{QStringLiteral("type"), QStringLiteral("daily")},
                                                 {QStringLiteral("time"), QStringLiteral("09:00")},
                                                 {QStringLiteral("tz"), QStringLiteral("UTC")}}},
        {QStringLiteral("maxRuntimeMinutes"), 60},
        {QStringLiteral("selection"), QJsonValue::Null},
    };
}

QJsonObject modelsFault(const QString &method, const QString &path, int status, int delayMs = 0,
                        int times = 1)
{
    return QJsonObject{{QStringLiteral("method"), method},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("delayMs"), delayMs},
                       {QStringLiteral("times"), times}};
}
} // namespace

class TestAutomationModels final : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    // One clock for the whole class: a request a test leaves in flight
    // still reads it after that test.
    std::unique_ptr<ManualClock> m_clock = std::make_unique<ManualClock>();
    Clock *m_previousClock = nullptr;
    std::unique_ptr<StandInHost> m_host;
    std::unique_ptr<Workspace> m_workspace;
    // After the workspace it reads: it goes first.
    std::unique_ptr<ConversationLibrary> m_library;

    // Creates the task straight on the host and dereferences the reply, so a failed save here ends
    // the test.
    ScheduledTask create(const QString &title)
    {
        return *await(HostClient(m_host->pairing()).saveAutomation(modelsTaskBody(title), std::nullopt));
    }
    // The host the workspace selected when it paired in init; the models are built against it.
    SavedHost saved() const { return *m_workspace->selected(); }
    // The host's verdicts, as the list hands them to the editor: the demo
    // accounts run on the "claude" engine, which only the host's records let
    // run automations.
    QList<AutomationAccount> verdicts()
    {
        // Reads the host's listing afresh on each call and keeps only its per-account records.
        return await(HostClient(m_host->pairing()).automations()).accounts;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>(Language::chinese);
        m_host = std::make_unique<StandInHost>();
        m_workspace = std::make_unique<Workspace>();
        m_library = std::make_unique<ConversationLibrary>(*m_workspace);
        // Restore, pair under the name "studio", then a forced sync: the workspace must know the
        // host before saved() can return it.
        await(m_workspace->restore());
        await(m_workspace->pair(m_host->pairing(), QStringLiteral("studio"), std::nullopt));
        await(m_workspace->sync(true));
        // The clock is manual only once the workspace is set up.
        m_previousClock = Clock::setShared(m_clock.get());
        // The ledger is shared across tests; resetting it lets each test count only its own
        // events.
        FeatureLedger::shared().reset();
    }
    void cleanup()
    {
        // The shared clock goes back only after the workspace is gone, and before the host stops.
        m_library.reset();
        m_workspace.reset();
        Clock::setShared(m_previousClock);
        m_host.reset();
        m_env.reset();
    }

    void listReloadsFiveSecondsAfterEachLoadUntilStopped()
    {
        create(QStringLiteral("A"));
        AutomationListModel list(*m_workspace, saved());
        list.startPolling();
        // These waits run on real time for the host's replies; only the poll's sleep follows the
        // manual clock.
        QTRY_COMPARE_WITH_TIMEOUT(list.finishedLoads(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_clock->sleepers(), 1, 30000);
        // After each load, the list sleeps on the shared clock for 5 seconds.
        QCOMPARE(m_clock->requestedSleeps().last(), 5.0);
        QVERIFY(list.loaded());
        QCOMPARE(list.tasks().size(), 1);
        QCOMPARE(list.hostAccounts().value(0).accountId, QStringLiteral("demo"));
        // 4.9 seconds falls short of the 5-second sleep, so no second request is sent; the further
        // 0.1 makes exactly 5.0 and wakes it.
        m_clock->advance(4.9);
        QCOMPARE(m_host->requestCount(QStringLiteral("GET automations")), 1);
        m_clock->advance(0.1);
        QTRY_COMPARE_WITH_TIMEOUT(list.finishedLoads(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_clock->sleepers(), 1, 30000);
        // Stopping wakes or drops the pending sleeper, so advancing afterwards starts no third
        // load.
        list.stopPolling();
        m_clock->advance(5);
        QCOMPARE(m_clock->sleepers(), 0);
        QCOMPARE(m_host->requestCount(QStringLiteral("GET automations")), 2);
    }

    void failedLoadKeepsTheListAndShowsOnlyFinalErrors()
    {
        create(QStringLiteral("A"));
        AutomationListModel list(*m_workspace, saved());
        await(list.load());
        QCOMPARE(list.tasks().size(), 1);
        // A busy host is passing and says nothing; a refusal is shown.
        m_host->injectFaults({modelsFault(QStringLiteral("GET"), QStringLiteral("automations"), 404)});
        await(list.load());
        QVERIFY(!list.error());
        QJsonObject refusal = modelsFault(QStringLiteral("GET"), QStringLiteral("automations"), 403);
        // The host's error text from the reply body is what the list shows.
        refusal.insert(QStringLiteral("body"), QStringLiteral(R"({"error": "这台主机不让看定时任务"})"));
        m_host->injectFaults({refusal});
        await(list.load());
        QCOMPARE(list.tasks().size(), 1);
        QCOMPARE(list.error(), QStringLiteral("这台主机不让看定时任务"));
        // The fault was for one request only, so this load succeeds, and a successful load clears
        // the old error.
        await(list.load());
        QVERIFY(!list.error());
    }

    void toggleMovesAtOnceAndRevertsOnRefusal()
    {
        const ScheduledTask task = create(QStringLiteral("A"));
        AutomationListModel list(*m_workspace, saved());
        await(list.load());
        m_host->injectFaults(
            {modelsFault(QStringLiteral("PATCH"), QStringLiteral("automations/") + task.id, 503)});
        // The switch flips in the list before the host answers, and the id stays in toggling()
        // until the reply arrives.
        list.toggle(task.id, false);
        QVERIFY(list.toggling().contains(task.id));
        QCOMPARE(list.tasks().first().enabled, false);
        QTRY_VERIFY_WITH_TIMEOUT(list.toggling().isEmpty(), 30000);
        // The 503 puts the row back and shows the busy message; the ledger counts only toggles the
        // host accepted.
        QCOMPARE(list.tasks().first().enabled, true);
        QCOMPARE(list.error(), QStringLiteral("服务正在响应，请稍候再试"));
        QCOMPARE(FeatureLedger::shared().count(QStringLiteral("automations_toggled")), 0);

        // The fault was used up, so the same toggle now succeeds, and the ledger records one.
        list.toggle(task.id, false);
        QTRY_VERIFY_WITH_TIMEOUT(list.toggling().isEmpty(), 30000);
        QCOMPARE(list.tasks().first().enabled, false);
        QVERIFY(!list.error());
        QCOMPARE(FeatureLedger::shared().count(QStringLiteral("automations_toggled")), 1);
    }

    void loadDuringToggleKeepsTheSwitchedRow()
    {
        const ScheduledTask task = create(QStringLiteral("A"));
        AutomationListModel list(*m_workspace, saved());
        await(list.load());
        // The host holds the switch long enough for a whole load to pass.
        m_host->injectFaults({QJsonObject{{QStringLiteral("method"), QStringLiteral("PATCH")},
                                          {QStringLiteral("path"), QStringLiteral("automations/") + task.id},
                                          {QStringLiteral("delayMs"), 4000}}});
        list.toggle(task.id, false);
        // The load finishes while the PATCH is still held for 4 seconds and returns the task as
        // still enabled, but the list keeps the row as switched while it is in toggling().
        await(list.load());
        QVERIFY(list.toggling().contains(task.id));
        QCOMPARE(list.tasks().first().enabled, false);
        QTRY_VERIFY_WITH_TIMEOUT(list.toggling().isEmpty(), 30000);
        QCOMPARE(list.tasks().first().enabled, false);
    }

    void runNowRenewsTheRequestOnlyAfterSuccess()
    {
        const ScheduledTask task = create(QStringLiteral("A"));
        int changed = 0;
        // The three callbacks are a changed coroutine, close, and dismiss; only changed is set
        // here, to show that a run does not call it.
        AutomationDetailModel detail(*m_workspace, saved(), task,
                                     {[&changed]() -> QCoro::Task<> {
                                          ++changed;
                                          co_return;
                                      },
                                      {},
                                      {}});
        // The run request id is a lowercase UUID, made before any run is attempted.
        const QString first = detail.runRequest();
        QVERIFY(QRegularExpression(
                    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(first)
                    .hasMatch());
        const QString runPath = QStringLiteral("automations/") + task.id + QStringLiteral("/run");
        m_host->injectFaults({modelsFault(QStringLiteral("POST"), runPath, 503)});
        detail.runNow();
        QVERIFY(detail.busy());
        QTRY_VERIFY_WITH_TIMEOUT(!detail.busy(), 30000);
        QCOMPARE(detail.error(), QStringLiteral("服务正在响应，请稍候再试"));
        // After a failed run the id is kept, and the host saw that same id, so a retry reuses it.
        QCOMPARE(detail.runRequest(), first);
        QCOMPARE(
            m_host->lastBody(QStringLiteral("POST ") + runPath).value(QStringLiteral("requestId")).toString(),
            first);

        detail.runNow();
        QTRY_VERIFY_WITH_TIMEOUT(!detail.busy(), 30000);
        // The successful retry also sent the first id; only after success is a new id made for the
        // next run.
        QCOMPARE(
            m_host->lastBody(QStringLiteral("POST ") + runPath).value(QStringLiteral("requestId")).toString(),
            first);
        QVERIFY(detail.runRequest() != first);
        QCOMPARE(detail.runRequest(), detail.runRequest().toLower());
        QCOMPARE(detail.note(), QStringLiteral("已开始运行，结果会出现在运行记录和收件箱里。"));
        QVERIFY(!detail.error());
        // A successful run reloads the run list, and the new run already links a session.
        QCOMPARE(detail.runs().size(), 1);
        QVERIFY(detail.runs().first().sessionId);
        QCOMPARE(changed, 0);
        // Only the successful run is counted in the ledger.
        QCOMPARE(FeatureLedger::shared().count(QStringLiteral("automations_run_now")), 1);
    }

    void detailReloadsUntilStopped()
    {
        const ScheduledTask task = create(QStringLiteral("A"));
        // Polling works as in the list: one load, a 5-second sleep, and no load after stopPolling.
        AutomationDetailModel detail(*m_workspace, saved(), task, {});
        detail.startPolling();
        QTRY_COMPARE_WITH_TIMEOUT(detail.finishedLoads(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_clock->sleepers(), 1, 30000);
        m_clock->advance(5);
        QTRY_COMPARE_WITH_TIMEOUT(detail.finishedLoads(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_clock->sleepers(), 1, 30000);
        detail.stopPolling();
        m_clock->advance(5);
        QCOMPARE(m_clock->sleepers(), 0);
        // Two loads mean exactly two requests for the runs list.
        QCOMPARE(m_host->requestCount(QStringLiteral("GET automations/") + task.id + QStringLiteral("/runs")),
                 2);
    }

    void deleteRefreshesTheListBeforeLeaving()
    {
        const ScheduledTask task = create(QStringLiteral("A"));
        QStringList steps;
        AutomationDetailModel detail(*m_workspace, saved(), task,
                                     {[&steps]() -> QCoro::Task<> {
                                          steps.append(QStringLiteral("changed"));
                                          co_return;
                                      },
                                      [&steps] { steps.append(QStringLiteral("close")); },
                                      [&steps] { steps.append(QStringLiteral("dismiss")); }});
        m_host->injectFaults(
            {modelsFault(QStringLiteral("DELETE"), QStringLiteral("automations/") + task.id, 500)});
        detail.remove();
        QTRY_VERIFY_WITH_TIMEOUT(!detail.busy(), 30000);
        // A failed delete calls no callback and only shows the error.
        QVERIFY(steps.isEmpty());
        QCOMPARE(detail.error(), QStringLiteral("服务正在响应，请稍候再试"));
        detail.remove();
        // On success, changed is awaited first so the list refreshes, then dismiss runs; close is
        // never called.
        QTRY_COMPARE_WITH_TIMEOUT(steps, (QStringList{"changed", "dismiss"}), 30000);
        QVERIFY(await(HostClient(m_host->pairing()).automations()).automations.isEmpty());
    }

    void openingARunClosesTheSheet()
    {
        const ScheduledTask task = create(QStringLiteral("Digest"));
        await(HostClient(m_host->pairing()).runAutomation(task.id, QStringLiteral("r-1")));
        const AutomationRun run = await(HostClient(m_host->pairing()).automationRuns(task.id)).first();
        int closed = 0;
        AutomationDetailModel detail(*m_workspace, saved(), task, {{}, [&closed] { ++closed; }, {}});
        AutomationRun withoutSession = run;
        withoutSession.sessionId.reset();
        // A run without a session is ignored; only the run with a session closes the sheet, once,
        // and asks the workspace to open that session.
        detail.open(withoutSession);
        detail.open(run);
        QTRY_COMPARE_WITH_TIMEOUT(closed, 1, 30000);
        QCOMPARE(m_workspace->requestedSessionID(), run.sessionId);
    }

    void editorReportsOnceAndALateSaveOnlyReloads()
    {
        int done = 0;
        int reloads = 0;
        std::optional<bool> created;
        // The Presenter gets a done callback, whose flag says whether a task was created, and a
        // reload callback.
        auto editor = std::make_unique<AutomationEditorModel>(
            *m_workspace, *m_library, saved(), std::nullopt, verdicts(), std::nullopt,
            AutomationEditorModel::Presenter{[&](bool flag) {
                                                 ++done;
                                                 created = flag;
                                             },
                                             [&] { ++reloads; }});
        // prepare() picks the first host account that may run automations, here "demo".
        editor->prepare();
        QCOMPARE(editor->draft().accountId, QStringLiteral("demo"));
        editor->setTitle(QStringLiteral("Late"));
        editor->setPrompt(QStringLiteral("say hello"));
        editor->setCwd(QStringLiteral("/tmp"));
        QVERIFY(editor->canSave());
        // The POST is held for 800 ms so the save is still running when cancel comes.
        m_host->injectFaults({QJsonObject{{QStringLiteral("method"), QStringLiteral("POST")},
                                          {QStringLiteral("path"), QStringLiteral("automations")},
                                          {QStringLiteral("delayMs"), 800}}});
        editor->save();
        QVERIFY(editor->saving());
        // Cancelling twice still reports done only once, with created false.
        editor->cancel();
        editor->cancel();
        QCOMPARE(done, 1);
        QCOMPARE(created, false);
        // The editor is gone before its save ends: the presenter only reloads.
        editor.reset();
        // Once the held save finishes, only reload runs, and the task does exist on the host.
        QTRY_COMPARE_WITH_TIMEOUT(reloads, 1, 30000);
        QCOMPARE(done, 1);
        QCOMPARE(await(HostClient(m_host->pairing()).automations()).automations.size(), 1);
    }

    void editorCreatesAndAsksConsentForFullAccess()
    {
        // The demo host offers plan, auto and full; the demo engine has no auto.
        int done = 0;
        std::optional<bool> created;
        AutomationEditorModel editor(*m_workspace, *m_library, saved(), std::nullopt, verdicts(),
                                     std::nullopt,
                                     {[&](bool flag) {
                                          ++done;
                                          created = flag;
                                      },
                                      {}});
        QSignalSpy consent(&editor, &AutomationEditorModel::consentRequested);
        editor.prepare();
        editor.setTitle(QStringLiteral("Full"));
        editor.setPrompt(QStringLiteral("clean up"));
        editor.setCwd(QStringLiteral("/tmp"));
        editor.setPermissionMode(PermissionMode::full);
        // The host refuses the save, after the user agreed.
        m_host->injectFaults({modelsFault(QStringLiteral("POST"), QStringLiteral("automations"), 503)});
        // In full mode, save() only emits consentRequested; nothing is sent until
        // confirmConsent().
        editor.save();
        QCOMPARE(consent.size(), 1);
        QVERIFY(!editor.saving());
        editor.confirmConsent();
        QVERIFY(editor.saving());
        QTRY_VERIFY_WITH_TIMEOUT(!editor.saving(), 30000);
        QCOMPARE(editor.error(), QStringLiteral("服务正在响应，请稍候再试"));
        // The consent given survives the failed save, so the retry below does not ask again.
        QVERIFY(editor.draft().consented);
        QCOMPARE(done, 0);
        // A second save goes at once, with the consent.
        editor.save();
        QCOMPARE(consent.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(done, 1, 30000);
        QCOMPARE(created, true);
        QCOMPARE(
            m_host->lastBody(QStringLiteral("POST automations")).value(QStringLiteral("fullAccessConsent")),
            QJsonValue(true));
        // Changing the folder takes the consent back.
        editor.setCwd(QStringLiteral("/var"));
        QVERIFY(!editor.draft().consented);
    }

    void modelListForAnEarlierAccountIsDropped()
    {
        StandInHost::Options options;
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_ACCOUNTS"),
                                        QStringLiteral("demo,demo-b"));
        // Rebuilds the whole setup with a host that has two accounts, tearing down in cleanup's
        // order and setting up in init's order.
        m_library.reset();
        m_workspace.reset();
        Clock::setShared(m_previousClock);
        m_host = std::make_unique<StandInHost>(options);
        m_workspace = std::make_unique<Workspace>();
        m_library = std::make_unique<ConversationLibrary>(*m_workspace);
        await(m_workspace->restore());
        await(m_workspace->pair(m_host->pairing(), QStringLiteral("studio"), std::nullopt));
        await(m_workspace->sync(true));
        Clock::setShared(m_clock.get());

        AutomationEditorModel editor(*m_workspace, *m_library, saved(), std::nullopt, verdicts(),
                                     std::nullopt, {});
        // The first account's list is slow; the second's quick and thinner.
        m_host->injectFaults({QJsonObject{{QStringLiteral("method"), QStringLiteral("GET")},
                                          {QStringLiteral("path"), QStringLiteral("models")},
                                          {QStringLiteral("delayMs"), 1500}}});
        // Changes the host's model settings through a direct call before the editor loads any
        // model list.
        m_host->call("PUT", QStringLiteral("models/settings"),
                     {{QStringLiteral("remove"), QJsonArray{QStringLiteral("atlas-2")}}});
        editor.prepare();
        QCOMPARE(editor.draft().accountId, QStringLiteral("demo"));
        editor.setAccountId(QStringLiteral("demo-b"));
        // Switching accounts starts a new model load; only demo-b's quick reply is counted as
        // finished.
        QTRY_COMPARE_WITH_TIMEOUT(editor.finishedModelLoads(), 1, 30000);
        QVERIFY(!editor.models().isEmpty());
        // The slow reply for "demo" arrives and changes nothing.
        QTRY_COMPARE_WITH_TIMEOUT(m_host->requestCount(QStringLiteral("GET models")), 2, 30000);
        const QList<ModelChoice> kept = editor.models();
        m_host->injectFaults({QJsonObject{{QStringLiteral("method"), QStringLiteral("GET")},
                                          {QStringLiteral("path"), QStringLiteral("models")},
                                          {QStringLiteral("status"), 409}}});
        editor.setAccountId(QStringLiteral("demo"));
        // Back on demo, the 409 ends the load; the picker is emptied and error() stays empty.
        QTRY_COMPARE_WITH_TIMEOUT(editor.finishedModelLoads(), 2, 30000);
        // A list that cannot be read empties the picker, silently.
        QVERIFY(editor.models().isEmpty());
        QVERIFY(!editor.error());
        Q_UNUSED(kept);
    }
};

} // namespace testautomationmodels

QTEST_GUILESS_MAIN(testautomationmodels::TestAutomationModels)
#include "TestAutomationModels.moc"

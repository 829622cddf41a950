// The automations sheet as widgets against the stand-in host: the list with
// its sections, switches and empty state, the detail with its runs and
// run-now, the editor and its consent dialog. Each state is also saved as a
// picture, light and dark, under the build folder's "renders/automations".
#include "Await.h"
#include "SharedLook.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "automations/AutomationDetailView.h"
#include "automations/AutomationEditorSheet.h"
#include "automations/AutomationsSheet.h"
#include "compose/FolderPicker.h"
#include "host-client/HostClient.h"
#include "library/core/ConversationLibrary.h"
#include "platform/Clock.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace testautomationssheet {

namespace {
QJsonObject sheetTask(const QString &id, const QString &title, bool enabled, const QJsonObject &extra = {})
{
    QJsonObject task{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("accountId"), QStringLiteral("demo")},
        {QStringLiteral("cwd"), QStringLiteral("/home/me/") + id},
        {QStringLiteral("prompt"), QStringLiteral("看看仓库昨天的改动，写一段摘要")},
        {QStringLiteral("permissionMode"), QStringLiteral("plan")},
        {QStringLiteral("schedule"), QJsonObject{{QStringLiteral("type"), QStringLiteral("daily")},
                                                 {QStringLiteral("time"), QStringLiteral("08:30")},
                                                 {QStringLiteral("tz"), QStringLiteral("Asia/Taipei")}}},
        {QStringLiteral("enabled"), enabled}};
    // Extra keys are added, and a key already set is replaced because QJsonObject::insert
    // overwrites; for example an extra {"enabled": false} would override the argument.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        task.insert(it.key(), it.value());
    return task;
}

// Builds a run with its id and status; extra supplies the timestamps, reasons and session id.
QJsonObject sheetRun(const QString &id, const QString &status, const QJsonObject &extra)
{
    QJsonObject run{{QStringLiteral("runId"), id}, {QStringLiteral("status"), status}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        run.insert(it.key(), it.value());
    return run;
}

// Recursive lookup by object name; it returns null when no child has that name, so callers that
// dereference at once require the widget to exist.
template <class T> T *sheetChild(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}
} // namespace

class TestAutomationsSheet final : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<SharedLook> m_look;
    // Created once for the whole test object at the current UTC time; init installs it as the
    // shared clock and cleanup puts the previous one back.
    std::unique_ptr<ManualClock> m_clock = std::make_unique<ManualClock>(QDateTime::currentDateTimeUtc());
    // The clock that was shared before init, restored in cleanup.
    Clock *m_previousClock = nullptr;
    std::unique_ptr<StandInHost> m_host;
    std::unique_ptr<Workspace> m_workspace;
    // After the workspace it reads: it goes first.
    std::unique_ptr<ConversationLibrary> m_library;

    // Render output folder under the build directory, created if missing; absolutePath returns it
    // with the ".." resolved.
    static QString folder()
    {
        const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/automations");
        QDir().mkpath(path);
        return QDir(path).absolutePath();
    }
    // Saves the widget twice, so the name "list" gives "list-light.png" then "list-dark.png", and
    // leaves the theme light so later checks and renders start from the light look.
    void render(QWidget *widget, const QString &name)
    {
        for (const bool dark : {false, true}) {
            m_look->theme.setDark(dark);
            // The scrolled form lays itself out in two posted rounds.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            // A failed save fails the test, but QVERIFY returns only from render and the caller
            // carries on.
            QVERIFY(
                widget->grab().save(folder() + u'/' + name + (dark ? u"-dark.png"_qs : u"-light.png"_qs)));
        }
        m_look->theme.setDark(false);
    }
    void settings(const QJsonObject &body)
    {
        m_host->call("PUT", QStringLiteral("automations/settings"), body);
    }
    // Seeds three tasks: "digest" enabled with a next run, "tests" enabled and marked running,
    // "quota" disabled with a quota pause reason; only digest gets runs, where r1 completed and r3
    // failed both carry a session id while r2, skipped for overlap, has none.
    void seed()
    {
        settings(
            {{QStringLiteral("tasks"),
              QJsonArray{sheetTask(QStringLiteral("digest"), QStringLiteral("每日改动摘要"), true,
                                   {{QStringLiteral("nextRunAt"), QStringLiteral("2030-01-01T00:30:00Z")}}),
                         sheetTask(QStringLiteral("tests"), QStringLiteral("工作日跑测试"), true,
                                   {{QStringLiteral("running"), true}}),
                         sheetTask(QStringLiteral("quota"), QStringLiteral("整理周报"), false,
                                   {{QStringLiteral("pauseReason"), QStringLiteral("quota")}})}},
             {QStringLiteral("runs"),
              QJsonObject{
                  {QStringLiteral("digest"),
                   QJsonArray{
                       sheetRun(QStringLiteral("r1"), QStringLiteral("completed"),
                                {{QStringLiteral("startedAt"), QStringLiteral("2025-03-01T00:30:00Z")},
                                 {QStringLiteral("endedAt"), QStringLiteral("2025-03-01T01:32:05Z")},
                                 {QStringLiteral("sessionId"), QStringLiteral("s-1")}}),
                       sheetRun(QStringLiteral("r2"), QStringLiteral("skipped"),
                                {{QStringLiteral("scheduledAt"), QStringLiteral("2025-03-02T00:30:00Z")},
                                 {QStringLiteral("skipReason"), QStringLiteral("overlap")}}),
                       sheetRun(QStringLiteral("r3"), QStringLiteral("failed"),
                                {{QStringLiteral("startedAt"), QStringLiteral("2025-03-03T00:30:00Z")},
                                 {QStringLiteral("endedAt"), QStringLiteral("2025-03-03T00:30:45Z")},
                                 {QStringLiteral("failReason"), QStringLiteral("max_runtime")},
                                 {QStringLiteral("sessionId"), QStringLiteral("s-3")}})}}}}});
    }
    // Shows a sheet for the workspace's selected host at a fixed 720×640 so the renders keep one
    // size; the close callback counts into the caller's int, which is captured by reference and
    // must outlive the sheet.
    std::unique_ptr<AutomationsSheet> shownSheet(int &closed)
    {
        // selected() is dereferenced, so init's pairing and sync must leave a host selected.
        auto sheet = std::make_unique<AutomationsSheet>(*m_workspace, *m_library, *m_workspace->selected(),
                                                        [&closed] { ++closed; });
        sheet->resize(720, 640);
        sheet->show();
        return sheet;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>(Language::chinese);
        m_look = std::make_unique<SharedLook>();
        m_host = std::make_unique<StandInHost>();
        m_workspace = std::make_unique<Workspace>();
        m_library = std::make_unique<ConversationLibrary>(*m_workspace);
        await(m_workspace->restore());
        await(m_workspace->pair(m_host->pairing(), QStringLiteral("studio"), std::nullopt));
        await(m_workspace->sync(true));
        // setShared returns the clock it replaces, which cleanup puts back.
        m_previousClock = Clock::setShared(m_clock.get());
    }
    // Restores the clock first, then frees in reverse order of creation, library before workspace.
    void cleanup()
    {
        Clock::setShared(m_previousClock);
        m_library.reset();
        m_workspace.reset();
        m_host.reset();
        m_look.reset();
        m_env.reset();
    }

    // Checks the list's sections, an error label, pausing through a switch, a search with no match
    // and the Done button.
    void listShowsBothSectionsAndSwitches()
    {
        seed();
        int closed = 0;
        auto sheet = shownSheet(closed);
        // Loading is asynchronous, so each wait polls for up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->model().loaded(), 30000);
        QVERIFY(sheetChild<QAbstractButton>(sheet.get(), QStringLiteral("automationRow-digest")));
        auto *header = sheetChild<QLabel>(sheet.get(), QStringLiteral("automationsPausedHeader"));
        QVERIFY(header);
        // Only "quota" is disabled, so the paused section counts 1.
        QCOMPARE(header->text(), QStringLiteral("已暂停 · 1"));
        QVERIFY(
            !sheetChild<QWidget>(sheet.get(), QStringLiteral("automationsEmpty"))->isVisibleTo(sheet.get()));
        auto *toggle = sheetChild<QCheckBox>(sheet.get(), QStringLiteral("automationToggle-digest"));
        // The switch's accessible name joins the task title and its state.
        QCOMPARE(toggle->accessibleName(), QStringLiteral("每日改动摘要，已启用"));

        // An error shows above the rows and leaves them.
        m_host->injectFaults(
            {QJsonObject{{QStringLiteral("method"), QStringLiteral("GET")},
                         {QStringLiteral("path"), QStringLiteral("automations")},
                         {QStringLiteral("status"), 403},
                         {QStringLiteral("body"), QStringLiteral(R"({"error": "主机拒绝了这次读取"})")}}});
        // The injected 403 makes this reload fail, and the label shows the body's "error" field
        // rather than a status code.
        await(sheet->model().load());
        auto *error = sheetChild<QLabel>(sheet.get(), QStringLiteral("automationsError"));
        QVERIFY(error->isVisibleTo(sheet.get()));
        QCOMPARE(error->text(), QStringLiteral("主机拒绝了这次读取"));
        render(sheet.get(), QStringLiteral("list"));

        // Pausing moves the row into the paused section.
        QTest::mouseClick(toggle, Qt::LeftButton);
        // Waits for the PATCH to finish before reading the header, which then counts both digest
        // and quota.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->model().toggling().isEmpty(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            sheetChild<QLabel>(sheet.get(), QStringLiteral("automationsPausedHeader"))->text(),
            QStringLiteral("已暂停 · 2"), 30000);
        // Only the changed field is sent.
        QCOMPARE(m_host->lastBody(QStringLiteral("PATCH automations/digest")),
                 (QJsonObject{{QStringLiteral("enabled"), false}}));

        // A search that matches nothing says so.
        sheetChild<QLineEdit>(sheet.get(), QStringLiteral("automationsSearch"))
            ->setText(QStringLiteral("不存在"));
        QVERIFY(sheetChild<QLabel>(sheet.get(), QStringLiteral("automationsNoResults"))
                    ->isVisibleTo(sheet.get()));
        // The row may be either removed or hidden, and both pass.
        QVERIFY(!sheetChild<QAbstractButton>(sheet.get(), QStringLiteral("automationRow-digest")) ||
                !sheetChild<QAbstractButton>(sheet.get(), QStringLiteral("automationRow-digest"))
                     ->isVisibleTo(sheet.get()));

        QTest::mouseClick(sheetChild<QAbstractButton>(sheet.get(), QStringLiteral("automationsDone")),
                          Qt::LeftButton);
        // Done calls the close callback exactly once.
        QCOMPARE(closed, 1);
    }

    // Without seed the host has no tasks, so the empty state and the local note show.
    void emptyStateOffersANewTask()
    {
        int closed = 0;
        auto sheet = shownSheet(closed);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->model().loaded(), 30000);
        QVERIFY(
            sheetChild<QWidget>(sheet.get(), QStringLiteral("automationsEmpty"))->isVisibleTo(sheet.get()));
        QVERIFY(sheetChild<QWidget>(sheet.get(), QStringLiteral("automationsLocalNote"))
                    ->isVisibleTo(sheet.get()));
        render(sheet.get(), QStringLiteral("empty"));
        // Ctrl+R reloads at once.
        sheet->activateWindow();
        // Qt shortcuts fire only in the active window, so the sheet is activated before the key
        // press.
        QVERIFY(QTest::qWaitForWindowActive(sheet.get()));
        // The count is taken before the key press so the check needs exactly one more GET.
        const int loads = m_host->requestCount(QStringLiteral("GET automations"));
        QTest::keyClick(sheetChild<QLineEdit>(sheet.get(), QStringLiteral("automationsSearch")), Qt::Key_R,
                        Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(m_host->requestCount(QStringLiteral("GET automations")), loads + 1, 30000);
        QTest::mouseClick(sheetChild<QAbstractButton>(sheet.get(), QStringLiteral("automationsEmptyNew")),
                          Qt::LeftButton);
        // The editor exists right after the click, while its model prepares asynchronously.
        QVERIFY(sheet->editor());
        QTRY_VERIFY_WITH_TIMEOUT(sheet->editor()->model().prepared(), 30000);
        QTest::mouseClick(sheetChild<QAbstractButton>(sheet->editor(), QStringLiteral("automationCancel")),
                          Qt::LeftButton);
        // Cancel removes the editor at once, with no wait.
        QVERIFY(!sheet->editor());
    }

    // Opens digest's detail, checks its runs, confirms run-now, then checks that a running task
    // cannot be run again.
    void detailRunsAndRunsNow()
    {
        seed();
        int closed = 0;
        auto sheet = shownSheet(closed);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->model().loaded(), 30000);
        QTest::mouseClick(sheetChild<QAbstractButton>(sheet.get(), QStringLiteral("automationRow-digest")),
                          Qt::LeftButton);
        AutomationDetailView *detail = sheet->detail();
        QVERIFY(detail);
        QTRY_VERIFY_WITH_TIMEOUT(detail->model().finishedLoads() >= 1, 30000);
        // Newest first; the skipped run has no conversation to open.
        QTRY_VERIFY_WITH_TIMEOUT(sheetChild<QAbstractButton>(detail, QStringLiteral("automationRun-r2")),
                                 30000);
        // r2 carries no sessionId in the seed and its button is disabled; r3 failed yet has "s-3",
        // so a failed status alone leaves its button enabled.
        QVERIFY(!sheetChild<QAbstractButton>(detail, QStringLiteral("automationRun-r2"))->isEnabled());
        QVERIFY(sheetChild<QAbstractButton>(detail, QStringLiteral("automationRun-r3"))->isEnabled());
        render(sheet.get(), QStringLiteral("detail"));

        QTest::mouseClick(sheetChild<QAbstractButton>(detail, QStringLiteral("automationRunNow")),
                          Qt::LeftButton);
        // The run-now confirmation is a message box parented to the detail, and nothing is posted
        // until it is confirmed.
        auto *box = detail->findChild<QMessageBox *>(QStringLiteral("automationRunNowDialog"));
        QVERIFY(box);
        QTest::mouseClick(sheetChild<QPushButton>(box, QStringLiteral("automationRunNowConfirm")),
                          Qt::LeftButton);
        // The note appears once the host has answered, and exactly one run request was sent.
        QTRY_VERIFY_WITH_TIMEOUT(detail->model().note().has_value(), 30000);
        QCOMPARE(m_host->requestCount(QStringLiteral("POST automations/digest/run")), 1);
        QVERIFY(sheetChild<QLabel>(detail, QStringLiteral("automationDetailNote"))->isVisibleTo(sheet.get()));

        // A running task cannot be run again.
        QTest::mouseClick(sheetChild<QAbstractButton>(detail, QStringLiteral("automationDetailBack")),
                          Qt::LeftButton);
        // Going back removes the detail asynchronously, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->detail(), 30000);
        QTest::mouseClick(sheetChild<QAbstractButton>(sheet.get(), QStringLiteral("automationRow-tests")),
                          Qt::LeftButton);
        // The tests task was seeded with running set to true, so run-now is disabled; detail() is
        // used without a null check because the row click opens it at once, as it did for digest.
        QVERIFY(
            !sheetChild<QAbstractButton>(sheet->detail(), QStringLiteral("automationRunNow"))->isEnabled());
    }

    // Editor for an API account whose policy allows plan and full access: choosing full access
    // requires a consent before the task is posted.
    void editorForAnAPIAccountAndItsConsent()
    {
        settings({{QStringLiteral("accounts"),
                   QJsonArray{QJsonObject{
                       {QStringLiteral("accountId"), QStringLiteral("demo")},
                       {QStringLiteral("kind"), QStringLiteral("api")},
                       {QStringLiteral("available"), true},
                       {QStringLiteral("policy"),
                        QJsonObject{{QStringLiteral("modes"),
                                     QJsonArray{QStringLiteral("plan"), QStringLiteral("full")}},
                                    {QStringLiteral("recommended"), QStringLiteral("plan")}}}}}}});
        int closed = 0;
        auto sheet = shownSheet(closed);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->model().loaded(), 30000);
        sheet->openEditor();
        AutomationEditorSheet *editor = sheet->editor();
        editor->resize(560, 760);
        QTRY_VERIFY_WITH_TIMEOUT(editor->model().finishedModelLoads() >= 1, 30000);
        // The seeded account is an API account, which brings the daily cap and model fields into
        // view.
        QVERIFY(editor->model().isAPI());
        QCOMPARE(sheetChild<QComboBox>(editor, QStringLiteral("automationAccount"))->currentText(),
                 QStringLiteral("Claude · Demo · CLI"));
        QVERIFY(sheetChild<QSpinBox>(editor, QStringLiteral("automationDailyCap"))->isVisibleTo(editor));
        QVERIFY(sheetChild<QComboBox>(editor, QStringLiteral("automationModel"))->isVisibleTo(editor));
        auto *save = sheetChild<QAbstractButton>(editor, QStringLiteral("automationSave"));
        // Save starts disabled and becomes enabled only after the fields below are filled and full
        // mode is chosen.
        QVERIFY(!save->isEnabled());
        // The title is cleared and typed key by key so the change goes through the line edit's own
        // signals, while prompt and folder are set on the model directly.
        sheetChild<QLineEdit>(editor, QStringLiteral("automationTitle"))->setText(QString());
        QTest::keyClicks(sheetChild<QLineEdit>(editor, QStringLiteral("automationTitle")),
                         QStringLiteral("Nightly cleanup"));
        editor->model().setPrompt(QStringLiteral("删掉 build 目录里超过一周的文件"));
        // The folder button opens the host's folder browser over the editor.
        QTest::mouseClick(sheetChild<QAbstractButton>(editor, QStringLiteral("automationFolder")),
                          Qt::LeftButton);
        // The picker is closed at once and the folder is then set through the model.
        auto *picker = editor->findChild<FolderPicker *>();
        QVERIFY(picker);
        picker->close();
        editor->model().setCwd(QStringLiteral("/tmp"));
        // The folder label shows only the last path component, "tmp" for "/tmp".
        QCOMPARE(sheetChild<QLabel>(editor, QStringLiteral("automationFolderName"))->text(),
                 QStringLiteral("tmp"));
        auto *mode = sheetChild<QComboBox>(editor, QStringLiteral("automationMode"));
        // The mode is chosen by item data rather than by text, and the draft follows the combo
        // box.
        mode->setCurrentIndex(mode->findData(QStringLiteral("full")));
        QCOMPARE(editor->model().draft().permissionMode, PermissionMode::full);
        QVERIFY(save->isEnabled());
        render(editor, QStringLiteral("editor-api"));

        // With full mode, Save first asks for consent, and no POST has been made yet.
        QTest::mouseClick(save, Qt::LeftButton);
        auto *consent = editor->findChild<QMessageBox *>(QStringLiteral("automationConsent"));
        QVERIFY(consent);
        QCOMPARE(m_host->requestCount(QStringLiteral("POST automations")), 0);
        render(consent, QStringLiteral("consent"));
        QTest::mouseClick(sheetChild<QPushButton>(consent, QStringLiteral("automationConsentConfirm")),
                          Qt::LeftButton);
        // Confirming posts the task and closes the editor.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->editor(), 30000);
        const QJsonObject body = m_host->lastBody(QStringLiteral("POST automations"));
        QCOMPARE(body.value(QStringLiteral("fullAccessConsent")), QJsonValue(true));
        // The daily cap was never changed, so 4 is the value the editor started with.
        QCOMPARE(body.value(QStringLiteral("dailyRunCap")).toInt(), 4);
        QCOMPARE(body.value(QStringLiteral("title")).toString(), QStringLiteral("Nightly cleanup"));
        // With one task saved, the list leaves its empty state.
        QTRY_VERIFY_WITH_TIMEOUT(
            sheetChild<QWidget>(sheet.get(), QStringLiteral("automationsEmpty"))->isHidden(), 30000);
    }
};

} // namespace testautomationssheet

QTEST_MAIN(testautomationssheet::TestAutomationsSheet)
#include "TestAutomationsSheet.moc"

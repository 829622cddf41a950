// Scheduled tasks in the application as main builds it (Application and its
// screens) against the stand-in host, opened from the sidebar's row: a task
// is created, paused and resumed, run now and run by the host when its time
// comes (the host's clock is moved), a run's conversation opens and closes
// the whole sheet, the task is edited, switched to full access only after
// the consent dialog, and deleted.
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "window/core/SheetKinds.h"
#include "window/MiddleView.h"
#include "automations/AutomationDetailView.h"
#include "automations/AutomationEditorSheet.h"
#include "automations/AutomationsSheet.h"
#include "host-client/HostClient.h"
#include "model/Automation.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace testautomationsendtoend {

using namespace conversationwindow;

namespace {
// Clicks the sidebar's Automations row and returns the sheet inside the desktop's sheet dialog.
// The row must be visible and enabled within 30 seconds. The result is null when the row is
// missing or never ready, when no dialog is shown, or when that dialog holds no child named
// automationsSheet.
AutomationsSheet *openAutomations(MiddleView *desktop)
{
    auto *row = desktop->window()->findChild<QAbstractButton *>(QStringLiteral("sidebarAutomations"));
    if (!row || !QTest::qWaitFor([row] { return row->isVisible() && row->isEnabled(); }, 30000))
        return nullptr;
    row->click();
    QDialog *dialog = desktop->sheetDialog();
    return dialog ? dialog->findChild<AutomationsSheet *>(QStringLiteral("automationsSheet")) : nullptr;
}

// A null root gives null without searching, so this can sit inside waiting conditions before a
// detail or editor exists.
QAbstractButton *button(QWidget *root, const QString &name)
{
    return root ? root->findChild<QAbstractButton *>(name) : nullptr;
}

// Finds the message box among `owner`'s children by object name and clicks its confirming button.
// The box must already be a child when the earlier click returns. A failed check here records the
// failure but returns only from this helper.
void confirm(QWidget *owner, const QString &dialog, const QString &name)
{
    auto *box = owner->findChild<QMessageBox *>(dialog);
    QVERIFY2(box, qPrintable(dialog));
    auto *yes = box->findChild<QPushButton *>(name);
    QVERIFY2(yes, qPrintable(name));
    yes->click();
}
} // namespace

class TestAutomationsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void aTaskFromCreationToDeletion()
    {
        WindowWorld world;
        std::unique_ptr<QMainWindow> window;
        MainWindow *chat = nullptr;
        MiddleView *desktop = world.showWorkspace(QSize(1200, 800), window, chat);
        QVERIFY(desktop);
        AutomationsSheet *sheet = openAutomations(desktop);
        QVERIFY(sheet);
        // The empty state's button is checked only once the list has loaded.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->model().loaded(), 30000);

        // Create.
        QVERIFY(button(sheet, QStringLiteral("automationsEmptyNew"))->isVisible());
        button(sheet, QStringLiteral("automationsEmptyNew"))->click();
        AutomationEditorSheet *editor = sheet->editor();
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(editor->model().prepared(), 30000);
        QCOMPARE(editor->model().draft().accountId, QStringLiteral("demo"));
        QTest::keyClicks(editor->findChild<QLineEdit *>(QStringLiteral("automationTitle")),
                         QStringLiteral("Digest"));
        editor->model().setPrompt(QStringLiteral("summarise yesterday"));
        editor->model().setCwd(QStringLiteral("/tmp"));
        // Save is waited on rather than clicked at once, since it becomes enabled only after the
        // title, prompt and working folder are all set.
        QTRY_VERIFY_WITH_TIMEOUT(button(editor, QStringLiteral("automationSave"))->isEnabled(), 30000);
        button(editor, QStringLiteral("automationSave"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->editor(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->model().tasks().size(), 1, 30000);
        const QString id = sheet->model().tasks().first().id;
        // No mode was picked, so the created task goes out with the "plan" permission mode.
        QCOMPARE(
            world.host.lastBody(QStringLiteral("POST automations")).value(QStringLiteral("permissionMode")),
            QJsonValue(QStringLiteral("plan")));

        // Pause and resume.
        QAbstractButton *toggle = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (toggle = button(sheet, QStringLiteral("automationToggle-") + id)) != nullptr, 30000);
        toggle->click();
        // An empty toggling set means the request has settled. The host is then asked directly
        // through a fresh client, so the check does not rest on the sheet's own model.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->model().toggling().isEmpty(), 30000);
        QVERIFY(!await(HostClient(world.host.pairing()).automations()).automations.first().enabled);
        // The toggle is looked up again by name rather than reused, and it must show unchecked and
        // be enabled before the second click resumes the task.
        QTRY_VERIFY_WITH_TIMEOUT((toggle = button(sheet, QStringLiteral("automationToggle-") + id)) !=
                                         nullptr &&
                                     !toggle->isChecked() && toggle->isEnabled(),
                                 30000);
        toggle->click();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->model().toggling().isEmpty(), 30000);
        const ScheduledTask resumed =
            await(HostClient(world.host.pairing()).automations()).automations.first();
        // The resumed task's next run time is kept, to be matched against the scheduled run below.
        QVERIFY(resumed.enabled && resumed.nextRunAt);

        // Run now, from the detail.
        QTRY_VERIFY_WITH_TIMEOUT(button(sheet, QStringLiteral("automationRow-") + id), 30000);
        button(sheet, QStringLiteral("automationRow-") + id)->click();
        AutomationDetailView *detail = sheet->detail();
        QVERIFY(detail);
        button(detail, QStringLiteral("automationRunNow"))->click();
        confirm(detail, QStringLiteral("automationRunNowDialog"), QStringLiteral("automationRunNowConfirm"));
        QTRY_COMPARE_WITH_TIMEOUT(detail->model().runs().size(), 1, 30000);
        // The run started from the detail is recorded with the "manual" trigger.
        QCOMPARE(detail->model().runs().first().trigger, QStringLiteral("manual"));

        // The host runs the task when its time comes (once the manual run
        // has ended: a run while another is going is skipped).
        QTRY_VERIFY_WITH_TIMEOUT(
            await(HostClient(world.host.pairing()).automationRuns(id)).first().status == u"completed", 30000);
        // The host clock is moved past the due time by its distance from now plus 5 seconds. For
        // example, a task due 3600 seconds from now moves the clock 3605 seconds, just after the
        // time comes.
        const QDateTime due = *automationtime::parse(*resumed.nextRunAt);
        world.host.call(
            "PUT", QStringLiteral("automations/settings"),
            {{QStringLiteral("advanceSeconds"), double(QDateTime::currentDateTimeUtc().secsTo(due) + 5)}});
        // The detail's run list is loaded again after the clock moves, and is then given up to 30
        // seconds to show both runs.
        await(detail->model().load());
        QTRY_COMPARE_WITH_TIMEOUT(detail->model().runs().size(), 2, 30000);
        AutomationRun scheduled;
        // The last run with the "schedule" trigger is kept. It must carry a conversation and a
        // job, and its scheduled time must equal the next run time read at resume.
        for (const AutomationRun &run : detail->model().runs())
            if (run.trigger == u"schedule")
                scheduled = run;
        QVERIFY(scheduled.sessionId && scheduled.jobId);
        QCOMPARE(scheduled.scheduledAt, resumed.nextRunAt);

        // Its conversation opens in the window and the whole sheet closes.
        QAbstractButton *runRow = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (runRow = button(detail, QStringLiteral("automationRun-") + scheduled.runId)) &&
                runRow->isEnabled(),
            30000);
        // Opening a run's conversation closes the whole sheet dialog and selects that run's
        // session in the window.
        runRow->click();
        QTRY_VERIFY_WITH_TIMEOUT(!desktop->sheetDialog(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(desktop->selection() && desktop->selection()->id == *scheduled.sessionId,
                                 30000);

        // Edit: a new title, then full access only after consent.
        sheet = openAutomations(desktop);
        // The run row closed the dialog, so the sheet is opened again from the sidebar and its
        // task row waited for afresh.
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(button(sheet, QStringLiteral("automationRow-") + id), 30000);
        button(sheet, QStringLiteral("automationRow-") + id)->click();
        detail = sheet->detail();
        button(detail, QStringLiteral("automationEdit"))->click();
        editor = detail->editor();
        QVERIFY(editor);
        QTRY_VERIFY_WITH_TIMEOUT(editor->model().prepared(), 30000);
        QCOMPARE(editor->model().draft().title, QStringLiteral("Digest"));
        auto *title = editor->findChild<QLineEdit *>(QStringLiteral("automationTitle"));
        title->setFocus();
        // Moves the cursor to the end without selecting, so the typed text is appended: "Digest"
        // becomes "Digest daily".
        title->end(false);
        QTest::keyClicks(title, QStringLiteral(" daily"));
        auto *mode = editor->findChild<QComboBox *>(QStringLiteral("automationMode"));
        mode->setCurrentIndex(mode->findData(QStringLiteral("full")));
        button(editor, QStringLiteral("automationSave"))->click();
        // The PATCH count still stands at two right after Save, which shows nothing was sent for
        // this edit before consent is given.
        QCOMPARE(world.host.requestCount(QStringLiteral("PATCH automations/") + id), 2);
        confirm(editor, QStringLiteral("automationConsent"), QStringLiteral("automationConsentConfirm"));
        QTRY_VERIFY_WITH_TIMEOUT(!detail->editor(), 30000);
        // The PATCH that follows consent carries both the new title and the consent flag.
        const QJsonObject patch = world.host.lastBody(QStringLiteral("PATCH automations/") + id);
        QCOMPARE(patch.value(QStringLiteral("title")), QJsonValue(QStringLiteral("Digest daily")));
        QCOMPARE(patch.value(QStringLiteral("fullAccessConsent")), QJsonValue(true));
        QTRY_COMPARE_WITH_TIMEOUT(sheet->model().tasks().first().title, QStringLiteral("Digest daily"),
                                  30000);
        // The sheet's list and the open detail each pick up the edit by themselves, without being
        // reloaded.
        QTRY_COMPARE_WITH_TIMEOUT(detail->model().task().permissionMode, QStringLiteral("full"), 30000);

        // Delete.
        button(detail, QStringLiteral("automationDelete"))->click();
        confirm(detail, QStringLiteral("automationDeleteDialog"), QStringLiteral("automationDeleteConfirm"));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->detail(), 30000);
        QVERIFY(sheet->model().tasks().isEmpty());
        // Exactly one DELETE reaches the host, and the host's own list is empty afterwards.
        QCOMPARE(world.host.requestCount(QStringLiteral("DELETE automations/") + id), 1);
        QVERIFY(await(HostClient(world.host.pairing()).automations()).automations.isEmpty());
    }
};

} // namespace testautomationsendtoend

// The test class is declared in this source file, so its moc output is included here.
QTEST_MAIN(testautomationsendtoend::TestAutomationsEndToEnd)
#include "TestAutomationsEndToEnd.moc"

// A quit chosen from the application's menu while a sheet is open, in the
// application as main builds it (Application and its screens) against the
// stand-in host, whose answer to the sheet's request is held back a while:
// - a sheet whose one request is on its way (a scheduled task's save, a
//   host's new token, a handoff from each of its three sheets, a GitHub
//   review) lets it end and keeps what it saved, and the application's loop
//   then ends without a second quit;
// - a running batch stops after its request on the way, and the loop ends;
// - a plain dialog or menu (the folder chooser over the scheduled task
//   editor, the attachment chooser, the attachment menu) closes and the loop
//   ends;
// - a request that never answers holds the quit no longer than the
//   application's patience.
#include "ApplicationWorld.h"
#include "Await.h"
#include "GitRepositories.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "app/Application.h"
#include "automations/AutomationEditorSheet.h"
#include "automations/AutomationsSheet.h"
#include "compose/FolderPicker.h"
#include "conversation/ConversationView.h"
#include "github/GithubProjectView.h"
#include "github/GithubWriteView.h"
#include "github/core/GithubWriteForm.h"
#include "handoff/HandoffExportSheet.h"
#include "handoff/HandoffImportSheet.h"
#include "handoff/HandoffSheet.h"
#include "handoff/core/ExportSheetModel.h"
#include "handoff/core/HandoffSheetModel.h"
#include "handoff/core/ImportSheetModel.h"
#include "host-client/HostClient.h"
#include "library/BatchSessionView.h"
#include "model/Automation.h"
#include "model/HostBook.h"
#include "pairing/HostPairingView.h"
#include "pairing/core/HostPairingForm.h"
#include "text/Localization.h"
#include "window/MiddleView.h"
#include "window/core/SheetKinds.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

namespace testquitwithsheetsopen {

namespace {
// The home folder is the test's own, made before the application reads it
// (the repository of the GitHub sheet lives there).
struct QuitHome
{
    TemporaryHome home;
};

struct QuitWorld : QuitHome, ApplicationWorld
{
    // Every conversation the workspace was asked to open.
    QStringList requested;

    QuitWorld()
    {
        QObject::connect(&app->workspace(), &Workspace::requestedSessionIDChanged, &app->workspace(), [this] {
            if (const std::optional<QString> &id = app->workspace().requestedSessionID())
                requested.append(*id);
        });
    }

    // Holds the host's answer to the next request of `method` whose path
    // begins with `path` for `ms` milliseconds (the request is counted as
    // it comes, before the wait).
    void hold(const QString &method, const QString &path, int ms, int times = 1)
    {
        host.injectFaults(QJsonArray{
            QJsonObject{{"method", method}, {"pathPrefix", path}, {"delayMs", ms}, {"times", times}}});
    }
};

// What a row leaves for the quit: whether the sheet's work is still on its
// way (read as the application's loop ends), and what must hold once it has.
struct Held
{
    std::function<bool()> working = [] { return false; };
    std::function<void()> kept = [] {};
};

template <class T> T *child(QWidget *root, const QString &name)
{
    return root ? root->findChild<T *>(name) : nullptr;
}

template <class T> T *shown(QWidget *root)
{
    T *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = root->findChild<T *>()) != nullptr && found->isVisible(); },
                          30000);
    return found;
}

// The scheduled tasks' editor of a new task, ready to save, over the sheet.
AutomationEditorSheet *newTaskEditor(QuitWorld &world)
{
    world.desktop()->setSheet(SheetKind::automations);
    QDialog *slot = world.desktop()->sheetDialog();
    auto *sheet = child<AutomationsSheet>(slot, QStringLiteral("automationsSheet"));
    if (!sheet || !QTest::qWaitFor([&] { return sheet->model().loaded(); }, 30000))
        return nullptr;
    auto *add = child<QAbstractButton>(sheet, QStringLiteral("automationsNew"));
    if (!add)
        return nullptr;
    add->click();
    AutomationEditorSheet *editor = sheet->editor();
    if (!editor || !QTest::qWaitFor([&] { return editor->model().prepared(); }, 30000))
        return nullptr;
    QTest::keyClicks(child<QLineEdit>(editor, QStringLiteral("automationTitle")), QStringLiteral("Nightly"));
    editor->model().setPrompt(QStringLiteral("run the tests"));
    editor->model().setCwd(QDir::homePath());
    return editor;
}

QList<ScheduledTask> tasksOnHost(QuitWorld &world)
{
    return await(HostClient(world.host.pairing()).automations()).automations;
}

void savingTask(QuitWorld &world, Held &held, int holdMs)
{
    AutomationEditorSheet *editor = newTaskEditor(world);
    QVERIFY(editor);
    auto *save = child<QAbstractButton>(editor, QStringLiteral("automationSave"));
    QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), 30000);
    world.hold(QStringLiteral("POST"), QStringLiteral("automations"), holdMs);
    save->click();
    QVERIFY(editor->model().saving());
    QPointer<AutomationEditorSheet> alive(editor);
    held.working = [alive] { return alive && alive->model().saving(); };
    held.kept = [&world] {
        const QList<ScheduledTask> tasks = tasksOnHost(world);
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first().title, QStringLiteral("Nightly"));
    };
}

void savingToken(QuitWorld &world, Held &held)
{
    QVERIFY(!world.workspace().selected()->pairing.token.startsWith(QStringLiteral("vdt_")));
    world.desktop()->setSheet(SheetKind::manage);
    auto *form = shown<HostPairingView>(world.app->chatWindow());
    QVERIFY(form);
    QTest::keyClicks(child<QLineEdit>(form, QStringLiteral("hostToken")),
                     QString::fromUtf8(world.host.token()));
    world.hold(QStringLiteral("POST"), QStringLiteral("pair"), 3000);
    QTest::mouseClick(child<QWidget>(form, QStringLiteral("saveHost")), Qt::LeftButton);
    QVERIFY(form->form().busy());
    QPointer<HostPairingView> alive(form);
    held.working = [alive] { return alive && alive->form().busy(); };
    held.kept = [] {
        // The device token the host traded for its own is in the keychain.
        const std::optional<SavedHost> saved = HostBook::load().current();
        QVERIFY(saved);
        QVERIFY(saved->pairing.token.startsWith(QStringLiteral("vdt_")));
    };
}

void handingOff(QuitWorld &world, Held &held, const QString &kind)
{
    ConversationView *view = world.openConversation();
    QVERIFY(view);
    const QString source = view->state().session().id;
    // Counted as the handoff is sent: the sheets prepare through the same
    // route.
    auto posts = std::make_shared<int>(0);
    const auto send = [&world, posts](QAbstractButton *button) {
        *posts = world.host.requestCount(QStringLiteral("POST union-talk"));
        world.hold(QStringLiteral("POST"), QStringLiteral("union-talk"), 3000);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    if (kind == u"handoff") {
        view->state().setShowsHandoff(true);
        auto *sheet = shown<HandoffSheet>(view);
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->model().loadingCheckpoint(), 30000);
        send(child<QAbstractButton>(sheet, QStringLiteral("handoffSubmit")));
        QVERIFY(sheet->model().submitting());
        QPointer<HandoffSheet> alive(sheet);
        held.working = [alive] { return alive && alive->model().submitting(); };
    } else if (kind == u"export") {
        view->state().setShowsHandoffExport(true);
        auto *sheet = shown<HandoffExportSheet>(view);
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->model().bundle().has_value(), 30000);
        send(child<QAbstractButton>(sheet, QStringLiteral("exportImport")));
        QVERIFY(sheet->model().seamlessSubmitting());
        QPointer<HandoffExportSheet> alive(sheet);
        held.working = [alive] { return alive && alive->model().seamlessSubmitting(); };
    } else {
        world.desktop()->setSheet(SheetKind::handoffImport);
        auto *sheet = shown<HandoffImportSheet>(world.app->chatWindow());
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->model().loading(), 30000);
        QTest::mouseClick(child<QAbstractButton>(sheet, QStringLiteral("handoffNext")), Qt::LeftButton);
        send(child<QAbstractButton>(sheet, QStringLiteral("handoffContinue")));
        QVERIFY(sheet->model().submitting());
        QPointer<HandoffImportSheet> alive(sheet);
        held.working = [alive] { return alive && alive->model().submitting(); };
    }
    held.kept = [&world, source, posts] {
        // One handoff reached the host, and the window was asked to open
        // the conversation it made.
        QCOMPARE(world.host.requestCount(QStringLiteral("POST union-talk")), *posts + 1);
        QCOMPARE(world.host.lastBody(QStringLiteral("POST union-talk")).value("sourceSessionId").toString(),
                 source);
        QVERIFY(!world.requested.isEmpty());
        QVERIFY(world.requested.last() != source);
    };
}

void submittingReview(QuitWorld &world, Held &held)
{
    const QString repository = QDir::homePath() + QStringLiteral("/app");
    gitrepositories::create(repository, {{"a.txt", "one\n"}});
    gitrepositories::run(repository, {"checkout", "-q", "-b", "feature"});
    gitrepositories::write(repository + QStringLiteral("/a.txt"), "two\n");
    const QString head = gitrepositories::commitAll(repository, QStringLiteral("second"));
    gitrepositories::writeFixture(world.host.dataDir(), QStringLiteral("app"),
                                  gitrepositories::onePullRequest(head));
    world.desktop()->setGithubDirectory(repository);
    world.desktop()->setSheet(SheetKind::github);
    auto *project = world.desktop()->sheetDialog()
                        ? world.desktop()->sheetDialog()->findChild<GithubProjectView *>()
                        : nullptr;
    QVERIFY(project);
    QTRY_VERIFY_WITH_TIMEOUT(project->state().overview() && !project->state().loading(), 30000);
    child<QAbstractButton>(project, QStringLiteral("githubPull-7"))->click();
    auto *page = qobject_cast<GithubPullPage *>(project->currentPage());
    QVERIFY(page);
    QAbstractButton *review = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((review = child<QAbstractButton>(page, QStringLiteral("githubSubmitReview"))) &&
                                 review->isEnabled() && !page->state().loading(),
                             30000);
    review->click();
    GithubWriteView *sheet = page->writeSheet();
    QVERIFY(sheet);
    child<QPlainTextEdit>(sheet, QStringLiteral("githubWriteBody"))->setPlainText(QStringLiteral("可以合并"));
    auto *submit = child<QAbstractButton>(sheet, QStringLiteral("githubWriteSubmit"));
    QVERIFY(submit && submit->isEnabled());
    submit->click();
    QVERIFY(sheet->confirmation());
    world.hold(QStringLiteral("POST"), QStringLiteral("github"), 3000);
    child<QAbstractButton>(sheet->confirmation(), QStringLiteral("githubConfirmSubmit"))->click();
    QVERIFY(sheet->form().busy());
    QPointer<GithubWriteView> alive(sheet);
    // Read as the loop ends: the window's objects go once it has.
    auto submitted = std::make_shared<bool>(false);
    held.working = [alive, submitted] {
        *submitted = alive && alive->form().submitted();
        return alive && alive->form().busy();
    };
    held.kept = [&world, submitted] {
        QCOMPARE(world.host.requestCount(QStringLiteral("POST github")), 1);
        QVERIFY(*submitted);
    };
}

void runningBatch(QuitWorld &world, Held &held)
{
    for (int i = 0; i < 3; ++i)
        QVERIFY(!world.finishedConversation().isEmpty());
    await(world.workspace().sync(true));
    world.desktop()->setSheet(SheetKind::batch);
    QDialog *slot = world.desktop()->sheetDialog();
    QVERIFY(slot);
    auto *sheet = slot->findChild<BatchSessionView *>();
    QVERIFY(sheet);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->contextIsCurrent() && sheet->candidates().size() == 3, 30000);
    sheet->toggleAll();
    world.hold(QStringLiteral("PUT"), QStringLiteral("library"), 3000, 3);
    sheet->request(LibraryChoice::Action::archive);
    auto *alert = sheet->findChild<QDialog *>(QStringLiteral("bulkConfirmDialog"));
    QVERIFY(alert);
    alert->findChild<QAbstractButton *>(QStringLiteral("bulkConfirmAction"))->click();
    QVERIFY(sheet->busy());
    QPointer<BatchSessionView> alive(sheet);
    held.working = [alive] { return alive && alive->busy(); };
    held.kept = [&world] {
        // The archive on its way as the person quit ended; no other began.
        QCOMPARE(world.host.requestCount(QStringLiteral("PUT library")), 1);
    };
}

void folderChooser(QuitWorld &world, Held &held)
{
    AutomationEditorSheet *editor = newTaskEditor(world);
    QVERIFY(editor);
    child<QAbstractButton>(editor, QStringLiteral("automationFolder"))->click();
    QVERIFY(shown<FolderPicker>(editor));
    held.kept = [&world] { QCOMPARE(world.host.requestCount(QStringLiteral("POST automations")), 0); };
}

QToolButton *attachmentButton(QuitWorld &world)
{
    for (auto *button :
         world.app->chatWindow()->findChildren<QToolButton *>(QStringLiteral("attachmentMenu")))
        if (button->isVisible())
            return button;
    return nullptr;
}

void attachmentChooser(QuitWorld &world, Held &)
{
    QToolButton *button = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((button = attachmentButton(world)) != nullptr, 30000);
    auto *files = button->parentWidget()->findChild<QAction *>(QStringLiteral("attachmentFiles"));
    QVERIFY(files);
    files->trigger();
    QFileDialog *chooser = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((chooser = world.app->chatWindow()->findChild<QFileDialog *>(
                                  QStringLiteral("attachmentFileChooser"))) &&
                                 chooser->isVisible(),
                             30000);
}

void attachmentMenu(QuitWorld &world, Held &)
{
    QToolButton *button = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((button = attachmentButton(world)) != nullptr, 30000);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu *>(QApplication::activePopupWidget()), 30000);
}

QAction *quitCommand(QMainWindow *window)
{
    for (QAction *action : window->menuBar()->findChildren<QAction *>())
        if (action->text() == L("退出 Razedu CLI"))
            return action;
    return nullptr;
}
} // namespace

class TestQuitWithSheetsOpen : public QObject
{
    Q_OBJECT

private slots:
    void aQuitEndsOnceTheSheetsWorkHasEnded_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("endsWithWorkOnItsWay");
        QTest::newRow("scheduled task being saved") << u"task"_qs << false;
        QTest::newRow("host token being traded") << u"token"_qs << false;
        QTest::newRow("handoff being submitted") << u"handoff"_qs << false;
        QTest::newRow("handoff from the export sheet") << u"export"_qs << false;
        QTest::newRow("handoff from the import sheet") << u"import"_qs << false;
        QTest::newRow("GitHub review being submitted") << u"review"_qs << false;
        QTest::newRow("batch running") << u"batch"_qs << false;
        QTest::newRow("folder chooser over the task editor") << u"folder"_qs << false;
        QTest::newRow("attachment chooser") << u"chooser"_qs << false;
        QTest::newRow("attachment menu") << u"menu"_qs << false;
        QTest::newRow("save never answered") << u"unanswered"_qs << true;
    }

    void aQuitEndsOnceTheSheetsWorkHasEnded()
    {
        QFETCH(QString, sheet);
        QFETCH(bool, endsWithWorkOnItsWay);
        QuitWorld world;
        QVERIFY(world.start());
        // A patience well short of the held answer, for the request that
        // never answers; the default for the others.
        if (endsWithWorkOnItsWay)
            world.app->setQuitPatience(std::chrono::seconds(1));
        Held held;
        if (sheet == u"task")
            savingTask(world, held, 3000);
        else if (sheet == u"unanswered")
            savingTask(world, held, 20000);
        else if (sheet == u"token")
            savingToken(world, held);
        else if (sheet == u"handoff" || sheet == u"export" || sheet == u"import")
            handingOff(world, held, sheet);
        else if (sheet == u"review")
            submittingReview(world, held);
        else if (sheet == u"batch")
            runningBatch(world, held);
        else if (sheet == u"folder")
            folderChooser(world, held);
        else if (sheet == u"chooser")
            attachmentChooser(world, held);
        else
            attachmentMenu(world, held);
        if (QTest::currentTestFailed())
            return;

        // Chosen as the person chooses it, and the application's loop run as
        // main runs it; a loop still running after a minute has dropped the
        // quit.
        QAction *quit = quitCommand(world.app->chatWindow());
        QVERIFY(quit);
        bool ended = false;
        bool workingAtEnd = true;
        const QMetaObject::Connection atEnd = connect(qApp, &QCoreApplication::aboutToQuit, this, [&] {
            ended = true;
            workingAtEnd = held.working();
        });
        bool dropped = false;
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [&] {
            dropped = true;
            QCoreApplication::exit(1);
        });
        QTimer::singleShot(0, quit, &QAction::trigger);
        guard.start(60000);
        QElapsedTimer clock;
        clock.start();
        const int status = QCoreApplication::exec();
        const qint64 took = clock.elapsed();
        guard.stop();
        disconnect(atEnd);
        QVERIFY2(!dropped, "the quit was dropped: the application's loop still ran a minute later");
        QVERIFY(ended);
        QCOMPARE(status, 0);
        if (endsWithWorkOnItsWay) {
            // The patience is up before the host's answer.
            QVERIFY(workingAtEnd);
            QVERIFY(took >= 1000);
            QVERIFY(took < 20000);
            return;
        }
        QVERIFY2(!workingAtEnd, "the loop ended while the sheet's request was on its way");
        held.kept();
    }
};

} // namespace testquitwithsheetsopen

QTEST_MAIN(testquitwithsheetsopen::TestQuitWithSheetsOpen)
#include "TestQuitWithSheetsOpen.moc"

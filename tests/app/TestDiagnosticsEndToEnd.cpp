// The Help menu of the window as main builds it, against the stand-in host:
// its diagnostics show how this computer's host is reached and the devices
// paired with it, and the update asked for there is what the local host
// service's update acts on (the service restarted into this build, the
// request dropped, the sheet following); another computer's host offers no
// update. The licences show every component's notice, and the feedback page
// is offered only while the site's address is set. Pictures of both sheets,
// light and dark, go to the build folder's "renders/diagnostics".
#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "app/LicensesView.h"
#include "app/ThirdPartyNotices.h"
#include "host-service/HostRuntime.h"
#include "host-service/HostUpdates.h"
#include "pairing/DiagnosticsView.h"
#include "platform/Defaults.h"
#include "platform/UserServices.h"
#include "text/ProductSite.h"
#include "ui-kit/Look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QUuid>

namespace testdiagnosticsendtoend {

namespace {

// Records what the service manager is asked, and does nothing else.
class DiagnosticsServiceManager final : public UserServices::ServiceManager
{
public:
    QCoro::Task<> perform(UserServices::Command command, QString label) override
    {
        calls.append({command, label});
        co_return;
    }
    QList<QPair<UserServices::Command, QString>> calls;
};

// Puts a service manager in place for as long as it lives, however the
// test ends, and the one before it back after.
struct DiagnosticsManagerInstalled
{
    explicit DiagnosticsManagerInstalled(UserServices::ServiceManager *manager)
        : previous(UserServices::ServiceManager::setShared(manager))
    {}
    ~DiagnosticsManagerInstalled() { UserServices::ServiceManager::setShared(previous); }
    Q_DISABLE_COPY_MOVE(DiagnosticsManagerInstalled)
    UserServices::ServiceManager *previous;
};

// Takes the pages the application hands to the desktop's browser.
class FeedbackPageCatcher final : public QObject
{
    Q_OBJECT
public:
    FeedbackPageCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "take"); }
    ~FeedbackPageCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    Q_DISABLE_COPY_MOVE(FeedbackPageCatcher)
    QList<QUrl> pages;
public slots:
    void take(const QUrl &url) { pages.append(url); }
};

struct DiagnosticsHome
{
    TemporaryHome home;
};

// The window on this computer's host: the stand-in host answers on the
// local host server's port, with its token where the service keeps it.
struct ThisComputerWorld : DiagnosticsHome, ApplicationWorld
{
    ThisComputerWorld() : ApplicationWorld({StandInHost::Options{}})
    {
        home.setPort(host.port());
        QDir().mkpath(QFileInfo(home.tokenFile()).path());
        QFile token(home.tokenFile());
        if (token.open(QIODevice::WriteOnly))
            token.write(host.token());
    }
};

QString diagnosticsRenders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/diagnostics");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// Saves the widget in both looks, the light one first.
bool saveBothLooks(ApplicationWorld &world, QWidget *widget, const QString &name)
{
    bool saved = true;
    for (const bool dark : {false, true}) {
        world.theme.setDark(dark);
        QApplication::processEvents();
        QApplication::processEvents();
        saved = widget->grab().save(diagnosticsRenders() + u'/' + name +
                                    (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))) &&
                saved;
    }
    world.theme.setDark(false);
    QApplication::processEvents();
    return saved;
}

QMenu *helpMenu(ApplicationWorld &world)
{
    return world.app->chatWindow()->menuBar()->findChild<QMenu *>(QStringLiteral("menuHelp"));
}

// Opens the Help menu and walks it with the keyboard: `downs` presses of
// the down arrow, then Return.
bool chooseFromHelp(ApplicationWorld &world, int downs)
{
    QMenu *help = helpMenu(world);
    if (!help)
        return false;
    help->popup(world.app->chatWindow()->mapToGlobal(QPoint(40, 10)));
    if (!QTest::qWaitFor([&] { return help->isVisible(); }, 10000))
        return false;
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(help, Qt::Key_Down);
    QTest::keyClick(help, Qt::Key_Return);
    return QTest::qWaitFor([&] { return !help->isVisible(); }, 10000);
}

QString valueText(QWidget *view, const QString &card, int row)
{
    auto *label = view->findChild<QLabel *>(card + QStringLiteral("-value-") + QString::number(row));
    return label ? label->text() : QString();
}

// The object names the keyboard reaches from the focused control, once round.
QStringList tabRound(int presses)
{
    QStringList reached;
    for (int i = 0; i < presses; ++i) {
        if (QWidget *focus = QApplication::focusWidget())
            reached << focus->objectName();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : QApplication::activeWindow(),
                        Qt::Key_Tab);
    }
    return reached;
}

} // namespace

class TestDiagnosticsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void anUpdateAskedForInDiagnosticsIsActedOn()
    {
        ThisComputerWorld world;
        // A phone paired with this computer's host before the sheet opens.
        world.host.call("POST", QStringLiteral("pair?action=exchange&name=Lin%20iPhone"));
        QVERIFY(world.start());

        // Help → 诊断… by keyboard.
        QVERIFY(chooseFromHelp(world, 1));
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional(SheetKind::diagnostics), 10000);
        DiagnosticsView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = world.app->chatWindow()->findChild<DiagnosticsView *>()) != nullptr,
                                 10000);
        QCOMPARE(valueText(view, QStringLiteral("diagnosticsConnection"), 0), QStringLiteral("这台电脑"));
        QCOMPARE(valueText(view, QStringLiteral("diagnosticsConnection"), 1),
                 QStringLiteral("127.0.0.1:%1").arg(world.host.port()));
        QTRY_VERIFY_WITH_TIMEOUT(view->devices().has_value(), 30000);
        QCOMPARE(view->devices()->size(), 1);
        QCOMPARE(view->devices()->first().name, QStringLiteral("Lin iPhone"));
        QTRY_COMPARE_WITH_TIMEOUT(view->findChild<QLabel *>(QStringLiteral("diagnosticsDevices-value-0"))
                                      ? QStringLiteral("shown")
                                      : QString(),
                                  QStringLiteral("shown"), 10000);

        // Every control is reached by Tab, and each has a name a screen
        // reader can say.
        auto *update = view->findChild<QAbstractButton *>(QStringLiteral("diagnosticsRequestUpdate"));
        QVERIFY(update && update->isVisible() && update->isEnabled());
        QDialog *slot = world.app->chatWindow()->findChild<QDialog *>(QStringLiteral("sheet-diagnostics"));
        QVERIFY(slot);
        QVERIFY(QTest::qWaitForWindowActive(slot));
        update->setFocus();
        const QStringList reached = tabRound(6);
        for (const QString &name : {QStringLiteral("diagnosticsRequestUpdate"),
                                    QStringLiteral("diagnosticsReload"), QStringLiteral("diagnosticsDone")}) {
            QVERIFY2(reached.contains(name), qPrintable(reached.join(u',')));
            QVERIFY(!view->findChild<QWidget *>(name)->accessibleName().isEmpty());
        }
        QVERIFY(saveBothLooks(world, slot, QStringLiteral("this-computer")));

        // Asked for by keyboard: the request is kept where the local host
        // service's update looks for it. This test runs from the build
        // folder, not from where the application is installed, so the sheet
        // says that the service is not restarted from here, as a problem.
        QVERIFY(!HostRuntime::ServiceApplication::running().installed);
        QVERIFY(!HostUpdates::requested());
        update->setFocus();
        QTest::keyClick(update, Qt::Key_Space);
        QVERIFY(HostUpdates::requested());
        QCOMPARE(Defaults::shared().boolean(QString::fromLatin1(HostUpdates::requestKey)),
                 std::optional(true));
        QTRY_VERIFY(!update->isEnabled());
        QCOMPARE(valueText(view, QStringLiteral("diagnosticsHostService"), 0),
                 QStringLiteral("已请求更新，但本应用不是从安装位置启动的，无法在这里重新启动主机服务；"
                                "从安装的应用打开时会继续更新。"));
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("diagnosticsHostService-value-0"))
                     ->palette()
                     .color(QPalette::WindowText),
                 Look::shared().color(&Ink::danger));

        // The service's update acts on it: this application, installed at a
        // later build than the host server's, waits while a job runs on the
        // host, then restarts the service and drops the request, and the
        // sheet offers the update again.
        DiagnosticsServiceManager manager;
        const DiagnosticsManagerInstalled installedManager(&manager);
        const QString label = QString::fromLatin1(HostRuntime::hostLabel);
        HostRuntime::installUserAgent(label, qEnvironmentVariable("VR_APP_EXECUTABLE"));
        const HostRuntime::ServiceApplication installed{qEnvironmentVariable("VR_APP_EXECUTABLE"), 10, true};
        const QString job = world.host
                                .call("POST", "jobs",
                                      {{"kind", "prompt"},
                                       {"accountId", world.host.demoAccount()},
                                       {"prompt", "[[demo:approval]] 清理"},
                                       {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}})
                                .value("job")
                                .toObject()
                                .value("id")
                                .toString();
        QVERIFY(!job.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(world.approvalStatus(job) == u"pending", 30000);
        await(HostUpdates::applyRequested(world.host.pairing(), installed));
        QVERIFY(manager.calls.isEmpty());
        QVERIFY(HostUpdates::requested());
        QVERIFY(!update->isEnabled());

        world.host.call("DELETE", "jobs/" + job);
        QTRY_VERIFY_WITH_TIMEOUT(
            world.host.call("GET", "jobs/" + job).value("job").toObject().value("status").toString() !=
                u"running",
            30000);
        await(HostUpdates::applyRequested(world.host.pairing(), installed));
        QCOMPARE(manager.calls.size(), 1);
        QCOMPARE(manager.calls.first().first, UserServices::Command::restart);
        QCOMPARE(manager.calls.first().second, label);
        QVERIFY(!HostUpdates::requested());
        QCOMPARE(world.host.requestCount(QStringLiteral("POST diagnostics")), 1);
        QTRY_VERIFY(update->isEnabled());
        QVERIFY(valueText(view, QStringLiteral("diagnosticsHostService"), 0)
                    .startsWith(QStringLiteral("主机服务版本")));

        // Done closes the sheet.
        QTest::mouseClick(view->findChild<QWidget *>(QStringLiteral("diagnosticsDone")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::nullopt, 10000);
    }

    void anotherComputersHostOffersNoUpdate()
    {
        ApplicationWorld world({StandInHost::Options{}});
        QVERIFY(world.start());
        QVERIFY(chooseFromHelp(world, 1));
        DiagnosticsView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = world.app->chatWindow()->findChild<DiagnosticsView *>()) != nullptr,
                                 10000);
        QCOMPARE(valueText(view, QStringLiteral("diagnosticsConnection"), 0), QStringLiteral("直连"));
        QTRY_VERIFY_WITH_TIMEOUT(view->devices().has_value(), 30000);
        QVERIFY(view->devices()->isEmpty());
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("diagnosticsDevices-empty")));
        QVERIFY(!view->findChild<QWidget *>(QStringLiteral("diagnosticsHostService")));
        QVERIFY(!view->findChild<QWidget *>(QStringLiteral("diagnosticsRequestUpdate"))->isVisible());
    }

    void theLicencesShowEveryComponentsNotice()
    {
        ApplicationWorld world({StandInHost::Options{}});
        QVERIFY(world.start());
        // Help → 开源许可… by keyboard.
        QVERIFY(chooseFromHelp(world, 2));
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional(SheetKind::licenses), 10000);
        LicensesView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = world.app->chatWindow()->findChild<LicensesView *>()) != nullptr,
                                 10000);
        const thirdpartynotices::Notices &notices = thirdpartynotices::builtIn();
        auto *list = view->findChild<QListWidget *>(QStringLiteral("licenseComponents"));
        QVERIFY(list);
        QCOMPARE(list->count(), notices.components.size());
        QCOMPARE(view->chosen(), 0);
        QVERIFY(view->shownText().startsWith(notices.components.first().notice.trimmed()));

        QDialog *slot = world.app->chatWindow()->findChild<QDialog *>(QStringLiteral("sheet-licenses"));
        QVERIFY(slot && QTest::qWaitForWindowActive(slot));
        QVERIFY(saveBothLooks(world, slot, QStringLiteral("licenses")));

        // The keyboard walks the list; each component shows its own notice.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_End);
        const thirdpartynotices::Component &last = notices.components.last();
        QCOMPARE(view->chosen(), notices.components.size() - 1);
        QCOMPARE(view->shownText(), thirdpartynotices::fullText(notices, last));
        const QStringList reached = tabRound(4);
        for (const QString &name : {QStringLiteral("licenseComponents"), QStringLiteral("licenseText"),
                                    QStringLiteral("licensesDone")}) {
            QVERIFY2(reached.contains(name), qPrintable(reached.join(u',')));
            QVERIFY(!view->findChild<QWidget *>(name)->accessibleName().isEmpty());
        }
        QTest::mouseClick(view->findChild<QWidget *>(QStringLiteral("licensesDone")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::nullopt, 10000);
    }

    void beforeAHostIsPairedTheLicencesOpenAndDiagnosticsWait()
    {
        ApplicationWorld world({StandInHost::Options{}});
        QVERIFY(QTest::qWaitFor([&] { return world.workspace().ready(); }, 30000));
        world.app->open(QStringLiteral("chat"));
        QMainWindow *window = world.app->chatWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(!world.desktop());
        QMenu *help = helpMenu(world);
        QAction *diagnostics = help->findChild<QAction *>(QStringLiteral("commandDiagnostics"));
        help->popup(window->mapToGlobal(QPoint(40, 10)));
        QTRY_VERIFY(help->isVisible());
        // No host yet: nothing to diagnose, so the first item is skipped.
        QVERIFY(!diagnostics->isEnabled());
        QTest::keyClick(help, Qt::Key_Down);
        QTest::keyClick(help, Qt::Key_Return);
        LicensesView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = window->findChild<LicensesView *>()) != nullptr && view->isVisible(),
                                 10000);
        QCOMPARE(view->chosen(), 0);
        QTest::mouseClick(view->findChild<QWidget *>(QStringLiteral("licensesDone")), Qt::LeftButton);
        QTRY_VERIFY(!window->findChild<LicensesView *>());
    }

    void theFeedbackPageIsOfferedOnlyWithTheSitesAddress()
    {
        qunsetenv(productsite::baseEnvironment);
        ApplicationWorld world({StandInHost::Options{}});
        QVERIFY(world.start());
        FeedbackPageCatcher catcher;
        QMenu *help = helpMenu(world);
        QAction *feedback = help->findChild<QAction *>(QStringLiteral("commandFeedback"));
        QVERIFY(feedback);

        // No address: nothing points at a guessed one.
        help->popup(world.app->chatWindow()->mapToGlobal(QPoint(40, 10)));
        QTRY_VERIFY(help->isVisible());
        QVERIFY(!feedback->isVisible());
        QTest::keyClick(help, Qt::Key_Escape);
        QTRY_VERIFY(!help->isVisible());

        // With the site's address the item shows and opens the feedback page
        // in the interface's language.
        qputenv(productsite::baseEnvironment, "https://site.example/");
        help->popup(world.app->chatWindow()->mapToGlobal(QPoint(40, 10)));
        QTRY_VERIFY(help->isVisible());
        QVERIFY(feedback->isVisible());
        // The last item: up from the top wraps round to it.
        QTest::keyClick(help, Qt::Key_Up);
        QTest::keyClick(help, Qt::Key_Return);
        QTRY_VERIFY(!help->isVisible());
        qunsetenv(productsite::baseEnvironment);
        QCOMPARE(catcher.pages.size(), 1);
        QCOMPARE(catcher.pages.first(), QUrl(QStringLiteral("https://site.example/zh-hans/feedback/")));
    }
};

} // namespace testdiagnosticsendtoend

QTEST_MAIN(testdiagnosticsendtoend::TestDiagnosticsEndToEnd)
#include "TestDiagnosticsEndToEnd.moc"

// The saved hosts at start, on a real X server under a window manager, with
// the application as main builds it and its keychain chosen as main chooses
// it, on a session bus of the test's own where a stand-in Secret Service
// holds the host book. A keyring that answers late leaves the window saying
// that it reads the saved hosts, then the host appears; one that answers
// later than the window waits, or with an error, is shown as such while it
// is asked again, and the host appears once it answers: never the first-run
// screen, never the files store. Without a Secret Service on the bus the
// files store is used and the window says so in every run; a host paired in
// a run whose keyring refuses a write is told, written once it takes it, and
// found there by the next run. Hosts a run without a keyring kept in the
// files open in the first run with one, and move into it.
#include "Await.h"
#include "StandInHost.h"
#include "StandInSecretService.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "model/HostBook.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"
#include "ui-kit/Toasts.h"
#include "window/KeychainNotice.h"
#include "window/MainWindow.h"
#include "window/MiddleView.h"
#include "workspace/Workspace.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QMainWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace testkeychainatstartondisplay {

using namespace std::chrono_literals;

namespace {
bool g_bus = false;

QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/app");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// What the window showed, each time what it shows could change.
struct Seen
{
    QList<MainWindow::Content> contents;
    QStringList errors;
    bool readingShown = false;
};

// One run of the application: its keychain as main makes it (asked of the
// session bus once, on a thread of its own), installed before the
// application exists, and the chat window opened at once, as main does.
struct Run
{
    std::unique_ptr<Keychain> keychain;
    Keychain *previous;
    std::unique_ptr<Application> app;
    Seen seen;

    Run(const QString &files, std::chrono::milliseconds patience)
        : keychain(Keychain::forSession(files, patience)), previous(Keychain::setShared(keychain.get()))
    {
        app = std::make_unique<Application>();
        app->setStartsMonitor(false);
        app->open(QStringLiteral("chat"));
        MainWindow *root = app->chat();
        Workspace *workspace = &app->workspace();
        // After the window's own handlers: what it shows then.
        const auto look = [this, root] {
            seen.contents.append(root->content());
            if (auto *error = root->findChild<ErrorLine *>(QStringLiteral("readingSavedHostsError"));
                error && error->isVisibleTo(root) && root->content() == MainWindow::Content::loading &&
                !seen.errors.contains(error->message()))
                seen.errors.append(error->message());
        };
        for (auto signal : {&Workspace::readyChanged, &Workspace::bookChanged, &Workspace::loadErrorChanged})
            QObject::connect(workspace, signal, root, look);
        if (auto *reading = root->findChild<QLabel *>(QStringLiteral("readingSavedHosts")))
            seen.readingShown = reading->isVisibleTo(root) && root->content() == MainWindow::Content::loading;
        look();
    }
    ~Run()
    {
        app.reset();
        Keychain::setShared(previous);
    }
    Q_DISABLE_COPY_MOVE(Run)

    QMainWindow *window() const { return app->chatWindow(); }
    MiddleView *desktop() const { return app->chat() ? app->chat()->middleView() : nullptr; }
    ToastHost *notice() const { return window()->findChild<ToastHost *>(QStringLiteral("keychainNotice")); }
    QString noticeText() const
    {
        ToastHost *host = notice();
        auto *label = host ? host->findChild<QLabel *>(QStringLiteral("toastMessage")) : nullptr;
        return label && host->isVisible() ? label->text() : QString();
    }
};

struct KeychainWorld
{
    TemporaryHome home;
    TestEnvironment environment{Language::chinese};
    SystemTheme theme{false};
    Look look{theme};
    Look *previousLook = Look::setShared(&look);
    StandInHost host;
    QTemporaryDir keys;
    const QString files = keys.path() + QStringLiteral("/Keychain");

    ~KeychainWorld()
    {
        Look::setShared(previousLook);
        QApplication::setPalette(QPalette());
    }

    SavedHost saved() const
    {
        SavedHost entry;
        entry.pairing = host.pairing();
        entry.alias = QStringLiteral("studio");
        return entry;
    }
    QByteArray book() const
    {
        HostBook book;
        book.hosts = {saved()};
        book.selected = saved().id();
        return QJsonDocument(book.toJson()).toJson(QJsonDocument::Compact);
    }
};
} // namespace

class TestKeychainAtStartOnDisplay : public QObject
{
    Q_OBJECT

public:
    // Before the application object: nothing in the process has looked at
    // a session bus yet.
    static void initMain() { g_bus = SessionBusOfItsOwn::start(); }

private slots:
    void initTestCase() { QVERIFY2(g_bus, "the test's session bus did not start"); }

    void theSavedHostsAppearOnceTheKeyringAnswers_data()
    {
        QTest::addColumn<int>("lateBy");
        QTest::addColumn<int>("failing");
        QTest::addColumn<int>("patience");
        QTest::addColumn<QString>("error");
        QTest::newRow("answers late") << 800 << 0 << 10000 << QString();
        QTest::newRow("answers after the window stopped waiting")
            << 1500 << 0 << 1000 << QStringLiteral("系统密钥环没有回应，正在重试…");
        QTest::newRow("answers with an error")
            << 0 << 3 << 10000 << QStringLiteral("系统密钥环出错，正在重试…");
    }
    void theSavedHostsAppearOnceTheKeyringAnswers()
    {
        QFETCH(int, lateBy);
        QFETCH(int, failing);
        QFETCH(int, patience);
        QFETCH(QString, error);
        KeychainWorld world;
        StandInSecretService secrets;
        QVERIFY(secrets.registered());
        secrets.put(HostBook::keychainService, HostBook::keychainAccount, world.book());
        secrets.lateBy = lateBy;
        secrets.failingLookups = failing;

        Run run(world.files, std::chrono::milliseconds(patience));
        QVERIFY(QTest::qWaitForWindowExposed(run.window(), 30000));
        QVERIFY(run.seen.readingShown);
        if (!error.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(run.seen.errors.contains(error), 30000);
            QVERIFY(run.window()->grab().save(renders() + QStringLiteral("/keychain-reading-error.png")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(run.desktop() != nullptr, 30000);
        QCOMPARE(run.desktop()->host().id(), world.saved().id());
        QVERIFY(!run.seen.contents.contains(MainWindow::Content::firstRun));
        QCOMPARE(run.seen.errors, error.isEmpty() ? QStringList() : QStringList{error});
        QVERIFY(!run.app->workspace().loadError());
        // The Secret Service stays the store of the run.
        QVERIFY(!run.keychain->privateFileFolder());
        QVERIFY(!QDir(world.files).exists());
        QVERIFY(!run.notice() || run.noticeText().isEmpty());
    }

    void withoutASecretServiceEveryRunSaysTheFilesAreUsed()
    {
        KeychainWorld world;
        for (int start = 0; start < 2; ++start) {
            Run run(world.files, 10s);
            QVERIFY(QTest::qWaitForWindowExposed(run.window(), 30000));
            QTRY_COMPARE_WITH_TIMEOUT(run.noticeText(), keychainnotice::text(world.files), 30000);
            QCOMPARE(run.keychain->privateFileFolder(), std::optional<QString>(world.files));
            QTRY_VERIFY_WITH_TIMEOUT(run.app->workspace().ready(), 30000);
            if (start == 0) {
                // Nothing saved yet: the first-run screen, and a host paired
                // now is kept in the files.
                QTRY_COMPARE(run.app->chat()->content(), MainWindow::Content::firstRun);
                await(
                    run.app->workspace().pair(world.host.pairing(), QStringLiteral("studio"), std::nullopt));
                QTRY_VERIFY_WITH_TIMEOUT(run.desktop() != nullptr, 30000);
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(run.desktop() != nullptr, 30000);
                QCOMPARE(run.desktop()->host().pairing, world.host.pairing());
            }
        }
    }

    // Without any session bus nothing is asked: the hosts saved in the files
    // are read as the application is made, before the window is shown or an
    // event is handled, and the saved host opens without the first-run
    // screen; the window tells where the secrets are kept.
    void withoutASessionBusTheSavedHostsAreReadAtOnce()
    {
        KeychainWorld world;
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const auto restoreBus = qScopeGuard([&bus] { qputenv("DBUS_SESSION_BUS_ADDRESS", bus); });
        Keychain::privateFiles(world.files)
            ->set(HostBook::keychainService, HostBook::keychainAccount, world.book());

        Run run(world.files, 10s);
        QCOMPARE(run.keychain->privateFileFolder(), std::optional<QString>(world.files));
        QCOMPARE(run.app->workspace().book().selected, std::optional<QString>(world.saved().id()));
        QVERIFY(!run.app->workspace().loadError());
        QVERIFY(QTest::qWaitForWindowExposed(run.window(), 30000));
        QTRY_VERIFY_WITH_TIMEOUT(run.desktop() != nullptr, 30000);
        QCOMPARE(run.desktop()->host().id(), world.saved().id());
        QVERIFY(!run.seen.contents.contains(MainWindow::Content::firstRun));
        QVERIFY(run.seen.errors.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(run.noticeText(), keychainnotice::text(world.files), 30000);
    }

    void theHostsKeptInTheFilesOpenWithAKeyringAndMoveIntoIt()
    {
        KeychainWorld world;
        Keychain::privateFiles(world.files)
            ->set(HostBook::keychainService, HostBook::keychainAccount, world.book());
        StandInSecretService secrets;
        QVERIFY(secrets.registered());
        {
            Run run(world.files, 10s);
            QVERIFY(QTest::qWaitForWindowExposed(run.window(), 30000));
            QTRY_VERIFY_WITH_TIMEOUT(run.desktop() != nullptr, 30000);
            QCOMPARE(run.desktop()->host().id(), world.saved().id());
            QVERIFY(!run.seen.contents.contains(MainWindow::Content::firstRun));
            QVERIFY(run.seen.errors.isEmpty());
            QVERIFY(!run.keychain->privateFileFolder());
            QTRY_VERIFY_WITH_TIMEOUT(!run.keychain->writing(), 30000);
            // The keyring holds the book (as the window may have saved it
            // again since), and the next run finds the host there alone.
            QVERIFY(secrets.secret(HostBook::keychainService, HostBook::keychainAccount));
            QCOMPARE(Keychain::privateFiles(world.files)
                         ->get(HostBook::keychainService, HostBook::keychainAccount),
                     std::nullopt);
            QVERIFY(!run.notice() || run.noticeText().isEmpty());
        }

        Run next(world.files, 10s);
        QVERIFY(QTest::qWaitForWindowExposed(next.window(), 30000));
        QTRY_VERIFY_WITH_TIMEOUT(next.desktop() != nullptr, 30000);
        QCOMPARE(next.desktop()->host().id(), world.saved().id());
    }

    void aHostPairedWhileTheKeyringRefusesAWriteIsKeptThere()
    {
        KeychainWorld world;
        StandInSecretService secrets;
        QVERIFY(secrets.registered());
        {
            Run run(world.files, 10s);
            QVERIFY(QTest::qWaitForWindowExposed(run.window(), 30000));
            QTRY_VERIFY_WITH_TIMEOUT(run.app->workspace().ready(), 30000);
            QCOMPARE(run.app->chat()->content(), MainWindow::Content::firstRun);
            secrets.failingStores = 1;
            await(run.app->workspace().pair(world.host.pairing(), QStringLiteral("studio"), std::nullopt));
            QTRY_VERIFY_WITH_TIMEOUT(run.desktop() != nullptr, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(run.noticeText(), keychainnotice::troubleText(), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(secrets.secret(HostBook::keychainService, HostBook::keychainAccount),
                                     30000);
            QTRY_VERIFY_WITH_TIMEOUT(!run.keychain->trouble(), 30000);
            QVERIFY(secrets.stores >= 2);
        }
        QVERIFY(!QDir(world.files).exists());

        Run next(world.files, 10s);
        QVERIFY(QTest::qWaitForWindowExposed(next.window(), 30000));
        QTRY_VERIFY_WITH_TIMEOUT(next.desktop() != nullptr, 30000);
        QCOMPARE(next.desktop()->host().pairing, world.host.pairing());
        QVERIFY(!next.seen.contents.contains(MainWindow::Content::firstRun));
    }
};

} // namespace testkeychainatstartondisplay

QTEST_MAIN(testkeychainatstartondisplay::TestKeychainAtStartOnDisplay)
#include "TestKeychainAtStartOnDisplay.moc"

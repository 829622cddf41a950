// Where secrets fall back to private files, the window says so once, naming
// the folder; a keychain that keeps them elsewhere says nothing. Renders of
// the notice in both appearances are saved under the build folder's
// "renders/app".
#include "SharedLook.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "app/KeychainNotice.h"
#include "ui-kit/Toasts.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Holds one test's temporary home, Chinese-language environment and shared look; the application
// is made only by open, so a test can install its keychain before that.
struct NoticeWorld
{
    TemporaryHome home;
    TestEnvironment environment{Language::chinese};
    SharedLook look{environment.defaults()};
    std::unique_ptr<Application> app;

    ~NoticeWorld() { app.reset(); }

    QMainWindow *open()
    {
        // The application shares the environment's defaults, so a second open in the same world
        // sees what the first one recorded there.
        app = std::make_unique<Application>(environment.defaults());
        app->setStartsMonitor(false);
        app->open(QStringLiteral("chat"));
        // A fixed size gives the renders and the bottom-edge check below the same geometry on
        // every run.
        app->chatWindow()->resize(1100, 720);
        return app->chatWindow();
    }
    ToastHost *notice() const
    {
        // Null when there is no application or window yet, or when the window made no notice; the
        // tests read null as the window saying nothing.
        return app && app->chatWindow()
                   ? app->chatWindow()->findChild<ToastHost *>(QStringLiteral("keychainNotice"))
                   : nullptr;
    }
};

// The shared keychain for one scope.
class SharedKeychain final
{
public:
    // Installs the given keychain as the shared one and keeps the one it replaced, which the
    // destructor puts back; the keychain passed in must outlive this object.
    explicit SharedKeychain(Keychain &keychain) : m_previous(Keychain::setShared(&keychain)) {}
    ~SharedKeychain() { Keychain::setShared(m_previous); }
    Q_DISABLE_COPY_MOVE(SharedKeychain)

private:
    Keychain *m_previous;
};
} // namespace

class TestKeychainNotice : public QObject
{
    Q_OBJECT

    static QString folder()
    {
        const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/app");
        QDir().mkpath(path);
        return QDir(path).absolutePath();
    }

private slots:
    void filesAreNamedOnceOverTheWindow()
    {
        NoticeWorld world;
        QTemporaryDir keys;
        const QString place = keys.path() + QStringLiteral("/Keychain");
        // The folder is named inside the temporary directory, so it vanishes with it after the
        // test.
        auto files = Keychain::privateFiles(place);
        SharedKeychain shared(*files);

        // The keychain is shared before the application exists, so the window is built knowing its
        // secrets fall back to files.
        QMainWindow *window = world.open();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ToastHost *notice = world.notice();
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible());
        auto *message = notice->findChild<QLabel *>(QStringLiteral("relayToastMessage"));
        QVERIFY(message);
        QCOMPARE(message->text(), keychainnotice::text(place));
        QVERIFY(message->text().contains(QDir::toNativeSeparators(place)));
        QVERIFY(notice->geometry().bottom() <= window->height());
        for (const bool dark : {false, true}) {
            world.look.theme.setDark(dark);
            // Lets the theme change reach the window before it is grabbed, so each render shows
            // its own appearance.
            QCoreApplication::processEvents();
            QVERIFY(window->grab().save(
                folder() + (dark ? u"/keychain-notice-dark.png"_qs : u"/keychain-notice-light.png"_qs)));
        }
        world.look.theme.setDark(false);

        // The next start says nothing more.
        world.app.reset();
        // Same defaults as before: the first showing was recorded there, so the notice is no
        // longer due.
        world.open();
        QVERIFY(!world.notice());
        QVERIFY(!keychainnotice::due(*files, world.environment.defaults()));
    }

    void aKeychainThatKeepsNoFilesSaysNothing()
    {
        NoticeWorld world;
        // The test environment's keychain keeps its secrets in memory.
        QVERIFY(!world.environment.keychain().privateFileFolder());
        world.open();
        QVERIFY(QTest::qWaitForWindowExposed(world.app->chatWindow()));
        QVERIFY(!world.notice());
    }
};

QTEST_MAIN(TestKeychainNotice)
#include "TestKeychainNotice.moc"

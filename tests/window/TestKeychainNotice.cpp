// Where secrets are kept in private files (no Secret Service on the session
// bus), the window says so in every run, naming the folder, once the run's
// store is known; a keychain that keeps them elsewhere says nothing. Writes
// the keychain does not take are told over the window each time they start
// failing. Renders of the notice in both appearances are saved under the
// build folder's "renders/app".
#include "SharedLook.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "window/KeychainNotice.h"
#include "ui-kit/Toasts.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

namespace testkeychainnotice {

namespace {
struct NoticeWorld
{
    TemporaryHome home;
    TestEnvironment environment{Language::chinese};
    SharedLook look;
    std::unique_ptr<Application> app;

    ~NoticeWorld() { app.reset(); }

    QMainWindow *open()
    {
        app = std::make_unique<Application>();
        app->setStartsMonitor(false);
        app->open(QStringLiteral("chat"));
        app->chatWindow()->resize(1100, 720);
        return app->chatWindow();
    }
    ToastHost *notice() const
    {
        return app && app->chatWindow()
                   ? app->chatWindow()->findChild<ToastHost *>(QStringLiteral("keychainNotice"))
                   : nullptr;
    }
};

// The shared keychain for one scope.
class SharedKeychain final
{
public:
    explicit SharedKeychain(Keychain &keychain) : m_previous(Keychain::setShared(&keychain)) {}
    ~SharedKeychain() { Keychain::setShared(m_previous); }
    Q_DISABLE_COPY_MOVE(SharedKeychain)

private:
    Keychain *m_previous;
};

// A keychain in memory whose writes fail while the test says so.
class TroubledKeychain final : public Keychain
{
public:
    std::optional<QByteArray> get(const QString &service, const QString &account) override
    {
        return m_items->get(service, account);
    }
    void set(const QString &service, const QString &account, const QByteArray &secret) override
    {
        m_items->set(service, account, secret);
    }
    void remove(const QString &service, const QString &account) override
    {
        m_items->remove(service, account);
    }
    std::optional<QString> trouble() const override { return m_trouble; }
    KeychainSignals *notifier() override { return &m_signals; }
    void setTrouble(std::optional<QString> trouble)
    {
        m_trouble = std::move(trouble);
        emit m_signals.changed();
    }

private:
    std::unique_ptr<Keychain> m_items = Keychain::inMemory();
    std::optional<QString> m_trouble;
    KeychainSignals m_signals;
};

// A keychain of private files in a folder of its own, the shared one for
// one scope.
struct PrivateFiles
{
    QTemporaryDir keys;
    const QString place = keys.path() + QStringLiteral("/Keychain");
    std::unique_ptr<Keychain> files = Keychain::privateFiles(place);
    SharedKeychain shared{*files};
};

QLabel *noticeText(ToastHost *notice)
{
    return notice ? notice->findChild<QLabel *>(QStringLiteral("toastMessage")) : nullptr;
}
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
    void filesAreNamedOverTheWindowInEveryRun()
    {
        NoticeWorld world;
        PrivateFiles keychain;
        const QString &place = keychain.place;

        QMainWindow *window = world.open();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(world.notice());
        ToastHost *notice = world.notice();
        QTRY_VERIFY(notice->isVisible());
        QLabel *message = noticeText(notice);
        QVERIFY(message);
        QCOMPARE(message->text(), keychainnotice::text(place));
        QVERIFY(message->text().contains(QDir::toNativeSeparators(place)));
        QVERIFY(notice->geometry().bottom() <= window->height());
        for (const bool dark : {false, true}) {
            world.look.theme.setDark(dark);
            QCoreApplication::processEvents();
            QVERIFY(window->grab().save(
                folder() + (dark ? u"/keychain-notice-dark.png"_qs : u"/keychain-notice-light.png"_qs)));
        }
        world.look.theme.setDark(false);

        // The next run keeps them in files too, and says so again.
        world.app.reset();
        world.open();
        QTRY_VERIFY(world.notice() && world.notice()->isVisible());
        QCOMPARE(noticeText(world.notice())->text(), keychainnotice::text(place));
    }

    // The notice comes over the window's content once it is on screen: the
    // window's first frame is drawn without it.
    void theNoticeComesAfterTheFirstFrame()
    {
        NoticeWorld world;
        PrivateFiles keychain;
        world.open();
        QVERIFY(!world.notice());
        std::optional<bool> inFirstFrame;
        connect(world.app->chat(), &MainWindow::firstFramePainted, this,
                [&] { inFirstFrame = world.notice() != nullptr; });
        QTRY_VERIFY(inFirstFrame.has_value());
        QVERIFY(!*inFirstFrame);
        QTRY_VERIFY(world.notice() && world.notice()->isVisible());
        QCOMPARE(noticeText(world.notice())->text(), keychainnotice::text(keychain.place));
    }

    // The run's store is chosen after the window opened (the session bus is
    // asked on a thread of its own); the notice comes once it is known.
    void theNoticeWaitsForTheRunsStore()
    {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        NoticeWorld world;
        QTemporaryDir keys;
        const QString place = keys.path() + QStringLiteral("/Keychain");
        auto session = Keychain::forSession(place);
        SharedKeychain shared(*session);

        world.open();
        QTRY_VERIFY(world.notice() && world.notice()->isVisible());
        QCOMPARE(noticeText(world.notice())->text(), keychainnotice::text(place));
        if (!bus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    }

    void writesTheKeychainDoesNotTakeAreToldEachTimeTheyStartFailing()
    {
        NoticeWorld world;
        TroubledKeychain keychain;
        SharedKeychain shared(keychain);
        QMainWindow *window = world.open();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(!world.notice());

        keychain.setTrouble(QStringLiteral("no answer"));
        QTRY_VERIFY(world.notice() && world.notice()->isVisible());
        ToastHost *notice = world.notice();
        QCOMPARE(noticeText(notice)->text(), keychainnotice::troubleText());
        const auto first = notice->shownId();
        // Still failing: not told again.
        keychain.setTrouble(QStringLiteral("another error"));
        QCOMPARE(notice->shownId(), first);
        // Taken, then failing again: told again.
        keychain.setTrouble(std::nullopt);
        keychain.setTrouble(QStringLiteral("no answer"));
        QVERIFY(notice->shownId() != first);
        QCOMPARE(noticeText(notice)->text(), keychainnotice::troubleText());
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

} // namespace testkeychainnotice

QTEST_MAIN(testkeychainnotice::TestKeychainNotice)
#include "TestKeychainNotice.moc"

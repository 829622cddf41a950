// This computer's host saved under another spelling of the local host
// server's address (a trailing "/", "localhost"), in the window as main
// builds it: the footer's account menu does not offer to connect this
// computer, which is the host already shown, and diagnostics names the way
// "这台电脑" and offers the host update, as the settings screen does. A host
// on another port is another computer's for all of them.
#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "window/core/SheetKinds.h"
#include "pairing/DiagnosticsView.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

namespace testthiscomputershost {

namespace {
struct LocalHome
{
    TemporaryHome home;
};

// The stand-in host answers where this computer's host server would, when
// `local`; otherwise the local host server is elsewhere.
struct SpelledWorld : LocalHome, ApplicationWorld
{
    explicit SpelledWorld(bool local) : ApplicationWorld({StandInHost::Options{}})
    {
        home.setPort(local ? host.port() : host.port() + 1);
    }

    bool start(const QString &address)
    {
        if (!QTest::qWaitFor([&] { return workspace().ready(); }, 30000))
            return false;
        await(workspace().pair(Pairing(QUrl(address), host.pairing().token), QStringLiteral("desk"),
                               std::nullopt));
        await(workspace().sync(true));
        app->open(QStringLiteral("chat"));
        QMainWindow *window = app->chatWindow();
        window->resize(1200, 800);
        window->activateWindow();
        return QTest::qWaitForWindowActive(window) &&
               QTest::qWaitFor([&] { return desktop() != nullptr; }, 10000);
    }
};
} // namespace

class TestThisComputersHost : public QObject
{
    Q_OBJECT

private slots:
    void everyScreenAgreesOnThisComputer_data()
    {
        QTest::addColumn<QString>("address"); // %1: the stand-in host's port
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("thisComputer");
        QTest::newRow("as the local address") << "http://127.0.0.1:%1" << true << true;
        QTest::newRow("with a trailing slash") << "http://127.0.0.1:%1/" << true << true;
        QTest::newRow("as localhost") << "http://localhost:%1" << true << true;
        QTest::newRow("another port than the local host server's")
            << "http://127.0.0.1:%1/" << false << false;
    }
    void everyScreenAgreesOnThisComputer()
    {
        QFETCH(QString, address);
        QFETCH(bool, local);
        QFETCH(bool, thisComputer);
        SpelledWorld world(local);
        const QString spelled = address.arg(world.host.port());
        QVERIFY(world.start(spelled));
        QCOMPARE(world.desktop()->host().pairing.address, QUrl(spelled));
        QVERIFY(world.workspace().info().has_value());

        // The footer's account menu.
        QMenu *menu = appworld::openAccountMenu(world.app->chatWindow());
        QVERIFY(menu);
        bool offersConnectLocal = false;
        for (QAction *action : menu->actions())
            offersConnectLocal = offersConnectLocal || action->objectName() == u"connectLocal";
        QCOMPARE(offersConnectLocal, !thisComputer);
        menu->close();
        QTRY_VERIFY(!menu->isVisible());

        // Diagnostics, as the window opens it.
        world.desktop()->setSheet(SheetKind::diagnostics);
        DiagnosticsView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = world.app->chatWindow()->findChild<DiagnosticsView *>()) != nullptr,
                                 10000);
        auto *way = view->findChild<QLabel *>(QStringLiteral("diagnosticsConnection-value-0"));
        QVERIFY(way);
        QCOMPARE(way->text(), thisComputer ? QStringLiteral("这台电脑") : QStringLiteral("直连"));
        QCOMPARE(view->findChild<QWidget *>(QStringLiteral("diagnosticsHostService")) != nullptr,
                 thisComputer);
        QCOMPARE(view->findChild<QWidget *>(QStringLiteral("diagnosticsRequestUpdate"))->isVisible(),
                 thisComputer);
    }
};

} // namespace testthiscomputershost

QTEST_MAIN(testthiscomputershost::TestThisComputersHost)
#include "TestThisComputersHost.moc"

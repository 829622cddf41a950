// The diagnostics of a host paired through a relay, on a real X server under
// a window manager: the window's Help menu opens the sheet, and its paired
// devices are asked for through the relay, as every other request to that
// host is, so the sheet lists them instead of a failure.
#include "../relay/RelayFixture.h"
#include "ApplicationWorld.h"
#include "OnlyRelays.h"
#include "host-client/HostClient.h"
#include "pairing/DiagnosticsView.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

namespace testrelayeddiagnosticsondisplay {

namespace {
// The stand-in relay, the only one this process knows, before the
// application makes its relay transport.
struct RelayFirst
{
    StandInRelay relay;
    OnlyRelays onlyRelays{relay.base().toString().toUtf8()};
};

// The application with one host, registered with the relay and reached only
// through it.
struct RelayedWorld : RelayFirst, ApplicationWorld
{
    RelayedWorld() : ApplicationWorld({sealedHostOptions(relay.base(), false)}) {}

    // Pairs the host through the relay as "far" and opens the window on it.
    std::optional<Pairing> start()
    {
        if (!QTest::qWaitFor([&] { return workspace().ready(); }, 30000))
            return std::nullopt;
        const Pairing pairing =
            pairThroughRelay(host, relay, HostClient::transport(), QStringLiteral("Test Desktop"));
        await(workspace().pair(pairing, QStringLiteral("far"), std::nullopt));
        await(workspace().sync(true));
        app->open(QStringLiteral("chat"));
        QMainWindow *window = app->chatWindow();
        window->resize(1200, 800);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window) ||
            !QTest::qWaitFor([&] { return desktop() != nullptr; }, 10000))
            return std::nullopt;
        return pairing;
    }
};

QString relayedValue(QWidget *view, const QString &card, int row)
{
    auto *label = view->findChild<QLabel *>(card + QStringLiteral("-value-") + QString::number(row));
    return label ? label->text() : QString();
}
} // namespace

class TestRelayedDiagnosticsOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    void aRelayedHostsDevicesAreAskedForThroughTheRelay()
    {
        RelayedWorld world;
        const std::optional<Pairing> pairing = world.start();
        QVERIFY(pairing && pairing->relay);
        QCOMPARE(world.workspace().selected()->pairing, *pairing);
        // A phone paired with the host too, beside this computer.
        world.host.call("POST", QStringLiteral("pair?action=exchange&name=Lin%20iPhone"));
        const QString hostID = pairing->relay->hostID;
        const int forwardedBefore = world.relay.forwarded(hostID);

        // Help → 诊断… by keyboard, as a person opens it.
        QMainWindow *window = world.app->chatWindow();
        QMenu *help = window->menuBar()->findChild<QMenu *>(QStringLiteral("menuHelp"));
        QVERIFY(help);
        help->popup(window->mapToGlobal(QPoint(40, 10)));
        QTRY_VERIFY_WITH_TIMEOUT(help->isVisible(), 10000);
        QTest::keyClick(help, Qt::Key_Down);
        QTest::keyClick(help, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional(SheetKind::diagnostics), 10000);
        DiagnosticsView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = window->findChild<DiagnosticsView *>()) != nullptr, 10000);
        QDialog *slot = window->findChild<QDialog *>(QStringLiteral("sheet-diagnostics"));
        QVERIFY(slot);
        QVERIFY(QTest::qWaitForWindowExposed(slot));
        // Reached through the relay, not as this computer nor straight.
        const QString way = relayedValue(view, QStringLiteral("diagnosticsConnection"), 0);
        QVERIFY2(way != u"这台电脑" && way != u"直连", qPrintable(way));

        // The devices come in through the relay: no failure, both listed.
        QTRY_VERIFY_WITH_TIMEOUT(view->devices().has_value() || view->devicesError().has_value(), 30000);
        QVERIFY2(!view->devicesError(), qPrintable(view->devicesError().value_or(QString())));
        QStringList names;
        for (const PairedDevice &device : *view->devices())
            names << device.name;
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Lin iPhone"), QStringLiteral("Test Desktop")}));
        QVERIFY(world.relay.forwarded(hostID) > forwardedBefore);
        // And the sheet shows them, one line each, as a person reads them.
        QTRY_VERIFY_WITH_TIMEOUT(!relayedValue(view, QStringLiteral("diagnosticsDevices"), 1).isEmpty(),
                                 10000);
        QVERIFY(!view->findChild<QWidget *>(QStringLiteral("diagnosticsDevices-empty")));
        auto *firstDevice = view->findChild<QLabel *>(QStringLiteral("diagnosticsDevices-value-0"));
        QVERIFY(firstDevice && firstDevice->isVisible());
        QVERIFY(!view->findChild<QWidget *>(QStringLiteral("diagnosticsHostService")));

        // Reloading asks the relay again and keeps the list.
        const int forwardedAfter = world.relay.forwarded(hostID);
        QSignalSpy loaded(view, &DiagnosticsView::devicesLoaded);
        QTest::mouseClick(view->findChild<QWidget *>(QStringLiteral("diagnosticsReload")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
        QVERIFY(!view->devicesError());
        QCOMPARE(view->devices()->size(), 2);
        QVERIFY(world.relay.forwarded(hostID) > forwardedAfter);
    }
};

} // namespace testrelayeddiagnosticsondisplay

QTEST_MAIN(testrelayeddiagnosticsondisplay::TestRelayedDiagnosticsOnDisplay)
#include "TestRelayedDiagnosticsOnDisplay.moc"

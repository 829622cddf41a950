// Pairing in the application as main builds it (Application and its screens)
// against two stand-in hosts, the second reached only through the stand-in
// relay:
// - the second host's pairing link, pasted into the form the Window menu
//   opens, is redeemed, stored, selected, kept across a restart and reached
//   sealed through the relay; pasted again, the spent link shows the
//   redemption's message;
// - a direct host's typed pairing token is exchanged for a device token and
//   stored, and removing the host revokes that device on the host;
// - the remote-access window shows the pairing screens' wizard.
#include "../relay/RelayFixture.h"
#include "Await.h"
#include "OnlyRelays.h"
#include "SharedHaptics.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/core/SheetKinds.h"
#include "window/MiddleView.h"
#include "host-service/HostInvites.h"
#include "pairing/DiagnosticsView.h"
#include "pairing/HostPairingView.h"
#include "pairing/core/RelayInvite.h"
#include "pairing/RemoteWizardView.h"
#include "relay/RelayTransport.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Look.h"
#include "workspace/Workspace.h"

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace testpairingendtoend {

namespace {
struct PairingWorld
{
    TemporaryHome home;
    TestEnvironment environment{Language::chinese};
    Look look;
    Look *previousLook = Look::setShared(&look);
    StandInRelay relay;
    // The stand-in relay is the only one this process knows.
    OnlyRelays onlyRelays{relay.base().toString().toUtf8()};
    StandInHost direct;
    StandInHost relayed{sealedHostOptions(relay.base(), false)};
    std::unique_ptr<Application> app;

    PairingWorld() { launch(); }
    ~PairingWorld()
    {
        app.reset();
        Look::setShared(previousLook);
        QApplication::setPalette(QPalette());
    }
    Q_DISABLE_COPY_MOVE(PairingWorld)

    void launch()
    {
        app = std::make_unique<Application>();
        app->setStartsMonitor(false);
    }
    Workspace &workspace() { return app->workspace(); }
    MiddleView *desktop() { return app->chat() ? app->chat()->middleView() : nullptr; }

    // The workspace restored, the direct host paired with its own token and
    // the window shown.
    bool start()
    {
        if (!QTest::qWaitFor([&] { return workspace().ready(); }, 30000))
            return false;
        await(workspace().pair(direct.pairing(), QStringLiteral("desk"), std::nullopt));
        return open();
    }
    bool open()
    {
        app->open(QStringLiteral("chat"));
        app->chatWindow()->resize(1200, 800);
        return QTest::qWaitFor([&] { return desktop() != nullptr; }, 30000);
    }

    // The link the second host hands out, as the remote-access window builds it.
    QString link()
    {
        const QJsonObject created = relayed.call("POST", QStringLiteral("pair?action=create"));
        awaitRegistration(relay, created.value("hostID").toString());
        return HostInvites::inviteLink(created.value("relay").toString(), created.value("hostID").toString(),
                                       created.value("publicKey").toString(),
                                       created.value("invite").toString())
            ->toString(QUrl::FullyEncoded);
    }

    HostPairingView *form()
    {
        HostPairingView *view = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (top->isVisible() && (view = top->findChild<HostPairingView *>()))
                        return true;
                return false;
            },
            30000);
        return view;
    }
    bool formClosed()
    {
        return QTest::qWaitFor(
            [&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (top->isVisible() && top->findChild<HostPairingView *>())
                        return false;
                return true;
            },
            30000);
    }
    QAction *menuAction(const QString &name)
    {
        return app->chatWindow()->menuBar()->findChild<QAction *>(name);
    }
};

// Accepts "切换连接？" once it is asked.
bool acceptSwitch(HostPairingView &view)
{
    if (!QTest::qWaitFor([&] { return view.switchAlert() != nullptr; }, 30000))
        return false;
    QTest::mouseClick(view.switchAlert()->findChild<QPushButton *>(QStringLiteral("confirmSwitch")),
                      Qt::LeftButton);
    return true;
}
} // namespace

class TestPairingEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void aPastedLinkPairsAHostBehindTheRelay()
    {
        PairingWorld world;
        QVERIFY(world.start());
        const QString link = world.link();
        SharedHaptics haptics;
        // Whether the form played a result of this kind in its own scope.
        auto played = [&haptics](HapticKind kind) {
            return std::count_if(
                haptics.haptics.played().begin(), haptics.haptics.played().end(),
                [kind](const Haptics::Played &p) { return p.kind == kind && p.scope == u"pairing"; });
        };

        // The Window menu opens the form; the pasted link asks first, since
        // the direct host is selected.
        QAction *addHost = world.menuAction(QStringLiteral("commandAddHost"));
        QVERIFY(addHost);
        addHost->trigger();
        HostPairingView *form = world.form();
        QVERIFY(form);
        QPointer<HostPairingView> held(form);
        form->paste(link);
        QVERIFY(acceptSwitch(*form));
        QVERIFY2(world.formClosed(),
                 qPrintable(held ? held->form().error().value_or(u"no error"_qs) : u"gone"_qs));
        QCOMPARE(played(HapticKind::success), 1);
        const std::optional<SavedHost> selected = world.workspace().selected();
        QVERIFY(selected);
        QVERIFY(selected->pairing.relay);
        const QString hostID = selected->pairing.relay->hostID;
        QCOMPARE(selected->pairing.address.toString(),
                 world.relay.base().toString() + QStringLiteral("/h/") + hostID);
        QVERIFY(selected->pairing.token.startsWith(QStringLiteral("vdt_")));
        QCOMPARE(world.workspace().book().hosts.size(), 2);
        // The host lists this computer among its devices.
        QCOMPARE(world.relayed.call("GET", QStringLiteral("pair")).value("devices").toArray().size(), 1);

        // Kept across a restart, and reached sealed through the relay.
        world.app.reset();
        world.launch();
        QVERIFY(QTest::qWaitFor([&] { return world.workspace().ready(); }, 30000));
        QCOMPARE(world.workspace().selected(), selected);
        const int forwarded = world.relay.forwarded(hostID);
        await(world.workspace().sync(true));
        QVERIFY(world.relay.forwarded(hostID) > forwarded);
        QVERIFY(world.open());

        // The same link again: spent on the host, so the form says so.
        world.desktop()->setSheet(SheetKind::add);
        form = world.form();
        QVERIFY(form);
        form->paste(link);
        QVERIFY(acceptSwitch(*form));
        QTRY_VERIFY_WITH_TIMEOUT(form->form().error().has_value(), 30000);
        QCOMPARE(*form->form().error(), QStringLiteral("配对码已使用或过期，请在主机上重新生成"));
        QVERIFY(form->findChild<ErrorLine *>(QStringLiteral("hostError"))->isVisible());
        QCOMPARE(world.workspace().selected(), selected);
        QCOMPARE(played(HapticKind::error), 1);
    }

    // The relay state the application builds is the one its relayed
    // requests go through: the workspace holds the application's own, the
    // measure a sealed exchange takes lands in the application's routes, and
    // the diagnostics sheet shows that very measure.
    void theApplicationsRelayStateCarriesItsRelayedRequests()
    {
        PairingWorld world;
        QVERIFY(world.start());
        const std::shared_ptr<RelayTransport> relay = world.app->relay();
        QVERIFY(relay);
        QCOMPARE(world.workspace().relay(), relay);
        const QString base = world.relay.base().toString(QUrl::FullyEncoded);
        QVERIFY(!relay->routes().measures().contains(base));

        const Pairing pairing = pairThroughRelay(world.relayed, world.relay, HostClient::transport());
        await(world.workspace().pair(pairing, QStringLiteral("far"), std::nullopt));
        await(world.workspace().sync(true));
        QCOMPARE(world.workspace().selected()->pairing, pairing);
        QVERIFY(world.relay.forwarded(pairing.relay->hostID) > 0);
        QVERIFY(relay->routes().measures().value(base).latency.has_value());
        QCOMPARE(relay->routes().current(*pairing.relay, pairing.address), std::optional<QUrl>(world.relay.base()));
        // What the sheet shows of the relay: the latency the routes held
        // when it looked (the sheet's own requests may measure again).
        const auto shownLatency = [&relay, &base] {
            const std::optional<double> latency = relay->routes().measures().value(base).latency;
            return latency ? QString::number(qRound64(*latency * 1000)) + QStringLiteral(" 毫秒") : QString();
        };
        const QString before = shownLatency();

        world.desktop()->setSheet(SheetKind::diagnostics);
        DiagnosticsView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = world.app->chatWindow()->findChild<DiagnosticsView *>()) != nullptr,
                                 10000);
        const auto relayRow = [view] {
            auto *label = view->findChild<QLabel *>(QStringLiteral("diagnosticsRelays-value-0"));
            return label ? label->text() : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(relayRow().startsWith(before) || relayRow().startsWith(shownLatency()), 10000);
        // The sheet asks for the host's devices through the relay too, and
        // lists this computer; the request ends before the world does.
        QTRY_VERIFY_WITH_TIMEOUT(view->devices().has_value() || view->devicesError().has_value(), 30000);
        QVERIFY2(!view->devicesError(), qPrintable(view->devicesError().value_or(QString())));
        QCOMPARE(view->devices()->size(), 1);
    }

    // A link from another computer names a relay this client has never
    // heard of: the invite is redeemed there, and the host is reached there
    // from then on, also after a restart.
    void aLinkThroughAnUnknownRelayPairsAndReachesItsHost()
    {
        PairingWorld world;
        QVERIFY(world.start());
        StandInRelay elsewhere;
        StandInHost far{sealedHostOptions(elsewhere.base(), false)};
        const QJsonObject created = far.call("POST", QStringLiteral("pair?action=create"));
        const QString hostID = created.value("hostID").toString();
        awaitRegistration(elsewhere, hostID);
        const QString link = HostInvites::inviteLink(created.value("relay").toString(), hostID,
                                                     created.value("publicKey").toString(),
                                                     created.value("invite").toString())
                                 ->toString(QUrl::FullyEncoded);
        QCOMPARE(RelayInvite::parse(link)->relay.base, elsewhere.base());

        world.desktop()->setSheet(SheetKind::add);
        HostPairingView *form = world.form();
        QVERIFY(form);
        QPointer<HostPairingView> held(form);
        form->paste(link);
        QVERIFY(acceptSwitch(*form));
        QVERIFY2(world.formClosed(),
                 qPrintable(held ? held->form().error().value_or(u"no error"_qs) : u"gone"_qs));
        const std::optional<SavedHost> selected = world.workspace().selected();
        QVERIFY(selected && selected->pairing.relay);
        QCOMPARE(selected->pairing.address.toString(), elsewhere.base().toString() + QStringLiteral("/h/") + hostID);
        QCOMPARE(far.call("GET", QStringLiteral("pair")).value("devices").toArray().size(), 1);
        // Redeemed and checked through the link's relay.
        QVERIFY(elsewhere.forwarded(hostID) >= 2);

        world.app.reset();
        world.launch();
        QVERIFY(QTest::qWaitFor([&] { return world.workspace().ready(); }, 30000));
        QCOMPARE(world.workspace().selected(), selected);
        const int forwarded = elsewhere.forwarded(hostID);
        await(world.workspace().sync(true));
        QVERIFY(elsewhere.forwarded(hostID) > forwarded);
        QVERIFY(world.workspace().info().has_value());
    }

    // A link whose relay cannot be reached says so in the form, which stays
    // open with nothing stored.
    void aLinkWhoseRelayDoesNotAnswerSaysWhy()
    {
        PairingWorld world;
        QVERIFY(world.start());
        QString link;
        QUrl goneBase;
        {
            StandInRelay gone;
            goneBase = gone.base();
            StandInHost far{sealedHostOptions(gone.base(), false)};
            const QJsonObject created = far.call("POST", QStringLiteral("pair?action=create"));
            link = HostInvites::inviteLink(created.value("relay").toString(), created.value("hostID").toString(),
                                           created.value("publicKey").toString(), created.value("invite").toString())
                       ->toString(QUrl::FullyEncoded);
        }
        const std::optional<SavedHost> before = world.workspace().selected();
        world.desktop()->setSheet(SheetKind::add);
        HostPairingView *form = world.form();
        QVERIFY(form);
        form->paste(link);
        QVERIFY(acceptSwitch(*form));
        QTRY_VERIFY_WITH_TIMEOUT(!form->form().busy(), 90000);
        // It names the relay that did not answer, and the transport's reason.
        const QString shown = form->form().error().value_or(QString());
        const QString lead = QStringLiteral("连不上配对链接中的中继 127.0.0.1:%1：").arg(goneBase.port());
        QVERIFY2(shown.startsWith(lead) && shown.size() > lead.size(), qPrintable(shown));
        QVERIFY(form->findChild<ErrorLine *>(QStringLiteral("hostError"))->isVisible());
        QCOMPARE(world.workspace().selected(), before);
        QCOMPARE(world.workspace().book().hosts.size(), 1);
    }

    void aTypedTokenIsExchangedAndRemovalRevokesTheDevice()
    {
        PairingWorld world;
        QVERIFY(world.start());
        QVERIFY(!world.workspace().selected()->pairing.token.startsWith(QStringLiteral("vdt_")));

        // The host's own token typed into the selected host's settings is
        // traded for a device token of this computer.
        world.desktop()->setSheet(SheetKind::manage);
        HostPairingView *form = world.form();
        QVERIFY(form);
        auto *token = form->findChild<QLineEdit *>(QStringLiteral("hostToken"));
        QVERIFY(token->isVisible());
        QTest::keyClicks(token, QString::fromUtf8(world.direct.token()));
        QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("saveHost")), Qt::LeftButton);
        QVERIFY(world.formClosed());
        QTRY_VERIFY_WITH_TIMEOUT(
            world.workspace().selected()->pairing.token.startsWith(QStringLiteral("vdt_")), 30000);
        const QJsonArray devices =
            world.direct.call("GET", QStringLiteral("pair")).value("devices").toArray();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices.first().toObject().value("name").toString(), pairedDeviceName());
        QCOMPARE(world.workspace().selected()->alias, QStringLiteral("desk"));

        // Removing the host from this device revokes the device on the host.
        world.desktop()->setSheet(SheetKind::manage);
        form = world.form();
        QVERIFY(form);
        QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("removeHost")), Qt::LeftButton);
        QVERIFY(form->removalConfirmation());
        QTest::mouseClick(
            form->removalConfirmation()->findChild<QPushButton *>(QStringLiteral("confirmRemove")),
            Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!world.workspace().selected(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            world.direct.call("GET", QStringLiteral("pair")).value("devices").toArray().size(), 0, 30000);
    }

    void theRemoteWindowShowsTheWizard()
    {
        PairingWorld world;
        // This computer's host is the direct one, found on its port.
        world.home.setPort(world.direct.port());
        QDir().mkpath(world.home.support() + QStringLiteral("/host-data"));
        QFile token(world.home.tokenFile());
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.write(world.direct.token());
        token.close();
        QVERIFY(world.start());
        world.app->open(QStringLiteral("remote"));
        RemoteWizardView *wizard = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (top->objectName() == u"remote" && (wizard = top->findChild<RemoteWizardView *>()))
                        return true;
                return false;
            },
            30000));
        // The window's silent setup connects this computer; the direct host
        // has no relay, so the window waits for one.
        QTRY_COMPARE_WITH_TIMEOUT(world.app->remote().step(), RemoteConnection::Step::connect, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!world.app->remote().busy(), 30000);
        QVERIFY(world.app->remote().wantsInvite());
        QTRY_VERIFY_WITH_TIMEOUT(wizard->findChild<QWidget *>(QStringLiteral("remoteWaiting")), 30000);

        // A change of state leaves the focused control and the column in place.
        wizard->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(wizard->window()));
        auto *retry = wizard->findChild<QWidget *>(QStringLiteral("remotePrimary"));
        QVERIFY(retry);
        retry->setFocus(Qt::TabFocusReason);
        QWidget *content = wizard->findChild<QScrollArea *>(QStringLiteral("remoteScroll"))->widget();
        world.app->remote().setMessage(QStringLiteral("中继暂时不可用"));
        QCoreApplication::processEvents();
        QCOMPARE(wizard->findChild<QScrollArea *>(QStringLiteral("remoteScroll"))->widget(), content);
        QCOMPARE(QApplication::focusWidget(), retry);
        QVERIFY(wizard->findChild<QWidget *>(QStringLiteral("remoteError"))->isVisible());
    }
};

} // namespace testpairingendtoend

QTEST_MAIN(testpairingendtoend::TestPairingEndToEnd)
#include "TestPairingEndToEnd.moc"

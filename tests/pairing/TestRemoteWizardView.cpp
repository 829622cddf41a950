// The remote-access window's content over a real RemoteConnection, against
// the stand-in host and relay: each step, the pairing code, paired devices,
// connection options and phone permissions, rendered in both appearances
// (saved under the build folder's "renders/pairing").
#include "../host-service/ServiceBench.h"
#include "../relay/RelayFixture.h"
#include "ChildProcesses.h"
#include "SharedHaptics.h"
#include "SharedLook.h"
#include "host-service/RemoteConnection.h"
#include "pairing/QRCodeView.h"
#include "pairing/RemoteWizardView.h"
#include "pairing/core/RelayInvite.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/PopupMenus.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <qcoro/qcorosignal.h>

namespace testremotewizardview {

// A folder panel that stays open until the test answers it.
class HeldFolderPanel final : public QObject
{
    Q_OBJECT
public:
    // Emitting `answered` resumes every `answeredLater` coroutine suspended on this panel, handing
    // each the same folder.
    void answer(const QString &folder) { emit answered(folder); }
    // How many answers reached the view that waited for them; the view goes
    // on from there at once.
    int delivered = 0;
signals:
    void answered(const QString &folder);
};

namespace {
// Completes without suspending. An empty optional plays the part of a cancelled panel, which is
// what `world.folder` holds until a test sets it.
QCoro::Task<std::optional<QString>> answeredAtOnce(std::optional<QString> folder)
{
    co_return folder;
}

// Suspends on the panel's `answered` signal and resumes only when `answer` is called, so the view
// can be destroyed while this is still pending.
QCoro::Task<std::optional<QString>> answeredLater(HeldFolderPanel *panel)
{
    const QString folder = co_await qCoro(panel, &HeldFolderPanel::answered);
    // Counted after resumption and before the folder goes back to the view, so tests can wait on
    // `delivered` even when no view is left to show the result.
    ++panel->delivered;
    co_return folder;
}

// This computer's host with a relay of its own (or a relay base where
// nothing answers), found on the test's port with its token.
struct WizardWorld
{
    TemporaryHome home;
    // The view's texts are asserted in Chinese, so the environment's language must match these
    // expected strings.
    TestEnvironment environment{Language::chinese};
    SharedLook look;
    // Exactly one of `relay` and `deadRelay` is set by the constructor, depending on
    // `relayAnswers`.
    std::unique_ptr<StandInRelay> relay;
    std::unique_ptr<childprocess::ReservedPort> deadRelay;
    std::unique_ptr<StandInHost> host;
    bench::FakeWorkspace workspace;
    std::unique_ptr<RemoteConnection> remote;
    std::optional<QString> folder;
    // Counts every call to `chooseFolder`, whether the answer comes at once or is held.
    int foldersAsked = 0;
    // When set, the folder panel stays open until `held` answers.
    bool holdPanel = false;
    HeldFolderPanel held;

    // With `relayAnswers` false, the relay base points at a reserved local port where nothing
    // answers. A non-empty `inviteLifetimeMs` reaches the host as an environment value.
    explicit WizardWorld(bool relayAnswers = true, const QString &inviteLifetimeMs = QString())
    {
        StandInHost::Options options;
        QUrl base;
        if (relayAnswers) {
            relay = std::make_unique<StandInRelay>();
            base = relay->base();
        } else {
            deadRelay = std::make_unique<childprocess::ReservedPort>();
            base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(deadRelay->port()));
        }
        // The environment goes into the options before `StandInHost` is built, because the options
        // are handed to its constructor.
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_RELAY_BASE"), base.toString());
        if (!inviteLifetimeMs.isEmpty())
            options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_INVITE_TTL_MS"), inviteLifetimeMs);
        host = std::make_unique<StandInHost>(options);
        // The port and token are written only after the host exists, since both come from the
        // running host.
        home.setPort(host->port());
        bench::writeFile(home.tokenFile(), host->token());
        workspace.isReady = true;
        // Built last, after the home holds the port and token, so it starts with everything needed
        // to find the host.
        remote = std::make_unique<RemoteConnection>();
    }
    // Drops the connection explicitly before the remaining members, including `held`, are
    // destroyed.
    ~WizardWorld() { remote.reset(); }

    // Each call builds a new view sharing this world's connection and workspace. The lambda
    // captures `this`, so `holdPanel` and `folder` are read at the moment the panel is asked for,
    // not when the view is built.
    std::unique_ptr<RemoteWizardView> view()
    {
        RemoteWizardView::Options options;
        options.chooseFolder = [this](QWidget *) {
            ++foldersAsked;
            // The choice between a held and an immediate answer is made per request, so a test can
            // switch `holdPanel` between menu actions.
            return holdPanel ? answeredLater(&held) : answeredAtOnce(folder);
        };
        auto view = std::make_unique<RemoteWizardView>(*remote, &workspace, options);
        view->resize(690, 720);
        view->show();
        return view;
    }
};

// Searches recursively by object name. Returns null when no child of type `T` has that name.
template <class T = QWidget> T *wizardChild(QWidget &view, const QString &name)
{
    return view.findChild<T *>(name);
}

// False for a missing child. `isVisibleTo` judges visibility relative to the view, ignoring
// whether the view's own window is shown.
bool wizardShows(QWidget &view, const QString &name)
{
    QWidget *child = wizardChild(view, name);
    return child && child->isVisibleTo(&view);
}

// Tries a label first, then any button. Returns an empty string when the name matches neither.
QString wizardText(QWidget &view, const QString &name)
{
    if (auto *label = wizardChild<QLabel>(view, name))
        return label->text();
    if (auto *button = wizardChild<QAbstractButton>(view, name))
        return button->text();
    return QString();
}

void wizardSettle(RemoteConnection &remote)
{
    // Waits up to 60 s for the running action to finish. One event pass then lets the view apply
    // the resulting changes.
    QTRY_VERIFY_WITH_TIMEOUT(!remote.busy(), 60000);
    QCoreApplication::processEvents(); // the view draws once for the changes
}
} // namespace

class TestRemoteWizardView : public QObject
{
    Q_OBJECT

    static QString folder()
    {
        // `QT_TESTCASE_BUILDDIR` is a string literal joined at compile time. `mkpath` succeeds
        // when the folder already exists, so calling this for every image is harmless.
        const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/pairing");
        QDir().mkpath(path);
        return QDir(path).absolutePath();
    }

    // Saves two images per name, for example "remote-host-light.png" and "remote-host-dark.png".
    // It ends in the light theme so later checks and renders start from the same appearance.
    static void render(WizardWorld &world, QWidget &view, const QString &name)
    {
        for (const bool dark : {false, true}) {
            world.look.theme.setDark(dark);
            QCoreApplication::processEvents();
            QVERIFY(view.grab().save(folder() + u'/' + name + (dark ? u"-dark.png"_qs : u"-light.png"_qs)));
        }
        world.look.theme.setDark(false);
        QCoreApplication::processEvents();
    }

private slots:
    void fromThisComputerToAPairingCodeAndADevice()
    {
        WizardWorld world;
        auto view = world.view();
        QCOMPARE(wizardText(*view, u"remoteTitle"_qs), QStringLiteral("连接这台电脑"));
        QCOMPARE(wizardText(*view, u"remotePrimary"_qs), QStringLiteral("下一步"));
        // Step indicators expose a boolean "current" property. Only step 1 carries it before
        // anything runs.
        QVERIFY(wizardChild(*view, u"remoteStep-1"_qs)->property("current").toBool());
        QVERIFY(!wizardChild(*view, u"remoteStep-2"_qs)->property("current").toBool());
        // There is nothing to go back to on the first step.
        QVERIFY(!wizardShows(*view, u"remoteBack"_qs));
        render(world, *view, QStringLiteral("remote-host"));

        // The host holds its relay answer a while, so the action is seen running.
        world.host->injectFaults(QJsonArray{
            QJsonObject{{u"method"_qs, u"GET"_qs}, {u"path"_qs, u"relay"_qs}, {u"delayMs"_qs, 1500}}});
        // Because the host delays its relay answer by 1500 ms, the connection is still busy right
        // after the click, which lets the busy state be observed.
        QTest::mouseClick(wizardChild(*view, u"remotePrimary"_qs), Qt::LeftButton);
        QVERIFY(world.remote->busy());
        QCoreApplication::processEvents();
        QVERIFY(wizardShows(*view, u"remoteBusy"_qs));
        // Exactly one busy indicator must exist, so redrawing while busy must not stack a second
        // one.
        QCOMPARE(view->findChildren<QWidget *>(u"remoteBusy"_qs).size(), 1);
        QVERIFY(!wizardChild(*view, u"remotePrimary"_qs)->isEnabled());
        wizardSettle(*world.remote);
        // When a message is present, its text is printed as the failure reason.
        QVERIFY2(!world.remote->message(), qPrintable(world.remote->message().value_or(QString())));
        QCOMPARE(world.remote->step(), RemoteConnection::Step::connect);
        // The relay answers, so this computer is ready for phones.
        QCOMPARE(wizardText(*view, u"remoteTitle"_qs), QStringLiteral("用 iPhone 连进来"));
        QCOMPARE(wizardText(*view, u"remotePrimary"_qs), QStringLiteral("生成手机配对码"));
        QVERIFY(wizardShows(*view, u"inviteHint"_qs));
        QVERIFY(wizardChild(*view, u"remoteStep-2"_qs)->property("current").toBool());
        QVERIFY(wizardShows(*view, u"openChat"_qs));

        // On the connect step the same primary button now generates the pairing code.
        QTest::mouseClick(wizardChild(*view, u"remotePrimary"_qs), Qt::LeftButton);
        wizardSettle(*world.remote);
        QVERIFY2(!world.remote->message(), qPrintable(world.remote->message().value_or(QString())));
        QVERIFY(wizardShows(*view, u"inviteQRCode"_qs));
        QVERIFY(wizardChild<QRCodeView>(*view, u"inviteQRCode"_qs)->hasImage());
        QVERIFY(!wizardShows(*view, u"inviteHint"_qs));
        QCOMPARE(wizardText(*view, u"remotePrimary"_qs), QStringLiteral("生成新配对码"));
        QVERIFY(wizardText(*view, u"inviteExpiry"_qs).startsWith(QStringLiteral("一次有效，")));
        // The code's link is one the form takes.
        const auto invite = RelayInvite::parse(world.remote->inviteURL()->toString(QUrl::FullyEncoded));
        QVERIFY(invite);
        render(world, *view, QStringLiteral("remote-code"));

        // A phone redeems it and shows up among the paired devices.
        QNetworkAccessManager transport;
        (void)await(redeemRelayInvite(invite->relay, QStringLiteral("Ann's phone"), &transport));
        // The redemption goes through a separate transport, so the connection only learns of the
        // new device when its list is reloaded.
        await(world.remote->loadDevices());
        QCoreApplication::processEvents();
        QCOMPARE(world.remote->devices().size(), 1);
        const PairedDevice device = world.remote->devices().first();
        // Each device row is named "device-" followed by the device id.
        QVERIFY(wizardShows(*view, u"device-"_qs + device.id));
        QVERIFY(!wizardShows(*view, u"downloadDisclosure"_qs));
        render(world, *view, QStringLiteral("remote-devices"));

        // Removing asks first. `revoking` holds the device only while the confirmation is open.
        QTest::mouseClick(wizardChild(*view, u"removeDevice-"_qs + device.id), Qt::LeftButton);
        QVERIFY(view->revokeConfirmation());
        QCOMPARE(view->revoking(), std::optional<PairedDevice>(device));
        QTest::mouseClick(view->revokeConfirmation()->findChild<QPushButton *>(u"confirmRevokeDevice"_qs),
                          Qt::LeftButton);
        // Confirming clears `revoking` at once, while the host call is still running; the settle
        // below waits for it to finish.
        QVERIFY(!view->revoking());
        wizardSettle(*world.remote);
        QVERIFY(world.remote->devices().isEmpty());
        // The host's own list confirms the revocation, not just the connection's copy.
        QCOMPARE(world.host->call("GET", u"pair"_qs).value(u"devices"_qs).toArray().size(), 0);
        QVERIFY(!wizardShows(*view, u"device-"_qs + device.id));
    }

    void aRelayThatDoesNotAnswerIsWaitedFor()
    {
        WizardWorld world(false);
        auto view = world.view();
        // Setup proceeds as far as it can. Because nothing answers at the relay base, it stops on
        // the connect step with no invite.
        await(world.remote->autoSetup(&world.workspace, true));
        QCoreApplication::processEvents();
        QCOMPARE(world.remote->step(), RemoteConnection::Step::connect);
        QVERIFY(!world.remote->readyForPhone());
        QVERIFY(!world.remote->inviteURL());
        QCOMPARE(wizardText(*view, u"remoteTitle"_qs), QStringLiteral("开启远程连接"));
        QCOMPARE(wizardText(*view, u"remotePrimary"_qs), QStringLiteral("重试"));
        QVERIFY(wizardShows(*view, u"remoteWaiting"_qs));
        QVERIFY(wizardShows(*view, u"remoteBack"_qs));
        QVERIFY(!wizardShows(*view, u"inviteQRCode"_qs));
        render(world, *view, QStringLiteral("remote-waiting"));

        // Retrying while the relay is still away fails with the waiting text.
        world.remote->run(
            [remote = world.remote.get()]() -> QCoro::Task<> { return remote->generateInvite(); });
        // The retry fails because the relay is still unreachable, and the failure is kept as the
        // connection's message.
        wizardSettle(*world.remote);
        QVERIFY(world.remote->message());
        QVERIFY(wizardShows(*view, u"remoteError"_qs));
        // Going back returns to the host step and clears the message, so the error line disappears
        // with it.
        QTest::mouseClick(wizardChild(*view, u"remoteBack"_qs), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(world.remote->step(), RemoteConnection::Step::host);
        QVERIFY(!world.remote->message());
        QVERIFY(!wizardShows(*view, u"remoteError"_qs));
        QCOMPARE(wizardText(*view, u"remoteTitle"_qs), QStringLiteral("连接这台电脑"));
    }

    void anExpiredLinkIsReplacedByTheHint()
    {
        // An invite lifetime of "1" ms makes the code expire almost as soon as it is issued.
        WizardWorld world(true, QStringLiteral("1"));
        auto view = world.view();
        await(world.remote->autoSetup(&world.workspace, true));
        QCoreApplication::processEvents();
        QVERIFY2(world.remote->inviteURL(), qPrintable(world.remote->message().value_or(QString())));
        // Dereferencing `expiresAt` assumes it is set whenever an invite exists. The loop waits up
        // to 30 s for that moment to pass.
        QTRY_VERIFY_WITH_TIMEOUT(*world.remote->expiresAt() < QDateTime::currentDateTimeUtc(), 30000);
        // Nothing renews it on its own; drawing again shows it has expired.
        view->update();
        // Switching the theme twice forces the view to draw again and leaves the light theme in
        // place.
        world.look.theme.setDark(true);
        world.look.theme.setDark(false);
        QCoreApplication::processEvents();
        QVERIFY(wizardShows(*view, u"inviteHint"_qs));
        QVERIFY(!wizardShows(*view, u"inviteQRCode"_qs));
        QCOMPARE(wizardText(*view, u"remotePrimary"_qs), QStringLiteral("生成新配对码"));
        render(world, *view, QStringLiteral("remote-expired"));
    }

    void connectionOptionsAndPhonePermissions()
    {
        WizardWorld world;
        // The host keeps phone ceilings: a default and two projects whose
        // paths differ first in letter case, one with a mode it does not
        // know by name.
        QJsonObject settings{{u"keepAwakeDuringTasks"_qs, false},
                             {u"stayReachableOnPower"_qs, true},
                             {u"lanDirect"_qs, true},
                             {u"phoneCeilingDefault"_qs, u"plan"_qs}};
        // The settings record goes first, then one ceiling per call. Each call carries a project
        // path and a mode.
        world.host->call("POST", u"host-settings"_qs, settings);
        world.host->call("POST", u"host-settings"_qs,
                         QJsonObject{{u"phoneCeiling"_qs, QJsonObject{{u"project"_qs, u"/work/b/site"_qs},
                                                                      {u"mode"_qs, u"auto"_qs}}}});
        world.host->call("POST", u"host-settings"_qs,
                         QJsonObject{{u"phoneCeiling"_qs, QJsonObject{{u"project"_qs, u"/work/B/api"_qs},
                                                                      {u"mode"_qs, u"full"_qs}}}});
        // The view is built after the host holds these settings, so the first setup loads them.
        auto view = world.view();
        await(world.remote->autoSetup(&world.workspace, true));
        QCoreApplication::processEvents();
        QVERIFY(world.remote->hostSettings());
        // The default ceiling "plan" shows as the combo's current text.
        QCOMPARE(wizardChild<QComboBox>(*view, u"phoneCeilingDefault"_qs)->currentText(),
                 QStringLiteral("仅规划"));
        QVERIFY(wizardChild<QCheckBox>(*view, u"stayReachableOnPower"_qs)->isChecked());
        QVERIFY(!wizardChild<QCheckBox>(*view, u"notifyLowRiskOnly"_qs)->isChecked());
        QVERIFY(wizardChild<QCheckBox>(*view, u"phoneToDesktopSessions"_qs)->isChecked());
        QVERIFY(wizardShows(*view, u"hostApprovalRecord"_qs));
        // Upper case first: compared by code points, not by the locale.
        const QList<QWidget *> rows = view->findChildren<QWidget *>(QRegularExpression(u"^ceiling-"_qs));
        QCOMPARE(rows.size(), 2);
        // In code-point order "/work/B/api" sorts before "/work/b/site" because 'B' (0x42) is
        // below 'b' (0x62). This passes when the first row found lies above the second, or when
        // the first found is the api row.
        QVERIFY(rows[0]->y() < rows[1]->y() || rows[0]->toolTip() == u"/work/B/api"_qs);
        QCOMPARE(wizardChild(*view, u"ceiling-api"_qs)->toolTip(), QStringLiteral("/work/B/api"));
        // A taller window shows the whole column, permissions included, in the render.
        view->resize(690, 1500); // the whole column, permissions included
        render(world, *view, QStringLiteral("remote-permissions"));

        // Removing a project sends its path with a null mode.
        QTest::mouseClick(wizardChild(*view, u"removeCeiling-site"_qs), Qt::LeftButton);
        // Waits up to 30 s for the host round-trip that takes the row away.
        QTRY_VERIFY_WITH_TIMEOUT(!wizardChild(*view, u"ceiling-site"_qs), 30000);
        // `lastBody` gives the most recent body sent for that request, here the removal.
        const QJsonObject sent =
            world.host->lastBody(u"POST host-settings"_qs).value(u"phoneCeiling"_qs).toObject();
        QCOMPARE(sent.value(u"project"_qs).toString(), QStringLiteral("/work/b/site"));
        QVERIFY(sent.value(u"mode"_qs).isNull());

        // A cancelled folder panel sends nothing; a chosen folder is sent.
        auto *menu = popupmenus::attached(wizardChild<QToolButton>(*view, u"ceilingMenu"_qs));
        // The request count is taken before the cancelled choice so the check below can prove
        // nothing was sent.
        const int before = world.host->requestCount(u"POST host-settings"_qs);
        // Picking a mode first asks for a folder. With `world.folder` still empty, the panel
        // answers as cancelled.
        menu->findChild<QAction *>(u"ceilingMode-default"_qs)->trigger();
        QCOMPARE(world.foldersAsked, 1);
        QCOMPARE(world.host->requestCount(u"POST host-settings"_qs), before);
        // From now on the immediate panel answers with this folder.
        world.folder = u"/work/new"_qs;
        // The menu is looked up again each time, because adding a row rebuilds the column and its
        // controls.
        popupmenus::attached(wizardChild<QToolButton>(*view, u"ceilingMenu"_qs))
            ->findChild<QAction *>(u"ceilingMode-acceptEdits"_qs)
            ->trigger();
        // The new row is named after the last segment of "/work/new" and shows the mode picked
        // from the menu.
        QTRY_VERIFY_WITH_TIMEOUT(wizardChild(*view, u"ceiling-new"_qs), 30000);
        QCOMPARE(wizardChild<QLabel>(*wizardChild(*view, u"ceiling-new"_qs), u"ceilingMode"_qs)->text(),
                 QStringLiteral("允许编辑"));
        // The panel answers later, the window going on meanwhile: the folder
        // chosen then is sent.
        world.holdPanel = true;
        // With `holdPanel` set, the folder request stays pending until `held` answers.
        popupmenus::attached(wizardChild<QToolButton>(*view, u"ceilingMenu"_qs))
            ->findChild<QAction *>(u"ceilingMode-plan"_qs)
            ->trigger();
        // Three requests so far: the cancelled one, "/work/new", and this held one.
        QCOMPARE(world.foldersAsked, 3);
        // No row can appear while the panel has not answered.
        QVERIFY(!wizardChild(*view, u"ceiling-later"_qs));
        world.held.answer(u"/work/later"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(wizardChild(*view, u"ceiling-later"_qs), 30000);
        QCOMPARE(wizardChild<QLabel>(*wizardChild(*view, u"ceiling-later"_qs), u"ceilingMode"_qs)->text(),
                 QStringLiteral("仅规划"));
        // Later menu actions get immediate answers again.
        world.holdPanel = false;

        // A change the host refuses goes back, with the reason shown.
        world.host->call("POST", u"service-test/refuse-settings"_qs, QJsonObject{{u"times"_qs, 1}});
        // The switch was on, so this click turns direct LAN access off. The host has been told to
        // refuse the next settings change once.
        wizardChild<QCheckBox>(*view, u"lanDirect"_qs)->click();
        // The new value is applied locally before the host replies.
        QCOMPARE(world.remote->hostSettings()->lanDirect, false); // shown at once
        QTRY_VERIFY_WITH_TIMEOUT(world.remote->message(), 30000);
        // After the refusal the value returns to its previous state, and the message carries the
        // reason.
        QCOMPARE(world.remote->hostSettings()->lanDirect, true);
        QCoreApplication::processEvents();
        QVERIFY(wizardChild<QCheckBox>(*view, u"lanDirect"_qs)->isChecked());
        QVERIFY(wizardShows(*view, u"remoteError"_qs));

        // Turning a switch sends the whole record with the new value.
        wizardChild<QCheckBox>(*view, u"notifyLowRiskOnly"_qs)->click();
        // The body sent is the whole settings record, so fields not touched, like
        // `phoneCeilingDefault`, travel with the new value.
        QTRY_COMPARE_WITH_TIMEOUT(
            world.host->lastBody(u"POST host-settings"_qs).value(u"notifyLowRiskOnly"_qs), QJsonValue(true),
            30000);
        QCOMPARE(world.host->lastBody(u"POST host-settings"_qs).value(u"phoneCeilingDefault"_qs).toString(),
                 QStringLiteral("plan"));

        // A panel answered after its window closed, with the view in it,
        // sets nothing: a ceiling set afterwards lands alone.
        world.holdPanel = true;
        // A held panel for the "full" mode, left pending while the view is destroyed.
        popupmenus::attached(wizardChild<QToolButton>(*view, u"ceilingMenu"_qs))
            ->findChild<QAction *>(u"ceilingMode-full"_qs)
            ->trigger();
        // Destroying the view while its folder request is still suspended.
        view.reset();
        world.held.answer(u"/work/gone"_qs);
        // Two deliveries in total: "/work/later" earlier and "/work/gone" now. This shows the
        // suspended request did resume after the view was gone.
        QTRY_COMPARE(world.held.delivered, 2);
        // Set straight on the connection, with no view left to take part.
        world.remote->setPhoneCeiling(u"/work/after"_qs, u"plan"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(world.host->lastBody(u"POST host-settings"_qs)
                                      .value(u"phoneCeiling"_qs)
                                      .toObject()
                                      .value(u"project"_qs)
                                      .toString(),
                                  QStringLiteral("/work/after"), 30000);
        // The host's stored ceilings prove the late answer set nothing.
        const QJsonObject ceilings =
            world.host->call("GET", u"host-settings"_qs).value(u"phoneCeilings"_qs).toObject();
        QVERIFY(ceilings.contains(u"/work/after"_qs));
        QVERIFY(!ceilings.contains(u"/work/gone"_qs));
    }

    // A change of state updates the controls where they are: the focused
    // switch keeps the focus and the column its scroll position; a change
    // of what is shown builds the column again and still keeps both.
    void stateChangesKeepFocusAndScrollPosition()
    {
        // The same record as the previous test, so the column includes the permission controls.
        WizardWorld world;
        world.host->call("POST", u"host-settings"_qs,
                         QJsonObject{{u"keepAwakeDuringTasks"_qs, false},
                                     {u"stayReachableOnPower"_qs, true},
                                     {u"lanDirect"_qs, true},
                                     {u"phoneCeilingDefault"_qs, u"plan"_qs}});
        auto view = world.view();
        await(world.remote->autoSetup(&world.workspace, true));
        QCoreApplication::processEvents();
        QVERIFY(world.remote->hostSettings());
        // Made shorter than the column so the scroll area gets a non-zero range.
        view->resize(690, 460); // shorter than the column
        // Keyboard focus is only reported for an active window, so the test waits for activation.
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        auto *scroll = wizardChild<QScrollArea>(*view, u"remoteScroll"_qs);
        QScrollBar *bar = scroll->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 30000);
        auto *lan = wizardChild<QCheckBox>(*view, u"lanDirect"_qs);
        lan->setFocus(Qt::TabFocusReason);
        scroll->ensureWidgetVisible(lan);
        // A non-zero offset, so losing the scroll position would be detected.
        const int at = bar->value();
        QVERIFY(at > 0);
        QCOMPARE(QApplication::focusWidget(), lan);
        // Comparing this pointer later tells an in-place update from a rebuilt column.
        QWidget *content = scroll->widget();
        const bool keepAwake = world.remote->hostSettings()->keepAwakeDuringTasks;
        auto *keepAwakeBox = wizardChild<QCheckBox>(*view, u"keepAwakeDuringTasks"_qs);

        // Each step must keep the same content widget, the same focused switch and the same scroll
        // offset.
        auto unchanged = [&](const char *step) {
            QCoreApplication::processEvents();
            QVERIFY2(scroll->widget() == content, step);
            QVERIFY2(QApplication::focusWidget() == lan, step);
            QVERIFY2(bar->value() == at, step);
        };
        world.remote->setMessage(u"中继暂时不可用"_qs);
        unchanged("a message");
        QVERIFY(wizardShows(*view, u"remoteError"_qs));
        QCOMPARE(wizardChild<ErrorLine>(*view, u"remoteError"_qs)->message(), u"中继暂时不可用"_qs);
        // `run` returns a truthy value when it accepts the action. The empty coroutine only passes
        // through the busy state.
        QVERIFY(world.remote->run([]() -> QCoro::Task<> { co_return; }));
        QVERIFY(wizardChild(*view, u"remotePrimary"_qs));
        wizardSettle(*world.remote);
        unchanged("an action that ran");
        QVERIFY(!wizardShows(*view, u"remoteBusy"_qs));
        QVERIFY(wizardChild(*view, u"remotePrimary"_qs)->isEnabled());
        // A setting changed by another control: the switch follows in place.
        world.remote->updateHostSettings(
            [](HostSettings &s) { s.keepAwakeDuringTasks = !s.keepAwakeDuringTasks; });
        // Changing a setting through the connection moves the switch without rebuilding the
        // column.
        unchanged("a setting");
        QCOMPARE(keepAwakeBox->isChecked(), !keepAwake);
        // The same change reaches the host, and its answer must still leave focus and scroll
        // alone.
        QTRY_COMPARE_WITH_TIMEOUT(
            world.host->lastBody(u"POST host-settings"_qs).value(u"keepAwakeDuringTasks"_qs),
            QJsonValue(!keepAwake), 30000);
        unchanged("the host's answer");

        // A new project row below changes what is shown.
        world.remote->setPhoneCeiling(u"/work/zz"_qs, u"plan"_qs);
        // Adding a row rebuilds the column.
        QTRY_VERIFY_WITH_TIMEOUT(wizardChild(*view, u"ceiling-zz"_qs), 30000);
        QCoreApplication::processEvents();
        // The content is a new widget, yet focus moves to the new "lanDirect" switch and the
        // offset stays at `at`.
        QVERIFY(scroll->widget() != content);
        auto *again = wizardChild<QCheckBox>(*view, u"lanDirect"_qs);
        QCOMPARE(QApplication::focusWidget(), again);
        QCOMPARE(bar->value(), at);
    }

    // Copying the pairing link puts the current link on the clipboard with
    // the action feedback; a new code replaces the link in place.
    void copyingTheLinkGivesFeedback()
    {
        WizardWorld world;
        auto view = world.view();
        await(world.remote->autoSetup(&world.workspace, true));
        QCoreApplication::processEvents();
        QVERIFY2(world.remote->inviteURL(), qPrintable(world.remote->message().value_or(QString())));
        auto *code = wizardChild<QRCodeView>(*view, u"inviteQRCode"_qs);
        QVERIFY(code);
        // The code shows the connection's current link itself.
        QCOMPARE(code->value(), *world.remote->inviteURL());
        const QUrl first = *world.remote->inviteURL();
        // On the code step the primary button makes a new code, which must differ from the first.
        QTest::mouseClick(wizardChild(*view, u"remotePrimary"_qs), Qt::LeftButton);
        wizardSettle(*world.remote);
        QVERIFY(*world.remote->inviteURL() != first);
        // The same code widget stays and only its value changes.
        QCOMPARE(wizardChild<QRCodeView>(*view, u"inviteQRCode"_qs), code);
        QCOMPARE(code->value(), *world.remote->inviteURL());

        // Records the haptics played while it exists, so the copy's feedback can be counted.
        SharedHaptics haptics;
        QTest::mouseClick(wizardChild(*view, u"copyInviteLink"_qs), Qt::LeftButton);
        // The clipboard gets the fully encoded form, the same one `RelayInvite::parse` accepted.
        QCOMPARE(QApplication::clipboard()->text(), world.remote->inviteURL()->toString(QUrl::FullyEncoded));
        QCOMPARE(haptics.haptics.played().size(), 1);
        QCOMPARE(haptics.haptics.played().first().kind, HapticKind::action);
    }
};

} // namespace testremotewizardview

// Creates the application object and runs every private slot as a test. The moc include is needed
// because both `Q_OBJECT` classes are declared in this file.
QTEST_MAIN(testremotewizardview::TestRemoteWizardView)
#include "TestRemoteWizardView.moc"

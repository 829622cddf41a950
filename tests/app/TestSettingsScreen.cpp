// The settings screen in the window as main builds it, against the stand-in
// host: its preferences and the tray's follow each other both ways and each
// choice is kept for the preference backup; it names the window's host, how
// the host is reached and the current account, and signs an account in on
// the host computer. How a host is reached, case by case. Pictures of the
// screen and of the backup alert in both looks go to the build folder's
// "renders/settings"; look at them after a change.
#include "ApplicationWorld.h"
#include "Await.h"
#include "TemporaryHome.h"
#include "accounts/HostSignInSheet.h"
#include "accounts/core/HostSignInRun.h"
#include "app/TrayMenu.h"
#include "window/MiddleView.h"
#include "model/HostAddress.h"
#include "settings/BackupHealthAlert.h"
#include "settings/ProfileSettings.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/LookMenus.h"
#include "ui-kit/PopupMenus.h"
#include "workspace/PreferenceEdits.h"
#include "workspace/PreferencesBackup.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <functional>

namespace testsettingsscreen {

namespace {
// Builds the renders folder beside the build folder and creates it. mkpath also succeeds when the
// folder already exists, so each saved picture can call this again.
QString settingsRenders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/settings");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// The choice `name` of the tray's menus, through its settings submenu.
QAction *trayChoice(TrayMenu *tray, const QString &name)
{
    // The std::function lets the lambda call itself on submenus. The search goes depth first in
    // menu order, and the first action whose object name matches wins. It returns null when no
    // menu at any depth has the name.
    std::function<QAction *(QMenu *)> find = [&](QMenu *menu) -> QAction * {
        for (QAction *action : menu->actions()) {
            if (action->objectName() == name)
                return action;
            if (action->menu())
                if (QAction *found = find(action->menu()))
                    return found;
        }
        return nullptr;
    };
    // The search starts at the tray's top menu, so choices nested in its settings submenu are
    // reached through the recursion.
    return find(tray->menu());
}

// Finds the LookMenu button by object name and searches only the top level of the popup menu
// attached to it. It gives null when the button, its menu or the action is missing, which lets the
// QTRY loops below retry.
QAction *settingsChoice(ProfileSettings *settings, const QString &menu, const QString &name)
{
    auto *button = settings->findChild<LookMenu *>(menu);
    QMenu *items = button ? popupmenus::attached(button) : nullptr;
    if (!items)
        return nullptr;
    for (QAction *action : items->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

// What the preference backup will keep of `key`: the edit waiting to be
// merged, or the record it was merged into.
std::optional<QString> keptForBackup(ApplicationWorld &world, const QString &key)
{
    // A pending edit takes precedence over what is already merged, so the value returned is the
    // newest one the backup will hold.
    if (const auto pending = PreferenceEdits::pending(key))
        return pending->value;
    // Merged records are looked up under `key` prefixed with "app.". With no pending edit and no
    // such record, the result is nullopt.
    const auto records = world.workspace().backup().records();
    const auto merged = records.constFind(QStringLiteral("app.") + key);
    return merged == records.constEnd() ? std::nullopt : merged->value;
}

// Opens settings the way a user command would, by triggering the chat window's commandSettings
// action. It then waits up to 30 s for the desktop's sheet to become the settings sheet, and
// returns the ProfileSettings inside the sheet dialog. It gives null on any failed step, so each
// caller QVERIFYs the result.
ProfileSettings *openSettings(ApplicationWorld &world)
{
    QAction *command = world.app->chatWindow()->findChild<QAction *>(QStringLiteral("commandSettings"));
    if (!command)
        return nullptr;
    command->trigger();
    if (!QTest::qWaitFor([&] { return world.desktop()->sheet() == SheetKind::settings; }, 30000))
        return nullptr;
    QDialog *dialog = world.desktop()->sheetDialog();
    return dialog ? dialog->findChild<ProfileSettings *>() : nullptr;
}
} // namespace

// Each test builds its own temporary home and application world, so preferences and host state
// never carry over from one test to the next.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

    static bool saveBothLooks(ApplicationWorld &world, QWidget *widget, const QString &name)
    {
        // Grabs the widget once in the light look and once in the dark look, and reports whether
        // both pictures were written.
        bool saved = true;
        for (const bool dark : {false, true}) {
            world.theme.setDark(dark);
            // Lets the widget repaint in the new look before grab() reads its pixels.
            QCoreApplication::processEvents();
            const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
            // save() is placed before `&& saved`, so the dark picture is still written after the
            // light one failed. The other order would short-circuit and skip it.
            saved = widget->grab().save(settingsRenders() + u'/' + name + suffix + QStringLiteral(".png")) &&
                    saved;
        }
        // Puts the look back to light so that later steps and renders start from the same look.
        world.theme.setDark(false);
        return saved;
    }

private slots:
    // A choice in the settings shows checked in the tray's menu and the
    // other way round, and either is kept for the preference backup. The
    // language goes last: it changes every text.
    void preferencesFollowTheTrayBothWays_data()
    {
        // The menu is the object name of the LookMenu, which is also the prefix of its action
        // names. The key is the preference name read from the defaults and the backup.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("key");
        QTest::newRow("appearance") << "appearanceMenu"
                                    << "app.appearance";
        QTest::newRow("brand") << "brandMenu"
                               << "app.brand";
        QTest::newRow("typeface") << "typefaceMenu"
                                  << "app.typeface";
        QTest::newRow("font size") << "fontSizeMenu"
                                   << "app.fontSize";
        QTest::newRow("running send") << "runningSendMenu"
                                      << "app.runningSend";
        QTest::newRow("language") << "languageMenu"
                                  << "app.language";
    }
    void preferencesFollowTheTrayBothWays()
    {
        QFETCH(QString, menu);
        QFETCH(QString, key);
        TemporaryHome home;
        ApplicationWorld world;
        QVERIFY(world.start());
        world.app->startMenuBarExtra();
        TrayMenu *tray = world.app->trayMenu();
        QVERIFY(tray);
        ProfileSettings *settings = openSettings(world);
        QVERIFY(settings);
        auto *button = settings->findChild<LookMenu *>(menu);
        QVERIFY(button);
        QVERIFY(button->isEnabled() && button->focusPolicy() != Qt::NoFocus);
        QVERIFY(!button->accessibleName().isEmpty() || !button->text().isEmpty());
        // Remembers the current value so the second half of the test can switch back to it.
        const QString before = button->current();
        const QStringList values = button->rawValues();
        QVERIFY(values.size() >= 2);
        // Picks a value other than the current one: the first raw value, or the last if the first
        // is current. For example, with values [x, y, z], a current x gives z and a current y
        // gives x. Since there are at least two values, the choice always differs from `before`.
        const QString chosen = values.first() != before ? values.first() : values.last();

        // Settings to tray.
        QAction *inSettings = settingsChoice(settings, menu, menu + u'-' + chosen);
        // The settings menu and the tray name their actions alike, as the menu name, a dash and
        // the raw value, so one name finds the same choice in both.
        QVERIFY(inSettings);
        inSettings->trigger();
        // The tray follows the change without being told directly, so the test retries for up to
        // 10 s. The action is looked up again each time because it may not exist yet.
        QTRY_VERIFY_WITH_TIMEOUT(trayChoice(tray, menu + u'-' + chosen) &&
                                     trayChoice(tray, menu + u'-' + chosen)->isChecked(),
                                 10000);
        // The chosen value reaches the stored defaults as well as the backup.
        QCOMPARE(world.environment.defaults().string(key), std::optional<QString>(chosen));
        QCOMPARE(keptForBackup(world, key), std::optional<QString>(chosen));

        // Tray to settings.
        QAction *inTray = trayChoice(tray, menu + u'-' + before);
        QVERIFY(inTray);
        // The tray action's text is read before triggering so it can later be compared with what
        // the settings row shows for the same choice.
        const QString title = inTray->text();
        inTray->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(settingsChoice(settings, menu, menu + u'-' + before) &&
                                     settingsChoice(settings, menu, menu + u'-' + before)->isChecked(),
                                 10000);
        // After switching back, the earlier choice must be unchecked, so the menu holds one
        // checked choice rather than two.
        QVERIFY(!settingsChoice(settings, menu, menu + u'-' + chosen)->isChecked());
        QCOMPARE(button->current(), before);
        // The row shows the choice beside its name.
        auto *shown = settings->findChild<InkLabel *>(menu + QStringLiteral("Choice"));
        QVERIFY(shown);
        QTRY_COMPARE_WITH_TIMEOUT(shown->fullText(), title, 10000);
        QCOMPARE(keptForBackup(world, key), std::optional<QString>(before));
    }

    // The host card names the window's host, its address and how it is
    // reached; the account card the current account. Every entry of the
    // screen has a name and takes the keyboard.
    void namesTheHostAndTheAccount()
    {
        TemporaryHome home;
        ApplicationWorld world;
        QVERIFY(world.start());
        // Waits for the workspace to know its account before opening settings, so the account card
        // has a label to show.
        QTRY_VERIFY_WITH_TIMEOUT(world.workspace().account().has_value(), 30000);
        ProfileSettings *settings = openSettings(world);
        QVERIFY(settings);
        const SavedHost host = world.desktop()->host();
        auto text = [&](const char *name) {
            auto *label = settings->findChild<InkLabel *>(QLatin1String(name));
            return label ? label->fullText() : QStringLiteral("<none>");
        };
        QCOMPARE(text("settingsHostName"), host.hostLabel());
        QCOMPARE(text("settingsHostAddress"), host.pairing.address.toDisplayString());
        // The stand-in host is paired straight, not as this computer's own.
        QCOMPARE(text("settingsHostReach"), QStringLiteral("直连"));
        QWidget *account = settings->findChild<QWidget *>(QStringLiteral("settingsCurrentAccount"));
        QVERIFY(account);
        // The widget is looked up again on each try, so one rebuilt after the account's label
        // arrives is still the one checked.
        QTRY_VERIFY_WITH_TIMEOUT(
            (account = settings->findChild<QWidget *>(QStringLiteral("settingsCurrentAccount"))) &&
                account->accessibleName().contains(world.workspace().account()->label),
            10000);
        // Collects every button reachable by Tab that is visible in the screen and enabled. Each
        // must have an accessible name, and the failure message names the button's object name.
        QSet<QWidget *> controls;
        for (QAbstractButton *control : settings->findChildren<QAbstractButton *>())
            if (control->focusPolicy() & Qt::TabFocus && control->isVisibleTo(settings) &&
                control->isEnabled()) {
                QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
                controls.insert(control);
            }
        QVERIFY(controls.size() >= 15);
        // Tab visits each of them and comes back to where it started.
        QTRY_VERIFY_WITH_TIMEOUT(
            QApplication::focusWidget() && settings->isAncestorOf(QApplication::focusWidget()), 30000);
        QWidget *start = QApplication::focusWidget();
        QSet<QWidget *> visited;
        // At most 80 Tab presses. The loop stops once focus is back at `start`; if the chain never
        // returns, the QCOMPARE below fails.
        for (int i = 0; i < 80; ++i) {
            // The starting widget is recorded on the first pass, so it counts as visited too.
            visited.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
        }
        QCOMPARE(QApplication::focusWidget(), start);
        for (QWidget *control : std::as_const(controls))
            QVERIFY2(visited.contains(control), qPrintable(control->objectName()));
    }

    // An account of the host that is not signed in gets an entry that signs
    // it in on the host computer; the signed-in ones get none. The entry
    // opens the sign-in over the settings, which follows the login job to
    // its end; once the host lists the account as signed in, the entry goes.
    void signsInAnAccountOnTheHostComputer()
    {
        TemporaryHome home;
        ApplicationWorld world;
        QVERIFY(world.start());
        // Posting login "held" to the host's test account makes a sign-in started later stay in
        // the waiting phase until the finish call further down.
        world.host.call("POST", QStringLiteral("local-accounts/test"), QJsonObject{{"login", "held"}});
        // Creates an account labelled Work and reads its id from the response's account object. An
        // empty id means the creation failed.
        const QString id = world.host
                               .call("POST", QStringLiteral("accounts"),
                                     QJsonObject{{"label", "Work"}, {"engine", "claude"}})
                               .value("account")
                               .toObject()
                               .value("id")
                               .toString();
        QVERIFY(!id.isEmpty());
        // Waits for the workspace to reload host info, so the new unsigned account is known before
        // the screen is built.
        await(world.workspace().refreshInfo());
        ProfileSettings *settings = openSettings(world);
        QVERIFY(settings);
        const QString entryName = QStringLiteral("settingsSignIn-") + id;
        QAbstractButton *entry = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((entry = settings->findChild<QAbstractButton *>(entryName)), 30000);
        QCOMPARE(entry->accessibleName(), QStringLiteral("在主机电脑上登录 Work"));
        QStringList offered;
        for (QAbstractButton *button : settings->findChildren<QAbstractButton *>())
            if (button->objectName().startsWith(u"settingsSignIn-"))
                offered.append(button->objectName());
        // Exactly one sign-in entry exists, the one for the new account; the accounts already
        // signed in get none.
        QCOMPARE(offered, QStringList{entryName});

        // Focus plus Space activates the entry through the keyboard, as a user without a pointer
        // would.
        entry->setFocus(Qt::TabFocusReason);
        QTest::keyClick(entry, Qt::Key_Space);
        HostSignInSheet *signIn = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((signIn = settings->findChild<HostSignInSheet *>()) && signIn->isVisible(),
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(signIn->run().phase(), HostSignInRun::Phase::waiting, 30000);
        // Finishing the held login as signed in lets the run move from waiting to done.
        world.host.call("POST", QStringLiteral("local-accounts/test"), QJsonObject{{"finish", "signedIn"}});
        QTRY_COMPARE_WITH_TIMEOUT(signIn->run().phase(), HostSignInRun::Phase::done, 30000);
        // Passes whether the entry is removed or only hidden, since either way the user no longer
        // sees it.
        QTRY_VERIFY_WITH_TIMEOUT(
            !settings->findChild<QAbstractButton *>(entryName) ||
                !settings->findChild<QAbstractButton *>(entryName)->isVisibleTo(settings),
            30000);
    }

    // Columns: the paired URL, whether the pairing is relayed, a local-network address if one was
    // found, and the expected way label and shown address.
    void reachWays_data()
    {
        QTest::addColumn<QString>("paired");
        QTest::addColumn<bool>("relayed");
        QTest::addColumn<QString>("lan");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("address");
        // Matches this computer's host URL passed to reach() except for the trailing slash, so it
        // still counts as this computer. The address is shown exactly as paired.
        QTest::newRow("this computer, with a trailing slash") << "http://127.0.0.1:43117/" << false << ""
                                                              << "这台电脑"
                                                              << "http://127.0.0.1:43117/";
        QTest::newRow("another computer, straight") << "http://192.168.1.20:43117" << false << ""
                                                    << "直连"
                                                    << "http://192.168.1.20:43117";
        // Same loopback host as this computer's host, but another port, so it is reported as a
        // straight connection.
        QTest::newRow("loopback on another port is not this computer's host")
            << "http://127.0.0.1:5000" << false << ""
            << "直连"
            << "http://127.0.0.1:5000";
        // A relayed host with a local-network address found is reported by that address, not by
        // the relay URL.
        QTest::newRow("relayed, found on the local network")
            << "https://relay.example.org/h/abc" << true << "http://192.168.1.30:43117"
            << "局域网"
            << "http://192.168.1.30:43117";
        QTest::newRow("relayed, through the relay") << "https://relay.example.org/h/abc" << true << ""
                                                    << "加密中继"
                                                    << "https://relay.example.org/h/abc";
    }
    void reachWays()
    {
        QFETCH(QString, paired);
        QFETCH(bool, relayed);
        QFETCH(QString, lan);
        QFETCH(QString, way);
        QFETCH(QString, address);
        // The way labels are compared with their Chinese texts, so the environment's language is
        // set to Chinese.
        TestEnvironment environment{Language::chinese};
        SavedHost host;
        if (relayed) {
            RelayChannel channel;
            channel.hostID = QStringLiteral("abc");
            host.pairing = Pairing::relayed(QUrl(paired), QStringLiteral("t"), channel);
        } else {
            host.pairing = Pairing(QUrl(paired), QStringLiteral("t"));
        }
        // reach() gets the host, this computer's host URL, the optional local-network URL (nullopt
        // when the column is empty) and an empty relay route view.
        const auto reached =
            profilesettings::reach(host, QUrl(QStringLiteral("http://127.0.0.1:43117")),
                                   lan.isEmpty() ? std::nullopt : std::optional(QUrl(lan)), RelayRouteView{});
        QCOMPARE(reached.way, way);
        QCOMPARE(reached.address, address);
    }

    // Writes pictures of the settings sheet at the top and scrolled to the end, then of the backup
    // alert, each in both looks.
    void renders()
    {
        TemporaryHome home;
        ApplicationWorld world;
        QVERIFY(world.start());
        QTRY_VERIFY_WITH_TIMEOUT(world.workspace().account().has_value(), 30000);
        ProfileSettings *settings = openSettings(world);
        QVERIFY(settings);
        QDialog *dialog = world.desktop()->sheetDialog();
        QVERIFY(dialog);
        QCoreApplication::processEvents();
        QVERIFY(saveBothLooks(world, dialog, QStringLiteral("settings")));
        auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("sheetScroll"));
        QVERIFY(scroll);
        // Scrolls to the maximum so the second pair of pictures shows the end of the sheet.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QVERIFY(saveBothLooks(world, dialog, QStringLiteral("settings-end")));
        dialog->reject();
        // Waits for the sheet to close before showing the alert, so the alert's pictures show only
        // the alert.
        QTRY_VERIFY_WITH_TIMEOUT(!world.desktop()->sheet(), 30000);

        BackupHealthAlert alert(world.workspace().backup(), {}, world.app->chatWindow());
        alert.show();
        // Waits until the alert is exposed, so grab() reads painted content.
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        QVERIFY(saveBothLooks(world, &alert, QStringLiteral("backup-alert")));
    }
};

} // namespace testsettingsscreen

QTEST_MAIN(testsettingsscreen::TestSettingsScreen)
#include "TestSettingsScreen.moc"

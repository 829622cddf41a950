// The sheet of this computer's CLI accounts and the sheet that signs an
// account in on its host, against stand-in hosts, with renders in both looks.
#include "Await.h"
#include "OnScreenWidgets.h"
#include "SettleWork.h"
#include "SharedLook.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "accounts/AccountBrowserMenu.h"
#include "accounts/AuthorizationBrowserOpen.h"
#include "accounts/HostSignInSheet.h"
#include "accounts/LocalAccountsSheet.h"
#include "accounts/core/AccountAvatars.h"
#include "accounts/core/HostSignInRun.h"
#include "accounts/core/LocalAccountRules.h"
#include "accounts/core/LocalAccounts.h"
#include "host-service/RemoteConnection.h"
#include "platform/Clock.h"
#include "ui-kit/AvatarPicker.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/InkLabel.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

namespace testlocalaccountssheet {

namespace {
// Returns the absolute path of the renders/accounts folder beside the test build directory,
// creating it first so every grab().save in render has a folder to write into; mkpath also
// succeeds when the folder already exists.
QString localAccountsRenders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/accounts");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// Takes the pages the sheet opens "in the system browser".
class PageCatcher final : public QObject
{
    Q_OBJECT
public:
    // Registers this object for https URLs, so QDesktopServices::openUrl on an https page calls
    // the slot named "take" instead of starting a browser. The destructor unregisters it so later
    // openUrl calls are not routed to a destroyed object. The slot is found by its name string, so
    // renaming take breaks the routing without a compile error.
    PageCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "take"); }
    ~PageCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    // Copying or moving is disabled because the URL handler registration is bound to this object's
    // address.
    Q_DISABLE_COPY_MOVE(PageCatcher)
    QList<QUrl> pages;
public slots:
    // Keeps every opened page in order; the sign-in test checks that exactly one page arrived and
    // inspects the first.
    void take(const QUrl &url) { pages.append(url); }
};

// This computer's host (a stand-in host on the local test port, its token
// where the application finds it), the workspace paired with it, a look.
struct LocalSheetWorld
{
    // Members are built in declaration order and destroyed in reverse, so the temporary home
    // outlives the host, the workspace and the connection declared after it.
    TemporaryHome home;
    TestEnvironment env{Language::chinese};
    SharedLook look;
    StandInHost host;
    Workspace workspace;
    // AccountAvatars takes the workspace and its backup, which is why workspace is declared above
    // it: a member declared later would still be unbuilt here.
    AccountAvatars avatars{workspace, workspace.backup()};
    RemoteConnection remote;
    ManualClock clock;
    // The shared clock in place before the constructor installed the manual one; the destructor
    // puts it back.
    Clock *previous = nullptr;

    // Points the home at the StandInHost's port and writes that host's token into the home's token
    // file, creating its folder. Settings are posted to the test endpoint before the workspace
    // restores, pairs and syncs, so the first load already sees them. The manual clock is
    // installed only after the workspace is ready, so the sheets the tests build run their waits
    // on it.
    explicit LocalSheetWorld(const QJsonObject &settings = {})
    {
        home.setPort(host.port());
        QDir().mkpath(QFileInfo(home.tokenFile()).path());
        QFile token(home.tokenFile());
        if (token.open(QIODevice::WriteOnly))
            token.write(host.token());
        token.close();
        // An empty object leaves the host's defaults; for example {"login": "held"} keeps a
        // sign-in waiting until a later "finish" post ends it.
        if (!settings.isEmpty())
            host.call("POST", QStringLiteral("local-accounts/test"), settings);
        await(workspace.restore());
        // Pairs under the name "this computer" with no third argument, then syncs so the workspace
        // lists the host's accounts before any sheet is built.
        await(workspace.pair(host.pairing(), QStringLiteral("this computer"), std::nullopt));
        await(workspace.sync(true));
        previous = Clock::setShared(&clock);
    }
    ~LocalSheetWorld()
    {
        // settle drives the manual clock until outstanding work ends. When it does not, qFatal
        // aborts the whole test process. After that the previous shared clock is restored.
        if (!settlework::settle(&clock))
            qFatal("work of the test did not end");
        Clock::setShared(previous);
    }
    Q_DISABLE_COPY_MOVE(LocalSheetWorld)

    void render(QWidget *widget, const QString &name)
    {
        // Saves each widget twice, light then dark, as name-light.png and name-dark.png, for
        // example local-accounts-loaded-dark.png. Four event passes let the theme change repaint
        // before the grab. The theme is reset to light afterwards so later assertions run in the
        // light look.
        for (const bool dark : {false, true}) {
            look.theme.setDark(dark);
            for (int turn = 0; turn < 4; ++turn)
                QCoreApplication::processEvents();
            const QString file =
                localAccountsRenders() + u'/' + name + (dark ? u"-dark.png"_qs : u"-light.png"_qs);
            QVERIFY(widget->grab().save(file));
        }
        look.theme.setDark(false);
    }
    // The next pass of a load loop asleep on the clock.
    bool pass()
    {
        // Waits up to 30 s until exactly one sleeper is parked on the manual clock, which is the
        // load loop polling the host. It then advances the clock by 2 so that loop wakes for one
        // more pass. It returns false on timeout so callers can QVERIFY it.
        if (!QTest::qWaitFor([&] { return clock.sleepers() == 1; }, 30000))
            return false;
        clock.advance(2);
        return true;
    }
};

using namespace onscreen;

// Clicks the button of that name once it is on screen.
bool clickShown(QWidget *root, const QString &name)
{
    // The assignment inside the lambda keeps the button found on the successful poll. On a 10 s
    // timeout the function returns false without clicking.
    QAbstractButton *button = nullptr;
    if (!QTest::qWaitFor([&] { return (button = shown<QAbstractButton>(root, name)) != nullptr; }, 10000))
        return false;
    button->click();
    return true;
}
} // namespace

// Each slot builds its own world, so host settings and remembered state set in one test do not
// carry into the next.
class TestLocalAccountsSheet : public QObject
{
    Q_OBJECT

private slots:
    // The loaded sheet: one row per CLI account, what each allows, and the
    // notice of a CLI the host does not have.
    void loadedRows()
    {
        // Before the first load ends, the progress row is shown and the add button is off. Once
        // the demo row appears, the progress row is gone and no error row is shown.
        LocalSheetWorld world;
        LocalAccountsSheet sheet(world.remote, world.workspace, world.avatars, {});
        sheet.resize(660, 760);
        sheet.show();
        QVERIFY(shown(&sheet, u"localAccountsProgress"_qs));
        QVERIFY(!shown<KitButton>(&sheet, u"localAccountAdd"_qs)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(shown(&sheet, u"cliAccount-demo"_qs), 30000);
        QVERIFY(!shown(&sheet, u"localAccountsProgress"_qs));
        QVERIFY(!shown(&sheet, u"localAccountsErrorRow"_qs));

        // The current account cannot be switched off; its menu signs in again.
        auto *current = shown<QCheckBox>(&sheet, u"cliAccountEnabled-demo"_qs);
        // The current account's switch is checked but disabled, and its tooltip explains why.
        QVERIFY(current && current->isChecked() && !current->isEnabled());
        QCOMPARE(current->toolTip(), u"本机当前账号不能停用"_qs);
        QCOMPARE(current->accessibleName(), u"启用 Demo"_qs);
        auto *login = shown<KitButton>(&sheet, u"cliAccountLogin-demo"_qs);
        QVERIFY(login);
        QCOMPARE(login->text(), u"重新授权 · 系统默认"_qs);
        // The avatar button is enabled on the current account and disabled on the switched-off one
        // (checked below), which is how the dimmed avatar is observed.
        QVERIFY(shown<QAbstractButton>(&sheet, u"cliAccountAvatar-demo"_qs)->isEnabled());

        // The switched-off account: no sign-in, a dimmed avatar, its caption.
        QVERIFY(shown(&sheet, u"cliAccount-demo-off"_qs));
        QVERIFY(!shown(&sheet, u"cliAccountLogin-demo-off"_qs));
        QVERIFY(!shown<QAbstractButton>(&sheet, u"cliAccountAvatar-demo-off"_qs)->isEnabled());
        QCOMPARE(shownText(&sheet, u"cliAccountCaption-demo-off"_qs),
                 u"已停用：不会出现在账号切换和接力里，登录与对话都保留。"_qs);
        auto *off = shown<QCheckBox>(&sheet, u"cliAccountEnabled-demo-off"_qs);
        QVERIFY(off && !off->isChecked() && off->isEnabled());

        // Choosing Codex, which this host lacks, shows its notice and keeps
        // the add button off whatever the name.
        auto *kind = shown<QComboBox>(&sheet, u"localAccountKind"_qs);
        auto *label = shown<QLineEdit>(&sheet, u"localAccountLabel"_qs);
        // Typing a label enables the add button for the default kind. Selecting Codex then turns
        // it off and shows notice 0, because this host lacks that CLI.
        QTest::keyClicks(label, u"Work"_qs);
        QVERIFY(shown<KitButton>(&sheet, u"localAccountAdd"_qs)->isEnabled());
        kind->setCurrentIndex(kind->findData(u"codex"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(shownText(&sheet, u"localAccountsNotice-0"_qs),
                                  u"未找到 Codex CLI，请先在这台电脑安装 Codex。"_qs, 10000);
        QVERIFY(!shown<KitButton>(&sheet, u"localAccountAdd"_qs)->isEnabled());
        kind->setCurrentIndex(kind->findData(u"claude"_qs));
        // Going back to Claude removes the notice at once, with no wait.
        QVERIFY(!shown(&sheet, u"localAccountsNotice-0"_qs));

        // Safari is offered but cannot be picked here.
        auto *browser = shown<QComboBox>(&sheet, u"localAccountBrowser"_qs);
        // The browser combo has three entries. The third, Safari, carries the not-installed suffix
        // and its model item is disabled so it cannot be picked, while the first stays enabled.
        QCOMPARE(browser->count(), 3);
        QCOMPARE(browser->itemText(2), u"Safari（未安装）"_qs);
        auto *model = qobject_cast<QStandardItemModel *>(browser->model());
        QVERIFY(!model->item(2)->isEnabled());
        QVERIFY(model->item(0)->isEnabled());
        world.render(&sheet, u"local-accounts-loaded"_qs);

        // The avatar opens the picker for that account on this computer's host.
        QVERIFY(clickShown(&sheet, u"cliAccountAvatar-demo"_qs));
        // After the click, the avatar's accessible name reads as "change Demo's avatar".
        QCOMPARE(shown(&sheet, u"cliAccountAvatar-demo"_qs)->accessibleName(), u"更换 Demo 的头像"_qs);
        AvatarPicker *picker = nullptr;
        // The picker is looked up by object name among the sheet's children. It is rejected to
        // close it before the world is torn down.
        QTRY_VERIFY_WITH_TIMEOUT((picker = sheet.findChild<AvatarPicker *>(u"localAccountAvatarPicker"_qs)) &&
                                     picker->isVisible(),
                                 10000);
        picker->reject();
    }

    // Add and sign in from the form: the row waits for the browser, its page
    // opens in the system browser, and the finished login shows signed in.
    void addSignInAndSwitchOff()
    {
        // With login held, the new account stays waiting for the browser until the test posts a
        // finish.
        LocalSheetWorld world(QJsonObject{{"login", "held"}});
        PageCatcher catcher;
        LocalAccountsSheet sheet(world.remote, world.workspace, world.avatars, {});
        sheet.resize(660, 820);
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(shown(&sheet, u"cliAccount-demo"_qs), 30000);
        // The label is typed with spaces around it. The POST body must carry "Work account"
        // trimmed, and the field must be emptied after the add.
        QTest::keyClicks(shown<QLineEdit>(&sheet, u"localAccountLabel"_qs), u"  Work account "_qs);
        QVERIFY(clickShown(&sheet, u"localAccountAdd"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.accounts().busy(), 30000);
        QCOMPARE(sheet.accounts().error(), std::nullopt);
        QCOMPARE(world.host.lastBody(u"POST accounts"_qs).value("label").toString(), u"Work account"_qs);
        QCOMPARE(shown<QLineEdit>(&sheet, u"localAccountLabel"_qs)->text(), QString());
        QString id;
        // The host assigns the new account's id, so it is found by label among the listed accounts
        // and used to build every row's object names below.
        for (const Account &account : localaccountrules::listedAccounts(sheet.accounts().info()))
            if (account.label == u"Work account")
                id = account.id;
        QVERIFY(!id.isEmpty());
        QCOMPARE(shownText(&sheet, u"cliAccountCaption-"_qs + id), u"等待浏览器授权…"_qs);
        QCOMPARE(shownText(&sheet, u"cliAccountStatus-"_qs + id), u"尚未授权"_qs);
        // While waiting for the browser, the row's enable switch is disabled, and a cancel button
        // and an open-page button are offered.
        QVERIFY(!shown<QCheckBox>(&sheet, u"cliAccountEnabled-"_qs + id)->isEnabled());
        QVERIFY(shown(&sheet, u"cliAccountCancel-"_qs + id));
        auto *open = shown<KitButton>(&sheet, u"cliAccountOpenPage-"_qs + id);
        QVERIFY(open);
        QCOMPARE(open->text(), u"打开授权页 · 系统默认"_qs);
        world.render(&sheet, u"local-accounts-signing-in"_qs);

        // The open-page click reaches PageCatcher: one page on claude.ai whose query carries
        // redirect_uri, with no error on the accounts model.
        QVERIFY(clickShown(&sheet, u"cliAccountOpenPage-"_qs + id));
        QCOMPARE(catcher.pages.size(), 1);
        QCOMPARE(catcher.pages.first().host(), u"claude.ai"_qs);
        QVERIFY(catcher.pages.first().query().contains(u"redirect_uri"_qs));
        QCOMPARE(sheet.accounts().error(), std::nullopt);

        // Tells the StandInHost to finish the held login. world.pass then wakes the load loop so
        // the row can show the signed-in status, and the waiting caption goes away.
        world.host.call("POST", u"local-accounts/test"_qs, QJsonObject{{"finish", "signedIn"}});
        QVERIFY(world.pass());
        QTRY_COMPARE_WITH_TIMEOUT(shownText(&sheet, u"cliAccountStatus-"_qs + id), u"已登录"_qs, 30000);
        QVERIFY(!shown(&sheet, u"cliAccountCaption-"_qs + id));
        QCOMPARE(shown<KitButton>(&sheet, u"cliAccountLogin-"_qs + id)->text(), u"重新授权 · 系统默认"_qs);

        // Switched off from its row.
        auto *toggle = shown<QCheckBox>(&sheet, u"cliAccountEnabled-"_qs + id);
        QVERIFY(toggle->isEnabled() && toggle->isChecked());
        // Switching the row off sends PATCH accounts/<id> with disabled true. The row then shows
        // the switched-off caption and loses its sign-in button.
        toggle->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.accounts().busy(), 30000);
        QCOMPARE(world.host.lastBody(u"PATCH accounts/"_qs + id).value("disabled"), QJsonValue(true));
        QTRY_COMPARE_WITH_TIMEOUT(shownText(&sheet, u"cliAccountCaption-"_qs + id),
                                  u"已停用：不会出现在账号切换和接力里，登录与对话都保留。"_qs, 30000);
        QVERIFY(!shown(&sheet, u"cliAccountLogin-"_qs + id));
    }

    // A host that cannot manage several accounts: the error and "刷新" close
    // the form, and nothing can be added.
    void failingHost()
    {
        // With gateway false, loading ends on the error row: no progress, no account rows, and the
        // add button off.
        LocalSheetWorld world(QJsonObject{{"gateway", false}});
        LocalAccountsSheet sheet(world.remote, world.workspace, world.avatars, {});
        sheet.resize(660, 760);
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(shown(&sheet, u"localAccountsError"_qs), 30000);
        QVERIFY(!shown(&sheet, u"localAccountsProgress"_qs));
        QVERIFY(!shown(&sheet, u"cliAccount-demo"_qs));
        QVERIFY(!shown<KitButton>(&sheet, u"localAccountAdd"_qs)->isEnabled());
        world.render(&sheet, u"local-accounts-failed"_qs);
        // The gateway is turned back on before the retry click, so the reload it starts succeeds
        // and the error row goes away.
        world.host.call("POST", u"local-accounts/test"_qs, QJsonObject{{"gateway", true}});
        QVERIFY(clickShown(&sheet, u"localAccountsRetry"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(shown(&sheet, u"cliAccount-demo"_qs), 30000);
        QVERIFY(!shown(&sheet, u"localAccountsErrorRow"_qs));
    }

    // "管理 API 模型…" hands over to the window; the browser menu lists the
    // browsers with the remembered one ticked.
    void servicesAndBrowserMenu()
    {
        LocalSheetWorld world;
        int opened = 0;
        // The callback only counts calls; the test expects one call from the model services button
        // and the sheet to stay visible.
        LocalAccountsSheet sheet(world.remote, world.workspace, world.avatars, [&opened] { ++opened; });
        sheet.show();
        QTRY_VERIFY_WITH_TIMEOUT(shown(&sheet, u"cliAccountLogin-demo"_qs), 30000);
        QVERIFY(clickShown(&sheet, u"localAccountsModelServices"_qs));
        QCOMPARE(opened, 1);
        QVERIFY(sheet.isVisible());
        // Chrome is remembered for the demo account before the menu is read, so the login button
        // reads "re-authorize · Chrome". Row 1 carries the tick icon, row 0 has none and is
        // enabled, and row 2 is disabled.
        authorizationbrowser::remember(AuthorizationBrowser::chrome, u"demo"_qs);
        AccountBrowserMenu *menu = nullptr;
        for (AccountBrowserMenu *each : sheet.findChildren<AccountBrowserMenu *>())
            if (each->button()->objectName() == u"cliAccountLogin-demo")
                menu = each;
        QVERIFY(menu);
        QCOMPARE(menu->button()->text(), u"重新授权 · Chrome"_qs);
        const QList<QAction *> rows = menu->menu()->actions();
        QCOMPARE(rows.size(), 3);
        QVERIFY(!rows.at(1)->icon().isNull());
        QVERIFY(rows.at(0)->icon().isNull());
        QVERIFY(rows.at(0)->isEnabled());
        QVERIFY(!rows.at(2)->isEnabled());
    }

    // Chrome is started with the page as its one argument; Safari is never
    // here.
    void opensPagesInChrome()
    {
        // Puts an executable named google-chrome first on PATH. The script writes its first
        // argument to a .part file and then moves it into place, so the test never reads a
        // half-written file.
        TestEnvironment env{Language::chinese};
        QTemporaryDir dir;
        const QString written = dir.filePath(u"opened"_qs);
        QFile program(dir.filePath(u"google-chrome"_qs));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                          .arg(written)
                          .toUtf8());
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray previous = qgetenv("PATH");
        // PATH keeps /usr/bin and /bin so sh, printf and mv still resolve. It is restored right
        // after both opens, before any check that could return early.
        qputenv("PATH", QFile::encodeName(dir.path()) + ":/usr/bin:/bin");
        const QUrl page(
            u"https://claude.ai/oauth?redirect_uri=http%3A%2F%2Flocalhost%3A5%2Fcb&state=a%20b"_qs);
        const auto chrome = authorizationbrowser::open(AuthorizationBrowser::chrome, page);
        const auto safari = authorizationbrowser::open(AuthorizationBrowser::safari, page);
        qputenv("PATH", previous);
        // open returns nullopt on success, or a message; for Safari the message says it is not
        // installed on this computer.
        QCOMPARE(chrome, std::nullopt);
        QCOMPARE(safari.value_or(QString()), u"这台电脑没有安装 Safari"_qs);
        // The script may finish after open returns, so the result file is polled. Its content must
        // equal the fully encoded URL, meaning %3A, %2F and %20 reach Chrome undecoded.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(written), 30000);
        QFile opened(written);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(opened.readAll()), page.toString(QUrl::FullyEncoded));
    }

    // Signing an account in on its host: waiting with its two actions, the
    // reopened page's notice, a failed login and a new attempt that ends
    // signed in.
    void signInOnTheHost()
    {
        // Works on a copy of the workspace's account marked not signed in, with an e-mail of two
        // spaces, against the selected host.
        LocalSheetWorld world(QJsonObject{{"login", "held"}});
        Account account = *world.workspace.account();
        account.signedIn = false;
        account.email = u"  "_qs;
        HostSignInSheet sheet(world.workspace, world.avatars, *world.workspace.selected(), account);
        sheet.resize(500, 420);
        sheet.show();
        // An e-mail of white space only: the label names the account.
        QCOMPARE(qobject_cast<InkLabel *>(shown(&sheet, u"hostSignInIdentity"_qs))->fullText(), account.label);
        // The reopen button marks the waiting state. Clicking it changes the hint to say the page
        // was reopened on the host.
        QTRY_VERIFY_WITH_TIMEOUT(shown(&sheet, u"hostSignInReopen"_qs), 30000);
        QVERIFY(shown(&sheet, u"hostSignInCancel"_qs));
        QCOMPARE(shownText(&sheet, u"hostSignInHint"_qs), u"请到主机的浏览器里确认授权。"_qs);
        world.render(&sheet, u"sign-in-waiting"_qs);
        QVERIFY(clickShown(&sheet, u"hostSignInReopen"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(shownText(&sheet, u"hostSignInHint"_qs), u"已在主机上重新打开授权页。"_qs,
                                  30000);

        // Finishing with "failed" and one loop pass leads to the retry state, with the run's error
        // reporting that authorization was refused in the browser.
        world.host.call("POST", u"local-accounts/test"_qs, QJsonObject{{"finish", "failed"}});
        QVERIFY(world.pass());
        QTRY_VERIFY_WITH_TIMEOUT(shown(&sheet, u"hostSignInRetry"_qs), 30000);
        QCOMPARE(*sheet.run().error(), u"浏览器里的授权被拒绝了。"_qs);
        QVERIFY(shown(&sheet, u"hostSignInError"_qs));
        world.render(&sheet, u"sign-in-failed"_qs);

        // Retry returns to waiting and hides the old error. A "signedIn" finish and one pass then
        // reach the done state, whose close button reads "完成", and clicking done hides the sheet.
        QVERIFY(clickShown(&sheet, u"hostSignInRetry"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(shown(&sheet, u"hostSignInReopen"_qs), 30000);
        QVERIFY(!shown(&sheet, u"hostSignInError"_qs));
        world.host.call("POST", u"local-accounts/test"_qs, QJsonObject{{"finish", "signedIn"}});
        QVERIFY(world.pass());
        QTRY_VERIFY_WITH_TIMEOUT(shown(&sheet, u"hostSignInDone"_qs), 30000);
        QCOMPARE(shown<KitButton>(&sheet, u"hostSignInClose"_qs)->text(), u"完成"_qs);
        world.render(&sheet, u"sign-in-done"_qs);
        QVERIFY(clickShown(&sheet, u"hostSignInDone"_qs));
        QVERIFY(!sheet.isVisible());
    }
};

} // namespace testlocalaccountssheet

// The moc include supplies the meta-object code for the Q_OBJECT classes defined in this .cpp.
QTEST_MAIN(testlocalaccountssheet::TestLocalAccountsSheet)
#include "TestLocalAccountsSheet.moc"

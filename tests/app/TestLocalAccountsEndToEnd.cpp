// This computer's CLI accounts through the application as main builds it:
// the footer menu opens the sheet, which works on this computer's host (the
// stand-in host on the local test port); an account is added and signed in
// (its page taken by the test's handler of web addresses), then switched
// off, and the window's account chooser follows.
#include "ApplicationWorld.h"
#include "OnScreenWidgets.h"
#include "TemporaryHome.h"
#include "accounts/LocalAccountsSheet.h"
#include "accounts/core/LocalAccountRules.h"
#include "accounts/core/LocalAccounts.h"
#include "window/core/SheetKinds.h"
#include "window/SidebarAccountFooter.h"
#include "ui-kit/ErrorLine.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QJsonObject>
#include <QPointer>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>

namespace testlocalaccountsendtoend {

namespace {
// Takes the pages the application opens in "the system browser".
class LocalPageCatcher final : public QObject
{
    Q_OBJECT
public:
    LocalPageCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "take"); }
    ~LocalPageCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    Q_DISABLE_COPY_MOVE(LocalPageCatcher)
    QList<QUrl> pages;
public slots:
    void take(const QUrl &url) { pages.append(url); }
};

using namespace onscreen;

struct LocalHome
{
    TemporaryHome home;
};

// The window on this computer's host, whose token lies where the
// application looks for it.
struct LocalAccountsAppWorld : LocalHome, ApplicationWorld
{
    LocalAccountsAppWorld() : ApplicationWorld({StandInHost::Options{}})
    {
        home.setPort(host.port());
        QDir().mkpath(QFileInfo(home.tokenFile()).path());
        QFile token(home.tokenFile());
        if (token.open(QIODevice::WriteOnly))
            token.write(host.token());
        token.close();
        host.call("POST", QStringLiteral("local-accounts/test"), QJsonObject{{"login", "held"}});
    }

    QMenu *openAccountMenu() { return appworld::openAccountMenu(app->chatWindow()); }

    // Opens the sheet from the footer's menu; the sheet once it lists the
    // host's first account.
    LocalAccountsSheet *openSheet()
    {
        QMenu *menu = openAccountMenu();
        if (!menu)
            return nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == u"管理本机 CLI 账号…"_qs && action->isEnabled())
                action->trigger();
        LocalAccountsSheet *sheet = nullptr;
        const bool listed = QTest::qWaitFor(
            [&] {
                sheet = app->chatWindow()->findChild<LocalAccountsSheet *>();
                return desktop()->sheet() == std::optional(SheetKind::accounts) && sheet &&
                       shown(sheet, u"cliAccount-demo"_qs);
            },
            30000);
        return listed ? sheet : nullptr;
    }

    // Whether the window's workspace lists a CLI account of that label.
    bool workspaceLists(const QString &label)
    {
        for (const Account &account : workspace().cliAccounts())
            if (account.label == label)
                return true;
        return false;
    }
};
} // namespace

class TestLocalAccountsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void addSignInAndSwitchOffFromTheWindow()
    {
        LocalAccountsAppWorld world;
        LocalPageCatcher catcher;
        QVERIFY(world.start());

        QMenu *menu = world.openAccountMenu();
        QVERIFY(menu);
        QAction *manage = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == u"管理本机 CLI 账号…"_qs)
                manage = action;
        QVERIFY(manage && manage->isEnabled());
        manage->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional(SheetKind::accounts), 10000);
        LocalAccountsSheet *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (sheet = world.app->chatWindow()->findChild<LocalAccountsSheet *>()) != nullptr, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(sheet, u"cliAccount-demo"_qs), 30000);

        // Add and sign in.
        QTest::keyClicks(shown<QLineEdit>(sheet, u"localAccountLabel"_qs), u"Work account"_qs);
        shown<QAbstractButton>(sheet, u"localAccountAdd"_qs)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->accounts().busy(), 30000);
        QCOMPARE(sheet->accounts().error(), std::nullopt);
        QString id;
        for (const Account &account : localaccountrules::listedAccounts(sheet->accounts().info()))
            if (account.label == u"Work account")
                id = account.id;
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(shownText(sheet, u"cliAccountCaption-"_qs + id),
                                  u"等待浏览器授权…"_qs, 30000);
        shown<QAbstractButton>(sheet, u"cliAccountOpenPage-"_qs + id)->click();
        QCOMPARE(catcher.pages.size(), 1);
        QCOMPARE(catcher.pages.first().host(), u"claude.ai"_qs);

        world.host.call("POST", u"local-accounts/test"_qs, QJsonObject{{"finish", "signedIn"}});
        // The sheet's own 2-second pass brings the signed-in account in.
        QTRY_COMPARE_WITH_TIMEOUT(shownText(sheet, u"cliAccountStatus-"_qs + id), u"已登录"_qs, 30000);
        // This computer's host is the window's: the workspace has it too.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const Account &account : world.workspace().cliAccounts())
                    if (account.id == id)
                        return account.signedIn;
                return false;
            }(),
            30000);

        // Switch it off: it leaves the account chooser.
        shown<QCheckBox>(sheet, u"cliAccountEnabled-"_qs + id)->click();
        QTRY_COMPARE_WITH_TIMEOUT(shownText(sheet, u"cliAccountCaption-"_qs + id),
                                  u"已停用：不会出现在账号切换和接力里，登录与对话都保留。"_qs, 30000);
        shown<QAbstractButton>(sheet, u"localAccountsDone"_qs)->click();
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::nullopt, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const Account &account : world.workspace().cliAccounts())
                    if (account.id == id)
                        return false;
                return true;
            }(),
            30000);
        menu = world.openAccountMenu();
        QVERIFY(menu);
        for (QAction *action : menu->actions())
            QVERIFY(action->objectName() != u"cliAccount-"_qs + id);
        menu->close();
    }

    // An account added as its sheet closes is still signed in, and the
    // window's workspace gets it.
    void anAccountAddedAsItsSheetClosesStillSignsIn()
    {
        LocalAccountsAppWorld world;
        QVERIFY(world.start());
        LocalAccountsSheet *sheet = world.openSheet();
        QVERIFY(sheet);
        QTest::keyClicks(shown<QLineEdit>(sheet, u"localAccountLabel"_qs), u"Late account"_qs);
        // The host holds the add a while before it answers.
        world.host.injectFaults({QJsonObject{{"method", "POST"}, {"path", "accounts"}, {"delayMs", 1500}}});
        const int loginsBefore = world.host.requestCount(u"POST jobs"_qs);
        shown<QAbstractButton>(sheet, u"localAccountAdd"_qs)->click();
        QTRY_COMPARE_WITH_TIMEOUT(world.host.requestCount(u"POST accounts"_qs), 1, 30000);
        QPointer<LocalAccountsSheet> closing(sheet);
        shown<QAbstractButton>(sheet, u"localAccountsDone"_qs)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!closing, 10000);

        QTRY_COMPARE_WITH_TIMEOUT(world.host.requestCount(u"POST jobs"_qs), loginsBefore + 1, 30000);
        const QJsonObject login = world.host.lastBody(u"POST jobs"_qs);
        QCOMPARE(login.value("kind").toString(), u"login"_qs);
        QVERIFY(login.value("accountId").toString().startsWith(u"claude-"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(world.workspaceLists(u"Late account"_qs), 30000);
    }

    // However the sheet goes (its own button, its frame closed, another sheet
    // put in its place), the window's workspace reads the host again, and
    // sees an account the host gained meanwhile.
    void leavingTheSheetRefreshesTheWorkspace_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("done button") << u"done"_qs;
        QTest::newRow("frame closed") << u"frame"_qs;
        QTest::newRow("replaced by the services sheet") << u"replaced"_qs;
    }

    void leavingTheSheetRefreshesTheWorkspace()
    {
        QFETCH(QString, how);
        LocalAccountsAppWorld world;
        QVERIFY(world.start());
        LocalAccountsSheet *sheet = world.openSheet();
        QVERIFY(sheet);
        world.host.call("POST", u"accounts"_qs, QJsonObject{{"label", "Elsewhere"}, {"engine", "codex"}});
        QVERIFY(!world.workspaceLists(u"Elsewhere"_qs));
        QPointer<LocalAccountsSheet> closing(sheet);
        if (how == u"done") {
            shown<QAbstractButton>(sheet, u"localAccountsDone"_qs)->click();
        } else if (how == u"frame") {
            auto *frame = world.app->chatWindow()->findChild<QDialog *>(u"sheet-accounts"_qs);
            QVERIFY(frame);
            frame->close();
        } else {
            shown<QAbstractButton>(sheet, u"localAccountsModelServices"_qs)->click();
            QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional(SheetKind::modelServices), 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!closing, 10000);
        // At once, not with the workspace's own next round of reads (half a
        // minute on).
        QTRY_VERIFY_WITH_TIMEOUT(world.workspaceLists(u"Elsewhere"_qs), 15000);
    }

    // The sheet works only on this computer's host: where the connection's
    // host is not at this computer's address (the local port moved), it
    // says so, and its retry reads the host once it is back.
    void aConnectionToAnotherAddressIsNotThisComputersHost()
    {
        LocalAccountsAppWorld world;
        QVERIFY(world.start());
        LocalAccountsSheet *sheet = world.openSheet();
        QVERIFY(sheet);
        QVERIFY(world.app->remote().localPair());
        QPointer<LocalAccountsSheet> closing(sheet);
        shown<QAbstractButton>(sheet, u"localAccountsDone"_qs)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!closing, 10000);

        world.home.setPort(world.host.port() + 1);
        world.desktop()->setSheet(SheetKind::accounts);
        QTRY_VERIFY_WITH_TIMEOUT(
            (sheet = world.app->chatWindow()->findChild<LocalAccountsSheet *>()) != nullptr, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->accounts().error(), std::optional(u"未连接本机网关"_qs), 30000);
        QVERIFY(!sheet->accounts().client());
        QTRY_VERIFY_WITH_TIMEOUT(shown<ErrorLine>(sheet, u"localAccountsError"_qs), 10000);
        QCOMPARE(shown<ErrorLine>(sheet, u"localAccountsError"_qs)->displayText(), u"未连接本机网关"_qs);
        QVERIFY(!shown(sheet, u"cliAccount-demo"_qs));

        world.home.setPort(world.host.port());
        shown<QAbstractButton>(sheet, u"localAccountsRetry"_qs)->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown(sheet, u"cliAccount-demo"_qs), 30000);
        QCOMPARE(sheet->accounts().error(), std::nullopt);
    }
};

} // namespace testlocalaccountsendtoend

QTEST_MAIN(testlocalaccountsendtoend::TestLocalAccountsEndToEnd)
#include "TestLocalAccountsEndToEnd.moc"

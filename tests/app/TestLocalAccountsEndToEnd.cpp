// This computer's CLI accounts through the application as main builds it:
// the footer menu opens the sheet, which works on this computer's host (the
// stand-in host on the local test port); an account is added and signed in
// (its page taken by the test's handler of web addresses), then switched
// off, and the window's account chooser follows.
#include "DesktopAppWorld.h"
#include "OnScreenWidgets.h"
#include "TemporaryHome.h"
#include "accounts/LocalAccountsSheet.h"
#include "accounts/core/LocalAccountRules.h"
#include "accounts/core/LocalAccounts.h"
#include "app/SidebarAccountFooter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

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
struct LocalAccountsAppWorld : LocalHome, DesktopAppWorld
{
    LocalAccountsAppWorld() : DesktopAppWorld({StandInHost::Options{}})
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
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional(DesktopSheet::accounts), 10000);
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
};

QTEST_MAIN(TestLocalAccountsEndToEnd)
#include "TestLocalAccountsEndToEnd.moc"

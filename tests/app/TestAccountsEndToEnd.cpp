// The account chooser at the head of the footer's account menu, in the
// application as main builds it (Application and its screens), against two
// stand-in hosts: the first offers two CLI accounts and its API services,
// the second one account.
// - choosing the other CLI account makes it the window's account;
// - choosing an API model selects the API account with "<service>/<model>";
// - choosing the other host asks "切换连接？" and moves the window there;
// - a host removed meanwhile ends in "连接未成功";
// - the plan and usage sheet opens from the same menu and reads the host.
#include "Await.h"
#include "ApplicationWorld.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "accounts/UsageSheet.h"
#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/core/SheetKinds.h"
#include "window/MiddleView.h"
#include "window/SidebarAccountFooter.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/Look.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

namespace testaccountsendtoend {

namespace {
StandInHost::Options accountsFirstHost()
{
    StandInHost::Options options;
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_ACCOUNTS"), QStringLiteral("demo,demo-b"));
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_API_SERVICES"), QStringLiteral("1"));
    return options;
}

struct AccountsAppWorld : ApplicationWorld
{
    StandInHost &second = hosts[0];
    StandInHost &first = hosts[1];

    AccountsAppWorld() : ApplicationWorld({StandInHost::Options{}, accountsFirstHost()}) {}

    // Both hosts paired, the first selected, and the window open on it.
    bool start()
    {
        return ApplicationWorld::start(
            {{&second, QStringLiteral("second")}, {&first, QStringLiteral("studio")}});
    }

    SavedHost saved(const StandInHost &host)
    {
        for (const SavedHost &entry : workspace().book().hosts)
            if (entry.pairing.address == host.pairing().address)
                return entry;
        return {};
    }

    // Clicks the footer and answers the account menu it opens.
    QMenu *openAccountMenu() { return appworld::openAccountMenu(app->chatWindow()); }

    QAction *entry(QMenu *menu, const QString &name)
    {
        for (QAction *action : menu->actions())
            if (action->objectName() == name)
                return action;
        return nullptr;
    }

    bool footerNames(const QString &account)
    {
        for (auto *footer : app->chatWindow()->findChildren<SidebarAccountFooter *>())
            if (footer->isVisible() && footer->accessibleName() == account)
                return true;
        return false;
    }

    KitSheet *alert(const QString &name)
    {
        for (KitSheet *sheet : app->chatWindow()->findChildren<KitSheet *>(name))
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    }
};
} // namespace

class TestAccountsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void chooseAccountsModelsAndHostsFromTheFooter()
    {
        TemporaryHome home;
        AccountsAppWorld world;
        QVERIFY(world.start());
        const SavedHost first = world.saved(world.first);
        const SavedHost second = world.saved(world.second);
        QCOMPARE(world.workspace().selected()->id(), first.id());
        QCOMPARE(world.workspace().account()->id, u"demo"_qs);

        // Another CLI account of the same host.
        QMenu *menu = world.openAccountMenu();
        QVERIFY(menu);
        QAction *other = world.entry(menu, u"cliAccount-demo-b"_qs);
        QVERIFY(other);
        QVERIFY(world.entry(menu, u"cliAccount-demo"_qs)->text().startsWith(u"✓ "_qs));
        QVERIFY(!world.entry(menu, u"apiModel-kimi/kimi-k2"_qs)); // its service is switched off
        other->trigger();
        QCOMPARE(world.workspace().account()->id, u"demo-b"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop() && world.desktop()->host().cliAccountID == u"demo-b"_qs,
                                 30000);
        // The footer names the chosen account.
        QTRY_VERIFY_WITH_TIMEOUT(world.footerNames(u"demo-b"_qs), 30000);

        // A model of the API services: its account, and the model remembered.
        menu = world.openAccountMenu();
        QVERIFY(menu);
        QAction *model = world.entry(menu, u"apiModel-ds/deepseek-reasoner"_qs);
        QVERIFY(model);
        QCOMPARE(model->text(), u"API · DeepSeek · deepseek-reasoner"_qs);
        model->trigger();
        QCOMPARE(world.workspace().account()->id, u"api"_qs);
        QCOMPARE(world.workspace().modelSelection().value_or(ModelSelection()).model,
                 std::optional(u"ds/deepseek-reasoner"_qs));

        // The plan and usage sheet of the window's account.
        menu = world.openAccountMenu();
        QAction *usage = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == u"套餐与用量"_qs)
                usage = action;
        QVERIFY(usage && usage->isEnabled());
        // Back to a CLI account first: the API account reports no usage.
        world.entry(menu, u"cliAccount-demo"_qs)->trigger();
        // The host's own current account is stored as no choice at all.
        QCOMPARE(world.workspace().account()->id, u"demo"_qs);
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop() && !world.desktop()->host().cliAccountID, 30000);
        menu = world.openAccountMenu();
        for (QAction *action : menu->actions())
            if (action->text() == u"套餐与用量"_qs)
                action->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional(SheetKind::usage), 10000);
        UsageSheet *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = world.app->chatWindow()->findChild<UsageSheet *>()) != nullptr,
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->findChild<QWidget *>(u"usageWindow-five_hour"_qs), 30000);
        sheet->findChild<QAbstractButton *>(u"usageDone"_qs)->click();
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::nullopt, 10000);

        // The other saved host, after the question.
        menu = world.openAccountMenu();
        QAction *host = world.entry(menu, u"savedHost-"_qs + second.id());
        QVERIFY(host);
        QVERIFY(world.entry(menu, u"savedHost-"_qs + first.id())->text() ==
                world.workspace().book().connectionTitle(first, world.workspace().routes()));
        host->trigger();
        KitSheet *ask = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((ask = world.alert(u"switchConnectionAlert"_qs)) != nullptr, 10000);
        QCOMPARE(ask->findChild<QLabel *>(u"alertMessage"_qs)->text(),
                 world.workspace().book().connectionTitle(second, world.workspace().routes()));
        ask->findChild<QAbstractButton *>(u"switchConnectionConfirm"_qs)->click();
        QTRY_COMPARE_WITH_TIMEOUT(world.workspace().selected()->id(), second.id(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop() && world.desktop()->host().id() == second.id(), 30000);
        QVERIFY(world.app->chatWindow()->isEnabled());

        // A host removed while the menu offered it.
        menu = world.openAccountMenu();
        QAction *back = world.entry(menu, u"savedHost-"_qs + first.id());
        QVERIFY(back);
        world.workspace().remove({first});
        back->trigger();
        QTRY_VERIFY_WITH_TIMEOUT((ask = world.alert(u"switchConnectionAlert"_qs)) != nullptr, 10000);
        ask->findChild<QAbstractButton *>(u"switchConnectionConfirm"_qs)->click();
        KitSheet *failed = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((failed = world.alert(u"switchConnectionFailure"_qs)) != nullptr, 30000);
        QCOMPARE(failed->findChild<QLabel *>(u"alertMessage"_qs)->text(), u"账号列表已更新，请重试"_qs);
        QCOMPARE(world.workspace().selected()->id(), second.id());
        failed->findChild<QAbstractButton *>(u"switchConnectionDone"_qs)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!world.alert(u"switchConnectionFailure"_qs), 10000);
    }
};

} // namespace testaccountsendtoend

QTEST_MAIN(testaccountsendtoend::TestAccountsEndToEnd)
#include "TestAccountsEndToEnd.moc"

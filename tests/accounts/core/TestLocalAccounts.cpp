#include "Await.h"
#include "SettleWork.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "accounts/core/LocalAccountRules.h"
#include "accounts/core/LocalAccounts.h"
#include "host-service/RemoteConnection.h"
#include "platform/Clock.h"
#include "workspace/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

namespace testlocalaccounts {

namespace {
// This computer's host: a stand-in host on the local host's test port whose
// pairing token lies where the application looks for it, the workspace
// paired with it, and the test's clock.
struct LocalHostWorld
{
    TemporaryHome home;
    TestEnvironment env{Language::chinese};
    StandInHost host;
    Workspace workspace;
    RemoteConnection remote;
    ManualClock clock;
    Clock *previous = nullptr;
    std::unique_ptr<LocalAccounts> accounts;

    explicit LocalHostWorld(const QJsonObject &settings = {}, bool paired = true)
    {
        home.setPort(host.port());
        QDir().mkpath(QFileInfo(home.tokenFile()).path());
        QFile token(home.tokenFile());
        if (token.open(QIODevice::WriteOnly))
            token.write(host.token());
        token.close();
        if (!settings.isEmpty())
            host.call("POST", QStringLiteral("local-accounts/test"), settings);
        await(workspace.restore());
        if (paired) {
            await(workspace.pair(host.pairing(), QStringLiteral("this computer"), std::nullopt));
            await(workspace.sync(true));
        }
        previous = Clock::setShared(&clock);
        accounts = std::make_unique<LocalAccounts>(remote, workspace);
    }
    ~LocalHostWorld()
    {
        accounts.reset();
        if (!settlework::settle(&clock))
            qFatal("work of the test did not end");
        Clock::setShared(previous);
    }
    Q_DISABLE_COPY_MOVE(LocalHostWorld)

    // Starts the load and waits for its first pass (the login jobs read).
    bool loaded()
    {
        accounts->load();
        return QTest::qWaitFor([&] { return clock.sleepers() == 1; }, 30000) && !accounts->error();
    }
    bool idle()
    {
        return QTest::qWaitFor([&] { return !accounts->busy(); }, 30000);
    }
    // One more pass of the load loop.
    bool nextPass()
    {
        const int reads = host.requestCount(QStringLiteral("GET jobs"));
        clock.advance(2);
        return QTest::qWaitFor(
            [&] { return host.requestCount(QStringLiteral("GET jobs")) > reads && clock.sleepers() == 1; },
            30000);
    }
    std::optional<Account> listed(const QString &id) const
    {
        for (const Account &account : localaccountrules::listedAccounts(accounts->info()))
            if (account.id == id)
                return account;
        return std::nullopt;
    }
    std::optional<Account> listedByLabel(const QString &label) const
    {
        for (const Account &account : localaccountrules::listedAccounts(accounts->info()))
            if (account.label == label)
                return account;
        return std::nullopt;
    }
};
} // namespace

class TestLocalAccounts : public QObject
{
    Q_OBJECT

private slots:
    // The host's accounts with the switched-off ones, then the login jobs
    // every 2 seconds.
    void loadsTheAccountsOfThisComputer()
    {
        LocalHostWorld world;
        QVERIFY(!world.accounts->client());
        QVERIFY(world.loaded());
        QVERIFY(world.accounts->client());
        QCOMPARE(world.accounts->client()->address, world.host.address());
        QVERIFY(world.listed(u"demo"_qs));
        QVERIFY(world.listed(u"demo-off"_qs)->isDisabled());
        QCOMPARE(world.host.requestCount(u"GET bootstrap"_qs) > 0, true);
        QVERIFY(world.nextPass());
        QVERIFY(world.nextPass());
        QCOMPARE(world.clock.requestedSleeps().last(), 2.0);
    }

    void aHostWithoutTheGatewayIsRefused()
    {
        LocalHostWorld world(QJsonObject{{"gateway", false}});
        world.accounts->load();
        QTRY_VERIFY_WITH_TIMEOUT(world.accounts->error(), 30000);
        QCOMPARE(*world.accounts->error(), u"请先更新并重启本机网关，以管理多个 CLI 账号。"_qs);
        QVERIFY(!world.accounts->client());
        QVERIFY(!world.accounts->info());
        // Nothing can be done without the client.
        world.accounts->setLabel(u"工作"_qs);
        world.accounts->add();
        QVERIFY(!world.accounts->busy());
        QCOMPARE(world.host.requestCount(u"POST accounts"_qs), 0);
        // "刷新" tries again and succeeds once the host can.
        world.host.call("POST", u"local-accounts/test"_qs, QJsonObject{{"gateway", true}});
        QVERIFY(world.loaded());
        QCOMPARE(world.accounts->error(), std::nullopt);
    }

    // Adding creates the account with the trimmed label, remembers the
    // browser and starts its sign-in; the job finishing brings the signed-in
    // account in on the next pass, here and in the workspace.
    void addAndSignIn()
    {
        LocalHostWorld world(QJsonObject{{"login", "held"}, {"tools", QJsonArray{"codex"}}});
        QVERIFY(world.loaded());
        world.accounts->setEngine(u"codex"_qs);
        world.accounts->setLabel(u" 工作账号 "_qs);
        world.accounts->add();
        QVERIFY(world.accounts->busy());
        world.accounts->add(); // a second press while busy is not queued
        QVERIFY(world.idle());
        QCOMPARE(world.accounts->error(), std::nullopt);
        QCOMPARE(world.host.requestCount(u"POST accounts"_qs), 1);
        const QJsonObject sent = world.host.lastBody(u"POST accounts"_qs);
        QCOMPARE(sent.value("label").toString(), u"工作账号"_qs);
        QCOMPARE(sent.value("engine").toString(), u"codex"_qs);
        QCOMPARE(world.accounts->label(), QString());
        const auto added = world.listedByLabel(u"工作账号"_qs);
        QVERIFY(added);
        QVERIFY(!added->signedIn);
        const QJsonObject login = world.host.lastBody(u"POST jobs"_qs);
        QCOMPARE(login.value("accountId").toString(), added->id);
        QCOMPARE(login.value("browser").toString(), u"system"_qs);
        QCOMPARE(world.env.defaults().string(u"desktop.cli.authBrowser."_qs + added->id), u"system"_qs);
        const auto job = localaccountrules::loginJob(world.accounts->logins(), added->id);
        QVERIFY(job && job->running());
        // The page is the one the CLI of the account's kind prints.
        const auto page = authorizationbrowser::callbackURL(*job);
        QVERIFY(page);
        QCOMPARE(page->host(), u"auth.openai.com"_qs);
        QVERIFY(!localaccountrules::enableSwitch(*added, world.accounts->info(), world.accounts->logins())
                     .enabled);

        world.host.call("POST", u"local-accounts/test"_qs, QJsonObject{{"finish", "signedIn"}});
        QVERIFY(world.nextPass());
        QTRY_VERIFY_WITH_TIMEOUT(world.listed(added->id) && world.listed(added->id)->signedIn, 30000);
        QVERIFY(!localaccountrules::loginJob(world.accounts->logins(), added->id)->running());
        // The workspace of this computer's host sees the account too.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const Account &account : world.workspace.cliAccounts())
                    if (account.id == added->id)
                        return account.signedIn;
                return false;
            }(),
            30000);
    }

    // A browser that cannot be used is refused before anything is sent.
    void refusedBrowsersSendNothing()
    {
        LocalHostWorld world(QJsonObject{{"browserSelection", false}});
        QVERIFY(world.loaded());
        world.accounts->setNewAccountBrowser(AuthorizationBrowser::safari);
        QCOMPARE(world.env.defaults().string(u"desktop.cli.newAccountBrowser"_qs), u"safari"_qs);
        world.accounts->setLabel(u"工作"_qs);
        world.accounts->add();
        QVERIFY(world.idle());
        QCOMPARE(world.accounts->error().value_or(QString()), u"这台电脑没有安装 Safari"_qs);
        QCOMPARE(world.host.requestCount(u"POST accounts"_qs), 0);
        QCOMPARE(world.accounts->label(), u"工作"_qs);

        // The system browser on a host without the choice: no browser key.
        world.accounts->login(u"demo"_qs, AuthorizationBrowser::system);
        QVERIFY(world.idle());
        QCOMPARE(world.accounts->error(), std::nullopt);
        const QJsonObject login = world.host.lastBody(u"POST jobs"_qs);
        QCOMPARE(login.value("accountId").toString(), u"demo"_qs);
        QVERIFY(!login.contains("browser"));
    }

    // Switching an account off and on; a refusal is a failure and the list
    // keeps the host's real state.
    void switchesAccountsOffAndOn()
    {
        LocalHostWorld world;
        QVERIFY(world.loaded());
        world.accounts->setEnabled(u"demo-off"_qs, true);
        QVERIFY(world.idle());
        QCOMPARE(world.accounts->error(), std::nullopt);
        QCOMPARE(world.host.lastBody(u"PATCH accounts/demo-off"_qs).value("disabled"), QJsonValue(false));
        QVERIFY(!world.listed(u"demo-off"_qs)->isDisabled());

        world.host.call("POST", u"local-accounts/test"_qs, QJsonObject{{"refuseChanges", true}});
        const int reads = world.host.requestCount(u"GET bootstrap"_qs);
        world.accounts->setEnabled(u"demo-off"_qs, false);
        QVERIFY(world.idle());
        QCOMPARE(world.accounts->error().value_or(QString()), u"这个账号现在不能更改"_qs);
        QVERIFY(!world.listed(u"demo-off"_qs)->isDisabled());
        // A failed change still reads the host again.
        QVERIFY(world.host.requestCount(u"GET bootstrap"_qs) > reads);
        // The next change clears the error.
        world.host.call("POST", u"local-accounts/test"_qs, QJsonObject{{"refuseChanges", false}});
        world.accounts->setEnabled(u"demo-off"_qs, false);
        QVERIFY(world.idle());
        QCOMPARE(world.accounts->error(), std::nullopt);
        QVERIFY(world.listed(u"demo-off"_qs)->isDisabled());
    }

    // "取消" stops the login job; the next pass shows it stopped.
    void cancelStopsTheLogin()
    {
        LocalHostWorld world(QJsonObject{{"login", "held"}});
        QVERIFY(world.loaded());
        world.accounts->login(u"demo"_qs, AuthorizationBrowser::system);
        QVERIFY(world.idle());
        const auto job = localaccountrules::loginJob(world.accounts->logins(), u"demo"_qs);
        QVERIFY(job && job->running());
        world.accounts->cancelLogin(u"demo"_qs);
        QVERIFY(world.idle());
        QCOMPARE(world.host.requestCount(u"DELETE jobs/"_qs + job->id), 1);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (localaccountrules::loginJob(world.accounts->logins(), u"demo"_qs)->running())
                    world.nextPass();
                return localaccountrules::loginJob(world.accounts->logins(), u"demo"_qs)->status ==
                       u"stopped";
            }(),
            30000);
    }

    // Leaving the sheet ends the loop quietly; a failing read ends it with
    // its error and no further polls.
    void endingAndFailingLoads()
    {
        LocalHostWorld world;
        QVERIFY(world.loaded());
        world.accounts->stop();
        const int reads = world.host.requestCount(u"GET jobs"_qs);
        world.clock.advance(2);
        QTRY_COMPARE_WITH_TIMEOUT(world.clock.sleepers(), 0, 30000);
        QCOMPARE(world.host.requestCount(u"GET jobs"_qs), reads);
        QCOMPARE(world.accounts->error(), std::nullopt);

        QVERIFY(world.loaded());
        world.host.injectFaults(
            QJsonArray{QJsonObject{{"path", "jobs"}, {"method", "GET"}, {"status", 403}}});
        world.clock.advance(2);
        QTRY_VERIFY_WITH_TIMEOUT(world.accounts->error(), 30000);
        QCOMPARE(world.clock.sleepers(), 0);
        QVERIFY(world.accounts->info()); // the last state stays
    }
};

} // namespace testlocalaccounts

QTEST_MAIN(testlocalaccounts::TestLocalAccounts)
#include "TestLocalAccounts.moc"

/*
 * Tests localaccountrules, the functions that decide what the local accounts screen shows and
 * allows. They cover whether an account can be added, which missing-CLI notices appear, which host
 * accounts are listed and in what order, each row's caption and sign-in controls, the enable
 * switch, browser refusals and the login request body. Inputs come from hostWith, cliAccount and
 * login, and std::nullopt in place of a HostInfo means the host has not been read yet. One Chinese
 * TestEnvironment spans all slots: it is made in initTestCase and reset in cleanupTestCase, so
 * expected strings are the Chinese texts.
 */
#include "TestEnvironment.h"
#include "accounts/core/LocalAccountRules.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace testlocalaccountrules {

namespace {
// Only the claude path and the tools named "codex", "antigravity" or "cursor" are filled in; any
// other tool name is ignored. The current account is always "cur", which the enable-switch rows
// rely on.
HostInfo hostWith(bool claude, QStringList tools = {}, bool browserSelection = true)
{
    HostInfo info;
    if (claude)
        info.claude.path = QStringLiteral("/usr/bin/claude");
    for (const QString &tool : tools) {
        HostInfo::CLI cli;
        cli.path = QStringLiteral("/usr/bin/") + tool;
        if (tool == u"codex")
            info.codex = cli;
        else if (tool == u"antigravity")
            info.antigravity = cli;
        else if (tool == u"cursor")
            info.cursor = cli;
    }
    info.loginBrowserSelection = browserSelection;
    info.currentAccountId = QStringLiteral("cur");
    return info;
}

// The label copies the id. With the default engine of std::nullopt, listedAccounts ranks the
// account alongside "claude" ones.
Account cliAccount(const QString &id, std::optional<QString> engine = std::nullopt, bool signedIn = false,
                   bool disabled = false)
{
    Account account;
    account.id = id;
    account.label = id;
    account.engine = std::move(engine);
    account.signedIn = signedIn;
    if (disabled)
        account.disabled = true;
    return account;
}

// The id joins account and status, so one account's logins with different statuses get distinct
// ids. An empty urls list leaves job.urls unset rather than empty.
Job login(const QString &account, const QString &status, std::optional<qint64> exitCode = std::nullopt,
          QStringList urls = {})
{
    Job job;
    job.id = QStringLiteral("job-") + account + status;
    job.accountId = account;
    job.kind = QStringLiteral("login");
    job.status = status;
    job.exitCode = exitCode;
    if (!urls.isEmpty())
        job.urls = urls;
    return job;
}

// A sign-in page whose redirect is an encoded localhost callback, so signInControls should offer
// it as the page to open.
const QString kPage = QStringLiteral("https://claude.ai/oauth?redirect_uri=http%3A%2F%2Flocalhost%3A5%2Fcb");
} // namespace

class TestLocalAccountRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanupTestCase() { m_env.reset(); }

    // The label limit is 40 characters as typed, with no trimming: a leading space plus 39 passes,
    // and 40 plus a trailing space fails. A label of only spaces and newlines is refused. Length
    // is counted in user-perceived characters, so 39 letters and one family emoji still make 40.
    // The engine's CLI must be on a host that has been read; this host has only the claude and
    // antigravity CLIs.
    void addButton_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("enabled");
        const QString forty(40, u'x');
        QTest::newRow("a name") << u"工作账号"_qs << u"claude"_qs << true << true;
        QTest::newRow("spaces only") << u"   \n"_qs << u"claude"_qs << true << false;
        QTest::newRow("41 characters") << QString(41, u'x') << u"claude"_qs << true << false;
        QTest::newRow("39 after one space: 40 as typed")
            << (u" "_qs + QString(39, u'x')) << u"claude"_qs << true << true;
        QTest::newRow("40 and a trailing space: 41 as typed")
            << (forty + u" "_qs) << u"claude"_qs << true << false;
        // A family emoji is one character as the user sees it, seven code units.
        QTest::newRow("40 user-perceived characters")
            << (QString(39, u'x') + u"👨‍👩‍👧"_qs) << u"claude"_qs << true << true;
        QTest::newRow("before the host is read") << u"a"_qs << u"claude"_qs << false << false;
        QTest::newRow("codex not installed") << u"a"_qs << u"codex"_qs << true << false;
        QTest::newRow("cursor not installed") << u"a"_qs << u"cursor"_qs << true << false;
        QTest::newRow("grok not installed") << u"a"_qs << u"grok"_qs << true << false;
        QTest::newRow("antigravity installed") << u"a"_qs << u"antigravity"_qs << true << true;
    }
    void addButton()
    {
        QFETCH(QString, label);
        QFETCH(QString, engine);
        QFETCH(bool, loaded);
        QFETCH(bool, enabled);
        const std::optional<HostInfo> info =
            loaded ? std::optional<HostInfo>(hostWith(true, {QStringLiteral("antigravity")})) : std::nullopt;
        QCOMPARE(localaccountrules::canAdd(label, info, engine), enabled);
    }

    // While the host is loading, choosing "claude" shows nothing, but "codex" and "antigravity"
    // show their notice at once. Once a host without the claude CLI is read, the claude notice
    // shows for any engine, ahead of the chosen engine's own notice. "cursor" never gets a notice.
    void notices_data()
    {
        QTest::addColumn<int>("host"); // 0 none, 1 without Claude, 2 with Claude and Codex
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("shown");
        const QString claude = u"未找到 Claude CLI，请先在这台电脑安装 Claude Code。"_qs;
        const QString codex = u"未找到 Codex CLI，请先在这台电脑安装 Codex。"_qs;
        const QString agy = u"未找到 Antigravity CLI，请先在这台电脑安装 agy。"_qs;
        QTest::newRow("loading, Claude chosen") << 0 << u"claude"_qs << QStringList();
        QTest::newRow("loading, Codex chosen: at once") << 0 << u"codex"_qs << QStringList{codex};
        QTest::newRow("loading, Antigravity chosen") << 0 << u"antigravity"_qs << QStringList{agy};
        QTest::newRow("no Claude, whatever the kind") << 1 << u"grok"_qs << QStringList{claude};
        QTest::newRow("no Claude and no Codex") << 1 << u"codex"_qs << QStringList{claude, codex};
        QTest::newRow("both installed") << 2 << u"codex"_qs << QStringList();
        QTest::newRow("the other kinds have none") << 2 << u"cursor"_qs << QStringList();
    }
    void notices()
    {
        QFETCH(int, host);
        QFETCH(QString, engine);
        QFETCH(QStringList, shown);
        std::optional<HostInfo> info;
        if (host == 1)
            info = hostWith(false);
        else if (host == 2)
            info = hostWith(true, {QStringLiteral("codex")});
        QCOMPARE(localaccountrules::notices(info, engine), shown);
    }

    void listedLeavesOutApiAccounts()
    {
        // With no host read, no accounts are listed.
        QCOMPARE(localaccountrules::listedAccounts(std::nullopt).size(), 0);
        HostInfo info = hostWith(true);
        Account api = cliAccount(u"api"_qs);
        api.api = Account::API{};
        Account provider = cliAccount(u"prov"_qs);
        provider.provider = Account::Provider{u"p"_qs, u"P"_qs, std::nullopt};
        info.accounts = QList<Account>{cliAccount(u"c1"_qs), api, cliAccount(u"x1"_qs, u"codex"_qs), provider,
                                       cliAccount(u"c2"_qs, u"claude"_qs)};
        QStringList ids;
        for (const Account &account : localaccountrules::listedAccounts(info))
            ids.append(account.id);
        // Claude ranks last; equal ranks keep the host's order.
        QCOMPARE(ids, (QStringList{u"x1"_qs, u"c1"_qs, u"c2"_qs}));
        info.accounts = QList<Account>{api};
        QVERIFY(localaccountrules::listedAccounts(info).isEmpty());
    }

    // A running login for "other" is always in the list, so loginJob must match by account id. The
    // "running" job's only address is not a sign-in page, while "runningPage" adds kPage.
    void rows_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QString>("job"); // "", "running", "runningPage", "failed", "exited"
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("controls");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("page");
        const int none = int(localaccountrules::SignInControls::Kind::none);
        const int running = int(localaccountrules::SignInControls::Kind::running);
        const int menu = int(localaccountrules::SignInControls::Kind::menu);
        QTest::newRow("not signed in") << false << false << ""
                                       << "" << menu << u"登录"_qs << false;
        QTest::newRow("signed in") << true << false << "exited"
                                   << "" << menu << u"重新授权"_qs << false;
        QTest::newRow("waiting, with a page")
            << false << false << "runningPage" << u"等待浏览器授权…"_qs << running << "" << true;
        QTest::newRow("waiting, no page found")
            << false << false << "running" << u"等待浏览器授权…"_qs << running << "" << false;
        QTest::newRow("last login failed") << false << false << "failed" << u"上次授权未完成，可重新登录。"_qs
                                           << menu << u"登录"_qs << false;
        // A switched-off account gets a secondary caption and no controls, even with a login
        // running.
        QTest::newRow("switched off wins over a running job")
            << false << true << "running" << u"已停用：不会出现在账号切换和接力里，登录与对话都保留。"_qs
            << none << "" << false;
    }
    void rows()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, disabled);
        QFETCH(QString, job);
        QFETCH(QString, caption);
        QFETCH(int, controls);
        QFETCH(QString, title);
        QFETCH(bool, page);
        const Account account = cliAccount(u"a"_qs, std::nullopt, signedIn, disabled);
        QList<Job> logins{login(u"other"_qs, u"running"_qs)};
        if (job == u"running")
            logins.append(login(u"a"_qs, u"running"_qs, std::nullopt, {u"https://example.com/x"_qs}));
        else if (job == u"runningPage")
            logins.append(login(u"a"_qs, u"running"_qs, std::nullopt, {u"https://example.com/x"_qs, kPage}));
        else if (job == u"failed")
            logins.append(login(u"a"_qs, u"exited"_qs, 1));
        else if (job == u"exited")
            logins.append(login(u"a"_qs, u"exited"_qs, 0));
        // With no job appended, only the "other" login is present, so nothing is found.
        const auto found = localaccountrules::loginJob(logins, u"a"_qs);
        QCOMPARE(found.has_value(), !job.isEmpty());
        const auto shown = localaccountrules::caption(account, found);
        QCOMPARE(shown ? shown->text : QString(), caption);
        if (shown)
            QCOMPARE(shown->secondary, disabled);
        // A running login gives running controls with no title. The page is offered only when one
        // of the job's addresses qualifies.
        const auto sign = localaccountrules::signInControls(account, found, hostWith(true));
        QCOMPARE(int(sign.kind), controls);
        QCOMPARE(sign.title, title);
        QCOMPARE(sign.page.has_value(), page);
        if (page)
            QCOMPARE(*sign.page, QUrl(kPage));
    }

    void menuNeedsTheAccountsCli()
    {
        const Account codex = cliAccount(u"a"_qs, u"codex"_qs);
        // The menu is enabled only when the account's engine has its CLI on a read host: no host
        // and a host without codex both disable it.
        QVERIFY(!localaccountrules::signInControls(codex, std::nullopt, std::nullopt).enabled);
        QVERIFY(!localaccountrules::signInControls(codex, std::nullopt, hostWith(true)).enabled);
        QVERIFY(
            localaccountrules::signInControls(codex, std::nullopt, hostWith(true, {u"codex"_qs})).enabled);
    }

    void statusLine()
    {
        Account account = cliAccount(u"a"_qs);
        QCOMPARE(localaccountrules::statusLine(account), u"尚未授权"_qs);
        account.signedIn = true;
        QCOMPARE(localaccountrules::statusLine(account), u"已登录"_qs);
        // Once set, the email replaces the signed-in text.
        account.email = u"me@example.com"_qs;
        QCOMPARE(localaccountrules::statusLine(account), u"me@example.com"_qs);
    }

    // on is simply the opposite of disabled. The switch is locked for the current account, though
    // only once the host is read, because "cur" is current only then. A running login also locks
    // it, and an exited one does not. The help text follows on/off and current-account state, not
    // the lock from a running login.
    void enableSwitch_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("job");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("help");
        QTest::newRow("enabled account")
            << "a" << false << true << "" << true << true << u"停用这个账号，保留登录和对话"_qs;
        QTest::newRow("switched off") << "a" << true << true << "" << false << true << u"重新启用这个账号"_qs;
        QTest::newRow("the current account")
            << "cur" << false << true << "" << true << false << u"本机当前账号不能停用"_qs;
        QTest::newRow("nothing is current before the host is read")
            << "cur" << false << false << "" << true << true << u"停用这个账号，保留登录和对话"_qs;
        QTest::newRow("while signing in")
            << "a" << false << true << "running" << true << false << u"停用这个账号，保留登录和对话"_qs;
        QTest::newRow("after the login ended")
            << "a" << false << true << "exited" << true << true << u"停用这个账号，保留登录和对话"_qs;
    }
    void enableSwitch()
    {
        QFETCH(QString, id);
        QFETCH(bool, disabled);
        QFETCH(bool, loaded);
        QFETCH(QString, job);
        QFETCH(bool, on);
        QFETCH(bool, enabled);
        QFETCH(QString, help);
        const Account account = cliAccount(id, std::nullopt, true, disabled);
        QList<Job> logins;
        if (!job.isEmpty())
            logins.append(login(id, job));
        const auto toggle = localaccountrules::enableSwitch(
            account, loaded ? std::optional<HostInfo>(hostWith(true)) : std::nullopt, logins);
        QCOMPARE(toggle.on, on);
        QCOMPARE(toggle.enabled, enabled);
        QCOMPARE(toggle.help, help);
        QCOMPARE(toggle.accessibleName, u"启用 "_qs + id);
    }

    // The system choice is never refused. The body carries a "browser" key only when a read host
    // supports browser selection, and it carries "safari" even though safari is refused, so
    // loginBody applies no refusal itself. For safari, "not installed" comes before the update
    // notice even on an older host.
    void browserChecks_data()
    {
        QTest::addColumn<QString>("browser");
        QTest::addColumn<int>("host"); // 0 none, 1 with browser selection, 2 without
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("sent"); // the body's "browser", "-" none
        const QString update = u"请先更新并重启本机网关，再选择授权浏览器。"_qs;
        QTest::newRow("system, host chooses browsers") << "system" << 1 << ""
                                                       << "system";
        QTest::newRow("system, older host: no browser key") << "system" << 2 << ""
                                                            << "-";
        QTest::newRow("system before the host is read") << "system" << 0 << ""
                                                        << "-";
        QTest::newRow("safari is never installed")
            << "safari" << 1 << u"这台电脑没有安装 Safari"_qs << "safari";
        QTest::newRow("safari, older host: not installed first")
            << "safari" << 2 << u"这台电脑没有安装 Safari"_qs << "-";
    }
    void browserChecks()
    {
        QFETCH(QString, browser);
        QFETCH(int, host);
        QFETCH(QString, refusal);
        QFETCH(QString, sent);
        std::optional<HostInfo> info;
        if (host)
            info = hostWith(true, {}, host == 1);
        // Dereferenced without a check because every row's browser is a known raw value.
        const AuthorizationBrowser chosen = *authorizationbrowser::fromRawValue(browser);
        QCOMPARE(localaccountrules::browserRefusal(chosen, info).value_or(QString()), refusal);
        const QJsonObject body = localaccountrules::loginBody(u"acc"_qs, chosen, info);
        QCOMPARE(body.value(u"kind"_qs).toString(), u"login"_qs);
        QCOMPARE(body.value(u"accountId"_qs).toString(), u"acc"_qs);
        QCOMPARE(body.contains(u"browser"_qs) ? body.value(u"browser"_qs).toString() : u"-"_qs, sent);
    }

    void chromeNeedsBrowserSelection()
    {
        // Chrome found on the PATH: refused only by a host that cannot take
        // the choice.
        QTemporaryDir dir;
        QFile program(dir.filePath(u"google-chrome"_qs));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        // The owner execute bit is what makes a PATH lookup find google-chrome; the script's
        // content does not matter.
        program.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray previous = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()));
        const auto older =
            localaccountrules::browserRefusal(AuthorizationBrowser::chrome, hostWith(true, {}, false));
        const auto newer =
            localaccountrules::browserRefusal(AuthorizationBrowser::chrome, hostWith(true, {}, true));
        // PATH is restored before any QCOMPARE, because a failing QCOMPARE returns from the slot
        // and would leave the PATH changed for later slots.
        qputenv("PATH", previous);
        QCOMPARE(older.value_or(QString()), u"请先更新并重启本机网关，再选择授权浏览器。"_qs);
        QCOMPARE(newer, std::nullopt);
    }

    void runningLogins()
    {
        const QList<Job> logins{login(u"a"_qs, u"running"_qs), login(u"b"_qs, u"exited"_qs),
                                login(u"c"_qs, u"running"_qs)};
        // Only running logins are kept, as job ids in list order: 0 and 2 here.
        QCOMPARE(localaccountrules::runningLogins(logins), (QStringList{logins.at(0).id, logins.at(2).id}));
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
};

} // namespace testlocalaccountrules

QTEST_MAIN(testlocalaccountrules::TestLocalAccountRules)
#include "TestLocalAccountRules.moc"

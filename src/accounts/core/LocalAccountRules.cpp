/*
 * Decision functions for the sheet of this computer's CLI accounts. They take the host
 * information, the login jobs and the form's values, and return lists, texts and control states
 * without keeping any state between calls. Each function handles an absent HostInfo itself, mostly
 * as not installed or not allowed. LocalAccounts calls browserRefusal and loginBody when it starts
 * a login.
 */
#include "accounts/core/LocalAccountRules.h"

#include "text/Localization.h"

#include <QTextBoundaryFinder>

namespace localaccountrules {
const QList<CliKind> &cliKinds()
{
    // Built once on first use; its order is the order the add form offers.
    static const QList<CliKind> kinds{
        {QStringLiteral("Claude Code"), QStringLiteral("claude")},
        {QStringLiteral("Codex"), QStringLiteral("codex")},
        {QStringLiteral("Antigravity"), QStringLiteral("antigravity")},
        {QStringLiteral("Cursor Agent"), QStringLiteral("cursor")},
        {QStringLiteral("GitHub Copilot"), QStringLiteral("copilot")},
        {QStringLiteral("DeepSeek (dsh)"), QStringLiteral("deepseek")},
        {QStringLiteral("Grok"), QStringLiteral("grok")},
    };
    return kinds;
}

int graphemeCount(const QString &text)
{
    // Counts grapheme boundaries after the start, so each user-perceived character counts once: an
    // emoji with a skin-tone modifier counts 1, and the empty string counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QList<Account> listedAccounts(const std::optional<HostInfo> &info)
{
    // No info, or info without an account list, gives an empty list.
    if (!info || !info->accounts)
        return {};
    QList<Account> cli;
    for (const Account &account : *info->accounts)
        if (!account.isAPIService())
            cli.append(account);
    return Account::listed(cli);
}

bool canAdd(const QString &label, const std::optional<HostInfo> &info, const QString &engine)
{
    // The trimmed label must not be empty, but the limit counts the untrimmed label, so
    // surrounding spaces count. Example: 39 characters plus a trailing space make 40 and pass; one
    // more character fails.
    return !label.trimmed().isEmpty() && graphemeCount(label) <= labelLimit && info &&
           info->cliInstalled(engine);
}

QStringList notices(const std::optional<HostInfo> &info, const QString &engine)
{
    QStringList out;
    // This first notice is shown for every engine, but only when info is present; the two engine
    // notices are also shown when info is absent.
    if (info && !info->claude.path)
        out.append(L("未找到 Claude CLI，请先在这台电脑安装 Claude Code。"));
    if (engine == u"codex" && !(info && info->codex && info->codex->path))
        out.append(L("未找到 Codex CLI，请先在这台电脑安装 Codex。"));
    if (engine == u"antigravity" && !(info && info->antigravity && info->antigravity->path))
        out.append(L("未找到 Antigravity CLI，请先在这台电脑安装 agy。"));
    return out;
}

std::optional<Job> loginJob(const QList<Job> &logins, const QString &accountId)
{
    // The first match wins, so when an account has several jobs, the order of the list decides
    // which one is used.
    for (const Job &job : logins)
        if (job.accountId == accountId)
            return job;
    return std::nullopt;
}

QStringList runningLogins(const QList<Job> &logins)
{
    QStringList ids;
    for (const Job &job : logins)
        if (job.running())
            ids.append(job.id);
    return ids;
}

QString statusLine(const Account &account)
{
    if (account.email)
        return *account.email;
    return account.signedIn ? L("已登录") : L("尚未授权");
}

std::optional<Caption> caption(const Account &account, const std::optional<Job> &login)
{
    // Being disabled outranks any login job, and this is the only caption marked secondary.
    if (account.isDisabled())
        return Caption{L("已停用：不会出现在账号切换和接力里，登录与对话都保留。"), true};
    if (login && login->running())
        return Caption{L("等待浏览器授权…"), false};
    if (login && login->failed())
        return Caption{L("上次授权未完成，可重新登录。"), false};
    return std::nullopt;
}

SignInControls signInControls(const Account &account, const std::optional<Job> &login,
                              const std::optional<HostInfo> &info)
{
    SignInControls controls;
    // A disabled account keeps kind none, an empty title and disabled controls.
    if (account.isDisabled())
        return controls;
    if (login && login->running()) {
        controls.kind = SignInControls::Kind::running;
        // The page comes from the job's addresses and may be none when no sign-in page was
        // reported.
        controls.page = authorizationbrowser::callbackURL(*login);
        return controls;
    }
    controls.kind = SignInControls::Kind::menu;
    controls.title = account.signedIn ? L("重新授权") : L("登录");
    // The menu is enabled only when the host reports the account's CLI as installed; no info
    // disables it.
    controls.enabled = info && info->cliInstalled(account.engine);
    return controls;
}

EnableSwitch enableSwitch(const Account &account, const std::optional<HostInfo> &info,
                          const QList<Job> &logins)
{
    EnableSwitch out;
    const bool current = info && info->currentAccountId && *info->currentAccountId == account.id;
    bool signingIn = false;
    // Any running job for the account locks the switch, wherever it sits in the list, unlike
    // loginJob, which looks only at the first match.
    for (const Job &job : logins)
        if (job.running() && job.accountId == account.id)
            signingIn = true;
    out.on = !account.isDisabled();
    out.enabled = !current && !signingIn;
    if (current)
        out.help = L("本机当前账号不能停用");
    else
        out.help = account.isDisabled() ? L("重新启用这个账号") : L("停用这个账号，保留登录和对话");
    out.accessibleName = L("启用 {0}", account.label);
    return out;
}

std::optional<QString> browserRefusal(AuthorizationBrowser browser, const std::optional<HostInfo> &info)
{
    // Checked in order: a browser that is not installed is refused; once installed, system is
    // always accepted; any other browser needs a host that reports loginBrowserSelection, where an
    // absent flag counts as false.
    if (!authorizationbrowser::installed(browser))
        return L("这台电脑没有安装 ") + authorizationbrowser::name(browser);
    if (browser == AuthorizationBrowser::system)
        return std::nullopt;
    if (info && info->loginBrowserSelection.value_or(false))
        return std::nullopt;
    return L("请先更新并重启本机网关，再选择授权浏览器。");
}

QJsonObject loginBody(const QString &accountId, AuthorizationBrowser browser,
                      const std::optional<HostInfo> &info)
{
    QJsonObject body{{QStringLiteral("kind"), QStringLiteral("login")},
                     {QStringLiteral("accountId"), accountId}};
    // A host without the selection gets a body with only kind and accountId.
    if (info && info->loginBrowserSelection.value_or(false))
        body.insert(QStringLiteral("browser"), authorizationbrowser::rawValue(browser));
    return body;
}
} // namespace localaccountrules

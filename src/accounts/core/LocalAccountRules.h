#pragma once

#include "accounts/core/AuthorizationBrowser.h"
#include "model/Account.h"
#include "model/HostInfo.h"
#include "model/Job.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// What the sheet of this computer's CLI accounts shows and allows, decided
// without widgets from the host information, the login jobs and the form.
namespace localaccountrules {
// The CLI kinds of the add form, in order: product names shown as written.
struct CliKind
{
    QString label;
    QString engine;
};
const QList<CliKind> &cliKinds();

// The longest label, in user-perceived characters as typed.
inline constexpr int labelLimit = 40;
int graphemeCount(const QString &text);

// The CLI accounts of the host, API model accounts left out, in engine rank.
QList<Account> listedAccounts(const std::optional<HostInfo> &info);
// Whether "添加并登录" may be pressed.
bool canAdd(const QString &label, const std::optional<HostInfo> &info, const QString &engine);
// The notices about a missing CLI, in order.
QStringList notices(const std::optional<HostInfo> &info, const QString &engine);

// The login job of an account: the first one for it.
std::optional<Job> loginJob(const QList<Job> &logins, const QString &accountId);
// The identifiers of the running login jobs, in order.
QStringList runningLogins(const QList<Job> &logins);

// The second line of a row: the e-mail, else "已登录" or "尚未授权".
QString statusLine(const Account &account);
// The caption under a row, if any, and whether it is secondary.
struct Caption
{
    QString text;
    bool secondary = false;
};
std::optional<Caption> caption(const Account &account, const std::optional<Job> &login);

// The sign-in controls of a row.
struct SignInControls
{
    enum class Kind
    {
        none,    // a switched-off account
        running, // "打开授权页" (when the job shows a page) and "取消"
        menu     // "登录" or "重新授权"
    };
    Kind kind = Kind::none;
    std::optional<QUrl> page; // running: the sign-in page found in the job
    QString title;            // menu: its title
    bool enabled = false;     // menu: whether it can be used
};
SignInControls signInControls(const Account &account, const std::optional<Job> &login,
                              const std::optional<HostInfo> &info);

// The enable switch of a row.
struct EnableSwitch
{
    bool on = true;
    bool enabled = true;
    QString help;
    QString accessibleName;
};
EnableSwitch enableSwitch(const Account &account, const std::optional<HostInfo> &info,
                          const QList<Job> &logins);

// Why a browser cannot be used for a sign-in, or none when it can.
std::optional<QString> browserRefusal(AuthorizationBrowser browser, const std::optional<HostInfo> &info);
// The body that starts the login job of an account; the browser is named
// only to a host that accepts the choice.
QJsonObject loginBody(const QString &accountId, AuthorizationBrowser browser,
                      const std::optional<HostInfo> &info);
} // namespace localaccountrules

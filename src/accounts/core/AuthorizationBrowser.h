#pragma once

#include <QString>
#include <QUrl>
#include <array>
#include <optional>

struct Job;

// The browser that opens a CLI's sign-in page on this computer, chosen per
// account. "system" is the desktop's default browser, "chrome" Google Chrome
// when `google-chrome` is on the PATH; "safari" is kept as a raw value and a
// choice, but never installed here.
enum class AuthorizationBrowser
{
    system,
    chrome,
    safari
};

namespace authorizationbrowser {
inline constexpr std::array<AuthorizationBrowser, 3> allCases{
    AuthorizationBrowser::system, AuthorizationBrowser::chrome, AuthorizationBrowser::safari};

// "system", "chrome", "safari".
QString rawValue(AuthorizationBrowser browser);
std::optional<AuthorizationBrowser> fromRawValue(const QString &raw);
// "系统默认" in the user's language; "Chrome" and "Safari" as written.
QString name(AuthorizationBrowser browser);
// The program started with the page: none for the system browser, which
// opens through the desktop, and for a browser this platform never has.
std::optional<QString> program(AuthorizationBrowser browser);
// Whether the browser can open a page here, looked up on every call.
bool installed(AuthorizationBrowser browser);

// "desktop.cli.authBrowser." followed by the account identifier.
QString preferenceKey(const QString &accountId);
// Writes the browser as the account's choice in the shared defaults.
void remember(AuthorizationBrowser browser, const QString &accountId);
// The account's remembered browser; "system" when none or an unknown value.
AuthorizationBrowser remembered(const QString &accountId);
// The add form's browser (key "desktop.cli.newAccountBrowser").
inline const char *newAccountKey = "desktop.cli.newAccountBrowser";
AuthorizationBrowser newAccountBrowser();
void setNewAccountBrowser(AuthorizationBrowser browser);

// The sign-in page among the addresses a login job reported: the first
// https page on one of the CLIs' sign-in hosts, without user, password or
// explicit port, whose first "redirect_uri" sends the answer over plain http
// to this computer's loopback address. Every comparison is exact.
std::optional<QUrl> callbackURL(const Job &job);
// The same test for one address.
bool isSignInPage(const QString &text);

// The label of a menu that starts an action with a browser: the title, " · "
// and the browser's name.
QString menuLabel(const QString &title, AuthorizationBrowser preferred);
// A browser's row in a menu or picker: its name, followed by "（未安装）"
// when it is not installed.
QString choiceText(AuthorizationBrowser browser);
} // namespace authorizationbrowser

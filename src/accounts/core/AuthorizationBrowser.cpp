/*
 * Maps each browser choice to its raw value, display name and launch program, and keeps the
 * per-account and new-account choices in the shared defaults. It also recognises a CLI sign-in
 * page among the addresses a login job reported. The page test splits each address by hand with
 * writtenAddress, so scheme and host are compared exactly as written. It then reads the first
 * redirect_uri with firstQueryValue and splits that value the same way. callbackURL applies
 * isSignInPage to each reported address in order, and the menu texts are built from name and
 * installed.
 */
#include "accounts/core/AuthorizationBrowser.h"

#include "model/Job.h"
#include "platform/Defaults.h"
#include "text/Localization.h"

#include <QStandardPaths>
#include <QStringList>
#include <QUrlQuery>

namespace {
// The sign-in hosts of the two CLIs whose pages carry a loopback redirect:
// Claude Code's two product domains, its developer platform and its
// console, and the authentication host of Codex.
const QStringList &authorizationSignInHosts()
{
    // A function-local static, built once on first use and searched with contains, so a host must
    // equal one entry exactly, case included; a subdomain or an upper-case host does not match.
    static const QStringList hosts{
        QStringLiteral("claude.ai"), QStringLiteral("claude.com"), QStringLiteral("platform.claude.com"),
        QStringLiteral("console.anthropic.com"), QStringLiteral("auth.openai.com")};
    return hosts;
}

// An address split as it is written: the parser lower-cases schemes and
// hosts and normalises IPv6 forms, and the comparisons here must see the
// text as the CLI printed it.
struct WrittenAddress
{
    QString scheme;
    QString host;
    bool hasUserInfo = false;
    bool hasPort = false;
};

std::optional<WrittenAddress> writtenAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    WrittenAddress written;
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    written.scheme = text.left(colon);
    // Without "//" after the scheme there is no authority, so the host stays empty and both flags
    // stay false, as for "mailto:x".
    if (text.mid(colon + 1, 2) != u"//")
        return written; // no authority: no host
    const qsizetype start = colon + 3;
    qsizetype end = start;
    // The authority runs up to the first '/', '?' or '#', or to the end of the text.
    while (end < text.size() && text.at(end) != u'/' && text.at(end) != u'?' && text.at(end) != u'#')
        ++end;
    QString authority = text.mid(start, end - start);
    // The last '@' is used, so everything before it counts as user info, even text that itself
    // contains '@'.
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        written.hasUserInfo = true;
        authority = authority.mid(at + 1);
    }
    // A bracketed IPv6 host keeps its brackets, so "[::1]:8080" gives host "[::1]" and a port; an
    // unclosed bracket rejects the whole address.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        written.host = authority.left(close + 1);
        written.hasPort = authority.size() > close + 1;
    } else {
        // Otherwise the first colon starts the port; a trailing colon with nothing after it still
        // counts as a port.
        const qsizetype portColon = authority.indexOf(u':');
        written.host = portColon >= 0 ? authority.left(portColon) : authority;
        written.hasPort = portColon >= 0;
    }
    return written;
}

// The value of the first query item named `name` as written in the text,
// percent-decoded; none when the first such item has no "=".
std::optional<std::optional<QString>> firstQueryValue(const QUrl &url, const QString &name)
{
    // Outer none means there is no query or no item with that name; inner none means the first
    // matching item has no '='. Only the first matching item counts, so a later one with the same
    // name is ignored.
    if (!url.hasQuery())
        return std::nullopt;
    const QStringList items = url.query(QUrl::FullyEncoded).split(u'&');
    for (const QString &item : items) {
        const qsizetype equals = item.indexOf(u'=');
        // Keys are percent-decoded before the comparison, so an encoded spelling of the name
        // matches its decoded form.
        const QString key = QUrl::fromPercentEncoding((equals < 0 ? item : item.left(equals)).toUtf8());
        if (key != name)
            continue;
        if (equals < 0)
            return std::optional<QString>();
        return std::optional<QString>(QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()));
    }
    return std::nullopt;
}
} // namespace

namespace authorizationbrowser {
QString rawValue(AuthorizationBrowser browser)
{
    switch (browser) {
    case AuthorizationBrowser::system:
        return QStringLiteral("system");
    case AuthorizationBrowser::chrome:
        return QStringLiteral("chrome");
    case AuthorizationBrowser::safari:
        return QStringLiteral("safari");
    }
    // Reached only for a value outside the three enum cases, and falls back to the raw value
    // "system".
    return QStringLiteral("system");
}

std::optional<AuthorizationBrowser> fromRawValue(const QString &raw)
{
    // Tries the raw value of each case; matching is exact and case-sensitive, so "Chrome" gives
    // none.
    for (AuthorizationBrowser browser : allCases)
        if (rawValue(browser) == raw)
            return browser;
    return std::nullopt;
}

QString name(AuthorizationBrowser browser)
{
    switch (browser) {
    case AuthorizationBrowser::system:
        return L("系统默认");
    case AuthorizationBrowser::chrome:
        return QStringLiteral("Chrome");
    case AuthorizationBrowser::safari:
        return QStringLiteral("Safari");
    }
    return L("系统默认");
}

std::optional<QString> program(AuthorizationBrowser browser)
{
    // Only the chrome case has a program; installed dereferences this result only in that case,
    // where it is always set.
    if (browser == AuthorizationBrowser::chrome)
        return QStringLiteral("google-chrome");
    return std::nullopt;
}

bool installed(AuthorizationBrowser browser)
{
    switch (browser) {
    case AuthorizationBrowser::system:
        return true;
    case AuthorizationBrowser::chrome:
        // Searched on the PATH at every call, so a program installed later is found at the next
        // call.
        return !QStandardPaths::findExecutable(*program(browser)).isEmpty();
    case AuthorizationBrowser::safari:
        return false;
    }
    return false;
}

QString preferenceKey(const QString &accountId)
{
    return QStringLiteral("desktop.cli.authBrowser.") + accountId;
}

void remember(AuthorizationBrowser browser, const QString &accountId)
{
    Defaults::shared().set(preferenceKey(accountId), rawValue(browser));
}

AuthorizationBrowser remembered(const QString &accountId)
{
    const auto raw = Defaults::shared().string(preferenceKey(accountId));
    // A missing key and an unknown raw value both give system.
    return raw ? fromRawValue(*raw).value_or(AuthorizationBrowser::system) : AuthorizationBrowser::system;
}

AuthorizationBrowser newAccountBrowser()
{
    const auto raw = Defaults::shared().string(QString::fromLatin1(newAccountKey));
    return raw ? fromRawValue(*raw).value_or(AuthorizationBrowser::system) : AuthorizationBrowser::system;
}

void setNewAccountBrowser(AuthorizationBrowser browser)
{
    Defaults::shared().set(QString::fromLatin1(newAccountKey), rawValue(browser));
}

bool isSignInPage(const QString &text)
{
    const auto page = writtenAddress(text);
    if (!page || page->scheme != u"https" || !authorizationSignInHosts().contains(page->host))
        return false;
    if (page->hasUserInfo || page->hasPort)
        return false;
    const auto redirect = firstQueryValue(QUrl(text, QUrl::StrictMode), QStringLiteral("redirect_uri"));
    // !redirect means there is no such item; !*redirect means the item has no '='.
    if (!redirect || !*redirect)
        return false;
    const auto back = writtenAddress(**redirect);
    if (!back || back->scheme != u"http")
        return false;
    // Loopback names are compared as written; unlike the page, the redirect may carry a port and a
    // path.
    return back->host == u"localhost" || back->host == u"127.0.0.1" || back->host == u"[::1]";
}

std::optional<QUrl> callbackURL(const Job &job)
{
    // A job that reported no addresses has no page.
    if (!job.urls)
        return std::nullopt;
    for (const QString &text : *job.urls) {
        if (!isSignInPage(text))
            continue;
        // The page is parsed strictly once more; an address that passed the test but gives an
        // invalid URL is skipped, and the search goes on to the next.
        const QUrl page(text, QUrl::StrictMode);
        if (page.isValid())
            return page;
    }
    return std::nullopt;
}

QString menuLabel(const QString &title, AuthorizationBrowser preferred)
{
    return title + QStringLiteral(" · ") + name(preferred);
}

QString choiceText(AuthorizationBrowser browser)
{
    return installed(browser) ? name(browser) : name(browser) + L("（未安装）");
}
} // namespace authorizationbrowser

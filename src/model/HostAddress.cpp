#include "model/HostAddress.h"

#include "model/HostError.h"
#include "text/Localization.h"

#include <QRegularExpression>
#include <tuple>

namespace hostaddress {
namespace {

HostError fullAddressError()
{
    // Every malformed shape gets this one message. Only a bad port number or a final URL that
    // fails gets the shorter "invalid address" one.
    return HostError(L("请输入完整的主机地址，例如 http://razedu-mac.local:43117"));
}

// The components of a URL reference by the generic syntax (RFC 3986,
// appendix B). An absent component is no value; "?" alone is an empty query.
struct Components
{
    std::optional<QString> scheme;
    std::optional<QString> authority;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;
};

Components split(const QString &text)
{
    static const QRegularExpression reference(
        QStringLiteral("^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?$"),
        QRegularExpression::DotMatchesEverythingOption);
    // The pattern accepts any text, since every part is optional. What tells an empty part from a
    // missing one is whether its group took part in the match.
    const QRegularExpressionMatch match = reference.match(text);
    Components parts;
    auto group = [&match](int n) -> std::optional<QString> {
        // A group that did not participate has start -1 and reads as no value. The path group
        // always participates, so path is at most empty.
        if (match.capturedStart(n) < 0)
            return std::nullopt;
        return match.captured(n);
    };
    parts.scheme = group(2);
    parts.authority = group(4);
    parts.path = match.captured(5);
    parts.query = group(7);
    parts.fragment = group(9);
    return parts;
}

bool isSchemeText(const QString &scheme)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    return pattern.match(scheme).hasMatch();
}

// Host and port of an authority without user info. An IPv6 literal keeps
// its brackets. Fails when the port is not a run of digits.
bool splitHostPort(const QString &authority, QString &host, std::optional<QString> &port)
{
    // Without brackets, the last colon splits host from port. For example, "h:8080" gives host "h"
    // and port "8080", while "h:8a" fails.
    qsizetype colon = -1;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return false;
        host = authority.left(close + 1);
        const QString rest = authority.mid(close + 1);
        // For a bracketed host, nothing may follow "]" except ":port".
        if (rest.isEmpty())
            return true;
        if (!rest.startsWith(u':'))
            return false;
        colon = close + 1;
    } else {
        colon = authority.lastIndexOf(u':');
        host = colon < 0 ? authority : authority.left(colon);
        if (colon < 0)
            return true;
    }
    const QString digits = authority.mid(colon + 1);
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
    }
    // "host:" names no port.
    if (!digits.isEmpty())
        port = digits;
    return true;
}

std::optional<QString> hostName(const std::optional<QUrl> &base)
{
    if (!base || base->host().isEmpty())
        return std::nullopt;
    return base->host();
}

// 0 and 1: the built-in relays in order; -1: any other or none.
int builtInIndex(const std::optional<QString> &relayHost, const RelayRouteView &routes)
{
    if (!relayHost)
        return -1;
    const QString host = relayHost->toLower();
    const QStringList &builtIn = routes.builtInHosts;
    // Only the first two built-in hosts can match, compared case-insensitively.
    for (int i = 0; i < 2 && i < builtIn.size(); ++i) {
        if (host == builtIn.at(i).toLower())
            return i;
    }
    return -1;
}

} // namespace

Pairing pairing(const QString &typedAddress, const QString &token)
{
    const QString trimmed = typedAddress.trimmed();
    const bool typedScheme = trimmed.contains(QStringLiteral("://"));
    const QString text = typedScheme ? trimmed : QStringLiteral("http://") + trimmed;

    const Components parts = split(text);
    if (!parts.scheme || !isSchemeText(*parts.scheme) || !parts.authority)
        throw fullAddressError();
    if (parts.authority->contains(u'@'))
        throw fullAddressError(); // user or password
    QString host;
    std::optional<QString> portText;
    if (!splitHostPort(*parts.authority, host, portText) || host.isEmpty())
        throw fullAddressError();
    // The host must parse as one: no spaces or other characters a host
    // cannot hold.
    {
        QUrl probe;
        probe.setScheme(QStringLiteral("http"));
        // QUrl takes an IPv6 literal without its brackets, so they are stripped before the strict
        // host check.
        probe.setHost(host.startsWith(u'[') ? host.mid(1, host.size() - 2) : host, QUrl::StrictMode);
        if (!probe.isValid() || probe.host().isEmpty())
            throw fullAddressError();
    }
    // Compared before lowercasing, so only the exact lowercase schemes pass.
    if (*parts.scheme != u"https" && *parts.scheme != u"http")
        throw fullAddressError();
    if (parts.query || parts.fragment)
        throw fullAddressError();
    // Only an empty path or a single "/" is allowed. "host/api" is refused.
    if (!parts.path.isEmpty() && parts.path != u"/")
        throw fullAddressError();

    const QString scheme = parts.scheme->toLower();
    std::optional<int> port;
    if (portText) {
        bool ok = false;
        const int number = portText->toInt(&ok);
        // toInt fails on a run of digits too long for an int, so both cases give the same error.
        if (!ok || number > 65535)
            throw HostError(L("主机地址无效"));
        port = number;
    } else if (!typedScheme) {
        port = defaultPort;
    }
    if (port && ((scheme == u"https" && *port == 443) || (scheme == u"http" && *port == 80)))
        port.reset();

    QUrl url;
    url.setScheme(scheme);
    url.setHost(host.startsWith(u'[') ? host.mid(1, host.size() - 2).toLower() : host.toLower(),
                QUrl::StrictMode);
    if (port)
        url.setPort(*port);
    if (!url.isValid() || url.host().isEmpty())
        throw HostError(L("主机地址无效"));
    return Pairing(url, token.trimmed());
}

QString transportTitle(const Pairing &pairing, const RelayRouteView &routes)
{
    if (!pairing.relay)
        return L("直连");
    std::optional<QUrl> base;
    // Without a route lookup, or without a host in its answer, the title falls back to the generic
    // relay name.
    if (routes.current)
        base = routes.current(*pairing.relay, pairing.address);
    return L("自动 · {0}", relayShortTitle(hostName(base), routes));
}

QString relayShortTitle(const std::optional<QString> &relayHost, const RelayRouteView &routes)
{
    switch (builtInIndex(relayHost, routes)) {
    case 0:
        return QStringLiteral("Cloudflare");
    case 1:
        return L("香港");
    default:
        return L("加密中继");
    }
}

QString relayTitle(const std::optional<QString> &relayHost, const RelayRouteView &routes)
{
    switch (builtInIndex(relayHost, routes)) {
    case 0:
        return L("Cloudflare 中继");
    case 1:
        return L("香港中继");
    default:
        return L("加密中继");
    }
}

namespace {
bool loopbackName(const QString &host)
{
    return host == u"127.0.0.1" || host == u"localhost" || host == u"::1" || host == u"[::1]";
}

// What names one server: the scheme, the host (the loopback names as one),
// the port with the scheme's default filled in, and the path without a
// trailing "/".
auto serverOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    // A scheme other than http or https gets -1, so two such URLs without ports compare equal on
    // the port.
    const int fallback = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return std::tuple(scheme, loopbackName(host) ? QStringLiteral("127.0.0.1") : host, url.port(fallback),
                      path);
}
} // namespace

bool isThisComputer(const Pairing &pairing, const QUrl &localAddress)
{
    // A relayed pairing, or one without a usable host, never counts as this computer.
    if (pairing.relay || !pairing.address.isValid() || pairing.address.host().isEmpty())
        return false;
    return serverOf(pairing.address) == serverOf(localAddress);
}

} // namespace hostaddress

/*
 * Builds the text and the decisions a preview's web view applies: an offline policy made of a
 * blocking rule list, a Content Security Policy header and two injected scripts, checks on
 * requests to the private asset scheme, and the routing of each navigation. All functions are pure
 * except BlockedHost::report, which keeps the first refused host until reset. Strings held in
 * static locals are built on the first call and returned by reference from then on.
 */
#include "preview/core/PageRules.h"

#include <QStringList>

namespace PreviewEgress {

QString blockedMessage()
{
    return QStringLiteral("razeduPreviewBlocked");
}

const QString &rules()
{
    static const QString text = [] {
        // Each of the three patterns becomes one block rule, and the rules are joined into a
        // single JSON array.
        QStringList parts;
        for (const char *pattern : {"^https?://", "^wss?://", "^ftp://"})
            parts.append(QStringLiteral(R"({"trigger":{"url-filter":"%1"},"action":{"type":"block"}})")
                             .arg(QLatin1String(pattern)));
        return u'[' + parts.join(u',') + u']';
    }();
    return text;
}

const QString &policy()
{
    // The directives are joined with "; " into one header value; connect-src and frame-src list no
    // network schemes, and form-action 'none' refuses every form submission.
    static const QString text =
        QStringList{
            QStringLiteral("default-src 'self' razedu-preview: data: blob: 'unsafe-inline' 'unsafe-eval'"),
            QStringLiteral("connect-src 'self' razedu-preview: data: blob:"),
            QStringLiteral("frame-src 'self' razedu-preview: data: blob: about:"),
            QStringLiteral("form-action 'none'")}
            .join(QStringLiteral("; "));
    return text;
}

const QString &reportRefusalsScript()
{
    // The page reaches the application through the channel object the
    // browser installs under the handler's name.
    static const QString text =
        QStringLiteral("document.addEventListener(\"securitypolicyviolation\", e => {\n"
                       "  try { window.webkit.messageHandlers.") +
        blockedMessage() +
        QStringLiteral(".postMessage(String(e.blockedURI || \"\")) } catch (_) {}\n}, true)");
    return text;
}

const QString &realTimeRemovalScript()
{
    // Each constructor is redefined as a non-writable, non-configurable undefined property, so
    // later page script cannot put it back; the catch swallows a failed redefinition.
    static const QString text = QStringLiteral(
        "for (const name of [\"RTCPeerConnection\", \"webkitRTCPeerConnection\", \"RTCDataChannel\", "
        "\"RTCIceCandidate\", \"RTCSessionDescription\"]) {\n"
        "  try { Object.defineProperty(window, name, { value: undefined, writable: false, configurable: "
        "false }) } "
        "catch (_) {}\n}");
    return text;
}

QList<QPair<QByteArray, QByteArray>> pageHeaders(bool offline)
{
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "text/html; charset=utf-8"},
                                                 {"Cache-Control", "no-store"}};
    if (offline)
        headers.append({"Content-Security-Policy", policy().toUtf8()});
    return headers;
}

bool blocksWhileOffline(const QUrl &url)
{
    // Lower-casing makes "HTTPS:" count as well.
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"ws" || scheme == u"wss" || scheme == u"ftp";
}

std::optional<QString> refusedHost(const QString &reported)
{
    const QUrl url(reported, QUrl::StrictMode);
    // A malformed report, one without a scheme, one with a non-network scheme such as data:, or a
    // network address without a host all yield no host.
    if (!url.isValid() || url.scheme().isEmpty() || !blocksWhileOffline(url))
        return std::nullopt;
    const QString host = url.host();
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

} // namespace PreviewEgress

namespace pageassets {

QUrl pageAddress(const QUuid &id, const QString &hostPath)
{
    QString name = hostPath;
    // Trailing slashes are dropped before the last segment is taken: "/a/b/page.html/" gives
    // "page.html"; a bare "/" keeps its slash, its last section is empty, and the path becomes
    // "/".
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    name = name.section(u'/', -1);
    QUrl url;
    url.setScheme(QLatin1String(scheme));
    // The host is the preview's uuid, lower-cased and without braces, which accepts compares to
    // tell this preview's requests from others'.
    url.setHost(id.toString(QUuid::WithoutBraces).toLower());
    url.setPath(u'/' + name);
    return url;
}

bool accepts(const std::optional<QUrl> &url, const QUrl &entry, const QByteArray &method)
{
    if (!url || !url->isValid())
        return false;
    if (url->host() != entry.host())
        return false;
    return method == "GET";
}

bool isPage(const QUrl &url, const QUrl &entry)
{
    return url.path(QUrl::FullyDecoded) == entry.path(QUrl::FullyDecoded);
}

std::optional<QString> assetName(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    // "/img/a.png" gives "img/a.png"; "//x", "/a//b", "/.hidden" and "/a/../b" give none, because
    // of an empty or dot-led segment.
    if (!path.startsWith(u'/'))
        return std::nullopt;
    const QString name = path.mid(1);
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(QChar(0)))
        return std::nullopt;
    for (const QString &segment : name.split(u'/'))
        if (segment.isEmpty() || segment.startsWith(u'.'))
            return std::nullopt;
    return name;
}

bool acceptsReply(const std::optional<QByteArray> &mime, const std::optional<QByteArray> &disposition)
{
    // A missing or empty type, or HTML, is refused whatever the disposition; any other type passes
    // only with a disposition of exactly "attachment".
    if (!mime || mime->isEmpty() || *mime == "text/html")
        return false;
    return disposition && *disposition == "attachment";
}

std::optional<QByteArray> encodingFor(const QByteArray &mime)
{
    if (mime.startsWith("text/"))
        return QByteArray("utf-8");
    return std::nullopt;
}

} // namespace pageassets

namespace pagenavigation {

namespace {
bool sameOptional(const QString &a, const QString &b)
{
    return a == b;
}

Decision cancel()
{
    return Decision{};
}

Decision filePageRules(const Action &action, const Page &page, bool web)
{
    // decide has already checked that the URL is present and not empty.
    const QUrl &url = *action.url;
    // A load of the entry page itself, with the same scheme, host and decoded path, is always
    // allowed.
    if (sameOptional(url.scheme(), page.entry.scheme()) && sameOptional(url.host(), page.entry.host()) &&
        url.path(QUrl::FullyDecoded) == page.entry.path(QUrl::FullyDecoded))
        return Decision{.allow = true};
    if (action.link && (action.frame == Frame::none || action.frame == Frame::main)) {
        if (web)
            return Decision{.openLink = url};
        if (url.scheme() == page.entry.scheme() && url.host() == page.entry.host()) {
            const QString relative = url.path(QUrl::FullyDecoded).mid(1);
            const QStringList parts = relative.split(u'/');
            for (const QString &part : parts)
                if (part.isEmpty() || part.startsWith(u'.'))
                    return cancel();
            QString folder = page.hostPath.section(u'/', 0, -2);
            return Decision{.openLink = QUrl::fromLocalFile(folder + u'/' + relative)};
        }
        return cancel();
    }
    // Non-link loads pass only into subframes: blank and srcdoc frames always, and other frames
    // only on a web address while the network is allowed.
    if (action.frame != Frame::sub)
        return cancel();
    const QString whole = url.toString(QUrl::FullyEncoded);
    if (whole == u"about:srcdoc" || whole == u"about:blank")
        return Decision{.allow = true};
    if (!web)
        return cancel();
    return Decision{.allow = page.networkAllowed};
}
} // namespace

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

Decision decide(const Action &action, const Page &page)
{
    if (!action.url || action.url->isEmpty())
        return cancel();
    const QUrl &url = *action.url;
    if (isWebAddress(url)) {
        // With the modifier held, a clicked web link always goes to the default browser, before
        // any page rule.
        if (action.link && action.controlHeld)
            return Decision{.openInBrowser = url};
        if (page.hostFile)
            return filePageRules(action, page, true);
        // On a web page, main-frame and subframe loads are allowed, a link to a new window loads
        // in this view, and anything else is cancelled.
        if (action.frame != Frame::none)
            return Decision{.allow = true};
        if (action.link)
            return Decision{.loadHere = url};
        return cancel();
    }
    if (page.hostFile)
        return filePageRules(action, page, false);
    // Any other scheme on a web page passes only as an about: subframe.
    return Decision{.allow = action.frame == Frame::sub && url.scheme() == u"about"};
}

bool allowsResponse(bool hostFile, bool mainFrame, bool viewCanShow)
{
    // Only a web page's main-frame response that the view cannot show is refused.
    return hostFile || !mainFrame || viewCanShow;
}

bool BlockedHost::report(const QString &reported, bool networkAllowed)
{
    // Nothing is kept while the network is allowed, and later reports are ignored once a host is
    // kept; true means this report set the host.
    if (networkAllowed || m_host)
        return false;
    m_host = PreviewEgress::refusedHost(reported);
    return m_host.has_value();
}

} // namespace pagenavigation

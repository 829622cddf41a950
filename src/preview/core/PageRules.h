#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

// The offline policy of a page produced on the host, the checks of its
// private scheme and the navigation decisions of the page browser: pure
// functions that the web engine's handlers apply.
namespace PreviewEgress {
// The name the violation reports are posted under.
QString blockedMessage();
// The network URL patterns blocked while a page is offline, as the rule list
// text that names them.
const QString &rules();
// The Content Security Policy of an offline page.
const QString &policy();
// Reports every policy violation's blocked address to `blockedMessage`.
const QString &reportRefusalsScript();
// Removes the peer-to-peer connection constructors before any page script.
const QString &realTimeRemovalScript();
// The header fields of the page's own reply; the policy only while offline.
QList<QPair<QByteArray, QByteArray>> pageHeaders(bool offline);
// A load the offline page may not make: http(s), ws(s) and ftp.
bool blocksWhileOffline(const QUrl &url);
// The host a refused address names, for the banner: only network schemes.
std::optional<QString> refusedHost(const QString &reported);
} // namespace PreviewEgress

namespace pageassets {
inline constexpr const char *scheme = "razedu-preview";
// "razedu-preview://<lower-case uuid>/<last component of the host path>".
QUrl pageAddress(const QUuid &id, const QString &hostPath);
// A request is served only when it is a GET of this preview's own host.
bool accepts(const std::optional<QUrl> &url, const QUrl &entry, const QByteArray &method);
// The request asks for the page itself (path equal, query and fragment aside).
bool isPage(const QUrl &url, const QUrl &entry);
// The asset name a request asks the host for, relative to the page's folder;
// none when a segment is empty, ".", "..", starts with a dot, or the name
// holds a NUL: such a name could reach outside the page's folder.
std::optional<QString> assetName(const QUrl &url);
// Only a reply the host marks as a plain download reaches the page.
bool acceptsReply(const std::optional<QByteArray> &mime, const std::optional<QByteArray> &disposition);
// The text encoding a served asset is announced with.
std::optional<QByteArray> encodingFor(const QByteArray &mime);
} // namespace pageassets

namespace pagenavigation {

// Where a navigation is headed: a new window (no frame), the main frame or a
// subframe.
enum class Frame
{
    none,
    main,
    sub
};

struct Action
{
    std::optional<QUrl> url;
    bool link = false;        // the user clicked a link
    bool controlHeld = false; // with the modifier that opens the default browser
    Frame frame = Frame::main;
};

// The page the browser shows: a host file page has its asset scheme and
// host path; a web page has neither.
struct Page
{
    bool hostFile = false;
    QUrl entry;
    QString hostPath;
    bool networkAllowed = false;
};

struct Decision
{
    bool allow = false;
    std::optional<QUrl> openLink;      // hand to the preview's owner (a nested preview)
    std::optional<QUrl> openInBrowser; // hand to the default web browser
    std::optional<QUrl> loadHere;      // load in this same view instead
    bool operator==(const Decision &) const = default;
};

// A web address: http or https (any case) with a non-empty host.
bool isWebAddress(const QUrl &url);
Decision decide(const Action &action, const Page &page);

// A main-frame response: a web page's download that the view cannot show
// is refused with the download text; everything else is allowed.
bool allowsResponse(bool hostFile, bool mainFrame, bool viewCanShow);

// The first host the page tried to reach while offline, after each load.
class BlockedHost final
{
public:
    void reset() { m_host.reset(); }
    // Keeps the first host a report names while the network is not allowed.
    bool report(const QString &reported, bool networkAllowed);
    const std::optional<QString> &host() const { return m_host; }

private:
    std::optional<QString> m_host;
};

} // namespace pagenavigation

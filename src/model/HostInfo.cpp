/*
 * Decodes a host's bootstrap reply, and the editor and desktop-resume state of a session, from
 * JSON. Two questions are answered from that data: whether an engine's command-line tool is
 * installed, and where a bridged session's control page is. Each fromJson reads its members by
 * JSON key through JsonReader. Claude, status, ok and both ceiling fields are required; the rest
 * may be absent.
 */
#include "model/HostInfo.h"

#include "model/detail/JsonMaps.h"

#include <QRegularExpression>

std::optional<QUrl> EditorSession::controlURL() const
{
    if (!bridgeId)
        return std::nullopt;
    // A bridge id is used only as "session_" followed by 1 to 160 letters, digits, underscores or
    // hyphens: "session_ab-1" passes, while an id with a slash, a space or a "?" gives none. This
    // keeps the id from adding path or query parts to the URL.
    static const QRegularExpression pattern(QStringLiteral("^session_[A-Za-z0-9_-]{1,160}$"));
    if (!pattern.match(*bridgeId).hasMatch())
        return std::nullopt;
    // The string is parsed strictly, and a URL that does not come out valid gives none.
    const QUrl url(controlBase() + *bridgeId, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString EditorSession::controlBase()
{
    return QStringLiteral("https://claude.ai/code/");
}

EditorSession EditorSession::fromJson(const JsonReader &json)
{
    EditorSession e;
    e.status = json.required<QString>("status");
    e.isInline = json.optional<bool>("inline");
    e.bridgeId = json.optional<QString>("bridgeId");
    e.source = json.optional<QString>("source");
    return e;
}

DesktopResumable DesktopResumable::fromJson(const JsonReader &json)
{
    return DesktopResumable{json.required<bool>("ok"), json.optional<QString>("reason")};
}

HostInfo::CLI HostInfo::CLI::fromJson(const JsonReader &json)
{
    return CLI{json.optional<QString>("path"), json.optional<QString>("version")};
}

HostInfo::PhoneCeiling HostInfo::PhoneCeiling::fromJson(const JsonReader &json)
{
    return PhoneCeiling{json.required<QString>("default"), json.required<QString>("widest")};
}

bool HostInfo::cliInstalled(const std::optional<QString> &engine) const
{
    // The record stays null for no engine and for any name that is not listed, and then the
    // required claude record decides.
    const std::optional<CLI> *record = nullptr;
    if (engine) {
        const QString &e = *engine;
        if (e == u"codex")
            record = &codex;
        else if (e == u"antigravity")
            record = &antigravity;
        else if (e == u"cursor")
            record = &cursor;
        else if (e == u"copilot")
            record = &copilot;
        else if (e == u"deepseek")
            record = &deepseek;
        else if (e == u"grok")
            record = &grok;
    }
    if (!record)
        return claude.path.has_value();
    // For a listed engine only its own record counts: an absent record means not installed, and
    // claude is not consulted.
    return *record && (*record)->path.has_value();
}

HostInfo HostInfo::fromJson(const JsonReader &json)
{
    HostInfo h;
    h.lan = json.optional<LanCandidates>("lan");
    h.protocol = json.optional<qint64>("protocol");
    h.build = json.optional<QString>("build");
    h.capabilities = json.optional<QMap<QString, CapabilityFlags>>("capabilities");
    h.phoneCeiling = json.optional<PhoneCeiling>("phoneCeiling");
    h.accountGateway = json.optional<bool>("accountGateway");
    // The JSON key differs from the field here, and for hostTimeZone two lines below.
    h.focusInbox = json.optional<bool>("unionFocus");
    h.inboxVersion = json.optional<qint64>("inboxVersion");
    h.schedules = json.optional<bool>("schedules");
    h.hostTimeZone = json.optional<QString>("macTimeZone");
    h.loginBrowserSelection = json.optional<bool>("loginBrowserSelection");
    h.remoteLogin = json.optional<bool>("remoteLogin");
    h.hostName = json.optional<QString>("hostName");
    h.currentAccountId = json.optional<QString>("currentAccountId");
    h.accounts = json.optional<QList<Account>>("accounts");
    // Claude is the only required tool record; a reply without it fails to decode.
    h.claude = json.required<CLI>("claude");
    h.codex = json.optional<CLI>("codex");
    h.antigravity = json.optional<CLI>("antigravity");
    h.cursor = json.optional<CLI>("cursor");
    h.copilot = json.optional<CLI>("copilot");
    h.deepseek = json.optional<CLI>("deepseek");
    h.grok = json.optional<CLI>("grok");
    return h;
}

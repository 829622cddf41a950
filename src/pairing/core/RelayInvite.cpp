/*
 * Turns a pasted pairing link into a RelayInvite by splitting it into URI parts, reading the first
 * relay, id and key query items and the fragment, and checking each against the pairinglink rules.
 * Any failed check yields no invite, with no reason given. It also picks the name this computer
 * gives a host, from the pretty host name in machine-info or else the system host name.
 */
#include "pairing/core/RelayInvite.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

namespace {
struct LinkParts
{
    QString scheme;
    std::optional<QString> authority;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;
};

// The split of RFC 3986, appendix B, on the text as typed: nothing is folded
// or resolved, so the host's letter case is what the user pasted.
std::optional<LinkParts> relayInviteSplit(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(text);
    // The pattern matches any text because every group is optional, so the real test is the
    // scheme: text with no scheme before a colon, such as "pair?relay=…", yields nothing.
    if (!match.hasMatch() || match.capturedLength(2) == 0)
        return std::nullopt;
    LinkParts parts;
    parts.scheme = match.captured(2);
    if (match.capturedStart(3) >= 0)
        parts.authority = match.captured(4);
    parts.path = match.captured(5);
    if (match.capturedStart(6) >= 0)
        parts.query = match.captured(7);
    if (match.capturedStart(8) >= 0)
        parts.fragment = match.captured(9);
    return parts;
}

QString relayInviteDecode(const QString &text)
{
    // A plus sign stays a plus sign: only percent escapes are decoded.
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// The value of the first item named `name`; none when it is missing or has
// no "=".
std::optional<QString> relayInviteItem(const QString &query, const QString &name)
{
    // Only the first item whose decoded name matches counts, so "id=a&id=b" gives "a". Because
    // names are decoded first, "%69d=…" also matches "id". An "id" item with no "=" ends the
    // search with none, even if a later "id=…" follows.
    for (const QString &item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QString itemName = relayInviteDecode(equals < 0 ? item : item.left(equals));
        if (itemName != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        return relayInviteDecode(item.mid(equals + 1));
    }
    return std::nullopt;
}
} // namespace

bool pairinglink::relayAccepted(const QString &relay)
{
    const QUrl url(relay, QUrl::StrictMode);
    if (relay.isEmpty() || !url.isValid())
        return false;
    if (url.scheme() == u"https")
        return !url.host().isEmpty();
    const QString host = url.host();
    return host == u"127.0.0.1" || host == u"localhost";
}

bool pairinglink::hostIDAccepted(const QString &id)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32}")));
    return pattern.match(id).hasMatch();
}

std::optional<QByteArray> pairinglink::publicKey(const QString &key)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9+/]*={0,2}")));
    // The length check and the pattern allow at most two padding characters and only at the end. A
    // 32-byte key encodes to 43 characters plus one "=", which is 44 in all.
    if (key.size() % 4 != 0 || !pattern.match(key).hasMatch())
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        return std::nullopt;
    return decoded.decoded;
}

bool pairinglink::inviteAccepted(const QString &invite)
{
    // The invite must be the prefix followed by exactly 43 characters of the URL-safe base64
    // alphabet with no padding. With the 4-character prefix, that is 47 characters in all.
    return invite.startsWith(invitePrefix) && invite.size() == invitePrefix.size() + 43 &&
           QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{43}")))
               .match(invite.mid(invitePrefix.size()))
               .hasMatch();
}

std::optional<RelayInvite> RelayInvite::parse(const QString &link)
{
    const auto parts = relayInviteSplit(link);
    // The scheme is compared in lower case, but the authority must be exactly "pair" in that case.
    // A link with any path or without a query is refused.
    if (!parts || parts->scheme.toLower() != u"virurevor" || parts->authority != QStringLiteral("pair") ||
        !parts->path.isEmpty() || !parts->query)
        return std::nullopt;
    const auto relay = relayInviteItem(*parts->query, QStringLiteral("relay"));
    if (!relay || !pairinglink::relayAccepted(*relay))
        return std::nullopt;
    const auto id = relayInviteItem(*parts->query, QStringLiteral("id"));
    if (!id || !pairinglink::hostIDAccepted(*id))
        return std::nullopt;
    const auto keyText = relayInviteItem(*parts->query, QStringLiteral("key"));
    const auto key = keyText ? pairinglink::publicKey(*keyText) : std::nullopt;
    if (!key)
        return std::nullopt;
    if (!parts->fragment)
        return std::nullopt;
    // The fragment is percent-decoded before the check, so escaped characters in the invite are
    // accepted.
    const QString invite = relayInviteDecode(*parts->fragment);
    if (!pairinglink::inviteAccepted(invite))
        return std::nullopt;
    RelayInvite parsed;
    // The base is parsed again from the same text in StrictMode, which relayAccepted has already
    // found valid.
    parsed.relay.base = QUrl(*relay, QUrl::StrictMode);
    parsed.relay.hostID = *id;
    parsed.relay.hostPublicKey = *key;
    parsed.relay.invite = invite;
    return parsed;
}

QString pairedDeviceName(const QString &prettyName, const QString &hostName)
{
    // Both names are trimmed, so a blank pretty name falls through to the host name, and a blank
    // host name falls through to the fixed name.
    if (!prettyName.trimmed().isEmpty())
        return prettyName.trimmed();
    if (!hostName.trimmed().isEmpty())
        return hostName.trimmed();
    return QStringLiteral("Linux");
}

QString pairedDeviceName()
{
    // The pretty name the user gave the computer (systemd's machine-info).
    QString pretty;
    QFile info(QStringLiteral("/etc/machine-info"));
    // A missing or unreadable file leaves the pretty name empty. Every PRETTY_HOSTNAME line
    // overwrites the previous one, so the last such line wins.
    if (info.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (!line.startsWith("PRETTY_HOSTNAME="))
                continue;
            // The 16 skipped bytes are the "PRETTY_HOSTNAME=" key.
            QString value = QString::fromUtf8(line.mid(16)).trimmed();
            // Only a matching pair of quotes is stripped: "\"My PC\"" becomes My PC, while a value
            // opened with " and closed with ' is kept as it is. Escapes inside the value are not
            // processed.
            if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) &&
                value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            pretty = value;
        }
    }
    return pairedDeviceName(pretty, QSysInfo::machineHostName());
}

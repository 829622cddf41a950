/*
 * Gives a saved host its identifiers, JSON form and user-facing titles, and describes one route
 * choice for reaching it. Alias, computer name and account identity all pass through readableName,
 * which drops anything that looks like an address, so labels fall back to a localized generic
 * title rather than showing a URL or domain. RouteChoice pairs the host with an optional relay
 * base and compares the address it builds with what the route view would use now.
 */
#include "model/SavedHost.h"

#include "model/HostAddress.h"
#include "model/RelayRouteView.h"
#include "platform/JsonMembers.h"
#include "text/Localization.h"

namespace {
// One member table drives both fromJson and toJson, so a member added here is read and written
// alike.
constexpr auto savedHostMembers = std::tuple{
    requiredMember("pairing", &SavedHost::pairing),
    requiredMember("alias", &SavedHost::alias),
    optionalMember("identity", &SavedHost::identity),
    optionalMember("cliAccountID", &SavedHost::cliAccountID),
    optionalMember("computerName", &SavedHost::computerName),
};
} // namespace

QString SavedHost::id() const
{
    return pairing.address.toString(QUrl::FullyEncoded);
}

// Without a CLI account the context is the host itself; with one, "#" and the account ID keep
// accounts on one host apart.
QString SavedHost::contextID() const
{
    if (!cliAccountID)
        return id();
    return id() + u'#' + *cliAccountID;
}

bool SavedHost::serverDomain(const QString &text)
{
    // Needs three or more labels of letters, digits and hyphens: "relay.example.com" counts,
    // "my.mac" has two labels and "a..b.c" has an empty one, so neither does.
    const QStringList pieces = text.split(u'.', Qt::KeepEmptyParts);
    if (pieces.size() < 3)
        return false;
    for (const QString &piece : pieces) {
        if (piece.isEmpty())
            return false;
        for (QChar c : piece) {
            const bool ok =
                (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
            if (!ok)
                return false;
        }
    }
    return true;
}

std::optional<QString> SavedHost::readableName(const std::optional<QString> &name, bool computer) const
{
    if (!name)
        return std::nullopt;
    const QString trimmed = name->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString probe = trimmed.toLower();
    // Slashes at either end are ignored only for the checks; the trimmed original is what is
    // returned.
    while (probe.startsWith(u'/'))
        probe.remove(0, 1);
    while (probe.endsWith(u'/'))
        probe.chop(1);
    if (probe.contains(QStringLiteral("://")) || serverDomain(probe))
        return std::nullopt;
    // An alias equal to the paired host, such as "studio.local" when paired at that host, is
    // dropped; a computer name may equal it.
    if (!computer && probe == pairing.address.host().toLower())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> SavedHost::displayName() const
{
    // The alias wins; the computer name is the fallback.
    if (auto name = readableName(alias, false))
        return name;
    return readableName(computerName, true);
}

QString SavedHost::hostLabel() const
{
    // With neither name readable, a localized generic label is shown.
    return displayName().value_or(L("远程主机"));
}

std::optional<QString> SavedHost::accountIdentity() const
{
    return readableName(identity, false);
}

QString SavedHost::accountTitle() const
{
    const std::optional<QString> readableIdentity = accountIdentity();
    if (!readableIdentity)
        return hostLabel();
    const std::optional<QString> name = displayName();
    // Name and identity are joined only when both exist and differ: "Studio" with "dev@box" gives
    // "Studio · dev@box"; otherwise the identity alone.
    if (name && *name != *readableIdentity)
        return *name + QStringLiteral(" · ") + *readableIdentity;
    return *readableIdentity;
}

SavedHost SavedHost::fromJson(const JsonReader &json)
{
    return decodeMembers<SavedHost>(json, savedHostMembers);
}

QJsonObject SavedHost::toJson() const
{
    return encodeMembers(*this, savedHostMembers);
}

QString RouteChoice::id() const
{
    // A direct route is identified by the host alone; a relay route appends "|" and the relay
    // base.
    if (!relay)
        return host.id();
    return host.id() + u'|' + relay->toString(QUrl::FullyEncoded);
}

QString RouteChoice::title(const RelayRouteView &routes) const
{
    if (!relay)
        return hostaddress::transportTitle(host.pairing, routes);
    const QString name = relay->host();
    return hostaddress::relayTitle(name.isEmpty() ? std::nullopt : std::optional<QString>(name), routes);
}

std::optional<QUrl> RouteChoice::address() const
{
    // Only a relay choice for a host paired through a relay has an address.
    if (!relay || !host.pairing.relay)
        return std::nullopt;
    return RelayRouteView::routeAddress(*relay, host.pairing.relay->hostID);
}

bool RouteChoice::inUse(const RelayRouteView &routes) const
{
    // A direct choice, or a host without a relay channel, counts as in use.
    if (!relay || !host.pairing.relay)
        return true;
    // Asks the route view for the address of a zero-byte request; an empty view falls back to the
    // paired address, which then matches only if it equals the built route.
    const QUrl now =
        routes.address ? routes.address(*host.pairing.relay, host.pairing.address, 0) : host.pairing.address;
    return std::optional<QUrl>(now) == address();
}

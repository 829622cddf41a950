/*
 * Decides, from its arguments alone, the new-project sheet's folder path and host menu.
 * destination trims the typed name with child and joins it onto an absolute folder. hostOptions
 * groups hosts by label, and optionLabel makes each entry's text distinct within its group.
 * chosenHost finds the chosen id again in the current list.
 */
#include "compose/core/NewProjectRules.h"

#include "model/HostAddress.h"

#include <QMap>

namespace newproject {

std::optional<QString> child(const QString &folderName)
{
    const QString trimmed = folderName.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> destination(const QString &directory, const QString &folderName)
{
    if (!directory.startsWith(u'/'))
        return std::nullopt;
    const auto name = child(folderName);
    if (!name)
        return directory;
    // The limit counts UTF-8 bytes, so a name of 100 three-byte characters (300 bytes) is refused
    // though it is only 100 characters long.
    if (name->isEmpty() || *name == u"." || *name == u".." || name->contains(u'/') ||
        name->toUtf8().size() > 255)
        return std::nullopt;
    // The join avoids a double slash at the root: "/" with "a" gives "/a", while "/home" with "a"
    // gives "/home/a".
    return directory == u"/" ? directory + *name : directory + u'/' + *name;
}

QString optionLabel(const SavedHost &host, const QList<SavedHost> &group, const RelayRouteView &routes)
{
    const std::optional<QString> identity = host.accountIdentity();
    const QString route = hostaddress::transportTitle(host.pairing, routes);
    QList<SavedHost> sameIdentity;
    for (const SavedHost &other : group)
        if (other.accountIdentity() == identity)
            sameIdentity.append(other);
    QString title;
    if (!identity)
        title = route;
    else if (sameIdentity.size() < 2)
        title = *identity;
    else
        title = *identity + QStringLiteral(" · ") + route;
    QList<SavedHost> sameRoute;
    for (const SavedHost &other : sameIdentity)
        if (hostaddress::transportTitle(other.pairing, routes) == route)
            sameRoute.append(other);
    if (sameRoute.size() < 2)
        return title;
    // The number is the host's 1-based position, in group order, among the hosts sharing both
    // identity and route; the second of three such hosts gets " · #2".
    for (qsizetype i = 0; i < sameRoute.size(); ++i)
        if (sameRoute.at(i).id() == host.id())
            return title + QStringLiteral(" · #") + QString::number(i + 1);
    return title;
}

QList<HostSection> hostOptions(const QList<SavedHost> &hosts, const QString &chosenID,
                               const RelayRouteView &routes)
{
    // QMap iterates keys in ascending order, which gives the sections their label order; within a
    // label, hosts keep their order in `hosts`.
    QMap<QString, QList<SavedHost>> groups; // ordered by label
    for (const SavedHost &host : hosts)
        groups[host.hostLabel()].append(host);
    QList<HostSection> sections;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        HostSection section{it.key(), {}};
        for (const SavedHost &host : it.value())
            section.options.append({host.id(), optionLabel(host, it.value(), routes), host.id() == chosenID});
        sections.append(section);
    }
    return sections;
}

std::optional<SavedHost> chosenHost(const QList<SavedHost> &hosts, const QString &chosenID)
{
    for (const SavedHost &host : hosts)
        if (host.id() == chosenID)
            return host;
    return std::nullopt;
}

} // namespace newproject

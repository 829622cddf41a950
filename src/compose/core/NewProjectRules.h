#pragma once

#include "model/RelayRouteView.h"
#include "model/SavedHost.h"

#include <QList>
#include <QString>
#include <optional>

// The decisions of the new-project sheet, without widgets.
namespace newproject {
// The typed sub-folder name without surrounding white space; none when
// nothing is left.
std::optional<QString> child(const QString &folderName);
// The path the sheet will add: none without an absolute folder or with an
// unusable name (".", "..", a "/", more than 255 UTF-8 bytes).
std::optional<QString> destination(const QString &directory, const QString &folderName);

struct HostOption
{
    QString id; // the host's `id`
    QString label;
    bool checked = false;
    bool operator==(const HostOption &) const = default;
};
struct HostSection
{
    QString title; // the hosts' shared label, as stored
    QList<HostOption> options;
    bool operator==(const HostSection &) const = default;
};
// The host menu: one section per host label, labels in ascending order,
// hosts in book order; the chosen host checked. Route titles name the relay
// `routes` reaches each host through.
QList<HostSection> hostOptions(const QList<SavedHost> &hosts, const QString &chosenID,
                               const RelayRouteView &routes);
// A host's label within its label group: its identity, with the route title
// when others share the identity, and " · #k" when others share both.
QString optionLabel(const SavedHost &host, const QList<SavedHost> &group, const RelayRouteView &routes);
// The chosen host as the book has it now; none once it was removed.
std::optional<SavedHost> chosenHost(const QList<SavedHost> &hosts, const QString &chosenID);
} // namespace newproject

#pragma once

#include "diagnostics/RequestMetrics.h"
#include "host-service/RemoteRecords.h"
#include "model/RelayRouteView.h"
#include "model/SavedHost.h"
#include "relay/RelayRoutes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

class Workspace;

// What the diagnostics sheet of a saved host shows, decided without drawing
// from what the application already keeps: the route the host is reached
// by (this computer, the local network, a relay or a direct address), the
// last measures of the relays, the failures and hangs recorded so far, the
// devices paired with the host, where this device keeps its secrets and,
// for this computer's host, its server's build and the user's update request.
namespace connectiondiagnostics {

// Everything the sheet reads, gathered at one moment.
struct Facts
{
    SavedHost host;
    QUrl localAddress;             // where this computer's host server answers
    std::optional<QUrl> lanActive; // a confirmed local-network address of a relayed host
    bool lanProbing = false;
    std::optional<QUrl> relayBase; // the relay a relayed host is reached through now
    QList<QUrl> knownRelays;
    QHash<QString, RelayRoutes::Measure> measures; // by relay base
    RelayRouteView routes;                         // for the relays' titles
    RequestMetrics::Snapshot metrics;
    int hangs = 0;
    std::optional<QString> syncError;
    std::optional<QDateTime> reachableAt;
    std::optional<QString> hostBuild; // what the host's server reported
    qint64 applicationBuild = 0;
    // Whether this application runs from where it is installed: only then
    // does the local host monitor restart the service into its build.
    bool applicationInstalled = false;
    bool updateRequested = false;
    // Where this device keeps pairing tokens and keys when no system keyring
    // is on the session bus; none while the keyring keeps them.
    std::optional<QString> keychainFolder;
    // A write the keyring has not taken yet and that is being tried again.
    std::optional<QString> keychainTrouble;
    QDateTime now;
};

// The facts of `host` as the running application knows them; the host's
// information and sync state count only when it is the workspace's host.
Facts gather(const SavedHost &host, const Workspace &workspace);

enum class Route
{
    thisComputer,
    lan,
    relay,
    direct
};
Route route(const Facts &facts);

// One labelled line of a section; `warning` lines are drawn as problems.
struct Row
{
    QString label;
    QString value;
    bool warning = false;
    bool operator==(const Row &) const = default;
};

// How the host is reached: the way, the address, for a relayed host the
// local network's state, when it last answered and how its sync goes.
QList<Row> connectionRows(const Facts &facts);
// The last measure of each known relay, the one in use marked; none for a
// host that is not reached through a relay.
QList<Row> relayRows(const Facts &facts);
// Failed requests by class, hangs of the window and the usual request time;
// none when nothing went wrong and nothing was timed.
QList<Row> problemRows(const Facts &facts);

// Where this device keeps the hosts' tokens and its keys.
QList<Row> storageRows(const Facts &facts);

// The update of this computer's host server.
struct Update
{
    bool offered = false; // only for this computer's host
    bool requestable = false;
    QString status;
    bool warning = false; // a request that cannot be carried out here
};
Update update(const Facts &facts);

// The lines of a paired device.
Row deviceRow(const PairedDevice &device, const QDateTime &now);

// The median of a series of milliseconds; none for an empty one.
std::optional<qint64> median(QList<qint64> values);

} // namespace connectiondiagnostics

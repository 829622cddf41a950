#pragma once

#include "model/Pairing.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

class JsonReader;
struct RelayRouteView;

// One entry of the user's list of hosts: how to reach it, the names under
// which the user and the host know it, and the CLI account it is bound to.
// The labels below are what every screen shows for a host.
struct SavedHost
{
    Pairing pairing;
    QString alias;
    std::optional<QString> identity;
    std::optional<QString> cliAccountID; // absent: the host's current account
    std::optional<QString> computerName;

    bool operator==(const SavedHost &) const = default;

    // The absolute string of the pairing address: how lists, the selection
    // and the host book know the entry.
    QString id() const;
    // The key of per-host-and-account state: `id`, or `id#account` when the
    // entry is bound to a CLI account (even an empty one).
    QString contextID() const;

    std::optional<QString> displayName() const;
    QString hostLabel() const;
    std::optional<QString> accountIdentity() const;
    QString accountTitle() const;

    // Three or more dot-separated labels of ASCII letters, digits and "-":
    // a server's domain or an IPv4 address, which tells no more than the
    // address itself.
    static bool serverDomain(const QString &text);

    static SavedHost fromJson(const JsonReader &json);
    QJsonObject toJson() const;

private:
    std::optional<QString> readableName(const std::optional<QString> &name, bool computer) const;
};

// One choice of the connection picker: a saved host, and optionally one relay
// base to reach it through. Never stored.
struct RouteChoice
{
    SavedHost host;
    std::optional<QUrl> relay;

    bool operator==(const RouteChoice &) const = default;

    QString id() const;
    QString title(const RelayRouteView &routes) const;
    // The route address of `relay` for the host; only for a relayed host and
    // a choice that names a relay.
    std::optional<QUrl> address() const;
    // Whether the relay route table would use this choice's route now. May
    // let the table switch to a faster relay, as a request of 0 bytes would.
    bool inUse(const RelayRouteView &routes) const;
};

// The choices that share one host label.
struct RouteSection
{
    QString name;
    QList<RouteChoice> choices;
};

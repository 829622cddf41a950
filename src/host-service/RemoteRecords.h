#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class JsonReader;

// Host-wide phone settings of the local host server, read and written whole.
// Members left out of a reply decode as none and are not sent back.
struct HostSettings
{
    bool keepAwakeDuringTasks = false;
    bool stayReachableOnPower = false;
    bool lanDirect = false;
    std::optional<QString> phoneCeilingDefault;
    std::optional<QMap<QString, QString>> phoneCeilings;
    std::optional<bool> notifyLowRiskOnly;
    std::optional<bool> phoneToDesktopSessions;

    bool operator==(const HostSettings &) const = default;

    static HostSettings fromJson(const JsonReader &json);
    QJsonObject toJson() const;
};

// One device paired with the local host.
struct PairedDevice
{
    QString id;
    QString name;
    double createdAt = 0;
    double lastSeenAt = 0; // milliseconds since 1970
    std::optional<QString> source;

    bool operator==(const PairedDevice &) const = default;
    QDateTime lastSeen() const;

    static PairedDevice fromJson(const JsonReader &json);
};

namespace remote {
// The relay state the local host server reports.
struct RelayInfo
{
    bool enabled = false;
    std::optional<bool> online;
    std::optional<QString> base;
    std::optional<QString> hostId;
    std::optional<QString> publicKey;

    static RelayInfo fromJson(const JsonReader &json);
};

// GET pair.
struct Listed
{
    QList<PairedDevice> devices;
    static Listed fromJson(const JsonReader &json);
};

// POST pair?action=create.
struct Issued
{
    QString invite;
    double expiresAt = 0; // milliseconds since 1970
    static Issued fromJson(const JsonReader &json);
};

// POST diagnostics {"action": "prepare-update"}.
struct Ready
{
    bool ready = false;
    static Ready fromJson(const JsonReader &json);
};
} // namespace remote

size_t qHash(const PairedDevice &device, size_t seed = 0);

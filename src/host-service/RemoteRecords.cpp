/*
 * Converts between the host server's JSON and the records the host service keeps: phone settings
 * both ways, and paired devices, relay state, device lists, issued invites and update readiness
 * one way. Every decoder reads through JsonReader, using required for members it cannot do without
 * and optional for the rest. toJson writes an optional member only when it holds a value, so
 * settings decoded from a reply are sent back with the same members present.
 */
#include "host-service/RemoteRecords.h"

#include "platform/JsonReader.h"

#include <QHashFunctions>

HostSettings HostSettings::fromJson(const JsonReader &json)
{
    HostSettings settings;
    settings.keepAwakeDuringTasks = json.required<bool>("keepAwakeDuringTasks");
    settings.stayReachableOnPower = json.required<bool>("stayReachableOnPower");
    settings.lanDirect = json.required<bool>("lanDirect");
    settings.phoneCeilingDefault = json.optional<QString>("phoneCeilingDefault");
    // Each ceiling value is decoded on its own, with the path memberPath("phoneCeilings") followed
    // by "." and the project key, so for a project "web" that path ends in ".web".
    if (const auto ceilings = json.optional<QJsonObject>("phoneCeilings")) {
        QMap<QString, QString> map;
        for (auto it = ceilings->constBegin(); it != ceilings->constEnd(); ++it)
            map.insert(it.key(), JsonDecode<QString>::decode(it.value(),
                                                             json.memberPath(QLatin1String("phoneCeilings")) + u'.' +
                                                                 it.key()));
        // An empty object still gives an empty map rather than none, and toJson then sends an
        // empty object back.
        settings.phoneCeilings = std::move(map);
    }
    settings.notifyLowRiskOnly = json.optional<bool>("notifyLowRiskOnly");
    settings.phoneToDesktopSessions = json.optional<bool>("phoneToDesktopSessions");
    return settings;
}

QJsonObject HostSettings::toJson() const
{
    QJsonObject object{
        {QStringLiteral("keepAwakeDuringTasks"), keepAwakeDuringTasks},
        {QStringLiteral("stayReachableOnPower"), stayReachableOnPower},
        {QStringLiteral("lanDirect"), lanDirect},
    };
    if (phoneCeilingDefault)
        object.insert(QStringLiteral("phoneCeilingDefault"), *phoneCeilingDefault);
    if (phoneCeilings) {
        QJsonObject ceilings;
        for (auto it = phoneCeilings->constBegin(); it != phoneCeilings->constEnd(); ++it)
            ceilings.insert(it.key(), it.value());
        object.insert(QStringLiteral("phoneCeilings"), ceilings);
    }
    if (notifyLowRiskOnly)
        object.insert(QStringLiteral("notifyLowRiskOnly"), *notifyLowRiskOnly);
    if (phoneToDesktopSessions)
        object.insert(QStringLiteral("phoneToDesktopSessions"), *phoneToDesktopSessions);
    return object;
}

QDateTime PairedDevice::lastSeen() const
{
    // The double is truncated to integer milliseconds before it becomes a UTC time, so 1500.7
    // gives 1500 ms after the epoch.
    return QDateTime::fromMSecsSinceEpoch(qint64(lastSeenAt), Qt::UTC);
}

PairedDevice PairedDevice::fromJson(const JsonReader &json)
{
    PairedDevice device;
    device.id = json.required<QString>("id");
    device.name = json.required<QString>("name");
    device.createdAt = json.required<double>("createdAt");
    device.lastSeenAt = json.required<double>("lastSeenAt");
    device.source = json.optional<QString>("source");
    return device;
}

size_t qHash(const PairedDevice &device, size_t seed)
{
    // Hashes every member that operator== compares; a missing source and an empty one both feed ""
    // but differ in the trailing presence flag.
    return qHashMulti(seed, device.id, device.name, device.createdAt, device.lastSeenAt, device.source.value_or(QString()),
                      device.source.has_value());
}

namespace remote {
RelayInfo RelayInfo::fromJson(const JsonReader &json)
{
    RelayInfo info;
    info.enabled = json.required<bool>("enabled");
    info.online = json.optional<bool>("online");
    info.base = json.optional<QString>("base");
    info.hostId = json.optional<QString>("hostId");
    info.publicKey = json.optional<QString>("publicKey");
    return info;
}

Listed Listed::fromJson(const JsonReader &json)
{
    return Listed{json.required<QList<PairedDevice>>("devices")};
}

Issued Issued::fromJson(const JsonReader &json)
{
    return Issued{json.required<QString>("invite"), json.required<double>("expiresAt")};
}

Ready Ready::fromJson(const JsonReader &json)
{
    return Ready{json.required<bool>("ready")};
}
} // namespace remote

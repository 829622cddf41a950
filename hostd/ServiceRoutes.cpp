// The local host service's endpoints of the stand-in host: the relay status
// and network-change reports, the host-wide phone settings and the readiness
// for an update.

#include "HostServer.h"
#include "JsonFile.h"
#include "SealedRoutes.h"

#include <QDir>
#include <QMutex>
#include <atomic>

namespace {

// The five modes a phone ceiling may name. Modes are checked by their string, so a non-string mode
// such as a number or an object becomes an empty string and is refused.
const QStringList kPermissionModes{QStringLiteral("plan"), QStringLiteral("default"), QStringLiteral("acceptEdits"),
                                   QStringLiteral("auto"), QStringLiteral("full")};

// Kept in the data folder so the settings survive a restart.
class ServiceState
{
public:
    // The settings are read from host-settings.json in the given data folder. When readJsonObject
    // yields nothing, the defaults declared on m_settings stay.
    explicit ServiceState(QString dataDir) : m_file(QDir(dataDir).filePath(QStringLiteral("host-settings.json")))
    {
        if (const auto settings = readJsonObject(m_file))
            m_settings = *settings;
    }

    // Returns a copy taken under the lock, so a caller never sees a replacement that is only half
    // done.
    QJsonObject settings()
    {
        QMutexLocker lock(&m_mutex);
        return m_settings;
    }

    // Replaces the whole record; false when a member has the wrong type.
    bool replace(const QJsonObject &record)
    {
        // These three keys must be present and boolean. An absent key reads as undefined and
        // fails, so {"lanDirect":true} on its own is refused.
        for (const char *key : {"keepAwakeDuringTasks", "stayReachableOnPower", "lanDirect"})
            if (!record.value(QLatin1String(key)).isBool())
                return false;
        // These two keys are optional: absent or null passes, and any other non-boolean value
        // fails.
        for (const char *key : {"notifyLowRiskOnly", "phoneToDesktopSessions"})
            if (record.contains(QLatin1String(key)) && !record.value(QLatin1String(key)).isBool() &&
                !record.value(QLatin1String(key)).isNull())
                return false;
        // An absent or null default ceiling passes. Otherwise its string must be a listed mode:
        // "auto" passes and "everything" fails.
        const QJsonValue ceilingDefault = record.value(QStringLiteral("phoneCeilingDefault"));
        if (!ceilingDefault.isUndefined() && !ceilingDefault.isNull() &&
            !kPermissionModes.contains(ceilingDefault.toString()))
            return false;
        const QJsonValue ceilings = record.value(QStringLiteral("phoneCeilings"));
        if (!ceilings.isUndefined() && !ceilings.isNull()) {
            if (!ceilings.isObject())
                return false;
            // Each project's value must be a listed mode. An empty object passes.
            for (const QJsonValue &mode : ceilings.toObject())
                if (!kPermissionModes.contains(mode.toString()))
                    return false;
        }
        // Null members are dropped before storing, so sending "phoneCeilings": null removes the
        // key instead of keeping a null. Keys not checked above are stored as sent.
        QJsonObject stored;
        for (auto it = record.constBegin(); it != record.constEnd(); ++it)
            if (!it.value().isNull())
                stored.insert(it.key(), it.value());
        // Validation runs without the lock. Only the swap and the write to disk hold it.
        QMutexLocker lock(&m_mutex);
        m_settings = stored;
        save();
        return true;
    }

    // Sets, or with a null mode removes, one project's ceiling.
    bool setCeiling(const QString &project, const QJsonValue &mode)
    {
        // An empty project name, or a mode that is neither null nor a listed mode, is refused
        // before the store is touched.
        if (project.isEmpty() || (!mode.isNull() && !kPermissionModes.contains(mode.toString())))
            return false;
        QMutexLocker lock(&m_mutex);
        // A missing phoneCeilings key reads as an empty object, so the first ceiling creates it.
        // Removing the last ceiling leaves an empty object stored rather than an absent key.
        QJsonObject ceilings = m_settings.value(QStringLiteral("phoneCeilings")).toObject();
        if (mode.isNull())
            ceilings.remove(project);
        else
            ceilings.insert(project, mode);
        m_settings.insert(QStringLiteral("phoneCeilings"), ceilings);
        save();
        return true;
    }

    // The proxy and the count are kept only in memory and are not saved. Both start over with the
    // process: the count at 0 and the proxy as null.
    void networkChanged(const QJsonValue &proxy)
    {
        QMutexLocker lock(&m_mutex);
        m_proxy = proxy;
        m_networkChanges += 1;
    }

    QJsonObject networkReport()
    {
        QMutexLocker lock(&m_mutex);
        return QJsonObject{{QStringLiteral("networkChanges"), m_networkChanges}, {QStringLiteral("proxy"), m_proxy}};
    }

private:
    void save() { writeJsonObject(m_file, m_settings); }

    QString m_file;
    QMutex m_mutex;
    QJsonObject m_settings{{QStringLiteral("keepAwakeDuringTasks"), false},
                           {QStringLiteral("stayReachableOnPower"), false},
                           {QStringLiteral("lanDirect"), true}};
    QJsonValue m_proxy;
    int m_networkChanges = 0;
};

} // namespace

// Every route registered here shares one ServiceState, so settings and network reports written by
// one request are seen by the others.
void registerServiceRoutes(HostServer &server)
{
    // Lives as long as the process, like the server's routes.
    auto *state = new ServiceState(server.config().dataDir);

    // Keys are merged in order: enabled and base, then sealedRelayStatus, then the network report.
    // A later insert overwrites an earlier key of the same name.
    server.route("GET", QStringLiteral("relay"), [state](const HostRequest &, const QStringList &) {
        // The relay this host registers with, when one is configured. Whether
        // the registration is online is only known to the sealed endpoint;
        // until it tells, the status says nothing about it.
        const QString base = qEnvironmentVariable("VIRUREVOR_RELAY_BASE");
        QJsonObject status{{QStringLiteral("enabled"), !base.isEmpty()}};
        if (!base.isEmpty())
            status.insert(QStringLiteral("base"), base);
        const QJsonObject sealed = sealedRelayStatus();
        for (auto it = sealed.constBegin(); it != sealed.constEnd(); ++it)
            status.insert(it.key(), it.value());
        const QJsonObject report = state->networkReport();
        for (auto it = report.constBegin(); it != report.constEnd(); ++it)
            status.insert(it.key(), it.value());
        return HostResponse::json(status);
    });

    // Only the action "network-changed" is accepted. A missing body or any other action gets 400.
    server.route("POST", QStringLiteral("relay"), [state](const HostRequest &request, const QStringList &) {
        const auto body = request.jsonBody();
        if (!body || body->value(QStringLiteral("action")).toString() != u"network-changed")
            return HostResponse::error(400, QStringLiteral("unknown action"));
        const QJsonValue proxy = body->value(QStringLiteral("proxy"));
        // An absent proxy reads as undefined and is refused, so a client that wants to clear the
        // proxy must send null.
        if (!proxy.isString() && !proxy.isNull())
            return HostResponse::error(400, QStringLiteral("proxy must be a string or null"));
        state->networkChanged(proxy);
        return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    });

    server.route("GET", QStringLiteral("host-settings"), [state](const HostRequest &, const QStringList &) {
        return HostResponse::json(state->settings());
    });

    // A test may make the host refuse the next settings changes.
    static std::atomic<int> refusals{0};
    // The refusal route exists only when testHooks is on. refusals is function-static, so every
    // call of registerServiceRoutes shares it.
    if (server.config().testHooks)
        server.route("POST", QStringLiteral("service-test/refuse-settings"),
                     [](const HostRequest &request, const QStringList &) {
                         // "times" defaults to 1 when it is absent. For example, {"times":3} makes
                         // the next three POST host-settings requests answer 403, and 0 turns
                         // refusals off.
                         refusals = request.jsonBody().value_or(QJsonObject()).value(QStringLiteral("times")).toInt(1);
                         return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
                     });
    server.route("POST", QStringLiteral("host-settings"), [state](const HostRequest &request, const QStringList &) {
        // Refusals are counted before the body is read, so even a malformed request uses one up.
        if (refusals > 0) {
            --refusals;
            return HostResponse::error(403, QStringLiteral("the host refused the change"));
        }
        const auto body = request.jsonBody();
        if (!body)
            return HostResponse::error(400, QStringLiteral("a JSON object is required"));
        // A body carrying phoneCeiling changes only that project's ceiling, and the ceiling needs
        // a "mode" key, with null meaning remove. Any other body replaces the whole record.
        if (body->contains(QStringLiteral("phoneCeiling"))) {
            const QJsonObject ceiling = body->value(QStringLiteral("phoneCeiling")).toObject();
            if (!ceiling.contains(QStringLiteral("mode")) ||
                !state->setCeiling(ceiling.value(QStringLiteral("project")).toString(),
                                   ceiling.value(QStringLiteral("mode"))))
                return HostResponse::error(400, QStringLiteral("invalid phone ceiling"));
        } else if (!state->replace(*body)) {
            return HostResponse::error(400, QStringLiteral("invalid host settings"));
        }
        // Both paths answer with the full settings as they are now stored.
        return HostResponse::json(state->settings());
    });

    // Only "prepare-update" is understood. It reports ready without doing any other work.
    server.route("POST", QStringLiteral("diagnostics"), [](const HostRequest &request, const QStringList &) {
        const auto body = request.jsonBody();
        if (!body || body->value(QStringLiteral("action")).toString() != u"prepare-update")
            return HostResponse::error(400, QStringLiteral("unknown action"));
        // Everything this host keeps is on disk after each change, so it can
        // be restarted at any moment.
        return HostResponse::json(QJsonObject{{QStringLiteral("ready"), true}});
    });
}

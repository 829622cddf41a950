#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What a tapped notification names: the host by its local scope (`route`),
// the account, the conversation and the job, and the approval when there is
// one.
struct NotificationTarget
{
    QString event;
    QString route;
    QString account;
    QString session;
    QString job;
    std::optional<QString> approval;
    bool operator==(const NotificationTarget &) const = default;
};

// The key a host seals its push payloads with, kept in the keychain per route
// (the host's local scope) and key identifier.
namespace PushKeys {
inline const QString keychainService = QStringLiteral("dev.virurevor.push");
// Reads {"pushKey", "pushKeyId"} from a host's register reply and, when both
// are texts, stores the key for the route. Anything else stores nothing.
void save(const QByteArray &reply, const QString &route);
// The stored key of a route and key identifier.
std::optional<QByteArray> key(const QString &route, const QString &keyId);
} // namespace PushKeys

namespace PushInstall {
// This installation's identifier: made once, kept in the keychain.
QString id();
// The application's build number.
QString build();
// The application identifier hosts address their pushes to.
QString topic();
} // namespace PushInstall

namespace PushEnvironment {
// "development" for debug builds, "production" otherwise; none would mean
// that it cannot be determined.
std::optional<QString> current();
} // namespace PushEnvironment

/*
 * Keeps push-related values in the keychain under one service. These are the per-route push keys
 * taken from a host's JSON reply and read back by route and key id, and an installation identifier
 * created once. It also reports the build version, the topic and the push environment chosen by
 * the build type. Keychain errors are absorbed: a failed save stores nothing, and a failed read
 * gives no key. A keychain that cannot be used gives an identifier that lasts as long as the
 * process.
 */
#include "workspace/PushServices.h"

#include "platform/Keychain.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {
const QString installAccount = QStringLiteral("install");

QString keyAccount(const QString &route, const QString &keyId)
{
    // Each key has its own account: route r and id 7 give "key.r.7".
    return QStringLiteral("key.") + route + QLatin1Char('.') + keyId;
}
} // namespace

namespace PushKeys {
void save(const QByteArray &reply, const QString &route)
{
    const QJsonObject object = QJsonDocument::fromJson(reply).object();
    const QJsonValue key = object.value(QStringLiteral("pushKey"));
    const QJsonValue keyId = object.value(QStringLiteral("pushKeyId"));
    // A reply without a non-empty string key and key id stores nothing.
    if (!key.isString() || !keyId.isString() || key.toString().isEmpty() || keyId.toString().isEmpty())
        return;
    try {
        Keychain::shared().set(keychainService, keyAccount(route, keyId.toString()), key.toString().toUtf8());
    } catch (const KeychainError &) {
        // The next renewal asks the host again.
    }
}

std::optional<QByteArray> key(const QString &route, const QString &keyId)
{
    try {
        return Keychain::shared().get(keychainService, keyAccount(route, keyId));
    } catch (const KeychainError &) {
        return std::nullopt;
    }
}
} // namespace PushKeys

namespace PushInstall {
QString id()
{
    Keychain &keychain = Keychain::shared();
    try {
        // An empty stored value counts as missing and is replaced by a new identifier.
        if (const auto stored = keychain.get(PushKeys::keychainService, installAccount); stored && !stored->isEmpty())
            return QString::fromUtf8(*stored);
        const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        keychain.set(PushKeys::keychainService, installAccount, made.toUtf8());
        return made;
    } catch (const KeychainError &) {
        // Without a keychain the identifier lives as long as the process.
        static const QString transient = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        return transient;
    }
}

QString build()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1") : version;
}

QString topic()
{
    return QStringLiteral("dev.virurevor.desktop");
}
} // namespace PushInstall

namespace PushEnvironment {
// The build type picks the environment: builds with QT_NO_DEBUG report production, others
// development.
std::optional<QString> current()
{
#ifdef QT_NO_DEBUG
    return QStringLiteral("production");
#else
    return QStringLiteral("development");
#endif
}

} // namespace PushEnvironment

// GET/POST device-key: the confirmation key of the device that asks, and the
// check of signed high-risk allows against it.

#include "HostApprovals.h"
#include "HostServer.h"
#include "HostState.h"
#include "JsonFile.h"
#include "Routes.h"
#include "platform/Crypto.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QMutex>
#include <QSet>

namespace {
// Guards both the device-keys file and the set of used signatures. Reads, writes and the replay
// check all take it, so two requests cannot interleave a read-modify-write.
QMutex g_keysLock;
// Signatures already accepted by verify, kept in memory for the process's run. Only signatures
// that passed every other check are ever added.
QSet<QByteArray> g_usedSignatures;

// Tokens are never stored: a device is known by the digest of its token.
QString deviceOf(const QByteArray &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex());
}

QString keysFile(HostState &state)
{
    return state.dataDir() + QStringLiteral("/device-keys.json");
}

// Worked example: an allow signed 4 minutes ago has age 240000 and passes. One stamped 90 seconds
// ahead has age -90000, which is below -60000, so it is stale.
constexpr qint64 maxAgeMs = 300'000;  // a signature older than this is stale
constexpr qint64 maxAheadMs = 60'000; // clocks may differ a little
} // namespace

namespace DeviceKeys {
std::optional<QString> registeredFor(HostState &state, const QByteArray &token)
{
    QMutexLocker lock(&g_keysLock);
    // A missing or unreadable file counts as an empty object, so every device then reads as
    // unregistered.
    const QJsonObject keys = readJsonObject(keysFile(state)).value_or(QJsonObject());
    const QJsonValue key = keys.value(deviceOf(token));
    return key.isString() ? std::optional<QString>(key.toString()) : std::nullopt;
}

bool registerFor(HostState &state, const QByteArray &token, const QString &publicKey)
{
    try {
        // Parsing the point proves it lies on the curve; an empty message
        // with an empty signature just does not verify.
        Crypto::p256Verify(QByteArray::fromBase64(publicKey.toLatin1()), {}, {});
    } catch (const std::exception &) {
        return false;
    }
    QMutexLocker lock(&g_keysLock);
    QJsonObject keys = readJsonObject(keysFile(state)).value_or(QJsonObject());
    keys.insert(deviceOf(token), publicKey);
    return writeJsonObject(keysFile(state), keys);
}

// The checks run in a fixed order: a known key, a valid signature, a fresh timestamp, then no
// replay. A forged or stale signature therefore returns before it could be recorded as used.
Verdict verify(HostState &state, const QByteArray &token, const QString &jobId, const QJsonObject &approval,
               const QJsonObject &auth)
{
    const auto key = registeredFor(state, token);
    if (!key)
        return Verdict::noKey;
    const QString signedAt = auth.value(QStringLiteral("signedAt")).toString();
    const QByteArray signature =
        QByteArray::fromBase64(auth.value(QStringLiteral("signature")).toString().toLatin1());
    // The signed text is six lines joined by "\n": the version tag, job id, approval id, the word
    // "allow", the approval digest and the signing time. A client must build exactly this text,
    // byte for byte, or verification fails.
    const QString text = QStringList{QStringLiteral("razedu approve v1"),
                                     jobId,
                                     approval.value(QStringLiteral("id")).toString(),
                                     QStringLiteral("allow"),
                                     approval.value(QStringLiteral("digest")).toString(),
                                     signedAt}
                             .join(u'\n');
    bool verified = false;
    try {
        // A stored key that no longer parses throws, and the catch turns that into a bad verdict
        // instead of an error.
        verified = Crypto::p256Verify(QByteArray::fromBase64(key->toLatin1()), text.toUtf8(), signature);
    } catch (const std::exception &) {
        verified = false;
    }
    if (!verified)
        return Verdict::bad;
    const QDateTime at = QDateTime::fromString(signedAt, Qt::ISODateWithMs);
    // An unparseable signedAt is given an age one step beyond the allowed lead. It then fails the
    // window below and comes out stale rather than bad.
    const qint64 age = at.isValid() ? at.msecsTo(QDateTime::currentDateTimeUtc()) : -maxAheadMs - 1;
    if (age > maxAgeMs || age < -maxAheadMs)
        return Verdict::stale;
    QMutexLocker lock(&g_keysLock);
    // Check and insert happen under one lock, so two concurrent requests with the same signature
    // cannot both be accepted.
    if (g_usedSignatures.contains(signature))
        return Verdict::replayed;
    g_usedSignatures.insert(signature);
    return Verdict::verified;
}
} // namespace DeviceKeys

void registerDeviceKeyRoutes(HostServer &server, HostState &state)
{
    server.route(
        "GET", QStringLiteral("device-key"), [&state](const HostRequest &request, const QStringList &) {
            const auto key =
                DeviceKeys::registeredFor(state, request.header("x-vantoro-token").value_or(QByteArray()));
            QJsonObject reply{{QStringLiteral("registered"), key.has_value()}};
            if (key)
                reply.insert(QStringLiteral("publicKey"), *key);
            return HostResponse::json(reply);
        });

    server.route(
        "POST", QStringLiteral("device-key"), [&state](const HostRequest &request, const QStringList &) {
            const QByteArray token = request.header("x-vantoro-token").value_or(QByteArray());
            const auto body = request.jsonBody();
            const QString publicKey = body ? body->value(QStringLiteral("publicKey")).toString() : QString();
            // Posting the key that is already on record passes this check and simply rewrites the
            // same entry.
            if (const auto existing = DeviceKeys::registeredFor(state, token);
                existing && *existing != publicKey)
                // A key on record is replaced only on the host itself.
                return HostResponse::error(409, QStringLiteral("这台设备已登记了另一把本人确认密钥"));
            if (!DeviceKeys::registerFor(state, token, publicKey))
                return HostResponse::error(400, QStringLiteral("本人确认密钥无效"));
            // The audit entry is written only after the key was stored successfully.
            ApprovalAudit::append(state,
                                  QJsonObject{{QStringLiteral("event"), QStringLiteral("device_key")}});
            return HostResponse::json(
                QJsonObject{{QStringLiteral("registered"), true}, {QStringLiteral("publicKey"), publicKey}});
        });
}

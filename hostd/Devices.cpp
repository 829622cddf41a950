/*
 * Persists the host's sealed-transport identity, its paired devices and its invites in one JSON
 * file in the data folder. The constructor loads that file and creates a fresh identity when none
 * is usable. Every method takes m_mutex. Each method that changes devices or invites rewrites the
 * whole file through save before returning, except touch, which changes memory only. firstSight
 * keeps a bounded, memory-only record of envelopes already seen, so it starts empty after each
 * restart.
 */
#include "Devices.h"

#include "platform/Crypto.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <stdexcept>

namespace {
// Once the 100001st distinct envelope arrives, the oldest one is forgotten and would be accepted
// again.
constexpr qsizetype kSeenCapacity = 100000;
// Used or expired invites stay 24 hours past their expiry, so a late redemption can still be
// matched and refused.
constexpr qint64 kKeepSpentInvitesMs = 24 * 3600 * 1000;

QString b64(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

QByteArray unb64(const QJsonValue &value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}
} // namespace

QJsonObject PairedDeviceRecord::listing() const
{
    QJsonObject object{{QStringLiteral("id"), QString::fromLatin1(id.toHex())},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("createdAt"), createdAt},
                       {QStringLiteral("lastSeenAt"), lastSeenAt}};
    if (!source.isEmpty())
        object.insert(QStringLiteral("source"), source);
    return object;
}

Devices::Devices(QString dataDir) : m_path(dataDir + QStringLiteral("/sealed-devices.json"))
{
    load();
}

void Devices::load()
{
    QMutexLocker lock(&m_mutex);
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly)) {
        // A file that is not valid JSON yields an empty object. Every field then reads empty, and
        // the check below generates a new identity.
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        m_hostID = root.value(QLatin1String("hostID")).toString();
        m_privateKey = unb64(root.value(QLatin1String("privateKey")));
        m_fingerprint = root.value(QLatin1String("fingerprint")).toString();
        m_secret = unb64(root.value(QLatin1String("registrationSecret")));
        for (const QJsonValue &value : root.value(QLatin1String("devices")).toArray()) {
            const QJsonObject o = value.toObject();
            PairedDeviceRecord device;
            device.id = unb64(o.value(QLatin1String("id")));
            device.name = o.value(QLatin1String("name")).toString();
            device.token = o.value(QLatin1String("token")).toString().toUtf8();
            device.requestKey = unb64(o.value(QLatin1String("requestKey")));
            device.replyKey = unb64(o.value(QLatin1String("replyKey")));
            device.createdAt = qint64(o.value(QLatin1String("createdAt")).toDouble());
            device.lastSeenAt = qint64(o.value(QLatin1String("lastSeenAt")).toDouble());
            device.source = o.value(QLatin1String("source")).toString();
            m_devices.append(device);
        }
        for (const QJsonValue &value : root.value(QLatin1String("invites")).toArray()) {
            const QJsonObject o = value.toObject();
            m_invites.append(InviteRecord{o.value(QLatin1String("invite")).toString(),
                                          qint64(o.value(QLatin1String("expiresAt")).toDouble()),
                                          o.value(QLatin1String("used")).toBool()});
        }
    }
    // Regeneration replaces the host id, private key, fingerprint and registration secret. Any
    // devices and invites loaded above are kept and written back by this save.
    if (m_hostID.isEmpty() || m_privateKey.size() != 32) {
        const auto pair = Crypto::x25519Generate();
        m_privateKey = pair.privateKey;
        // 32 lower-case hex digits: the form a pairing link carries.
        m_hostID = QString::fromLatin1(Crypto::randomBytes(16).toHex());
        m_fingerprint = QString::fromLatin1(Crypto::randomBytes(16).toHex());
        m_secret = Crypto::randomBytes(32);
        save();
    }
    // The public key is never stored; it is derived from the private key on every load.
    m_publicKey = Crypto::x25519PublicKey(m_privateKey);
}

void Devices::save() const
{
    QJsonArray devices;
    for (const PairedDeviceRecord &d : m_devices)
        devices.append(QJsonObject{{QStringLiteral("id"), b64(d.id)},
                                   {QStringLiteral("name"), d.name},
                                   {QStringLiteral("token"), QString::fromUtf8(d.token)},
                                   {QStringLiteral("requestKey"), b64(d.requestKey)},
                                   {QStringLiteral("replyKey"), b64(d.replyKey)},
                                   {QStringLiteral("createdAt"), d.createdAt},
                                   {QStringLiteral("lastSeenAt"), d.lastSeenAt},
                                   {QStringLiteral("source"), d.source}});
    QJsonArray invites;
    for (const InviteRecord &i : m_invites)
        invites.append(QJsonObject{{QStringLiteral("invite"), i.invite},
                                   {QStringLiteral("expiresAt"), i.expiresAt},
                                   {QStringLiteral("used"), i.used}});
    const QJsonObject root{
        {QStringLiteral("hostID"), m_hostID},           {QStringLiteral("privateKey"), b64(m_privateKey)},
        {QStringLiteral("fingerprint"), m_fingerprint}, {QStringLiteral("registrationSecret"), b64(m_secret)},
        {QStringLiteral("devices"), devices},           {QStringLiteral("invites"), invites}};
    // QSaveFile writes to a temporary file and replaces the real one only on commit, so a failed
    // write leaves the previous file whole. The thrown error leaves the method, and the caller's
    // QMutexLocker then releases the lock.
    QSaveFile file(m_path);
    // Keys and tokens: readable by this user only, from the first byte on.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        throw std::runtime_error("cannot write the paired devices");
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (!file.commit())
        throw std::runtime_error("cannot write the paired devices");
}

QString Devices::hostID() const
{
    QMutexLocker lock(&m_mutex);
    return m_hostID;
}

QByteArray Devices::publicKey() const
{
    QMutexLocker lock(&m_mutex);
    return m_publicKey;
}

QByteArray Devices::privateKey() const
{
    QMutexLocker lock(&m_mutex);
    return m_privateKey;
}

QString Devices::fingerprint() const
{
    QMutexLocker lock(&m_mutex);
    return m_fingerprint;
}

QByteArray Devices::registrationSecret() const
{
    QMutexLocker lock(&m_mutex);
    return m_secret;
}

std::optional<PairedDeviceRecord> Devices::device(const QByteArray &id) const
{
    QMutexLocker lock(&m_mutex);
    for (const PairedDeviceRecord &d : m_devices)
        if (d.id == id)
            return d;
    return std::nullopt;
}

QList<PairedDeviceRecord> Devices::devices() const
{
    QMutexLocker lock(&m_mutex);
    return m_devices;
}

bool Devices::revoke(const QByteArray &id)
{
    QMutexLocker lock(&m_mutex);
    // The file is rewritten only when a record was actually removed; an unknown id writes nothing
    // and returns false.
    const qsizetype removed = m_devices.removeIf([&id](const PairedDeviceRecord &d) { return d.id == id; });
    if (removed > 0)
        save();
    return removed > 0;
}

void Devices::touch(const QByteArray &id, qint64 nowMs)
{
    QMutexLocker lock(&m_mutex);
    for (PairedDeviceRecord &d : m_devices)
        if (d.id == id)
            d.lastSeenAt = nowMs; // kept in memory; written with the next change
}

InviteRecord Devices::createInvite(qint64 nowMs, qint64 lifetimeMs)
{
    QMutexLocker lock(&m_mutex);
    // Worked example: an invite with expiresAt 1000 is pruned once nowMs exceeds 1000 + 86400000 =
    // 86401000. Creating an invite is the only place that prunes.
    m_invites.removeIf([nowMs](const InviteRecord &i) { return i.expiresAt + kKeepSpentInvitesMs < nowMs; });
    // The invite prefix and 43 base64url characters, as pairing links carry it.
    InviteRecord invite{QStringLiteral("vpi_") +
                            QString::fromLatin1(Crypto::randomBytes(32).toBase64(
                                QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
                        nowMs + lifetimeMs, false};
    // 32 random bytes give 43 base64url characters without padding, so the invite string is 47
    // characters with its prefix.
    m_invites.append(invite);
    save();
    return invite;
}

QList<InviteRecord> Devices::invites(qint64 nowMs) const
{
    QMutexLocker lock(&m_mutex);
    QList<InviteRecord> out;
    for (const InviteRecord &i : m_invites)
        if (i.expiresAt + kKeepSpentInvitesMs >= nowMs)
            out.append(i);
    return out;
}

std::optional<PairedDeviceRecord> Devices::redeem(const QString &invite, qint64 nowMs,
                                                  PairedDeviceRecord device)
{
    QMutexLocker lock(&m_mutex);
    for (InviteRecord &i : m_invites) {
        if (i.invite != invite)
            continue;
        // A used or expired invite ends the search at once. An invite string matched by no record
        // falls through to the same empty result.
        if (i.used || i.expiresAt < nowMs)
            return std::nullopt;
        i.used = true;
        device.createdAt = nowMs;
        device.lastSeenAt = nowMs;
        // 24 random bytes give 48 hex digits, so a device token is "vdt_" followed by 48
        // characters. Redeeming always issues a new token, whatever the caller put in
        // device.token.
        device.token = deviceTokenPrefix + Crypto::randomBytes(24).toHex();
        // Pairing again with an id that is already known replaces the old record, so the previous
        // token stops matching.
        m_devices.removeIf([&device](const PairedDeviceRecord &d) { return d.id == device.id; });
        m_devices.append(device);
        save();
        return device;
    }
    return std::nullopt;
}

bool Devices::firstSight(const QByteArray &deviceID, const QByteArray &nonce)
{
    const QByteArray key = deviceID + nonce;
    QMutexLocker lock(&m_mutex);
    if (m_seen.contains(key))
        return false;
    m_seen.insert(key);
    m_seenOrder.push_back(key);
    // Eviction is first in, first out, and m_seen and m_seenOrder always hold the same keys.
    if (qsizetype(m_seenOrder.size()) > kSeenCapacity) {
        m_seen.remove(m_seenOrder.front());
        m_seenOrder.pop_front();
    }
    return true;
}

std::optional<PairedDeviceRecord> Devices::deviceWithToken(const QByteArray &token) const
{
    QMutexLocker lock(&m_mutex);
    // Tokens without the device prefix are refused before any comparison. The host's own pairing
    // token is never matched against device records.
    if (!token.startsWith(deviceTokenPrefix))
        return std::nullopt;
    for (const PairedDeviceRecord &d : m_devices)
        if (Crypto::constantTimeEquals(d.token, token))
            return d;
    return std::nullopt;
}

PairedDeviceRecord Devices::exchange(const QString &name, qint64 nowMs)
{
    QMutexLocker lock(&m_mutex);
    PairedDeviceRecord device;
    // A random 16-byte id. Request and reply keys stay empty, because this device talks over a
    // direct connection, not the sealed channel.
    device.id = Crypto::randomBytes(16);
    device.name = name;
    device.token = deviceTokenPrefix + Crypto::randomBytes(24).toHex();
    device.createdAt = nowMs;
    device.lastSeenAt = nowMs;
    device.source = QStringLiteral("exchange");
    m_devices.append(device);
    save();
    return device;
}

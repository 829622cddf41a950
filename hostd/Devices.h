#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <deque>
#include <optional>

// A device paired through an invite: its identifier (16 bytes), the keys of
// its sealed channel and the token that its sealed requests carry.
struct PairedDeviceRecord
{
    QByteArray id;
    QString name;
    QByteArray token;
    QByteArray requestKey;
    QByteArray replyKey;
    qint64 createdAt = 0;
    qint64 lastSeenAt = 0;
    QString source;

    QJsonObject listing() const;
};

struct InviteRecord
{
    QString invite;
    qint64 expiresAt = 0; // ms since 1970
    bool used = false;
};

// The host's identity on the sealed transport (identifier, X25519 key, LAN
// fingerprint) and its paired devices and invites, kept in one private file
// (mode 0600) in the data folder. Safe from any thread.
class Devices final
{
public:
    explicit Devices(QString dataDir);

    QString hostID() const;
    QByteArray publicKey() const;
    QByteArray privateKey() const;
    QString fingerprint() const;
    QByteArray registrationSecret() const;

    // What device tokens begin with, so that clients tell them from the
    // host's own pairing token.
    static inline const QByteArray deviceTokenPrefix = "vdt_";

    std::optional<PairedDeviceRecord> device(const QByteArray &id) const;
    // The device that a token belongs to; none for any other token.
    std::optional<PairedDeviceRecord> deviceWithToken(const QByteArray &token) const;
    // A device paired by trading the host's pairing token for one of its own
    // (a direct connection, no sealed channel).
    PairedDeviceRecord exchange(const QString &name, qint64 nowMs);
    QList<PairedDeviceRecord> devices() const;
    bool revoke(const QByteArray &id);
    void touch(const QByteArray &id, qint64 nowMs);

    InviteRecord createInvite(qint64 nowMs, qint64 lifetimeMs);
    // Invites that a redemption may have been sealed with: pending ones and,
    // for a while, used or expired ones (so their redemption gets a sealed
    // refusal instead of silence).
    QList<InviteRecord> invites(qint64 nowMs) const;
    // Makes the device of a pending invite and marks the invite used; none
    // when the invite is no longer pending.
    std::optional<PairedDeviceRecord> redeem(const QString &invite, qint64 nowMs, PairedDeviceRecord device);

    // Remembers an envelope; false when the same one was seen before.
    bool firstSight(const QByteArray &deviceID, const QByteArray &nonce);

private:
    void load();
    void save() const; // with m_mutex held
    mutable QMutex m_mutex;
    QString m_path;
    QString m_hostID;
    QByteArray m_privateKey;
    QByteArray m_publicKey;
    QString m_fingerprint;
    QByteArray m_secret;
    QList<PairedDeviceRecord> m_devices;
    QList<InviteRecord> m_invites;
    QSet<QByteArray> m_seen;
    std::deque<QByteArray> m_seenOrder;
};

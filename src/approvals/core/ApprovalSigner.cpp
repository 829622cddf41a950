/*
 * Signs high-risk allows with a per-host-scope P-256 key kept in the keychain. sign checks that
 * user presence can be confirmed, warms the keychain read, then loads or creates the key. It then
 * checks or registers the key's public half at the host's "device-key" endpoint. Only after the
 * user confirms does it sign the fixed text. ApprovalSignerFailure maps its two kinds to
 * user-facing messages through text.
 */
#include "approvals/core/ApprovalSigner.h"

#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/JsonReader.h"
#include "platform/Keychain.h"
#include "platform/UserPresence.h"
#include "text/Localization.h"

// The message shown to the user is chosen by text(kind), so each kind keeps one fixed message.
ApprovalSignerFailure::ApprovalSignerFailure(Kind kind) : UserError(text(kind)), m_kind(kind) {}

QString ApprovalSignerFailure::text(Kind kind)
{
    switch (kind) {
    case Kind::unavailable:
        return L("这台设备不能做本人确认，请在主机电脑上批准高风险操作");
    case Kind::conflict:
        return L("这台设备的本人确认密钥和主机上登记的不一致，请在主机电脑上重新登记");
    }
    return {};
}

namespace ApprovalSigner {
Registered Registered::fromJson(const JsonReader &json)
{
    return Registered{json.required<bool>("registered"), json.optional<QString>("publicKey")};
}

// The lines are the version, job id, approval id, the literal "allow", the digest and the signing
// time. With no digest the fifth line is empty, so the text still has six lines.
QString signedText(const QString &job, const QString &approval, const std::optional<QString> &digest,
                   const QString &signedAt)
{
    return QStringList{version, job, approval, QStringLiteral("allow"), digest.value_or(QString()), signedAt}
        .join(u'\n');
}

// Milliseconds are always written with three digits, and the Z suffix is only correct because the
// time is converted to UTC first.
QString signingTime(const QDateTime &at)
{
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// A stored item is checked by deriving its public key. If that fails, a UserError is thrown and
// the item stays in place. A new key is returned only after keychain.set has returned.
QByteArray key(const QString &scope)
{
    Keychain &keychain = Keychain::shared();
    if (const std::optional<QByteArray> stored = keychain.get(keychainService, scope)) {
        try {
            Crypto::p256PublicKey(*stored);
        } catch (const Crypto::KeyError &) {
            // Left in place: only the user may clear a key this device holds.
            throw UserError(L("本机保存的本人确认密钥无法打开"));
        }
        return *stored;
    }
    QByteArray fresh = Crypto::p256Generate();
    keychain.set(keychainService, scope, fresh);
    return fresh;
}

QString publicKeyText(const QByteArray &privateKey)
{
    return QString::fromLatin1(Crypto::p256PublicKey(privateKey).toBase64());
}

// Presence is checked before any keychain or network work, so a device that cannot confirm fails
// at once. Registration comes before confirmation, and the signing time is taken after it, so
// signedAt reflects when the user confirmed.
QCoro::Task<QMap<QString, QString>> sign(QString job, JobApproval approval, HostClient client)
{
    UserPresence &presence = UserPresence::shared();
    if (!presence.available())
        throw ApprovalSignerFailure(ApprovalSignerFailure::Kind::unavailable);
    // The key is read without waiting on the interface thread; `key` then
    // finds it at once, or learns that there is none yet.
    co_await Keychain::shared().read(keychainService, client.localScope());
    const QByteArray privateKey = key(client.localScope());
    const QString publicKey = publicKeyText(privateKey);
    const QStringList path(QStringLiteral("device-key"));
    const Registered onRecord = co_await client.fetch<Registered>(path);
    if (onRecord.registered) {
        // A registered key that differs from this device's key stops signing, rather than
        // re-registering over the host's record.
        if (onRecord.publicKey != publicKey)
            throw ApprovalSignerFailure(ApprovalSignerFailure::Kind::conflict);
    } else {
        QJsonObject body;
        body.insert(QStringLiteral("publicKey"), publicKey);
        co_await client.fetch<Registered>(path, QStringLiteral("POST"), Query(), body);
    }
    // A declined or failed confirmation ends signing with no signature made.
    if (!co_await presence.confirm(L("确认这次高风险操作")))
        throw PresenceCancelled(L("没有完成本人确认，这次操作没有批准"));
    const QString signedAt = signingTime(Clock::shared().now());
    const QByteArray signature =
        Crypto::p256Sign(privateKey, signedText(job, approval.id, approval.digest, signedAt).toUtf8());
    QMap<QString, QString> auth;
    auth.insert(QStringLiteral("signature"), QString::fromLatin1(signature.toBase64()));
    auth.insert(QStringLiteral("signedAt"), signedAt);
    co_return auth;
}
} // namespace ApprovalSigner

#pragma once

#include "host-client/HostClient.h"
#include "model/JobApproval.h"
#include "platform/UserError.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class JsonReader;

// Why a high-risk allow could not be signed on this computer.
class ApprovalSignerFailure final : public UserError
{
public:
    enum class Kind
    {
        unavailable, // no confirmation of the user is possible here
        conflict     // the host has another key of this device on record
    };
    explicit ApprovalSignerFailure(Kind kind);
    Kind kind() const noexcept { return m_kind; }
    static QString text(Kind kind);

private:
    Kind m_kind;
};

// Proves to the host that a high-risk allow was given on this computer by
// its user: one P-256 key per host scope, kept in the keychain, registered
// at the host's "device-key" endpoint, signing a fixed six-line text after
// the user confirmed that they are present.
namespace ApprovalSigner {
inline const QString keychainService = QStringLiteral("dev.virurevor.approve");
inline const QString version = QStringLiteral("razedu approve v1");

// The reply of "device-key".
struct Registered
{
    bool registered = false;
    std::optional<QString> publicKey;
    static Registered fromJson(const JsonReader &json);
};

// The six lines, joined by line feeds, without a final one.
QString signedText(const QString &job, const QString &approval, const std::optional<QString> &digest,
                   const QString &signedAt);
// yyyy-MM-ddTHH:mm:ss.SSSZ in UTC.
QString signingTime(const QDateTime &at);
// The stored key of a host scope, made and stored when the keychain has no
// item. Any other keychain failure is thrown unchanged and a stored key is
// never replaced; a new key that cannot be stored is not returned (so it is
// never registered or used). A stored item that is not a key throws.
QByteArray key(const QString &scope);
// Base64 of the uncompressed public point (88 characters).
QString publicKeyText(const QByteArray &privateKey);

// {"signature": Base64 of the DER signature, "signedAt": the time of line 6}.
// Throws ApprovalSignerFailure, PresenceCancelled, KeychainError and the
// errors of the two host calls unchanged.
QCoro::Task<QMap<QString, QString>> sign(QString job, JobApproval approval, HostClient client);
} // namespace ApprovalSigner

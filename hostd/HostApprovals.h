#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class HostState;
struct HostRequest;

// Confirmation keys of the devices that answer high-risk approvals, and the
// approval record, of the stand-in host. Both keep their own lock and file
// under the data folder, so they can be used while the state's lock is held.

namespace DeviceKeys {
// The public key (Base64 of the 65-byte point) registered by the device
// that presents this token; none when it registered none.
std::optional<QString> registeredFor(HostState &state, const QByteArray &token);
// Registers a key for the token's device; false when the text is not a
// P-256 public key.
bool registerFor(HostState &state, const QByteArray &token, const QString &publicKey);

enum class Verdict
{
    verified,
    noKey,   // the device registered no key
    bad,     // the signature does not verify (tampered text, another key)
    stale,   // signed too long ago, or in the future
    replayed // this signature was already used
};
// Checks the "auth" of an answer against the six-line text the host builds
// from its own job, approval and digest.
Verdict verify(HostState &state, const QByteArray &token, const QString &jobId, const QJsonObject &approval,
               const QJsonObject &auth);
} // namespace DeviceKeys

namespace ApprovalAudit {
// Appends one event to the record; `entry` holds every member but "seq"
// and "at", which the record gives it.
void append(HostState &state, QJsonObject entry);
// The "auth" member of a record entry for an answer's "auth".
QJsonObject authEntry(bool verified);
} // namespace ApprovalAudit

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class AttachmentPhotoCache;

// Where a photo bubble finds bytes it need not ask the host for: the photo
// cache of the timeline, else the bytes the outbox kept of a photo it sent,
// found by the attachment identifier the host path carries.
namespace SentPhotoLookup {
// The identifiers (lower-case UUIDs) in a target, in order.
QStringList attachmentIDs(const QString &target);
// The bytes for a target; bytes found in the outbox are kept in `cache`
// under their identifier, so the next look-up finds them there.
std::optional<QByteArray> bytes(const QString &target, AttachmentPhotoCache &cache);
} // namespace SentPhotoLookup

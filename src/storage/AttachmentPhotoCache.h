#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Bytes of photos just sent, by attachment identifier (lower-case UUID), so
// pending bubbles and the transcript can show them before the host's copy is
// readable. Process-wide, bounded, safe from any thread.
namespace SentPhotoBytes {
void store(const QString &attachmentID, const QByteArray &data);
std::optional<QByteArray> data(const QString &attachmentID);
} // namespace SentPhotoBytes

/*
 * Finds photo bytes for a target in the timeline cache first, then among the outbox's sent photos
 * by each UUID in the target.
 */
#include "timeline/core/SentPhotoLookup.h"

#include "storage/AttachmentPhotoCache.h"
#include "rounds/core/AttachmentPhotos.h"

#include <QRegularExpression>
#include <QUrl>

namespace SentPhotoLookup {

QStringList attachmentIDs(const QString &target)
{
    static const QRegularExpression uuid(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    // Percent-decoding and lower-casing first let encoded or upper-case identifiers match the
    // lower-case pattern.
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8()).toLower();
    QStringList ids;
    for (auto it = uuid.globalMatch(decoded); it.hasNext();) {
        const QString id = it.next().captured(0);
        // Drops repeats and keeps first-seen order.
        if (!ids.contains(id))
            ids << id;
    }
    return ids;
}

std::optional<QByteArray> bytes(const QString &target, AttachmentPhotoCache &cache)
{
    if (std::optional<QByteArray> kept = cache.lookup(target))
        return kept;
    for (const QString &id : attachmentIDs(target)) {
        if (std::optional<QByteArray> sent = SentPhotoBytes::data(id)) {
            // The first identifier with bytes wins, and the bytes are stored under that identifier
            // rather than under the whole target.
            cache.store(id, *sent);
            return sent;
        }
    }
    return std::nullopt;
}

} // namespace SentPhotoLookup

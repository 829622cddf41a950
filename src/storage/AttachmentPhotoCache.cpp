/*
 * Keeps recently sent photo bytes in one process-wide table guarded by a mutex. store replaces any
 * earlier entry for the identifier, makes it the newest, and evicts the oldest until the table
 * holds at most 64 entries and 96 MiB. Lookups do not refresh an entry's age.
 */
#include "storage/AttachmentPhotoCache.h"

#include <QHash>
#include <QList>
#include <QMutex>

namespace {
constexpr qsizetype kCountLimit = 64;
constexpr qsizetype kByteLimit = 96 * 1024 * 1024;

struct Table
{
    QMutex mutex;
    QHash<QString, QByteArray> photos;
    QList<QString> order; // oldest first
    qsizetype bytes = 0;
};

Table &table()
{
    static Table t;
    return t;
}
} // namespace

namespace SentPhotoBytes {
void store(const QString &attachmentID, const QByteArray &data)
{
    Table &t = table();
    QMutexLocker lock(&t.mutex);
    // Storing an identifier again subtracts its old size and moves it to the newest end.
    if (const auto it = t.photos.constFind(attachmentID); it != t.photos.constEnd()) {
        t.bytes -= it->size();
        t.order.removeOne(attachmentID);
    }
    t.photos.insert(attachmentID, data);
    t.order.append(attachmentID);
    t.bytes += data.size();
    // At least one entry always survives, so a single 100 MiB photo evicts every other entry and
    // stays alone.
    while (t.order.size() > 1 && (t.order.size() > kCountLimit || t.bytes > kByteLimit)) {
        const QString oldest = t.order.takeFirst();
        t.bytes -= t.photos.take(oldest).size();
    }
}

std::optional<QByteArray> data(const QString &attachmentID)
{
    Table &t = table();
    QMutexLocker lock(&t.mutex);
    const auto it = t.photos.constFind(attachmentID);
    if (it == t.photos.constEnd())
        return std::nullopt;
    return *it;
}
} // namespace SentPhotoBytes

/*
 * Keeps photo bytes and decoded thumbnails in memory with least-recently-used eviction, and works
 * out what a photo button shows. AttachmentPhotoCache keeps one recency list. Each entry in it is
 * indexed from one of two hashes, by lower-cased attachment identifier or by target, and a map
 * from each buffer to the entries holding it lets the byte total count a shared buffer once.
 * AttachmentImageCache keys decoded images by target and pixel size under a mutex, checks that
 * cache before decoding and keeps what it decodes.
 */
#include "rounds/core/AttachmentPhotos.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutexLocker>
#include <QUrl>
#include <cmath>

namespace {
QString decodedLower(const QString &target)
{
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    // If decoding yields nothing from a non-empty target, the raw target is used instead, so the
    // lookup still has text to match.
    return (decoded.isEmpty() && !target.isEmpty() ? target : decoded).toLower();
}
} // namespace

// ---- AttachmentPhotoCache

AttachmentPhotoCache::AttachmentPhotoCache(qint64 budgetBytes) : m_budget(budgetBytes) {}

void AttachmentPhotoCache::store(const QString &attachmentID, const QByteArray &data)
{
    // Identifiers are lower-cased because lookup matches them inside a lower-cased target, while
    // storeTarget keys are matched exactly.
    put(false, attachmentID.toLower(), data);
}

void AttachmentPhotoCache::storeTarget(const QString &target, const QByteArray &data)
{
    put(true, target, data);
}

std::optional<QByteArray> AttachmentPhotoCache::lookup(const QString &target)
{
    if (const auto found = m_byTarget.constFind(target); found != m_byTarget.cend()) {
        const QByteArray data = (*found)->data;
        touch(*found);
        return data;
    }
    const QString needle = decodedLower(target);
    // Most recently stored photos first: the one just sent is the likely match.
    for (auto it = m_order.begin(); it != m_order.end(); ++it) {
        // Only identifier entries are searched, as substrings: identifier "abc" matches target
        // "/files/ABC.jpg" because the needle is "/files/abc.jpg".
        if (it->byTarget || !needle.contains(it->key))
            continue;
        const QByteArray data = it->data;
        touch(it);
        // Keeping the bytes under the target as well makes the next lookup an exact hit, and the
        // QByteArray copy shares its buffer, so the budget counts it once.
        put(true, target, data);
        return data;
    }
    return std::nullopt;
}

void AttachmentPhotoCache::put(bool byTarget, const QString &key, const QByteArray &data)
{
    QHash<QString, Order::iterator> &index = byTarget ? m_byTarget : m_byAttachmentID;
    // Replacing a key drops its old entry first, so an index never points at two entries for one
    // key.
    if (const auto old = index.constFind(key); old != index.cend())
        erase(*old);
    // Something larger than the whole budget would only push everything else out.
    if (data.size() > m_budget)
        return;
    m_order.push_front(Entry{byTarget, key, data});
    index.insert(key, m_order.begin());
    // Entries with the same data pointer and size share one holders list, and the bytes are added
    // only when the first holder arrives.
    std::vector<Order::iterator> &holders = m_holders[bufferOf(data)];
    if (holders.empty())
        m_bytes += data.size();
    holders.push_back(m_order.begin());
    evict();
}

void AttachmentPhotoCache::erase(Order::iterator it)
{
    // Every listed entry was registered in put, so its buffer is always found here, and the bytes
    // are released only when its last holder goes.
    const auto holders = m_holders.find(bufferOf(it->data));
    std::erase(holders->second, it);
    if (holders->second.empty()) {
        m_bytes -= it->data.size();
        m_holders.erase(holders);
    }
    (it->byTarget ? m_byTarget : m_byAttachmentID).remove(it->key);
    m_order.erase(it);
}

void AttachmentPhotoCache::touch(Order::iterator it)
{
    m_order.splice(m_order.begin(), m_order, it);
}

void AttachmentPhotoCache::evict()
{
    // The photo used least recently goes under every name it is kept by:
    // dropping one name of bytes that another still holds frees nothing.
    while (m_bytes > m_budget && !m_order.empty()) {
        // The list is copied because each erase edits it and may remove it from m_holders.
        const std::vector<Order::iterator> sharing = m_holders.at(bufferOf(m_order.back().data));
        for (const Order::iterator &entry : sharing)
            erase(entry);
    }
}

// ---- AttachmentImageCache

QString AttachmentImageCache::key(const QString &target, int maxPixel)
{
    // For example, target "a.png" at 440 pixels gives "a.png#440".
    return target + u'#' + QString::number(maxPixel);
}

std::optional<QImage> AttachmentImageCache::cached(const QString &target, int maxPixel) const
{
    QMutexLocker locker(&m_lock);
    const auto found = m_index.constFind(key(target, maxPixel));
    if (found == m_index.cend())
        return std::nullopt;
    // Reading counts as use, so a hit moves the entry to the front and later eviction spares it;
    // m_order is mutable to allow this in a const method.
    m_order.splice(m_order.begin(), m_order, *found);
    return (*found)->image;
}

std::optional<QImage> AttachmentImageCache::decodeThumbnail(const QByteArray &data, const QString &target,
                                                            int maxPixel)
{
    if (auto image = cached(target, maxPixel))
        return image;
    // A request below the minimum is raised to it, so maxPixel 40 decodes at up to 64.
    const int limit = std::max(maxPixel, minimumPixel);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // The reader only shrinks: a 4000×3000 photo with limit 440 is read at 440×330, and an image
    // within the limit, or of unknown size, is read whole.
    if (full.isValid() && std::max(full.width(), full.height()) > limit)
        reader.setScaledSize(full.scaled(limit, limit, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (!image.isNull()) {
        insert(key(target, maxPixel), image, qint64(image.bytesPerLine()) * image.height());
        return image;
    }
    // A reader that cannot scale the format may still read it whole.
    image = QImage::fromData(data);
    if (image.isNull())
        return std::nullopt;
    // Here the cost is taken as the encoded data's size.
    insert(key(target, maxPixel), image, data.size());
    return image;
}

void AttachmentImageCache::insert(const QString &key, const QImage &image, qint64 cost)
{
    QMutexLocker locker(&m_lock);
    if (const auto old = m_index.constFind(key); old != m_index.cend()) {
        m_cost -= (*old)->cost;
        m_order.erase(*old);
        m_index.erase(old);
    }
    // An image costing more than costLimit is not kept, but decodeThumbnail still returns it.
    if (cost > costLimit)
        return;
    m_order.push_front(Entry{key, image, cost});
    m_index.insert(key, m_order.begin());
    m_cost += cost;
    // The oldest entries go until both limits hold, so an 81st entry pushes out the least recently
    // used one.
    while ((m_cost > costLimit || qsizetype(m_order.size()) > countLimit) && !m_order.empty()) {
        m_cost -= m_order.back().cost;
        m_index.remove(m_order.back().key);
        m_order.pop_back();
    }
}

qsizetype AttachmentImageCache::count() const
{
    QMutexLocker locker(&m_lock);
    return qsizetype(m_order.size());
}

qint64 AttachmentImageCache::cost() const
{
    QMutexLocker locker(&m_lock);
    return m_cost;
}

// ---- AttachmentPhotos

namespace AttachmentPhotos {

Look look(bool hasImage, bool failed)
{
    if (hasImage)
        return Look::image;
    return failed ? Look::failed : Look::loading;
}

int maxPixel(double displayScale)
{
    // Scales below 1 count as 1: a scale of 2.0 gives 440, 1.5 gives 330, and 0.5 gives 220.
    return int(std::lround(std::max(displayScale, 1.0) * thumbnailPoints));
}

QString fileName(const QString &target)
{
    QString path = target;
    // Trailing slashes go, but a lone "/" is kept; "dir/photo%20one.jpg/" gives "photo one.jpg".
    // With no slash, lastIndexOf's -1 becomes 0 and the whole path is used.
    while (path.endsWith(u'/') && path.size() > 1)
        path.chop(1);
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    const QString decoded = QUrl::fromPercentEncoding(last.toUtf8());
    return decoded.isEmpty() ? last : decoded;
}

} // namespace AttachmentPhotos

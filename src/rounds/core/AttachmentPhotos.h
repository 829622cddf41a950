#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// The bytes of photos this client just sent (by attachment identifier) and
// of resources read back from the host (by target), so a bubble can show a
// photo before the host's copy can be read. Both maps share one budget and
// drop their least recently used entries beyond it, so a long session of
// photos cannot take the machine's memory. A photo found by its identifier
// is kept under its target as well, sharing the same bytes: the budget
// counts bytes held, so shared bytes count once. Main thread only.
class AttachmentPhotoCache final
{
    Q_DISABLE_COPY_MOVE(AttachmentPhotoCache)
public:
    static constexpr qint64 defaultBudget = qint64(128) * 1024 * 1024;

    explicit AttachmentPhotoCache(qint64 budgetBytes = defaultBudget);

    // Keeps the bytes of a sent photo under its identifier in lower case.
    void store(const QString &attachmentID, const QByteArray &data);
    // Keeps bytes read back for a target, taken as it stands.
    void storeTarget(const QString &target, const QByteArray &data);
    // The bytes for a target: kept for it, or else those of the first
    // stored identifier found in its decoded, lower-cased text (then also
    // kept for the target).
    std::optional<QByteArray> lookup(const QString &target);

    // The bytes held: those that several entries share count once.
    qint64 bytes() const { return m_bytes; }
    qsizetype count() const { return qsizetype(m_order.size()); }

private:
    struct Entry
    {
        bool byTarget = false;
        QString key;
        QByteArray data;
    };
    using Order = std::list<Entry>; // most recent first
    // Where the bytes of an entry live, and how many of them: entries that
    // share one buffer share its key. A buffer is held by the entries that
    // name it, so its address is not reused while it is counted.
    using Buffer = std::pair<const char *, qsizetype>;
    static Buffer bufferOf(const QByteArray &data) { return {data.constData(), data.size()}; }
    void put(bool byTarget, const QString &key, const QByteArray &data);
    void erase(Order::iterator it);
    void touch(Order::iterator it);
    void evict();

    qint64 m_budget;
    qint64 m_bytes = 0;
    Order m_order;
    std::map<Buffer, std::vector<Order::iterator>> m_holders; // the entries of each buffer
    QHash<QString, Order::iterator> m_byAttachmentID;
    QHash<QString, Order::iterator> m_byTarget;
};

// Decoded thumbnails by target and pixel size, at most 80 of them and
// 24 MiB of pixels; safe from any thread.
class AttachmentImageCache final
{
    Q_DISABLE_COPY_MOVE(AttachmentImageCache)
public:
    static constexpr qsizetype countLimit = 80;
    static constexpr qint64 costLimit = 25165824;
    static constexpr int minimumPixel = 64;

    AttachmentImageCache() = default;

    static QString key(const QString &target, int maxPixel);
    std::optional<QImage> cached(const QString &target, int maxPixel) const;
    // Decodes a thumbnail whose longer side is at most max(maxPixel, 64),
    // upright, and keeps it under (target, maxPixel). Slow: call it off the
    // main thread. None, and nothing kept, when the bytes are no image.
    std::optional<QImage> decodeThumbnail(const QByteArray &data, const QString &target, int maxPixel);
    qsizetype count() const;
    qint64 cost() const;

private:
    struct Entry
    {
        QString key;
        QImage image;
        qint64 cost = 0;
    };
    void insert(const QString &key, const QImage &image, qint64 cost);

    mutable QMutex m_lock;
    mutable std::list<Entry> m_order; // most recent first
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_cost = 0;
};

// What a photo button of a user bubble shows.
namespace AttachmentPhotos {
inline constexpr double thumbnailPoints = 220;
enum class Look
{
    image,  // the decoded thumbnail
    failed, // a chip with the file name
    loading // a placeholder with a spinner
};
Look look(bool hasImage, bool failed);
// The pixel size to decode for the display's scale: 220 points, rounded.
int maxPixel(double displayScale);
// The file name of a target for the chip: its last path component with
// percent escapes removed.
QString fileName(const QString &target);
} // namespace AttachmentPhotos

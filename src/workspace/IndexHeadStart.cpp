#include "workspace/IndexHeadStart.h"

#include "workspace/detail/IndexDecoding.h"
#include "workspace/detail/OfflineIndex.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <future>
#include <mutex>
#include <sys/stat.h>

namespace {
// What tells a file from the one that replaces it: records are replaced
// whole, by renaming a new file over the old one.
struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const Identity &other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<Identity> identity(const QString &path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return Identity{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

struct Ahead
{
    Identity identity;
    indexheadstart::Decoded decoded;
};

std::optional<Ahead> readNewest(const QString &folder)
{
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time);
    if (files.isEmpty())
        return std::nullopt;
    const QString path = files.first().filePath();
    // Taken before reading: a file replaced meanwhile is read new but known
    // by the old one's identity, so it is never handed out.
    const auto before = identity(path);
    if (!before)
        return std::nullopt;
    std::optional<offlineindex::Record> record;
    {
        // Read where it lies: a copy of its two megabytes would touch every
        // page of a fresh buffer, each a fault that waits on the one memory
        // map that the application object is busy changing meanwhile.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const qint64 size = file.size();
        if (const uchar *mapped = size > 0 ? file.map(0, size) : nullptr) {
            record = offlineindex::parse(QByteArrayView(mapped, size));
            file.unmap(const_cast<uchar *>(mapped));
        } else {
            record = offlineindex::parse(file.readAll());
        }
    }
    if (!record)
        return std::nullopt;
    try {
        SessionIndex index = decodeSessionIndex(std::exchange(record->data, QByteArray()));
        return Ahead{*before, indexheadstart::Decoded{record->date, record->revision, std::move(index)}};
    } catch (...) {
        // The restore reads it again, and finds it as damaged.
        return std::nullopt;
    }
}

struct State
{
    std::mutex lock;
    std::future<std::optional<Ahead>> reading;
};

State &state()
{
    static State shared;
    return shared;
}

std::future<std::optional<Ahead>> takeReading()
{
    const std::lock_guard locker(state().lock);
    return std::move(state().reading);
}
} // namespace

namespace indexheadstart {
void begin(const QString &folder)
{
    const std::lock_guard locker(state().lock);
    if (state().reading.valid())
        return;
    // The decoding spreads over Qt's shared pool; made here, the pool belongs
    // to this thread rather than to the reading's, which ends.
    (void)QThreadPool::globalInstance();
    state().reading =
        std::async(std::launch::async, readNewest, folder.isEmpty() ? offlineindex::folder() : folder);
}

void wait()
{
    // Whoever else asks meanwhile waits for the same reading.
    const std::lock_guard locker(state().lock);
    if (state().reading.valid())
        state().reading.wait();
}

std::optional<Decoded> take(const QString &path)
{
    auto reading = takeReading();
    if (!reading.valid())
        return std::nullopt;
    std::optional<Ahead> ahead = reading.get();
    if (!ahead || identity(path) != ahead->identity)
        return std::nullopt;
    return std::move(ahead->decoded);
}

void drop()
{
    if (auto reading = takeReading(); reading.valid())
        reading.wait();
}
} // namespace indexheadstart

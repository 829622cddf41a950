/*
 * Caches fetched transcripts in two tiers: a process-wide memory list of decoded transcripts under
 * one mutex, and raw JSON on disk through TranscriptDiskCache. save fills memory at once and hands
 * the disk write to a private low-priority thread pool. cached looks in memory first, else reads
 * and decodes the disk record on a pool thread and promotes the hit into memory. Both tiers use
 * the client's cacheKey for the conversation.
 */
#include "host-client/TranscriptCache.h"

#include "diagnostics/RequestMetrics.h"
#include "host-client/HostClient.h"
#include "model/Conversation.h"
#include "platform/Clock.h"
#include "storage/TranscriptDiskCache.h"

#include <QDateTime>
#include <QMutex>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {
struct Entry
{
    std::shared_ptr<const Transcript> value;
    std::optional<QString> revision;
    // Byte size of the transcript's JSON, counted against memoryCost.
    qint64 cost = 0;
};

// A small cost-limited memory cache, most recently used last.
struct Memory
{
    QMutex lock;
    QList<QPair<QString, Entry>> entries;

    // Takes no lock itself: callers hold the mutex, as put does and save does before calling it.
    void remove(const QString &key)
    {
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries.at(i).first == key) {
                entries.removeAt(i);
                return;
            }
    }
    void put(const QString &key, Entry entry)
    {
        QMutexLocker locker(&lock);
        remove(key);
        entries.append({key, std::move(entry)});
        qint64 total = 0;
        for (const auto &e : std::as_const(entries))
            total += e.second.cost;
        // Drops the least recently used entries from the front. With 20 MiB and 10 MiB kept,
        // adding 5 MiB gives 35 MiB, above 32 MiB, so the 20 MiB entry goes; an entry that alone
        // exceeds the limit empties the list.
        while (!entries.isEmpty() && (entries.size() > TranscriptCache::memoryEntries || total > TranscriptCache::memoryCost)) {
            total -= entries.first().second.cost;
            entries.removeFirst();
        }
    }
    std::optional<Entry> get(const QString &key)
    {
        QMutexLocker locker(&lock);
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries.at(i).first == key) {
                // A hit moves to the back, so the next eviction spares it.
                auto entry = entries.takeAt(i);
                entries.append(entry);
                return entry.second;
            }
        return std::nullopt;
    }
};

Memory &memory()
{
    static Memory instance;
    return instance;
}

QThreadPool &writers()
{
    // A pool of its own, so waitForWrites waits only for transcript writes.
    static QThreadPool pool;
    return pool;
}

struct DiskHit
{
    std::optional<Transcript> transcript;
    std::optional<QString> revision;
    qint64 cost = 0;
};

DiskHit readFromDisk(const QString &key, const QDateTime &now)
{
    DiskHit hit;
    const auto record = TranscriptDiskCache::read(key, now);
    if (!record)
        return hit;
    try {
        // A record that no longer decodes counts as a miss, not an error.
        hit.transcript = decodeJson<Transcript>(record->data);
    } catch (const std::exception &) {
        return hit;
    }
    hit.revision = record->revision;
    hit.cost = record->data.size();
    return hit;
}
} // namespace

namespace TranscriptCache {
void save(const HostClient &client, const QByteArray &json, const Transcript &decoded,
          const std::optional<QString> &revision, const Conversation &conversation)
{
    // A conversation with recoverUntil set is never cached.
    if (conversation.recoverUntil)
        return;
    const QString key = client.cacheKey(conversation);
    // A transcript too large for memory also drops the key's older entry, so a stale transcript
    // cannot be served from memory.
    if (json.size() > memoryCost) {
        QMutexLocker locker(&memory().lock);
        memory().remove(key);
    } else {
        memory().put(key, Entry{std::make_shared<const Transcript>(decoded), revision, json.size()});
    }
    if (json.size() > TranscriptDiskCache::maxRecordBytes)
        return;
    const QDateTime now = Clock::shared().now();
    // The lambda holds its own key, revision, JSON and time, so the write does not depend on the
    // caller's arguments; the time is read on the calling thread.
    writers().start([key, revision, json, now] { TranscriptDiskCache::write(key, revision, json, now); },
                    int(QThread::LowPriority));
}

QCoro::Task<std::optional<Hit>> cached(HostClient client, Conversation conversation)
{
    const QString key = client.cacheKey(conversation);
    if (const auto entry = memory().get(key))
        co_return Hit{*entry->value, entry->revision};
    Clock &clock = Clock::shared();
    const double start = clock.uptime();
    // The disk read and decode run on the global pool, keeping file access off the awaiting
    // thread.
    DiskHit hit = co_await QtConcurrent::run(readFromDisk, key, clock.now());
    if (!hit.transcript)
        co_return std::nullopt;
    memory().put(key, Entry{std::make_shared<const Transcript>(*hit.transcript), hit.revision, hit.cost});
    // Only disk hits are timed; memory hits return before start is read.
    RequestMetrics::record(QString::fromUtf8("cachedTranscript"), clock.uptime() - start, std::nullopt, std::nullopt);
    co_return Hit{std::move(*hit.transcript), hit.revision};
}

void clearMemory()
{
    QMutexLocker locker(&memory().lock);
    memory().entries.clear();
}

void waitForWrites()
{
    writers().waitForDone();
}
} // namespace TranscriptCache

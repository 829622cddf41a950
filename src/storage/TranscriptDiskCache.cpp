/*
 * Stores transcripts as local records in one group and keeps that folder bounded. Each write is
 * followed by a prune. A read refuses a record past the age limit even when no prune has removed
 * it yet.
 */
#include "storage/TranscriptDiskCache.h"

#include "storage/LocalRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>

namespace TranscriptDiskCache {
void write(const QString &key, const std::optional<QString> &revision, const QByteArray &data, const QDateTime &now)
{
    // A failed save is swallowed so that the prune below still runs.
    try {
        LocalRecords::save(CachedTranscript{revision, data, now}, group, key);
    } catch (const std::exception &) {
        // A cache that cannot be written is only slower next time.
    }
    prune(now);
}

std::optional<CachedTranscript> read(const QString &key, const QDateTime &now)
{
    auto record = LocalRecords::read<CachedTranscript>(group, key);
    // The age check uses the date stored inside the record, not the file's modification time that
    // prune goes by.
    if (!record || record->date.secsTo(now) >= maxAgeSeconds)
        return std::nullopt;
    return record;
}

void prune(const QDateTime &now)
{
    const QDir folder(LocalRecords::root() + u'/' + group);
    if (!folder.exists())
        return;
    QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    // Newest first; a file without a date counts as the oldest.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime da = a.lastModified().toUTC();
        const QDateTime db = b.lastModified().toUTC();
        if (!da.isValid() || !db.isValid())
            return da.isValid() && !db.isValid();
        return da > db;
    });
    qint64 total = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QFileInfo &file = files.at(i);
        total += file.size();
        const QDateTime modified = file.lastModified().toUTC();
        // Sizes add up in newest-first order and never go down, so once the running total passes
        // keptBytes every older file is removed too. A file with no valid modification date is
        // always removed.
        const bool keep = i < keptRecords && total <= keptBytes && modified.isValid() &&
                          modified.secsTo(now) <= maxAgeSeconds;
        if (!keep)
            QFile::remove(file.absoluteFilePath());
    }
}
} // namespace TranscriptDiskCache

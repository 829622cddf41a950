#pragma once

#include "storage/CachedTranscript.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The disk tier of the transcript cache: one record per conversation in the
// local records group "transcripts", kept to the newest 20 files, 40 MiB in
// all and seven days of age. Synchronous; callers run it off the main thread.
namespace TranscriptDiskCache {
inline constexpr qint64 maxRecordBytes = 4'194'304;   // larger transcripts stay in memory only
inline constexpr int keptRecords = 20;
inline constexpr qint64 keptBytes = 41'943'040;
inline constexpr qint64 maxAgeSeconds = 604'800;
inline const QString group = QStringLiteral("transcripts");

// Writes the record (a failure is ignored) and then prunes the group.
void write(const QString &key, const std::optional<QString> &revision, const QByteArray &data, const QDateTime &now);
// The record for `key`, unless it is missing, damaged or seven days old.
std::optional<CachedTranscript> read(const QString &key, const QDateTime &now);
// Keeps a file only while it is among the 20 newest by modification date,
// the sizes of it and every newer file add up to at most 40 MiB, and it is
// at most seven days old; deletes every other file of the group.
void prune(const QDateTime &now);
} // namespace TranscriptDiskCache

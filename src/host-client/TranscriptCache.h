#pragma once

#include "model/Transcript.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class HostClient;
struct Conversation;

// The transcripts the host client fetched, kept for the next opening of a
// conversation: up to four decoded transcripts (32 MiB in all) in memory and
// raw transcript JSON of at most 4 MiB each on disk (TranscriptDiskCache).
// Thread-safe; disk work runs on the thread pool.
namespace TranscriptCache {
inline constexpr int memoryEntries = 4;
inline constexpr qint64 memoryCost = 33'554'432;

struct Hit
{
    Transcript transcript;
    std::optional<QString> revision;
};

// Keeps one fetched transcript (never one of a recently deleted conversation).
// Returns at once; the disk write and pruning run in the background.
void save(const HostClient &client, const QByteArray &json, const Transcript &decoded,
          const std::optional<QString> &revision, const Conversation &conversation);
// The kept transcript of a conversation and its revision: from memory, else
// from disk (unless a week old or damaged).
QCoro::Task<std::optional<Hit>> cached(HostClient client, Conversation conversation);
// Empties the memory tier (tests, and memory pressure).
void clearMemory();
// Waits until the background writes started so far are done (tests).
void waitForWrites();
} // namespace TranscriptCache

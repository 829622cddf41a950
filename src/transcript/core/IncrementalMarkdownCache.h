#pragma once

#include "platform/SharedInstance.h"
#include "transcript/core/TranscriptMarkdown.h"

#include <QString>
#include <atomic>
#include <memory>

// Parses a text chunk by chunk (see MarkdownBlockSplitter) and keeps the
// parsed blocks of every finished chunk in a process-wide cache keyed by the
// chunk's text, so that a growing reply is parsed again only at its tail. The
// cache is the process's, or that of the innermost Scope alive.
namespace IncrementalMarkdownCache {

using ChunkBlocks = std::shared_ptr<const QList<TranscriptMarkdown::Block>>;

// The document of `text`. `streaming` is true while the text is a reply that
// is still growing: its open tail chunk is then not cached. A parse cut short
// by `cancelled` caches nothing of what it cut short.
TranscriptMarkdownPtr parse(const QString &text, bool streaming, const std::atomic_bool *cancelled = nullptr);

// As parse() while streaming, for a text that grew by appending to the text
// of `previous`, a document that parse() or this gave while streaming: the
// caller vouches that `text` begins with that text, which is then not
// compared again, so the cost follows what was appended and the open tail,
// not the whole text. When the memory of `previous` is gone (or it was not
// parsed while streaming) it parses as parse() does. A caller that cannot
// vouch calls parse().
TranscriptMarkdownPtr parseAppended(const QString &text, const TranscriptMarkdownPtr &previous,
                                    const std::atomic_bool *cancelled = nullptr);

// As parse() while streaming, but gives nothing when the last chunk is a
// standard chunk of more than `maxTailBytes` UTF-8 bytes.
TranscriptMarkdownPtr parseStreamingTail(const QString &text, qsizetype maxTailBytes);

ChunkBlocks cachedChunk(const QString &raw);

struct Store;
// Makes an empty cache (of chunks and of what growing texts left for the
// next) the one the functions above use for as long as it lives, and puts
// back the one before when it ends: what runs in the scope parses cold and
// leaves the process's cache as it was. Make and end it while no other
// thread parses.
class Scope final
{
public:
    Scope();
    ~Scope();

private:
    FreshInstance<Store> m_store;
};

inline constexpr qsizetype chunkCountLimit = 1200;
inline constexpr qint64 chunkCostLimit = 16 * 1024 * 1024;
// A finished text longer than this is not parsed on the calling thread by
// TranscriptMarkdown::document(), and only texts longer than this are
// pre-parsed by TranscriptMarkdown::prepare().
inline constexpr qsizetype synchronousLimit = 6000;
// A streaming text whose last standard chunk is longer than this is not
// parsed on the calling thread by TranscriptMarkdown::document().
inline constexpr qsizetype streamingTailLimit = 2500;
} // namespace IncrementalMarkdownCache

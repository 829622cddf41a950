/*
 * Turns transcript markdown into a list of blocks, reusing as much earlier work as it can. Text is
 * cut into chunks by the block splitter, and each chunk's parsed blocks are kept in a cost-bounded
 * cache keyed by the chunk's raw text. While a reply streams, a memo of the longest earlier text
 * that prefixes the new one supplies its leading chunks and blocks, so only the tail is split and
 * parsed again. `parse` finds the memo, `splitText` reuses what it can, and `assemble` joins the
 * blocks, numbers them and records a new memo. `TranscriptMarkdown::document` and `prepare` decide
 * when that work runs inline, in parallel, or not yet.
 */
#include "transcript/IncrementalMarkdownCache.h"

#include "platform/CostCache.h"
#include "transcript/FastContentHash.h"
#include "transcript/MarkdownBlockSplitter.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

using Block = TranscriptMarkdown::Block;
using MarkdownBlockSplitter::Chunk;
using MarkdownBlockSplitter::ChunkStart;

namespace IncrementalMarkdownCache {
namespace {

// Function-local static, so the cache is built on first use and shared by every thread that
// parses; its count and cost limits come from the header's constants.
CostCache<QString, ChunkBlocks> &chunkCache()
{
    static CostCache<QString, ChunkBlocks> cache(chunkCountLimit, chunkCostLimit);
    return cache;
}

// The split and blocks of the last texts parsed while streaming. A reply
// that grows is split again only from the chunk that its last two lines can
// still change, and its earlier chunks are taken from here without looking
// them up: the cost of an update then follows the tail, not the reply.
struct Memo
{
    QString text;
    QList<Chunk> chunks;
    QList<ChunkStart> starts;
    QList<ChunkBlocks> blocks;
    qsizetype lastLine = -1;
    quint64 hash = 0;
};

class MemoStore final
{
public:
    // Scans every memo under the lock and keeps the longest one whose text is a prefix of `text`;
    // longer memos and ones no longer than the current best are skipped before comparing. Example:
    // with memos "ab" and "abc" and text "abcd", the result is "abc". Returns null when no memo
    // matches.
    std::shared_ptr<const Memo> longestPrefixOf(const QString &text)
    {
        QMutexLocker lock(&m_lock);
        std::shared_ptr<const Memo> best;
        for (const auto &memo : m_memos) {
            if (memo->text.size() > text.size() || (best && memo->text.size() <= best->text.size()))
                continue;
            if (QStringView(text).left(memo->text.size()) == QStringView(memo->text))
                best = memo;
        }
        return best;
    }

    // The memo this one grew from is dropped first, so one streaming reply holds a single entry;
    // new memos go to the front and the list is cut to the 8 most recent.
    void put(std::shared_ptr<const Memo> memo, const std::shared_ptr<const Memo> &replaces)
    {
        QMutexLocker lock(&m_lock);
        if (replaces)
            m_memos.removeOne(replaces);
        m_memos.prepend(std::move(memo));
        while (m_memos.size() > 8)
            m_memos.removeLast();
    }

    void clear()
    {
        QMutexLocker lock(&m_lock);
        m_memos.clear();
    }

private:
    QMutex m_lock;
    QList<std::shared_ptr<const Memo>> m_memos; // most recent first
};

MemoStore &memos()
{
    static MemoStore store;
    return store;
}

struct Split
{
    QList<Chunk> chunks;
    QList<ChunkStart> starts;
    QList<ChunkBlocks> knownBlocks; // blocks of the chunks taken from a memo
    qsizetype lastLine = -1;
    quint64 hash = 0;
};

// With no usable memo, or when nothing past the first chunk can be kept, the whole text is split
// afresh.
Split splitText(const QString &text, const std::shared_ptr<const Memo> &memo)
{
    Split split;
    qsizetype keep = 0;
    if (memo) {
        // A chunk whose first line lies two lines before the memo's last
        // line, and every chunk before it, was decided by lines that the
        // appended text cannot change.
        for (qsizetype i = memo->chunks.size() - 1; i >= 0; --i) {
            if (memo->starts[i].line <= memo->lastLine - 2) {
                keep = i;
                break;
            }
        }
    }
    if (keep > 0) {
        const ChunkStart restart = memo->starts[keep];
        split.chunks = memo->chunks.mid(0, keep);
        split.starts = memo->starts.mid(0, keep);
        split.knownBlocks = memo->blocks.mid(0, keep);
        QList<ChunkStart> tailStarts;
        qsizetype tailLast = -1;
        const QList<Chunk> tail =
            MarkdownBlockSplitter::split(QStringView(text).mid(restart.offset), &tailStarts, &tailLast);
        split.chunks.append(tail);
        for (const ChunkStart &start : tailStarts)
            split.starts.append(ChunkStart{restart.offset + start.offset, restart.line + start.line});
        split.lastLine = restart.line + tailLast;
    } else {
        split.chunks = MarkdownBlockSplitter::split(text, &split.starts, &split.lastLine);
    }
    // The hash is extended over only the appended characters, unless there is no memo, its text is
    // empty, or it ends in a high surrogate whose pair the new text completes; then the whole text
    // is hashed.
    const bool continuable = memo && !memo->text.isEmpty() && !memo->text.back().isHighSurrogate();
    split.hash = continuable ? FastContentHash::extend(memo->hash, QStringView(text).mid(memo->text.size()))
                             : FastContentHash::hash(text);
    return split;
}

// An open code fence becomes a single code block built from the splitter's hint and is never
// cached, since more lines will still arrive.
ChunkBlocks blocksOf(const Chunk &chunk, bool streaming, const std::atomic_bool *cancelled)
{
    if (chunk.hint.kind == MarkdownBlockSplitter::Hint::Kind::openCode) {
        // An unfinished fence is shown as raw code without parsing it.
        Block block;
        block.kind = Block::Kind::code;
        block.language = chunk.hint.language;
        block.text = AttributedText(chunk.hint.body);
        block.source = chunk.raw;
        block.seal();
        return std::make_shared<const QList<Block>>(QList<Block>{std::move(block)});
    }
    // A cache hit returns the stored block list as it is, without parsing again.
    if (ChunkBlocks hit = chunkCache().object(chunk.raw).value_or(nullptr))
        return hit;
    auto parsed = std::make_shared<const QList<Block>>(TranscriptMarkdown::parseChunk(chunk.raw, cancelled));
    // A cancelled parse may be partial, so it is returned but never cached.
    if (cancelled && cancelled->load())
        return parsed;
    // While streaming, only closed chunks are cached; an open one can still change. The cost
    // charged is three times the chunk's UTF-8 length.
    if (!streaming || chunk.isClosed)
        chunkCache().insert(chunk.raw, parsed, 3 * utf8Length(chunk.raw));
    return parsed;
}

TranscriptMarkdownPtr assemble(const QString &text, const Split &split, bool streaming,
                               const std::atomic_bool *cancelled, const std::shared_ptr<const Memo> &memo)
{
    // Text that yields no chunks becomes one plain block carrying the whole text and the split's
    // hash.
    if (split.chunks.isEmpty()) {
        Block block;
        block.text = AttributedText(text);
        block.seal();
        return std::make_shared<const TranscriptMarkdown>(QList<Block>{std::move(block)}, split.hash);
    }
    // Blocks of the kept chunks come from the memo; only the remaining chunks go through
    // `blocksOf`.
    QList<ChunkBlocks> perChunk = split.knownBlocks;
    perChunk.reserve(split.chunks.size());
    qsizetype total = 0;
    for (const ChunkBlocks &known : perChunk)
        total += known->size();
    for (qsizetype i = perChunk.size(); i < split.chunks.size(); ++i) {
        perChunk.append(blocksOf(split.chunks[i], streaming, cancelled));
        total += perChunk.last()->size();
    }
    QList<Block> blocks;
    blocks.reserve(total);
    for (const ChunkBlocks &chunkBlocks : perChunk) {
        for (const Block &block : *chunkBlocks) {
            blocks.append(block);
            // Ids are positions in the joined list. Example: chunks of 2 and 3 blocks give ids 0
            // to 4.
            blocks.last().id = blocks.size() - 1;
        }
    }
    const bool cut = cancelled && cancelled->load();
    // A memo is kept only for an uncancelled streaming parse, and it replaces the memo it
    // extended.
    if (streaming && !cut) {
        auto next = std::make_shared<Memo>();
        next->text = text;
        next->chunks = split.chunks;
        next->starts = split.starts;
        next->blocks = std::move(perChunk);
        next->lastLine = split.lastLine;
        next->hash = split.hash;
        memos().put(std::move(next), memo);
    }
    return std::make_shared<const TranscriptMarkdown>(std::move(blocks), split.hash);
}
} // namespace

TranscriptMarkdownPtr parse(const QString &text, bool streaming, const std::atomic_bool *cancelled)
{
    const auto memo = memos().longestPrefixOf(text);
    return assemble(text, splitText(text, memo), streaming, cancelled, memo);
}

// Returns null when the last chunk is ordinary text longer than `maxTailBytes` in UTF-8, leaving
// that text unparsed for now. It runs without cancellation and always records a memo.
TranscriptMarkdownPtr parseStreamingTail(const QString &text, qsizetype maxTailBytes)
{
    const auto memo = memos().longestPrefixOf(text);
    const Split split = splitText(text, memo);
    if (!split.chunks.isEmpty()) {
        const Chunk &last = split.chunks.last();
        if (last.hint.kind == MarkdownBlockSplitter::Hint::Kind::standard &&
            utf8Length(last.raw) > maxTailBytes)
            return nullptr;
    }
    return assemble(text, split, true, nullptr, memo);
}

// Looks a chunk up without parsing it; null when it is not cached.
ChunkBlocks cachedChunk(const QString &raw)
{
    return chunkCache().object(raw).value_or(nullptr);
}

void clearForTesting()
{
    chunkCache().clear();
    memos().clear();
}
} // namespace IncrementalMarkdownCache

TranscriptMarkdown::TranscriptMarkdown(const QString &source)
    : TranscriptMarkdown(*IncrementalMarkdownCache::parse(source, false))
{}

TranscriptMarkdownPtr TranscriptMarkdown::document(const QString &text, bool streaming)
{
    // The whole-document cache is checked first, for streaming text as well.
    if (TranscriptMarkdownPtr hit = cached(text))
        return hit;
    if (streaming)
        return IncrementalMarkdownCache::parseStreamingTail(text,
                                                            IncrementalMarkdownCache::streamingTailLimit);
    // Large finished text is not parsed on the caller's thread; null here leaves it to `prepare`.
    if (utf8Length(text) > IncrementalMarkdownCache::synchronousLimit)
        return nullptr;
    TranscriptMarkdownPtr parsed = IncrementalMarkdownCache::parse(text, false);
    store(parsed, text);
    return parsed;
}

// Parses in parallel only the texts over the synchronous limit, once each, skipping ones already
// cached; `blockingMap` returns only after every text is done.
void TranscriptMarkdown::prepare(const QStringList &texts, const std::atomic_bool *cancelled)
{
    QStringList pending;
    QSet<QString> seen;
    for (const QString &text : texts) {
        if (utf8Length(text) <= IncrementalMarkdownCache::synchronousLimit || seen.contains(text) ||
            cached(text))
            continue;
        seen.insert(text);
        pending.append(text);
    }
    if (pending.isEmpty())
        return;
    QtConcurrent::blockingMap(pending, [cancelled](const QString &text) {
        if (cancelled && cancelled->load())
            return;
        TranscriptMarkdownPtr document = IncrementalMarkdownCache::parse(text, false, cancelled);
        // Checked again after parsing, so a document cut short by cancellation is not stored.
        if (cancelled && cancelled->load())
            return;
        store(document, text);
    });
}

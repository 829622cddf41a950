#include "transcript/core/IncrementalMarkdownCache.h"

#include "platform/CostCache.h"
#include "platform/SharedInstance.h"
#include "transcript/core/FastContentHash.h"
#include "transcript/core/MarkdownBlockSplitter.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <cstring>

using Block = TranscriptMarkdown::Block;
using MarkdownBlockSplitter::Chunk;
using MarkdownBlockSplitter::ChunkStart;

namespace IncrementalMarkdownCache {
namespace {

// What the last texts parsed while streaming leave for the next, longer
// text: the sections that no appended text can change, shared and never
// copied, the blocks of the finished chunks after them, and where splitting
// must start again. The cost of an update then follows the open tail, not
// the reply.
struct Memo
{
    QString text;
    quint64 hash = 0;
    TranscriptMarkdown::Frozen frozen;
    QList<Block> carried; // blocks of finished chunks after the frozen sections
    ChunkStart restart;   // the first chunk that later lines can still change
    // The identity of the document parsed with this memo. Not its address:
    // once that document is freed, another one may be made at the same
    // address, and taking this memo for it would show this text's sections.
    quint64 document = 0;
};

// Whether `text` begins with `prefix`. The one check whose cost follows the
// whole text: the library's own comparison is several times slower than the
// C library's over hundreds of kilobytes.
bool startsWith(const QString &text, const QString &prefix)
{
    return prefix.size() <= text.size() &&
           (prefix.constData() == text.constData() ||
            std::memcmp(text.constData(), prefix.constData(), size_t(prefix.size()) * sizeof(QChar)) == 0);
}

class MemoStore final
{
public:
    std::shared_ptr<const Memo> longestPrefixOf(const QString &text)
    {
        QMutexLocker lock(&m_lock);
        std::shared_ptr<const Memo> best;
        for (const auto &memo : m_memos) {
            if (memo->text.size() > text.size() || (best && memo->text.size() <= best->text.size()))
                continue;
            if (startsWith(text, memo->text))
                best = memo;
        }
        return best;
    }

    // The memo that parsed `previous`, taken on the caller's word that
    // `text` extends its text.
    std::shared_ptr<const Memo> of(const TranscriptMarkdownPtr &previous, const QString &text)
    {
        if (!previous)
            return nullptr;
        QMutexLocker lock(&m_lock);
        for (const auto &memo : m_memos) {
            if (memo->document == previous->identity())
                return memo->text.size() <= text.size() ? memo : nullptr;
        }
        return nullptr;
    }

    void put(std::shared_ptr<const Memo> memo, const std::shared_ptr<const Memo> &replaces)
    {
        QMutexLocker lock(&m_lock);
        if (replaces)
            m_memos.removeOne(replaces);
        m_memos.prepend(std::move(memo));
        while (m_memos.size() > 8)
            m_memos.removeLast();
    }

private:
    QMutex m_lock;
    QList<std::shared_ptr<const Memo>> m_memos; // most recent first
};

} // namespace

struct Store
{
    CostCache<QString, ChunkBlocks> chunks{chunkCountLimit, chunkCostLimit};
    MemoStore memos;
};

namespace {
Store &processStore()
{
    static Store store;
    return store;
}

constinit SharedInstance<Store> g_store(&processStore);

CostCache<QString, ChunkBlocks> &chunkCache()
{
    return g_store.get().chunks;
}

MemoStore &memos()
{
    return g_store.get().memos;
}

// The chunks of a text from the memo's restart point on.
struct Split
{
    ChunkStart restart;
    QList<Chunk> chunks;
    QList<ChunkStart> starts; // relative to restart
    qsizetype lastLine = -1;  // relative to restart
    quint64 hash = 0;
};

Split splitText(const QString &text, const std::shared_ptr<const Memo> &memo)
{
    Split split;
    if (memo)
        split.restart = memo->restart;
    // Chunks are looked up by their text; their hashes would go unread. Their
    // raw texts may borrow from `text`, which outlives the split: a raw text
    // that is kept is copied (see appendBlocksOf).
    split.chunks = MarkdownBlockSplitter::split(QStringView(text).mid(split.restart.offset), &split.starts,
                                                &split.lastLine, false, true);
    const bool continuable = memo && !memo->text.isEmpty() && !memo->text.back().isHighSurrogate();
    split.hash = continuable ? FastContentHash::extend(memo->hash, QStringView(text).mid(memo->text.size()))
                             : FastContentHash::hash(text);
    return split;
}

// Appends the blocks of `chunk` to `blocks`. `keep`: the chunk may go to the
// chunk cache (a finished chunk of a text, among the last ones the cache can
// hold); a chunk that is not kept gives its freshly parsed blocks away.
void appendBlocksOf(QList<Block> &blocks, const Chunk &chunk, bool keep, const std::atomic_bool *cancelled)
{
    if (chunk.hint.kind == MarkdownBlockSplitter::Hint::Kind::openCode) {
        // An unfinished fence is shown as raw code without parsing it.
        Block block;
        block.kind = Block::Kind::code;
        block.language = chunk.hint.language;
        block.text = AttributedText(chunk.hint.body);
        block.source = QString(chunk.raw.constData(), chunk.raw.size());
        block.seal();
        blocks.append(std::move(block));
        return;
    }
    if (ChunkBlocks hit = chunkCache().object(chunk.raw).value_or(nullptr)) {
        blocks.append(*hit);
        return;
    }
    if (!keep) {
        TranscriptMarkdown::parseChunk(chunk.raw, blocks, cancelled);
        return;
    }
    QList<Block> parsed = TranscriptMarkdown::parseChunk(chunk.raw, cancelled);
    if (cancelled && cancelled->load()) {
        blocks.append(std::move(parsed));
        return;
    }
    auto shared = std::make_shared<const QList<Block>>(std::move(parsed));
    chunkCache().insert(QString(chunk.raw.constData(), chunk.raw.size()), shared, 3 * utf8Length(chunk.raw));
    blocks.append(*shared);
}

TranscriptMarkdownPtr assemble(const QString &text, const Split &split, bool streaming,
                               const std::atomic_bool *cancelled, const std::shared_ptr<const Memo> &memo)
{
    if (split.chunks.isEmpty() && split.restart.offset == 0) {
        Block block;
        block.text = AttributedText(text);
        block.seal();
        return std::make_shared<const TranscriptMarkdown>(QList<Block>{std::move(block)}, split.hash);
    }
    const TranscriptMarkdown::Frozen frozen = memo ? memo->frozen : TranscriptMarkdown::Frozen{};
    QList<Block> blocks = memo ? memo->carried : QList<Block>{};

    // A chunk that starts two lines before the last line, and every chunk
    // before it, was decided by lines that appended text cannot change.
    qsizetype stable = 0;
    for (qsizetype i = split.chunks.size() - 1; i >= 0; --i) {
        if (split.starts[i].line <= split.lastLine - 2) {
            stable = i;
            break;
        }
    }
    qsizetype stableBlocks = blocks.size();
    // Caching more chunks than the cache holds would only push out the
    // earlier chunks of this same text again.
    const qsizetype firstKept = split.chunks.size() - chunkCountLimit;
    blocks.reserve(blocks.size() + split.chunks.size() * 2);
    for (qsizetype i = 0; i < split.chunks.size(); ++i) {
        const Chunk &chunk = split.chunks[i];
        appendBlocksOf(blocks, chunk, i >= firstKept && (!streaming || chunk.isClosed), cancelled);
        if (i < stable)
            stableBlocks = blocks.size();
    }
    for (qsizetype i = memo ? memo->carried.size() : 0; i < blocks.size(); ++i)
        blocks[i].id = frozen.blockCount + i;

    const bool cut = cancelled && cancelled->load();
    if (!streaming || cut)
        return std::make_shared<const TranscriptMarkdown>(frozen, std::move(blocks), split.hash);

    QList<Block> carried = blocks.first(stableBlocks);
    auto next = std::make_shared<Memo>();
    next->text = text;
    next->hash = split.hash;
    next->frozen = frozen.closing(carried);
    next->restart = stable == 0 ? split.restart
                                : ChunkStart{split.restart.offset + split.starts[stable].offset,
                                             split.restart.line + split.starts[stable].line};
    // The open blocks after the new frozen part: what `carried` kept of the
    // finished chunks, then the blocks of the chunks still open.
    QList<Block> tail = carried;
    tail.append(blocks.sliced(stableBlocks));
    next->carried = std::move(carried);
    auto document = std::make_shared<const TranscriptMarkdown>(next->frozen, std::move(tail), split.hash);
    next->document = document->identity();
    memos().put(std::move(next), memo);
    return document;
}
} // namespace

TranscriptMarkdownPtr parse(const QString &text, bool streaming, const std::atomic_bool *cancelled)
{
    const auto memo = memos().longestPrefixOf(text);
    return assemble(text, splitText(text, memo), streaming, cancelled, memo);
}

TranscriptMarkdownPtr parseAppended(const QString &text, const TranscriptMarkdownPtr &previous,
                                    const std::atomic_bool *cancelled)
{
    if (const auto memo = memos().of(previous, text))
        return assemble(text, splitText(text, memo), true, cancelled, memo);
    return parse(text, true, cancelled);
}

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

ChunkBlocks cachedChunk(const QString &raw)
{
    return chunkCache().object(raw).value_or(nullptr);
}

Scope::Scope() : m_store(g_store) {}

Scope::~Scope() = default;
} // namespace IncrementalMarkdownCache

TranscriptMarkdown::TranscriptMarkdown(const QString &source)
    : TranscriptMarkdown(*IncrementalMarkdownCache::parse(source, false))
{}

TranscriptMarkdownPtr TranscriptMarkdown::document(const QString &text, bool streaming)
{
    if (TranscriptMarkdownPtr hit = cached(text))
        return hit;
    if (streaming)
        return IncrementalMarkdownCache::parseStreamingTail(text,
                                                            IncrementalMarkdownCache::streamingTailLimit);
    if (utf8Length(text) > IncrementalMarkdownCache::synchronousLimit)
        return nullptr;
    TranscriptMarkdownPtr parsed = IncrementalMarkdownCache::parse(text, false);
    store(parsed, text);
    return parsed;
}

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
        if (cancelled && cancelled->load())
            return;
        store(document, text);
    });
}

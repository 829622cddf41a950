/*
 * Turns markdown chunks into display blocks and groups them into sections. parseChunk encodes a
 * chunk as UTF-8, parses it with cmark-gfm, and lets BlockWalker turn the tree into text, heading,
 * code, HTML and table blocks, each sealed with a content hash. InlineCollector gathers styled
 * runs in per-thread buffers handed out by BufferLease. appendSections makes each run of text
 * blocks one prose section and gives every code or table block a section of its own.
 * Frozen::closing moves finished sections from the growing tail into a trail that documents can
 * share. A process-wide cost cache maps source text to parsed documents.
 */
#include "transcript/core/TranscriptMarkdown.h"

#include "platform/CostCache.h"
#include "platform/SharedInstance.h"
#include "transcript/core/FastContentHash.h"
#include "transcript/core/detail/CmarkDocument.h"

#include <QStringEncoder>
#include <QVarLengthArray>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

using Block = TranscriptMarkdown::Block;
using Section = TranscriptMarkdown::Section;

// The process's text-to-document cache, bounded both by entry count and by total cost.
struct TranscriptMarkdown::DocumentCache
{
    CostCache<QString, TranscriptMarkdownPtr> documents{cacheCountLimit, cacheCostLimit};
};

namespace {

// The holder given to g_documents. As a function-local static it is created on the first call.
TranscriptMarkdown::DocumentCache &processDocuments()
{
    static TranscriptMarkdown::DocumentCache cache;
    return cache;
}

constinit SharedInstance<TranscriptMarkdown::DocumentCache> g_documents(&processDocuments);

CostCache<QString, TranscriptMarkdownPtr> &documentCache()
{
    return g_documents.get().documents;
}

bool isTrailingNewline(QChar c)
{
    return isNewlineCharacter(c.unicode());
}

// Counts back over newline characters at the end: "ab\n\n" gives 2, and a text of only newlines
// gives 0.
qsizetype lengthWithoutTrailingNewlines(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && isTrailingNewline(text[n - 1]))
        --n;
    return n;
}

// ---- The cmark-gfm tree walk ----------------------------------------------

// A run of equally styled UTF-8 bytes while a block's text is collected.
struct ByteRun
{
    // Start and length count bytes of the collector's UTF-8 buffer, not UTF-16 units.
    qsizetype start = 0;
    qsizetype length = 0;
    InlineIntents intents;
    // These point into strings of the cmark tree, which owns them. finish copies them into
    // QStrings while the tree is still alive.
    const char *link = nullptr;
    const char *image = nullptr;
};

// Compares by content, so two pieces of one link held in separate strings still merge. Null equals
// only null.
bool sameText(const char *a, const char *b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return std::strcmp(a, b) == 0;
}

// The buffers a block's text is collected in. Each thread keeps one set for
// the next chunk, so that the thousands of chunks of a long text do not each
// grow buffers of their own from nothing; a walk on a thread already walking
// (which the parser never asks for) gets buffers of its own.
struct CollectorBuffers
{
    std::string bytes;
    QList<ByteRun> runs;
    bool inUse = false;
};

class BufferLease final
{
public:
    // The thread's kept set is used when it is free. A nested lease on the same thread gets a
    // fresh set that it owns and frees with itself.
    BufferLease()
    {
        thread_local CollectorBuffers kept;
        if (!kept.inUse) {
            m_buffers = &kept;
        } else {
            m_own = std::make_unique<CollectorBuffers>();
            m_buffers = m_own.get();
        }
        m_buffers->inUse = true;
    }
    ~BufferLease()
    {
        // A very long block's buffers are not kept for the life of the thread.
        constexpr std::size_t keptBytes = 64 * 1024;
        // Buffers grown past 64 KiB of capacity are released outright; smaller ones are only
        // cleared and keep their storage for the next lease.
        if (m_buffers->bytes.capacity() > keptBytes) {
            m_buffers->bytes = std::string();
            m_buffers->runs = QList<ByteRun>();
        }
        m_buffers->bytes.clear();
        m_buffers->runs.clear();
        // Marking the set free last lets the next lease on this thread take it.
        m_buffers->inUse = false;
    }
    Q_DISABLE_COPY_MOVE(BufferLease)
    CollectorBuffers &buffers() { return *m_buffers; }

private:
    CollectorBuffers *m_buffers = nullptr;
    std::unique_ptr<CollectorBuffers> m_own;
};

class InlineCollector final
{
public:
    explicit InlineCollector(CollectorBuffers &buffers) : m_bytes(buffers.bytes), m_runs(buffers.runs) {}

    void collect(cmark_node *node, InlineIntents intents, const char *link, const char *image)
    {
        for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child))
            inlineNode(child, intents, link, image);
    }

    AttributedText finish()
    {
        // UTF-8 becomes UTF-16 here. When both lengths match, byte offsets equal UTF-16 offsets
        // and the runs need no remeasuring.
        QString text = QString::fromUtf8(m_bytes.data(), qsizetype(m_bytes.size()));
        const bool ascii = text.size() == qsizetype(m_bytes.size());
        // A single run with no style, link or image, whose length matches the whole text, gives
        // plain text with no run list.
        if (m_runs.size() == 1 && !m_runs.first().intents && !m_runs.first().link && !m_runs.first().image &&
            (ascii || text.size() == utf16Length(m_runs.first())))
            return AttributedText(std::move(text)); // plain: its run is shared
        QList<TextRun> runs;
        runs.reserve(m_runs.size());
        qsizetype utf16 = 0;
        for (const ByteRun &run : m_runs) {
            // For non-ASCII text each run is measured in UTF-16 units and starts where the earlier
            // ones end. For example, "é" (2 bytes) followed by "x" in another style gives runs
            // starting at 0 and 1, each 1 long.
            const qsizetype length = ascii ? run.length : utf16Length(run);
            TextRun out;
            out.start = utf16;
            out.length = length;
            out.intents = run.intents;
            if (run.link)
                out.link = QString::fromUtf8(run.link);
            if (run.image)
                out.image = QString::fromUtf8(run.image);
            utf16 += length;
            runs.append(std::move(out));
        }
        return AttributedText::fromParts(std::move(text), std::move(runs));
    }

    bool empty() const { return m_bytes.empty(); }
    // The UTF-16 length of a run's bytes: each lead byte starts a code unit,
    // two for a four-byte sequence.
    qsizetype utf16Length(const ByteRun &run) const
    {
        qsizetype length = 0;
        for (qsizetype i = run.start; i < run.start + run.length; ++i) {
            const auto b = quint8(m_bytes[size_t(i)]);
            // Continuation bytes (10xxxxxx) add nothing: E2 82 AC counts 1, F0 9F 98 80 counts 2.
            if ((b & 0xc0) != 0x80)
                length += b >= 0xf0 ? 2 : 1;
        }
        return length;
    }
    // FastContentHash of the collected text, read from its UTF-8 bytes.
    QByteArrayView bytes() const { return QByteArrayView(m_bytes.data(), qsizetype(m_bytes.size())); }
    quint64 contentHash() const { return FastContentHash::hash(bytes()); }
    // Empties the collector for the next block, keeping its buffers.
    void reset()
    {
        m_bytes.clear();
        m_runs.clear();
    }

    void append(const char *text, size_t size, InlineIntents intents, const char *link, const char *image)
    {
        // Null or empty literals add no run, so a run never has length zero.
        if (!text || size == 0)
            return;
        if (!m_runs.isEmpty()) {
            ByteRun &last = m_runs.last();
            // Consecutive pieces with the same style, link and image merge. "a" then "b", both
            // unstyled, become one run of 2 bytes.
            if (last.intents == intents && sameText(last.link, link) && sameText(last.image, image)) {
                last.length += qsizetype(size);
                m_bytes.append(text, size);
                return;
            }
        }
        m_runs.append(ByteRun{qsizetype(m_bytes.size()), qsizetype(size), intents, link, image});
        m_bytes.append(text, size);
    }

private:
    void inlineNode(cmark_node *node, InlineIntents intents, const char *link, const char *image)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        // Inline HTML is kept as its literal text, not interpreted.
        case CMARK_NODE_HTML_INLINE: {
            const char *literal = cmark_node_get_literal(node);
            append(literal, literal ? std::strlen(literal) : 0, intents, link, image);
            return;
        }
        case CMARK_NODE_CODE: {
            const char *literal = cmark_node_get_literal(node);
            append(literal, literal ? std::strlen(literal) : 0, intents | InlineIntent::code, link, image);
            return;
        }
        // A soft break becomes a space and a hard break a newline. Both keep the surrounding
        // style, so they merge into the neighbouring run.
        case CMARK_NODE_SOFTBREAK:
            append(" ", 1, intents, link, image);
            return;
        case CMARK_NODE_LINEBREAK:
            append("\n", 1, intents, link, image);
            return;
        case CMARK_NODE_EMPH:
            collect(node, intents | InlineIntent::emphasis, link, image);
            return;
        case CMARK_NODE_STRONG:
            collect(node, intents | InlineIntent::strong, link, image);
            return;
        case CMARK_NODE_LINK:
            // A link's URL goes with every piece of its text. A link nested inside replaces it for
            // its own children, and the same holds for images.
            collect(node, intents, cmark_node_get_url(node), image);
            return;
        case CMARK_NODE_IMAGE:
            collect(node, intents, link, cmark_node_get_url(node));
            return;
        // The strikethrough node type is looked up from the extension at run time, so it is tested
        // here rather than in a case. Any other unknown inline adds its children's text with the
        // current style.
        default:
            if (cmark_node_get_type(node) == detail::cmark::strikethroughType())
                collect(node, intents | InlineIntent::strikethrough, link, image);
            else
                collect(node, intents, link, image);
            return;
        }
    }

    std::string &m_bytes;
    QList<ByteRun> &m_runs;
};

// "<n>." with one allocation.
QString ordinalPrefix(int ordinal)
{
    char digits[16];
    // to_chars is kept one byte short so the dot always fits: 12 becomes "12.". If it fails,
    // QString::number is used instead.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits - 1, ordinal);
    if (error != std::errc())
        return QString::number(ordinal) + u'.';
    *end = '.';
    return QString::fromLatin1(digits, end + 1 - digits);
}

bool isAsciiSpace(char c)
{
    // Space, tab, LF, VT, FF and CR: the set the C locale treats as white space.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The first word of a fence's info text, white space around it dropped.
QString firstWord(const char *info)
{
    const char *p = info;
    bool ascii = true;
    for (const char *q = info; *q; ++q)
        ascii = ascii && quint8(*q) < 0x80;
    // Any non-ASCII byte sends the info text through QString, so Unicode white space is also
    // recognised. The ASCII path slices the bytes directly: "  python title" gives "python".
    if (!ascii) {
        const QString words = QString::fromUtf8(info).trimmed();
        qsizetype end = 0;
        while (end < words.size() && !words[end].isSpace())
            ++end;
        return words.left(end);
    }
    while (isAsciiSpace(*p))
        ++p;
    const char *end = p;
    while (*end && !isAsciiSpace(*end))
        ++end;
    return QString::fromLatin1(p, end - p);
}

class BlockWalker final
{
public:
    // Appends the blocks to `blocks`, numbering them from its size.
    BlockWalker(const QString &chunk, const std::atomic_bool *cancelled, QList<Block> &blocks)
        : m_chunk(chunk), m_cancelled(cancelled), m_blocks(blocks), m_first(blocks.size())
    {}

    void walk(cmark_node *node)
    {
        // Once cancellation has been seen, no further sibling is visited. Blocks already appended
        // stay in the list.
        for (cmark_node *child = cmark_node_first_child(node); child && !m_stopped;
             child = cmark_node_next(child))
            blockNode(child);
    }

    // Counts only the blocks this walker appended, since the list may already hold earlier ones.
    qsizetype count() const { return m_blocks.size() - m_first; }
    bool stopped() const { return m_stopped; }

private:
    // One list item on the path from the root to the current node. `emitted` records whether the
    // item has already produced a block.
    struct Item
    {
        cmark_node *node = nullptr;
        int ordinal = 1;
        bool ordered = false;
        int task = -1; // -1 no task item, 0 open, 1 done
        bool emitted = false;
    };

    // The flag is read relaxed. Once it is seen, m_stopped stays true for the rest of the walk.
    bool checkCancelled()
    {
        if (m_cancelled && m_cancelled->load(std::memory_order_relaxed))
            m_stopped = true;
        return m_stopped;
    }

    void blockNode(cmark_node *node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        switch (type) {
        case CMARK_NODE_BLOCK_QUOTE:
            // Quotes nest by counting; a block is marked quote when it sits inside at least one.
            ++m_quote;
            walk(node);
            --m_quote;
            return;
        case CMARK_NODE_LIST: {
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            // Ordinals run from the list's start number: a list starting at 3 numbers its items 3,
            // 4, 5.
            int ordinal = ordered ? cmark_node_get_list_start(node) : 1;
            for (cmark_node *item = cmark_node_first_child(node); item && !m_stopped;
                 item = cmark_node_next(item), ++ordinal) {
                int task = -1;
                if (detail::cmark::isTaskItem(item))
                    task = cmark_gfm_extensions_get_tasklist_item_checked(item) ? 1 : 0;
                // The item is pushed before its children are walked and popped after, so
                // appendBlock always sees the innermost item last.
                m_items.append(Item{item, ordinal, ordered, task, false});
                walk(item);
                m_items.removeLast();
            }
            return;
        }
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING: {
            if (checkCancelled())
                return;
            // One collector serves every block of the walk, so it is emptied before each one.
            m_collector.reset();
            m_collector.collect(node, {}, nullptr, nullptr);
            // A paragraph or heading that yields no text adds no block.
            if (m_collector.empty())
                return;
            Block block;
            block.text = m_collector.finish();
            if (type == CMARK_NODE_HEADING)
                block.heading = cmark_node_get_heading_level(node);
            // The hash is taken from the collected UTF-8 bytes, which finish leaves in place.
            appendBlock(std::move(block), m_collector.contentHash());
            return;
        }
        case CMARK_NODE_CODE_BLOCK: {
            if (checkCancelled())
                return;
            const char *literal = cmark_node_get_literal(node);
            // Empty code blocks add nothing. Any trailing newlines stay in the text; plainCode and
            // codeText trim them.
            if (!literal || !*literal)
                return;
            Block block;
            block.kind = Block::Kind::code;
            const QByteArrayView bytes(literal);
            block.text = AttributedText(QString::fromUtf8(bytes));
            const char *info = cmark_node_get_fence_info(node);
            if (info && *info) {
                // The language hint is the info text's first word.
                block.language = firstWord(info);
            }
            // The source is the node's lines in the chunk, by the parser's numbering.
            block.source = sourceLines(cmark_node_get_start_line(node), cmark_node_get_end_line(node));
            appendBlock(std::move(block), FastContentHash::hash(bytes));
            return;
        }
        case CMARK_NODE_HTML_BLOCK: {
            if (checkCancelled())
                return;
            const char *literal = cmark_node_get_literal(node);
            QString text = QString::fromUtf8(literal ? literal : "");
            // HTML blocks become plain text blocks with their trailing newlines removed; one that
            // is left empty adds nothing.
            text.truncate(lengthWithoutTrailingNewlines(text));
            if (text.isEmpty())
                return;
            Block block;
            block.text = AttributedText(std::move(text));
            appendBlock(std::move(block));
            return;
        }
        default:
            break;
        }
        // The table type is registered by the extension at run time, so it is compared here and
        // not in the switch.
        if (type == detail::cmark::tableType()) {
            if (!checkCancelled())
                table(node);
            return;
        }
        // Any other node adds no block itself; only its children are walked.
        walk(node);
    }

    void table(cmark_node *node)
    {
        Block block;
        block.kind = Block::Kind::table;
        quint64 hash = FastContentHash::offsetBasis;
        int lastLine = 0;
        int row = 0;
        qsizetype rowCount = 0;
        // Rows are counted first so the row list allocates once. Children that are not rows are
        // skipped in both passes.
        for (cmark_node *r = cmark_node_first_child(node); r; r = cmark_node_next(r))
            rowCount += cmark_node_get_type(r) == detail::cmark::tableRowType() ? 1 : 0;
        block.rows.reserve(rowCount);
        for (cmark_node *r = cmark_node_first_child(node); r; r = cmark_node_next(r)) {
            if (cmark_node_get_type(r) != detail::cmark::tableRowType())
                continue;
            QList<AttributedText> cells;
            qsizetype cellCount = 0;
            for (cmark_node *c = cmark_node_first_child(r); c; c = cmark_node_next(c))
                ++cellCount;
            cells.reserve(cellCount);
            // The hash of the table's tsv, taken as its cells are read.
            if (row > 0)
                hash = FastContentHash::extend(hash, QByteArrayView("\n", 1));
            for (cmark_node *c = cmark_node_first_child(r); c; c = cmark_node_next(c)) {
                m_collector.reset();
                m_collector.collect(c, {}, nullptr, nullptr);
                if (!cells.isEmpty())
                    hash = FastContentHash::extend(hash, QByteArrayView("\t", 1));
                hash = FastContentHash::extend(hash, m_collector.bytes());
                cells.append(m_collector.finish());
            }
            block.rows.append(std::move(cells));
            lastLine = std::max(lastLine, cmark_node_get_end_line(r));
            ++row;
        }
        // A table with no rows adds nothing.
        if (row == 0)
            return;
        const qsizetype lines = lineCount();
        const qsizetype lower = std::clamp<qsizetype>(cmark_node_get_start_line(node) - 1, 0, lines);
        const qsizetype upper = std::min<qsizetype>(std::max<qsizetype>(lower + 2, lastLine), lines);
        block.source = joinLines(lower, upper);
        // Tables do not pass through appendBlock, so they get no quote flag, depth or prefix.
        block.id = count();
        block.seal(hash);
        m_blocks.append(std::move(block));
    }

    // `contentHash`: that of the block's plain text when the caller has it.
    void appendBlock(Block block, std::optional<quint64> contentHash = std::nullopt)
    {
        // Ids count from zero among this walker's blocks. With three blocks already in the list,
        // the first block appended here gets id 0.
        block.id = count();
        block.quote = m_quote > 0;
        // Outside every list, the remembered item is forgotten.
        if (m_items.isEmpty()) {
            m_rememberedItem = nullptr;
        } else {
            Item &item = m_items.last();
            // Depth is 0 inside one list and 1 inside a list nested in it.
            block.depth = int(m_items.size()) - 1;
            // Only the first block of a stretch from one item gets a marker, so a second paragraph
            // of the same item gets none. Coming back to an item after a nested list marks it
            // again. A task whose box was already shown, or a block that is not text, gets the
            // ordinal or bullet instead.
            if (item.node != m_rememberedItem) {
                if (item.task >= 0 && !item.emitted && block.kind == Block::Kind::text)
                    block.prefix = item.task == 1 ? Block::taskDone : Block::taskOpen;
                else if (item.ordered)
                    block.prefix = ordinalPrefix(item.ordinal);
                else
                    block.prefix = QStringLiteral("\u2022");
            }
            item.emitted = true;
            m_rememberedItem = item.node;
        }
        // A known hash spares hashing the text again; otherwise seal() computes it.
        if (contentHash)
            block.seal(*contentHash);
        else
            block.seal();
        m_blocks.append(std::move(block));
    }

    const QList<QStringView> &lines()
    {
        if (!m_linesReady) {
            // Line numbers come from the parser, which breaks lines at LF, CR
            // and CR LF.
            qsizetype begin = 0;
            const qsizetype n = m_chunk.size();
            for (qsizetype i = 0; i < n; ++i) {
                const QChar c = m_chunk[i];
                if (c != u'\n' && c != u'\r')
                    continue;
                // Each line is a view into m_chunk, which must outlive the walker. Text after the
                // last break is a final line even when empty, so "a\n" has two lines.
                m_lines.append(QStringView(m_chunk).mid(begin, i - begin));
                if (c == u'\r' && i + 1 < n && m_chunk[i + 1] == u'\n')
                    ++i;
                begin = i + 1;
            }
            m_lines.append(QStringView(m_chunk).mid(begin));
            m_linesReady = true;
        }
        return m_lines;
    }
    qsizetype lineCount() { return lines().size(); }

    QString joinLines(qsizetype from, qsizetype to)
    {
        // Joins lines [from, to) with LF whatever breaks the chunk used. The first pass sizes the
        // result so it allocates once.
        QString result;
        qsizetype size = 0;
        for (qsizetype i = from; i < to; ++i)
            size += lines()[i].size() + 1;
        result.reserve(size);
        for (qsizetype i = from; i < to; ++i) {
            if (i > from)
                result.append(u'\n');
            result.append(lines()[i]);
        }
        return result;
    }

    QString sourceLines(int start, int end)
    {
        if (start >= 1 && end >= start && end <= lineCount()) {
            // The parser counts the blank lines after an indented block as
            // its own; they are not part of what was written as code.
            while (end > start && lines()[end - 1].trimmed().isEmpty())
                --end;
            return joinLines(start - 1, end);
        }
        // Numbers out of range fall back to the whole chunk.
        return QString(m_chunk.constData(), m_chunk.size()); // a copy: the chunk may borrow
    }

    const QString &m_chunk;
    const std::atomic_bool *m_cancelled;
    QList<Block> &m_blocks;
    const qsizetype m_first;
    // Declared before m_collector, which refers to its buffers: the lease is built first and
    // destroyed last.
    BufferLease m_lease;
    InlineCollector m_collector{m_lease.buffers()};
    // Enclosing list items, innermost last; eight levels fit without allocating.
    QVarLengthArray<Item, 8> m_items;
    // The item that last received a marker; its following blocks get none.
    cmark_node *m_rememberedItem = nullptr;
    int m_quote = 0;
    bool m_stopped = false;
    bool m_linesReady = false;
    QList<QStringView> m_lines;
};
} // namespace

// ---- Block -------------------------------------------------------------------

QString Block::plainCode() const
{
    return text.string().left(lengthWithoutTrailingNewlines(text.string()));
}

AttributedText Block::codeText() const
{
    return text.left(lengthWithoutTrailingNewlines(text.string()));
}

QString Block::tsv() const
{
    // Rows are joined by LF and cells by tab, with no quoting.
    QString result;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0)
            result.append(u'\n');
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            if (c > 0)
                result.append(u'\t');
            result.append(rows[r][c].string());
        }
    }
    return result;
}

QString Block::csv() const
{
    // Every cell is quoted with inner quotes doubled, and rows are separated by CR LF with none
    // after the last. Cells a and say "hi" give "a","say ""hi""".
    QString result;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0)
            result.append(QStringLiteral("\r\n"));
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            if (c > 0)
                result.append(u',');
            QString cell = rows[r][c].string();
            cell.replace(u'"', QStringLiteral("\"\""));
            result.append(u'"').append(cell).append(u'"');
        }
    }
    return result;
}

quint64 Block::contentHash() const
{
    // A sealed block returns its stored hash. Before sealing, a table hashes its tsv and any other
    // block its text.
    if (m_sealed)
        return m_sealedHash;
    return FastContentHash::hash(kind == Kind::table ? tsv() : text.string());
}

void Block::seal(quint64 knownHash)
{
    // Stores the given hash as it is; changes made to the block afterwards do not update it.
    m_sealedHash = knownHash;
    m_sealed = true;
}

void Block::seal()
{
    // m_sealed is cleared first so contentHash computes a fresh hash instead of returning the old
    // one.
    m_sealed = false;
    m_sealedHash = contentHash();
    m_sealed = true;
}

bool Block::operator==(const Block &other) const
{
    // The sealed hash is left out: blocks compare by their fields alone.
    return id == other.id && kind == other.kind && language == other.language && text == other.text &&
           source == other.source && prefix == other.prefix && heading == other.heading &&
           depth == other.depth && quote == other.quote && rows == other.rows;
}

// ---- Document ------------------------------------------------------------------

quint64 proseFingerprint(std::span<const Block> blocks)
{
    using namespace FastContentHash;
    quint64 h = offsetBasis;
    for (const Block &block : blocks) {
        h = combine(h, block.kind == Block::Kind::text ? block.contentHash() : hash(block.plain()));
        // Heading level, depth and quote flag are packed into one word: heading 2, depth 1 and
        // quoted give 0x200 | 0x4 | 1 = 0x205. The run count makes a styling change that alters
        // the runs change the fingerprint even when the text stays the same.
        const quint64 v =
            (quint64(block.heading.value_or(0)) << 8) | (quint64(block.depth) << 2) | (block.quote ? 1 : 0);
        h = combine(h, v);
        if (!block.prefix.isEmpty())
            h = combine(h, hash(block.prefix));
        h = combine(h, quint64(block.text.runs().size()));
    }
    return h;
}

qsizetype utf8Length(QStringView text)
{
    // Counts UTF-8 bytes without encoding: "aé€" gives 1 + 2 + 3 = 6. A surrogate pair counts 4
    // and a lone surrogate 3.
    qsizetype n = 0;
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            ++p;
            n += 4;
        } else
            n += 3;
    }
    return n;
}

namespace {
// Appends the sections of `blocks`, whose first block is block `firstIndex`
// of the document.
void appendSections(QList<Section> &sections, std::span<const Block> blocks, qsizetype firstIndex)
{
    // Index of the first text block of the open prose run, or -1 when none is open.
    qsizetype pending = -1;
    const auto flush = [&](qsizetype end) {
        if (pending < 0)
            return;
        Section section;
        section.id = int(sections.size());
        section.kind = Section::Kind::prose;
        // firstBlock is a document-wide index, so firstIndex is added.
        section.firstBlock = firstIndex + pending;
        section.blockCount = end - pending;
        section.contentHash = proseFingerprint(blocks.subspan(pending, end - pending));
        sections.append(std::move(section));
        pending = -1;
    };
    // Kinds text, text, code, text give prose [0,2), code at 2 and prose [3,4).
    for (qsizetype i = 0; i < qsizetype(blocks.size()); ++i) {
        const Block &block = blocks[i];
        if (block.kind == Block::Kind::text) {
            if (pending < 0)
                pending = i;
            continue;
        }
        flush(i);
        Section section;
        section.id = int(sections.size());
        section.kind = block.kind == Block::Kind::code ? Section::Kind::code : Section::Kind::table;
        section.firstBlock = firstIndex + i;
        section.blockCount = 1;
        section.language = block.language;
        section.contentHash = block.contentHash();
        sections.append(std::move(section));
    }
    // Closes a prose run left open at the end.
    flush(qsizetype(blocks.size()));
}
} // namespace

TranscriptMarkdown::Frozen TranscriptMarkdown::Frozen::closing(QList<Block> &blocks) const
{
    // Moves every section of `blocks` that can no longer change into the trail: all but a final
    // prose section, which may still grow with more text. The moved blocks leave `blocks`. When
    // nothing closes, this state is returned unchanged.
    QList<Section> added;
    appendSections(added, std::span<const Block>(blocks.constData(), blocks.size()), blockCount);
    qsizetype closedBlocks = blocks.size();
    if (!added.isEmpty() && added.last().kind == Section::Kind::prose) {
        // With blockCount 10 and the last section starting at block 14, the first 4 blocks close.
        closedBlocks = added.last().firstBlock - blockCount;
        added.removeLast();
    }
    if (added.isEmpty())
        return *this;

    QList<ClosedSection> records;
    records.reserve(added.size());
    for (Section &section : added) {
        // Ids and block indexes continue after the sections already frozen.
        section.id += int(sectionCount);
        const qsizetype first = section.firstBlock - blockCount;
        QList<Block> own;
        own.reserve(section.blockCount);
        for (qsizetype i = first; i < first + section.blockCount; ++i)
            own.append(std::move(blocks[i]));
        records.append(ClosedSection{std::move(section), std::move(own)});
    }
    // Blocks are removed only after all closed sections have taken theirs.
    blocks.remove(0, closedBlocks);

    Frozen next;
    next.trail = trail;
    next.sectionCount = sectionCount + records.size();
    next.blockCount = blockCount + closedBlocks;
    if (!next.trail || !next.trail->tryAppend(sectionCount, std::move(records))) {
        // Another document already grew the shared trail past this one (a
        // text that went another way): this text starts a trail of its own.
        next.trail = std::make_shared<Trail>();
        // The new trail copies the frozen sections from the old trail, then adds the new ones
        // starting at index 0.
        QList<ClosedSection> all;
        all.reserve(sectionCount + records.size());
        for (qsizetype i = 0; i < sectionCount; ++i)
            all.append(trail->at(i));
        all.append(std::move(records));
        next.trail->tryAppend(0, std::move(all));
    }
    return next;
}

namespace {
quint64 nextDocumentIdentity()
{
    static std::atomic<quint64> last = 0;
    // Identities start at 1 and never repeat in a process. fetch_add is atomic, so relaxed order
    // is enough.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace

TranscriptMarkdown::TranscriptMarkdown(QList<Block> preparsedBlocks, quint64 sourceHash)
    : TranscriptMarkdown(Frozen{}, std::move(preparsedBlocks), sourceHash)
{}

TranscriptMarkdown::TranscriptMarkdown(const Frozen &frozen, QList<Block> tailBlocks, quint64 sourceHash)
    : m_trail(frozen.trail), m_frozenSections(frozen.sectionCount), m_frozenBlocks(frozen.blockCount),
      m_tailBlocks(std::move(tailBlocks)), m_sourceHash(sourceHash), m_identity(nextDocumentIdentity())
{
    // Tail sections are numbered after the frozen ones, and their firstBlock counts from the
    // frozen block count.
    appendSections(m_tailSections, std::span<const Block>(m_tailBlocks.constData(), m_tailBlocks.size()),
                   m_frozenBlocks);
    for (Section &section : m_tailSections)
        section.id += int(m_frozenSections);
}

// A copy shares the trail and copies the tail but gets a new identity. The gathered list is not
// copied; the copy builds its own on first use.
TranscriptMarkdown::TranscriptMarkdown(const TranscriptMarkdown &other)
    : m_trail(other.m_trail), m_frozenSections(other.m_frozenSections), m_frozenBlocks(other.m_frozenBlocks),
      m_tailSections(other.m_tailSections), m_tailBlocks(other.m_tailBlocks),
      m_sourceHash(other.m_sourceHash), m_identity(nextDocumentIdentity())
{}

const QList<Block> &TranscriptMarkdown::blocks() const
{
    // With nothing frozen, the tail is the whole document and no lock is needed.
    if (m_frozenSections == 0)
        return m_tailBlocks;
    QMutexLocker lock(&m_gatherLock);
    // Built once under the lock and kept, so later calls return the same list.
    if (!m_gathered) {
        QList<Block> all;
        all.reserve(m_frozenBlocks + m_tailBlocks.size());
        for (qsizetype i = 0; i < m_frozenSections; ++i)
            all.append(m_trail->at(i).blocks);
        all.append(m_tailBlocks);
        m_gathered = std::move(all);
    }
    return *m_gathered;
}

std::span<const Block> TranscriptMarkdown::blocks(const Section &section) const
{
    // Frozen sections own their blocks in the trail. Tail sections are a slice of the tail, found
    // by subtracting the frozen block count.
    if (section.id >= 0 && section.id < m_frozenSections) {
        const QList<Block> &own = m_trail->at(section.id).blocks;
        return std::span<const Block>(own.constData(), own.size());
    }
    return std::span<const Block>(m_tailBlocks.constData() + (section.firstBlock - m_frozenBlocks),
                                  section.blockCount);
}

QList<Block> TranscriptMarkdown::parseChunk(const QString &markdown, const std::atomic_bool *cancelled)
{
    QList<Block> blocks;
    parseChunk(markdown, blocks, cancelled);
    return blocks;
}

void TranscriptMarkdown::parseChunk(const QString &markdown, QList<Block> &into,
                                    const std::atomic_bool *cancelled)
{
    // A chunk cancelled before parsing adds nothing, not even the fallback.
    if (cancelled && cancelled->load())
        return;
    // The fallback is the whole chunk as one plain text block.
    const auto fallback = [&] {
        Block block;
        // A copy of its own: `markdown` may borrow its characters.
        block.text = AttributedText(QString(markdown.constData(), markdown.size()));
        block.seal();
        into.append(std::move(block));
    };
    // The chunk's UTF-8 form, in a buffer each thread keeps for the next.
    thread_local std::string utf8;
    QStringEncoder encoder(QStringEncoder::Utf8);
    // requiredSpace is an upper bound; `end` marks how much was actually written.
    utf8.resize(size_t(encoder.requiredSpace(markdown.size())));
    char *end = encoder.appendToBuffer(utf8.data(), markdown);
    detail::cmark::Document tree;
    try {
        // If parsing fails, the chunk is shown as plain text.
        tree = detail::cmark::Document::parse(utf8.data(), size_t(end - utf8.data()));
    } catch (const detail::cmark::ParseError &) {
        fallback();
        return;
    }
    BlockWalker walker(markdown, cancelled, into);
    walker.walk(tree.root());
    // A chunk that yields no blocks, for example one of blank lines, still shows as plain text
    // unless the walk stopped for cancellation.
    if (walker.count() == 0 && !walker.stopped())
        fallback();
}

void TranscriptMarkdown::store(const TranscriptMarkdownPtr &document, const QString &text)
{
    // Cost is three times the UTF-8 length, so a 1,000-byte text costs 3,000. A null document is
    // not stored.
    if (document)
        documentCache().insert(text, document, 3 * utf8Length(text));
}

TranscriptMarkdownPtr TranscriptMarkdown::cached(const QString &text)
{
    // A miss returns null.
    return documentCache().object(text).value_or(nullptr);
}

TranscriptMarkdown::CacheScope::CacheScope() : m_cache(g_documents) {}

TranscriptMarkdown::CacheScope::~CacheScope() = default;

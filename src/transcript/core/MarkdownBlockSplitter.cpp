/*
 * Cuts a text into lines at every newline character and walks them once, keeping a buffer of lines
 * that is emitted as a chunk whenever a block boundary is met: a blank line, a heading (which
 * becomes a chunk of its own), the start or end of a table, or the opening or closing line of a
 * code fence. A Splitter holds that buffer, the fence or table it is inside and where the buffered
 * chunk started, and appends each chunk and its start to the caller's lists. nextNewline and
 * countFeeds look at eight UTF-16 units at a time where SSE2 is available, with a scalar loop for
 * the rest.
 */
#include "transcript/core/MarkdownBlockSplitter.h"

#include "transcript/core/FastContentHash.h"
#include "transcript/core/TranscriptMarkdown.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MarkdownBlockSplitter {
namespace {

bool isBlank(QStringView line)
{
    for (const QChar c : line) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

bool isWhiteOrNewline(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace() && !isNewlineCharacter(c.unicode()))
            return false;
    }
    return true;
}

QString joined(const QList<QStringView> &lines)
{
    // One unit per line is added for the line feed between lines; this is one more than the result
    // needs and only sizes the reservation.
    qsizetype size = 0;
    for (const QStringView line : lines)
        size += line.size() + 1;
    QString result;
    result.reserve(size);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            result.append(u'\n');
        result.append(lines[i]);
    }
    return result;
}

bool isHeading(QStringView stripped)
{
    qsizetype run = 0;
    while (run < stripped.size() && stripped[run] == u'#')
        ++run;
    // Between one and six '#' followed by the end of the line, a space or a tab: "##" and "##
    // Title" are headings, "#######" and "#tag" are not.
    if (run < 1 || run > 6)
        return false;
    return run == stripped.size() || stripped[run] == u' ' || stripped[run] == u'\t';
}

// The opening line of the fence being read: a closing line needs the same character at least
// `length` times, and `info` becomes the language of an open-code hint.
struct Fence
{
    QChar character;
    qsizetype length = 0;
    QString info;
};

class Splitter final
{
public:
    Splitter(QList<Chunk> &chunks, QList<ChunkStart> *starts, bool hashed, bool borrowed)
        : m_chunks(chunks), m_starts(starts), m_hashed(hashed), m_borrowed(borrowed)
    {}

    void run(QStringView text, qsizetype *lastLine)
    {
        QList<qsizetype> offsets;
        const QList<QStringView> all = lines(text, &offsets);
        if (lastLine)
            *lastLine = all.size() - 1;
        // A guess of one chunk per three lines, or four for texts under twelve lines; it only
        // spares the list from regrowing.
        m_chunks.reserve(all.size() < 12 ? 4 : all.size() / 3);
        // appendLine reads each buffered line's offset through this pointer, which refers to a
        // list local to this call.
        m_offsets = &offsets;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QStringView line = all[i];
            qsizetype indent = 0;
            // Only spaces count as indent; four or more keep a line out of the fence and heading
            // tests, so it just joins the buffer.
            while (indent < line.size() && line[indent] == u' ')
                ++indent;
            const QStringView stripped = line.mid(indent);

            // Inside a fence every line joins the chunk until a closing line ends it as a closed
            // standard chunk; m_code gathers the body only for the open-code hint in case the text
            // ends first.
            if (m_fence) {
                if (closesFence(indent, stripped)) {
                    appendLine(line, i);
                    appendChunk(rawOf(m_buffer), Hint::standard(), true);
                    m_buffer.clear();
                    m_code.clear();
                    m_fence.reset();
                } else {
                    appendLine(line, i);
                    m_code.append(line);
                }
                continue;
            }
            if (indent < 4 && !stripped.isEmpty() && (stripped[0] == u'`' || stripped[0] == u'~')) {
                const QChar fc = stripped[0];
                qsizetype run = 0;
                while (run < stripped.size() && stripped[run] == fc)
                    ++run;
                const QStringView rest = stripped.mid(run);
                // Three or more of the same character open a fence, but a backtick fence whose
                // info text holds a backtick is not one: "```a`b" is not taken as a fence while
                // "~~~ a`b" is.
                if (run >= 3 && (fc == u'~' || !rest.contains(u'`'))) {
                    // What was buffered before the fence ends here, closed, since no later line
                    // can join it.
                    flush(true);
                    appendLine(line, i);
                    m_code.clear();
                    m_table = false;
                    m_fence = Fence{fc, run, rest.trimmed().toString()};
                    continue;
                }
            }
            if (isBlank(line)) {
                flush(true);
                m_table = false;
                continue;
            }
            if (m_table) {
                // Rows join the table while they hold a '|'; the first one that doesn't ends the
                // table and is then treated as a line after a boundary.
                if (line.contains(u'|')) {
                    appendLine(line, i);
                    continue;
                }
                flush(true);
                if (indent < 4) {
                    headingTest(line, stripped, i, all.size());
                } else {
                    appendLine(line, i);
                    m_table = false;
                }
                continue;
            }
            // A line with a '|' followed by a delimiter row starts a table chunk; since this reads
            // the next line, a header row that is the text's last line is not yet a table.
            if (i + 1 < all.size() && line.contains(u'|') && isTableSeparator(all[i + 1])) {
                flush(true);
                appendLine(line, i);
                m_table = true;
                continue;
            }
            if (indent < 4) {
                headingTest(line, stripped, i, all.size());
            } else {
                appendLine(line, i);
                m_table = false;
            }
        }
        if (m_fence) {
            // A fence still open at the end of the text becomes an open-code chunk that is not
            // closed, its raw text a joined copy, with the info text and body lines as its hint.
            appendChunk(joined(m_buffer), Hint::openCode(m_fence->info, joined(m_code)), false);
            m_buffer.clear();
        } else {
            // The last buffer is not closed: more text could still join it.
            flush(false);
        }
    }

private:
    bool closesFence(qsizetype indent, QStringView stripped) const
    {
        if (indent >= 4)
            return false;
        qsizetype run = 0;
        while (run < stripped.size() && stripped[run] == m_fence->character)
            ++run;
        if (run < m_fence->length)
            return false;
        return isBlank(stripped.mid(run));
    }

    void headingTest(QStringView line, QStringView stripped, qsizetype i, qsizetype count)
    {
        if (isHeading(stripped)) {
            flush(true);
            appendLine(line, i);
            // A heading is a chunk of its own, closed only when another line follows; as the
            // text's last line it may still grow, as "# Ti" can become "# Title".
            flush(i + 1 < count);
        } else {
            appendLine(line, i);
        }
        m_table = false;
    }

    void appendLine(QStringView line, qsizetype i)
    {
        // The chunk starts at its first buffered line: that line's offset from `lines` and its
        // index.
        if (m_buffer.isEmpty())
            m_bufferStart = ChunkStart{m_offsets->at(i), i};
        m_buffer.append(line);
    }

    void flush(bool closed)
    {
        if (m_buffer.isEmpty())
            return;
        QString raw = rawOf(m_buffer);
        m_buffer.clear();
        // A buffer made only of whitespace, such as lines of space characters other than space and
        // tab that isBlank does not call blank, gives no chunk and no start, so starts stay
        // aligned with chunks.
        if (isWhiteOrNewline(raw))
            return;
        appendChunk(std::move(raw), Hint::standard(), closed);
    }

    // The lines joined by line feeds; when borrowing, the stretch of the
    // text itself if that is what they are.
    QString rawOf(const QList<QStringView> &lines) const
    {
        // Borrowing needs each next line to begin right after a single line feed ending the one
        // before: "a\nb" is borrowed, while lines parted by CR LF or another newline are joined
        // into a copy.
        if (m_borrowed) {
            const char16_t *begin = lines.first().utf16();
            const char16_t *end = begin + lines.first().size();
            bool contiguous = true;
            for (qsizetype i = 1; i < lines.size() && contiguous; ++i) {
                contiguous = *end == u'\n' && lines[i].utf16() == end + 1;
                end = lines[i].utf16() + lines[i].size();
            }
            if (contiguous)
                return QString::fromRawData(reinterpret_cast<const QChar *>(begin), end - begin);
        }
        return joined(lines);
    }

    void appendChunk(QString raw, Hint hint, bool closed)
    {
        // Callers that read no hashes skip hashing and get 0.
        const quint64 hash = m_hashed ? FastContentHash::hash(raw) : 0;
        m_chunks.append(Chunk{std::move(raw), std::move(hint), closed, hash});
        // Each start is appended with its chunk, so starts[i] belongs to chunks[i].
        if (m_starts)
            m_starts->append(m_bufferStart);
    }

    QList<Chunk> &m_chunks;
    QList<ChunkStart> *m_starts;
    const QList<qsizetype> *m_offsets = nullptr;
    QList<QStringView> m_buffer;
    QList<QStringView> m_code;
    ChunkStart m_bufferStart;
    std::optional<Fence> m_fence;
    bool m_table = false;
    bool m_hashed = true;
    bool m_borrowed = false;
};
} // namespace

namespace {
// The index of the first newline character at or after `i` (n when none).
// Lines average a few dozen characters, so eight code units are looked at
// together: those of 0x0D and below, U+0085, U+2028 and U+2029 are the only
// ones that can start a newline.
inline qsizetype nextNewline(const char16_t *data, qsizetype i, qsizetype n)
{
#if defined(__SSE2__)
    const __m128i thirteen = _mm_set1_epi16(0x0d);
    const __m128i nel = _mm_set1_epi16(0x85);
    const __m128i lineSeparator = _mm_set1_epi16(0x2028);
    const __m128i paragraphSeparator = _mm_set1_epi16(0x2029);
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        // A unit of 0x0D or below saturates to zero.
        const __m128i candidates = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(units, thirteen), _mm_setzero_si128()),
                         _mm_cmpeq_epi16(units, nel)),
            _mm_or_si128(_mm_cmpeq_epi16(units, lineSeparator), _mm_cmpeq_epi16(units, paragraphSeparator)));
        int mask = _mm_movemask_epi8(candidates);
        while (mask != 0) {
            // Each unit sets two mask bits, so the lowest set bit halved gives its index: a
            // candidate at unit 3 sets bits 6 and 7, and at is i + 3.
            const qsizetype at = i + std::countr_zero(unsigned(mask)) / 2;
            // The range test only narrows the search, so each candidate is confirmed here; a
            // rejected one has both its bits cleared and the next candidate is tried.
            if (isNewlineCharacter(data[at]))
                return at;
            mask &= mask - 1;
            mask &= mask - 1; // both bytes of the unit
        }
    }
#endif
    for (; i < n; ++i) {
        if (isNewlineCharacter(data[i]))
            return i;
    }
    return n;
}

// The line feeds among `data[0, n)`, eight code units at a time.
inline qsizetype countFeeds(const char16_t *data, qsizetype n)
{
    qsizetype count = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi16(u'\n');
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        // A matching unit sets two mask bits, hence the halving.
        count += std::popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(units, feed)))) / 2;
    }
#endif
    for (; i < n; ++i)
        count += data[i] == u'\n' ? 1 : 0;
    return count;
}
} // namespace

QList<QStringView> lines(QStringView text, QList<qsizetype> *starts)
{
    QList<QStringView> result;
    if (text.isEmpty())
        return result;
    qsizetype begin = 0;
    const qsizetype n = text.size();
    const char16_t *data = text.utf16();
    // Room for every line of a text broken at line feeds, so that the lists
    // do not grow step by step.
    const qsizetype feeds = countFeeds(data, n);
    // Only line feeds are counted, so a text broken by other newlines may outgrow this
    // reservation; it only sizes the lists.
    result.reserve(feeds + 1);
    if (starts)
        starts->reserve(starts->size() + feeds + 1);
    for (qsizetype i = nextNewline(data, 0, n); i < n; i = nextNewline(data, i + 1, n)) {
        result.append(text.mid(begin, i - begin));
        if (starts)
            starts->append(begin);
        // CR LF is one break: the LF is skipped so it does not yield an extra empty line.
        if (data[i] == u'\r' && i + 1 < n && data[i + 1] == u'\n')
            ++i;
        begin = i + 1;
    }
    // The text after the last break is always a line, empty when the text ends with a newline: "a"
    // plus a line feed gives "a" and an empty line.
    result.append(text.mid(begin));
    if (starts)
        starts->append(begin);
    return result;
}

bool isTableSeparator(QStringView line)
{
    qsizetype from = 0;
    qsizetype to = line.size();
    const auto horizontalSpace = [](QChar c) {
        // Unicode space separators are trimmed from the ends too, but inside the row only spaces
        // and tabs are allowed.
        return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space;
    };
    while (from < to && horizontalSpace(line[from]))
        ++from;
    while (to > from && horizontalSpace(line[to - 1]))
        --to;
    const QStringView trimmed = line.mid(from, to - from);
    bool dash = false;
    bool pipe = false;
    for (const QChar c : trimmed) {
        if (c == u'-')
            dash = true;
        else if (c == u'|')
            pipe = true;
        else if (c != u':' && c != u' ' && c != u'\t')
            return false;
    }
    // Both a dash and a pipe are needed: "|---|:--:|" is a delimiter row, "---" and "| : |" are
    // not.
    return dash && pipe;
}

QList<Chunk> split(QStringView text)
{
    return split(text, nullptr, nullptr);
}

QList<Chunk> split(QStringView text, QList<ChunkStart> *starts, qsizetype *lastLine, bool hashed,
                   bool borrowed)
{
    QList<Chunk> chunks;
    if (text.isEmpty()) {
        // An empty text has no lines, so its last line is -1, which tells it apart from a one-line
        // text.
        if (lastLine)
            *lastLine = -1;
        return chunks;
    }
    Splitter(chunks, starts, hashed, borrowed).run(text, lastLine);
    return chunks;
}
} // namespace MarkdownBlockSplitter

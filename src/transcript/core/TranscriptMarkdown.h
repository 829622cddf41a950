#pragma once

#include "platform/SharedInstance.h"
#include "transcript/core/AttributedText.h"
#include "transcript/core/detail/SectionTrail.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <algorithm>
#include <atomic>
#include <compare>
#include <iterator>
#include <memory>
#include <optional>
#include <span>

class TranscriptMarkdown;
// Parsed documents are immutable and shared freely between threads.
using TranscriptMarkdownPtr = std::shared_ptr<const TranscriptMarkdown>;

// The parsed form of one Markdown text: its blocks (text, code, table) in text
// order and the display sections that group them.
class TranscriptMarkdown final
{
public:
    struct Block
    {
        enum class Kind
        {
            text,
            code,
            table
        };
        static inline const QString taskDone = QStringLiteral("\u2611");
        static inline const QString taskOpen = QStringLiteral("\u2610");

        qint64 id = 0;
        Kind kind = Kind::text;
        QString language; // of a code block; empty when the fence named none
        // The inline content of a text block; the code of a code block as the
        // parser gives it; empty for a table.
        AttributedText text;
        // The lines as written: filled for code blocks and tables only.
        QString source;
        // The list marker: "•", "<ordinal>.", taskOpen or taskDone; empty
        // elsewhere and on a further paragraph of the same item.
        QString prefix;
        std::optional<int> heading;
        int depth = 0;
        bool quote = false;
        // Table rows, the header row first; a row may be shorter than another.
        QList<QList<AttributedText>> rows;

        QString plain() const { return text.string(); }
        // `plain` without its trailing newline characters.
        QString plainCode() const;
        // `text` without its trailing newline characters.
        AttributedText codeText() const;
        // Cells joined by tabs, rows by line feeds; nothing escaped.
        QString tsv() const;
        // Every cell quoted (inner quotes doubled), cells joined by commas,
        // rows by CR LF, none after the last row.
        QString csv() const;

        // FastContentHash of `plain` (of `tsv` for a table), taken once when
        // the parser seals the block and computed on demand otherwise.
        quint64 contentHash() const;
        void seal();
        // Seals with the hash the caller already took of the same content.
        void seal(quint64 knownHash);

        bool operator==(const Block &other) const;

    private:
        quint64 m_sealedHash = 0;
        bool m_sealed = false;
    };

    struct Section
    {
        enum class Kind
        {
            prose,
            code,
            table
        };
        int id = 0;
        Kind kind = Kind::prose;
        // The blocks of the section: a run of text blocks for prose, the one
        // block of a code or table section.
        qsizetype firstBlock = 0;
        qsizetype blockCount = 0;
        QString language; // of a code section
        quint64 contentHash = 0;
        bool operator==(const Section &) const = default;
    };

    // A closed section of a growing text with its blocks.
    struct ClosedSection
    {
        Section section;
        QList<Block> blocks;
    };
    using Trail = detail::SectionTrail<ClosedSection>;

    // The sections of a growing text that no appended text can change, with
    // their blocks: shared by every document parsed from the text, so that a
    // document of a long streamed reply copies none of its closed sections.
    struct Frozen
    {
        std::shared_ptr<Trail> trail;
        qsizetype sectionCount = 0;
        qsizetype blockCount = 0;

        // This part followed by the closed sections of `blocks`, the blocks
        // that come right after it (their ids already counted from
        // blockCount). `blocks` keeps what stays open: a last run of text
        // blocks, which later text may extend.
        Frozen closing(QList<Block> &blocks) const;
    };

    // The sections of one document in text order, read in place: the closed
    // sections from the storage the document shares, then its own. Valid as
    // long as the document; its iterators hold their own copy of the view.
    class Sections final
    {
        struct Source
        {
            static inline const QList<Section> none;
            const Trail *trail = nullptr;
            qsizetype frozen = 0;
            const QList<Section> *own = &none;

            const Section &at(qsizetype i) const
            {
                return i < frozen ? trail->at(i).section : own->at(i - frozen);
            }
        };

    public:
        class const_iterator final
        {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = Section;
            using difference_type = qsizetype;
            using pointer = const Section *;
            using reference = const Section &;

            const_iterator() = default;
            const_iterator(Source source, qsizetype index) : m_source(source), m_index(index) {}
            reference operator*() const { return m_source.at(m_index); }
            pointer operator->() const { return &m_source.at(m_index); }
            reference operator[](difference_type n) const { return m_source.at(m_index + n); }
            const_iterator &operator++() { return ++m_index, *this; }
            const_iterator operator++(int) { return {m_source, m_index++}; }
            const_iterator &operator--() { return --m_index, *this; }
            const_iterator operator--(int) { return {m_source, m_index--}; }
            const_iterator &operator+=(difference_type n) { return m_index += n, *this; }
            const_iterator &operator-=(difference_type n) { return m_index -= n, *this; }
            friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
            friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
            friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
            friend difference_type operator-(const const_iterator &a, const const_iterator &b)
            {
                return a.m_index - b.m_index;
            }
            friend bool operator==(const const_iterator &a, const const_iterator &b)
            {
                return a.m_index == b.m_index;
            }
            friend auto operator<=>(const const_iterator &a, const const_iterator &b)
            {
                return a.m_index <=> b.m_index;
            }

        private:
            Source m_source;
            qsizetype m_index = 0;
        };
        using iterator = const_iterator;
        using value_type = Section;

        Sections() = default;
        Sections(const Trail *trail, qsizetype frozen, const QList<Section> *own)
            : m_source{trail, frozen, own}
        {}
        qsizetype size() const { return m_source.frozen + m_source.own->size(); }
        qsizetype count() const { return size(); }
        bool isEmpty() const { return size() == 0; }
        bool empty() const { return isEmpty(); }
        const Section &at(qsizetype i) const { return m_source.at(i); }
        const Section &operator[](qsizetype i) const { return at(i); }
        const Section &first() const { return at(0); }
        const Section &last() const { return at(size() - 1); }
        const_iterator begin() const { return {m_source, 0}; }
        const_iterator end() const { return {m_source, size()}; }
        QList<Section> toList() const { return {begin(), end()}; }
        friend bool operator==(const Sections &a, const Sections &b)
        {
            return std::equal(a.begin(), a.end(), b.begin(), b.end());
        }

    private:
        Source m_source;
    };

    // Keeps the blocks and the source hash and builds the sections.
    TranscriptMarkdown(QList<Block> preparsedBlocks, quint64 sourceHash);
    // The frozen sections of a growing text followed by `tailBlocks`.
    TranscriptMarkdown(const Frozen &frozen, QList<Block> tailBlocks, quint64 sourceHash);
    // Parses `source` as a finished text (through the chunk cache); does not
    // touch the document cache.
    explicit TranscriptMarkdown(const QString &source);
    TranscriptMarkdown(const TranscriptMarkdown &other);
    TranscriptMarkdown &operator=(const TranscriptMarkdown &) = delete;

    // Every block in text order (gathered on first use when part of the
    // document is shared with other documents of the same text).
    const QList<Block> &blocks() const;
    // A view that lives as long as this document; nothing is copied.
    Sections sections() const { return {m_trail.get(), m_frozenSections, &m_tailSections}; }
    quint64 sourceHash() const { return m_sourceHash; }
    // A number no other document of this process has had or will have, a
    // copy included. Memory of a document is keyed by it, never by its
    // address, which a document made after this one is freed may reuse.
    quint64 identity() const { return m_identity; }
    // The blocks of a section, in the order of blocks().
    std::span<const Block> blocks(const Section &section) const;
    const Block &block(const Section &section) const { return blocks(section).front(); }

    // Parses one chunk of Markdown into blocks. Stops early, returning what
    // it built, once `cancelled` is set (an empty list when it already is).
    static QList<Block> parseChunk(const QString &markdown, const std::atomic_bool *cancelled = nullptr);
    // As above, appending the blocks to `into` (their ids still count from 0).
    static void parseChunk(const QString &markdown, QList<Block> &into, const std::atomic_bool *cancelled);

    // The process-wide document cache, keyed by the whole text (or that of
    // the innermost CacheScope alive).
    static void store(const TranscriptMarkdownPtr &document, const QString &text);
    static TranscriptMarkdownPtr cached(const QString &text);

    struct DocumentCache;
    // Makes an empty document cache the one store() and cached() use for as
    // long as it lives, and puts back the one before when it ends: what runs
    // in the scope parses cold and leaves the process's cache as it was.
    // Make and end it while no other thread parses.
    class CacheScope final
    {
    public:
        CacheScope();
        ~CacheScope();

    private:
        FreshInstance<DocumentCache> m_cache;
    };

    // The synchronous document of a text, or nothing when it is too long to
    // parse on the calling thread (see IncrementalMarkdownCache).
    static TranscriptMarkdownPtr document(const QString &text, bool streaming);

    // Pre-parses the long texts among `texts` (over 6000 UTF-8 bytes, not
    // cached yet) side by side and stores their documents; returns when all
    // are done. Each distinct text is parsed once.
    static void prepare(const QStringList &texts, const std::atomic_bool *cancelled = nullptr);

    static constexpr qsizetype cacheCountLimit = 400;
    static constexpr qint64 cacheCostLimit = 8 * 1024 * 1024;

private:
    // The first m_frozenSections sections and their blocks are in the
    // trail; the others in m_tailSections and m_tailBlocks, which starts at
    // block m_frozenBlocks.
    std::shared_ptr<const Trail> m_trail;
    qsizetype m_frozenSections = 0;
    qsizetype m_frozenBlocks = 0;
    QList<Section> m_tailSections;
    QList<Block> m_tailBlocks;
    quint64 m_sourceHash = 0;
    quint64 m_identity;
    mutable QMutex m_gatherLock;
    mutable std::optional<QList<Block>> m_gathered;
};

// The prose fingerprint of a run of text blocks: the content hash of prose
// sections and a key of the composed-prose cache.
quint64 proseFingerprint(std::span<const TranscriptMarkdown::Block> blocks);

// The number of UTF-8 bytes of a text, without building them.
qsizetype utf8Length(QStringView text);

// Whether `c` starts a newline: U+000A to U+000D, U+0085, U+2028, U+2029.
constexpr bool isNewlineCharacter(char16_t c)
{
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

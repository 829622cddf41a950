#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Cuts a Markdown text into chunks at block boundaries with one cheap pass
// over its lines, so that a growing text is parsed again only from its last
// chunk. Each chunk is parsed as a Markdown document of its own.
namespace MarkdownBlockSplitter {

struct Hint
{
    enum class Kind
    {
        standard, // any chunk but an unfinished fence (a closed fence too)
        openCode, // a code fence not closed yet
    };
    Kind kind = Kind::standard;
    QString language; // of an open fence: its info text, trimmed
    QString body;     // of an open fence: the lines after the opening line

    static Hint standard() { return {}; }
    static Hint openCode(QString language, QString body)
    {
        return {Kind::openCode, std::move(language), std::move(body)};
    }
    bool operator==(const Hint &) const = default;
};

struct Chunk
{
    QString raw; // the chunk's lines joined by line feeds
    Hint hint;
    // True when a later line ended the chunk or it ends itself (a closed
    // fence); false for the chunk the end of the text cut off. Appending to
    // a text leaves the chunks that no longer depend on its last two lines
    // unchanged.
    bool isClosed = false;
    quint64 hash = 0; // FastContentHash of raw; 0 when split without hashes
    bool operator==(const Chunk &) const = default;
};

// Where a chunk starts in the text that was split.
struct ChunkStart
{
    qsizetype offset = 0; // UTF-16 offset of its first line
    qsizetype line = 0;   // index of its first line
};

QList<Chunk> split(QStringView text);
// As split(), also telling where each chunk starts and the index of the
// text's last line (-1 for an empty text). `hashed` false leaves every
// chunk's hash 0, for a caller that reads none of them. `borrowed` lets the
// raw text of a standard chunk whose lines are one stretch of `text` joined
// by line feeds refer to those characters instead of copying them: such a
// chunk is valid only while `text` is, and whatever keeps its raw text must
// copy it.
QList<Chunk> split(QStringView text, QList<ChunkStart> *starts, qsizetype *lastLine, bool hashed = true,
                   bool borrowed = false);

// A delimiter row of a table: after trimming horizontal space, it holds a
// "-" and a "|" and nothing but "|", "-", ":", spaces and tabs.
bool isTableSeparator(QStringView line);

// The text's lines: cut at every newline character (CR LF counts as one),
// empty lines kept; an empty text has none.
QList<QStringView> lines(QStringView text, QList<qsizetype> *starts = nullptr);
} // namespace MarkdownBlockSplitter

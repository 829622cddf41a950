#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A place in the text between two characters: a 0-based line and a column
// counted in UTF-16 units of the line as drawn (a carriage return before the
// line feed is not drawn, so no column lies after it).
struct SourcePosition
{
    qsizetype line = 0;
    qsizetype column = 0;
    auto operator<=>(const SourcePosition &) const = default;
};

// The lines of a text file's prefix, kept as the bytes read: only where each
// line starts is found up front, a line is decoded when it is asked for, so
// opening a big file costs one pass over its bytes whatever its line count.
// Decoding line by line gives what decoding the whole prefix and splitting
// it at line feeds gives (a line feed never sits inside a UTF-8 sequence):
// bad or cut sequences become replacement characters.
class SourceLines final
{
public:
    // No bytes: one empty line, as splitting empty text gives.
    SourceLines();
    // `tail` lines follow the bytes' last line (e.g. a notice).
    explicit SourceLines(QByteArray utf8, QStringList tail = {});
    static SourceLines fromList(const QStringList &lines);

    qsizetype size() const { return m_starts.size() + m_tail.size(); }
    bool isEmpty() const { return size() == 0; }
    // The line at a 0-based index as stored (a carriage return stays), empty
    // outside the lines.
    QString at(qsizetype index) const;
    QString last() const { return at(size() - 1); }
    QStringList toList() const;
    // Every line joined by line feeds: the whole text.
    QString joined() const;
    // A line as drawn: as stored, less a carriage return at its end.
    QString drawn(qsizetype index) const;
    // The same position inside the text: a line within the lines, a column
    // within that line as drawn; before the first line is the start, after
    // the last line the end. Decodes that one line only.
    SourcePosition clamped(SourcePosition position) const;
    // The text between two positions, in either order, as the file has it:
    // lines joined by line feeds, a carriage return kept where the stretch
    // goes past it. Decodes only the lines of the stretch.
    QString between(SourcePosition from, SourcePosition to) const;
    // The end of the last line.
    SourcePosition end() const;

private:
    QByteArray m_bytes;
    QList<qsizetype> m_starts;
    QStringList m_tail;
};

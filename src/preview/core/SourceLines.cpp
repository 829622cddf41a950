#include "preview/core/SourceLines.h"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

SourceLines::SourceLines() : m_starts{0} {}

SourceLines::SourceLines(QByteArray utf8, QStringList tail)
    : m_bytes(std::move(utf8)), m_tail(std::move(tail))
{
    const char *data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    m_starts.reserve(size / 48 + 1);
    m_starts.append(0);
    qsizetype at = 0;
#if defined(__SSE2__)
    // Sixteen bytes compared at once: a line of source is a few dozen bytes,
    // where a search call per line costs more than the search.
    const __m128i feed = _mm_set1_epi8('\n');
    for (; at + 16 <= size; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        auto found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feed)));
        while (found) {
            m_starts.append(at + std::countr_zero(found) + 1);
            found &= found - 1;
        }
    }
#endif
    for (; at < size; ++at)
        if (data[at] == '\n')
            m_starts.append(at + 1);
}

SourceLines SourceLines::fromList(const QStringList &lines)
{
    if (lines.isEmpty()) {
        SourceLines none;
        none.m_starts.clear();
        return none;
    }
    SourceLines out(lines.first().toUtf8(), lines.mid(1));
    // A first line holding a line feed would split: keep it whole.
    out.m_starts = {0};
    return out;
}

QString SourceLines::at(qsizetype index) const
{
    if (index < 0 || index >= size())
        return {};
    if (index >= m_starts.size())
        return m_tail.at(index - m_starts.size());
    const qsizetype start = m_starts.at(index);
    const qsizetype end = index + 1 < m_starts.size() ? m_starts.at(index + 1) - 1 : m_bytes.size();
    return QString::fromUtf8(m_bytes.constData() + start, end - start);
}

QStringList SourceLines::toList() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

QString SourceLines::joined() const
{
    if (m_starts.isEmpty())
        return m_tail.join(u'\n');
    QString out = QString::fromUtf8(m_bytes);
    for (const QString &line : m_tail)
        out += u'\n' + line;
    return out;
}

QString SourceLines::drawn(qsizetype index) const
{
    QString text = at(index);
    if (text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

SourcePosition SourceLines::clamped(SourcePosition position) const
{
    // Before the first line is the text's start, after the last its end.
    if (isEmpty() || position.line < 0)
        return {};
    if (position.line >= size())
        return end();
    position.column = qBound<qsizetype>(0, position.column, drawn(position.line).size());
    return position;
}

SourcePosition SourceLines::end() const
{
    if (isEmpty())
        return {};
    return {size() - 1, drawn(size() - 1).size()};
}

QString SourceLines::between(SourcePosition from, SourcePosition to) const
{
    from = clamped(from);
    to = clamped(to);
    if (to < from)
        std::swap(from, to);
    if (from.line == to.line)
        return drawn(from.line).mid(from.column, to.column - from.column);
    // The first line from its column to its end as stored, the lines between
    // whole, the last one up to its column.
    QString out = at(from.line).mid(from.column);
    for (qsizetype line = from.line + 1; line < to.line; ++line)
        out += u'\n' + at(line);
    out += u'\n' + drawn(to.line).left(to.column);
    return out;
}

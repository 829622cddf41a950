#include "preview/core/SourceLines.h"

#include <cstring>

SourceLines::SourceLines() : m_starts{0} {}

SourceLines::SourceLines(QByteArray utf8, QStringList tail)
    : m_bytes(std::move(utf8)), m_tail(std::move(tail))
{
    const char *data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    m_starts.reserve(size / 64 + 1);
    m_starts.append(0);
    for (const char *at = data; at < data + size;) {
        const void *feed = std::memchr(at, '\n', size_t(data + size - at));
        if (!feed)
            break;
        at = static_cast<const char *>(feed) + 1;
        m_starts.append(at - data);
    }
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

#include "transcript/core/AttributedText.h"

#include <vector>

namespace {
// The one plain run of a text of `length` characters. Most texts of a parsed
// reply (paragraphs, list items, table cells, code) carry no attributes, and
// a list of their own for each would be allocated and freed by the thousand:
// the lists of the shorter lengths are made once per thread and shared (a
// text that changes its runs detaches from them as from any shared list).
QList<TextRun> plainRuns(qsizetype length)
{
    constexpr qsizetype sharedLengths = 1024;
    if (length >= sharedLengths)
        return {TextRun{0, length, {}, {}, {}}};
    thread_local std::vector<QList<TextRun>> shared(sharedLengths);
    QList<TextRun> &runs = shared[std::size_t(length)];
    if (runs.isEmpty())
        runs.append(TextRun{0, length, {}, {}, {}});
    return runs;
}
} // namespace

AttributedText::AttributedText(QString plain) : m_string(std::move(plain))
{
    if (!m_string.isEmpty())
        m_runs = plainRuns(m_string.size());
}

void AttributedText::append(QStringView text, const TextRun &style)
{
    if (text.isEmpty())
        return;
    if (!m_runs.isEmpty() && m_runs.last().sameAttributes(style)) {
        m_runs.last().length += text.size();
    } else {
        TextRun run = style;
        run.start = m_string.size();
        run.length = text.size();
        m_runs.append(std::move(run));
    }
    m_string.append(text);
}

AttributedText AttributedText::left(qsizetype length) const
{
    if (length >= m_string.size())
        return *this;
    AttributedText result;
    if (length <= 0)
        return result;
    result.m_string = m_string.left(length);
    for (const TextRun &run : m_runs) {
        if (run.start >= length)
            break;
        TextRun cut = run;
        cut.length = std::min(run.start + run.length, length) - run.start;
        result.m_runs.append(std::move(cut));
    }
    return result;
}

AttributedText AttributedText::removedFirst(qsizetype count) const
{
    if (count <= 0)
        return *this;
    AttributedText result;
    if (count >= m_string.size())
        return result;
    result.m_string = m_string.mid(count);
    for (const TextRun &run : m_runs) {
        const qsizetype end = run.start + run.length;
        if (end <= count)
            continue;
        TextRun cut = run;
        cut.start = std::max(run.start, count) - count;
        cut.length = end - count - cut.start;
        result.m_runs.append(std::move(cut));
    }
    return result;
}

AttributedText AttributedText::fromParts(QString text, QList<TextRun> runs)
{
    AttributedText result;
    result.m_string = std::move(text);
    result.m_runs = std::move(runs);
    return result;
}

#include "transcript/core/AttributedText.h"

AttributedText::AttributedText(QString plain) : m_string(std::move(plain))
{
    if (!m_string.isEmpty())
        m_runs.append(TextRun{0, m_string.size(), {}, {}, {}});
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

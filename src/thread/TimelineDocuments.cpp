#include "thread/TimelineDocuments.h"

#include "transcript/IncrementalMarkdownCache.h"

TranscriptMarkdownPtr TimelineDocuments::document(const QString &turnID, const QString &content)
{
    Entry &entry = m_entries[turnID];
    if (entry.build != m_build) {
        entry.build = m_build;
        ++m_usedThisBuild;
    }
    // Texts are shared copies of the transcript's, so an unchanged text
    // compares by its data pointer before any character is read.
    if (entry.document && (entry.text.constData() == content.constData() || entry.text == content))
        return entry.document;
    TranscriptMarkdownPtr parsed = TranscriptMarkdown::document(content, false);
    if (!parsed)
        parsed = IncrementalMarkdownCache::parse(content, false);
    entry.text = content;
    entry.document = parsed;
    return parsed;
}

void TimelineDocuments::endBuild()
{
    if (m_usedThisBuild != m_entries.size())
        m_entries.removeIf([this](const auto &item) { return item.value().build != m_build; });
    ++m_build;
    m_usedThisBuild = 0;
}

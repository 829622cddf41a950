#include "rounds/core/TimelineDocuments.h"

#include "transcript/core/IncrementalMarkdownCache.h"

TimelineDocuments::Entry &TimelineDocuments::use(const QString &turnID)
{
    Entry &entry = m_entries[turnID];
    if (entry.build != m_build) {
        entry.build = m_build;
        ++m_usedThisBuild;
    }
    return entry;
}

TranscriptMarkdownPtr TimelineDocuments::document(const QString &turnID, const QString &content)
{
    Entry &entry = use(turnID);
    // Texts are shared copies of the transcript's, so an unchanged text
    // compares by its data pointer before any character is read. A document
    // parsed while the text streamed is not taken for the finished text.
    if (entry.document && !entry.lineage &&
        (entry.text.constData() == content.constData() || entry.text == content))
        return entry.document;
    TranscriptMarkdownPtr parsed = TranscriptMarkdown::document(content, false);
    if (!parsed)
        parsed = IncrementalMarkdownCache::parse(content, false);
    entry.text = content;
    entry.document = parsed;
    entry.lineage.reset();
    return parsed;
}

TranscriptMarkdownPtr TimelineDocuments::streamed(const QString &turnID, const QString &content,
                                                  quint64 lineage)
{
    Entry &entry = use(turnID);
    TranscriptMarkdownPtr parsed;
    if (entry.document && entry.lineage == lineage && content.size() >= entry.text.size()) {
        if (content.size() == entry.text.size())
            return entry.document; // the same text, by the source's word
        parsed = IncrementalMarkdownCache::parseAppended(content, entry.document);
    } else {
        parsed = TranscriptMarkdown::document(content, true);
        if (!parsed)
            parsed = IncrementalMarkdownCache::parse(content, true);
    }
    entry.text = content;
    entry.document = parsed;
    entry.lineage = lineage;
    return parsed;
}

void TimelineDocuments::endBuild()
{
    if (m_usedThisBuild != m_entries.size())
        m_entries.removeIf([this](const auto &item) { return item.value().build != m_build; });
    ++m_build;
    m_usedThisBuild = 0;
}

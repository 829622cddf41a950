#pragma once

#include "transcript/core/TranscriptMarkdown.h"

#include <QHash>
#include <QString>
#include <optional>

// The parsed messages of one open conversation, kept by turn for as long as
// the turn is drawn. The shared Markdown caches hold a few hundred documents
// for the whole application; a long conversation has more messages than
// that, and without this memo every redraw would parse most of them again.
// Main thread only; owned by whoever builds the conversation's rows.
class TimelineDocuments final
{
public:
    // The document of a finished message, parsed once per text of the turn.
    TranscriptMarkdownPtr document(const QString &turnID, const QString &content);
    // The document of a reply still streaming. `lineage` is the source's
    // word (StreamingTextPacer::lineage) that a text of an unchanged lineage
    // begins with the turn's last streamed text: the reply is then parsed
    // from there on, without comparing the text again.
    TranscriptMarkdownPtr streamed(const QString &turnID, const QString &content, quint64 lineage);
    // Forgets the turns that the last build did not use.
    void endBuild();
    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry
    {
        QString text;
        TranscriptMarkdownPtr document;
        quint64 build = 0;              // the last build that used it
        std::optional<quint64> lineage; // of a streamed text
    };
    Entry &use(const QString &turnID);

    QHash<QString, Entry> m_entries;
    quint64 m_build = 1;
    qsizetype m_usedThisBuild = 0;
};

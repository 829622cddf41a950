/*
 * Holds the inspector's shown snapshot for the active conversation, and a parked copy while the
 * inspector is hidden. report either applies a snapshot through the setters or parks it.
 * flushPendingIfNeeded applies the parked one once the inspector shows, and reset rebinds the
 * store to a new conversation and clears both.
 */
#include "window/core/InspectorStore.h"

InspectorStore::InspectorStore(QObject *parent)
    : QObject(parent)
{
}

void InspectorStore::setTranscript(std::optional<Transcript> transcript)
{
    // Transcripts and jobs always notify: comparing them costs more than a redraw.
    m_transcript = std::move(transcript);
    emit transcriptChanged();
}

void InspectorStore::setEditor(std::optional<EditorSession> editor)
{
    // Editor, progress and quote emit only on a real change; each new quote gets a fresh id, so it
    // always differs from the last.
    if (editor == m_editor)
        return;
    m_editor = std::move(editor);
    emit editorChanged();
}

void InspectorStore::setJob(std::optional<Job> job)
{
    m_job = std::move(job);
    emit jobChanged();
}

void InspectorStore::setProgress(std::optional<RunProgress> progress)
{
    if (progress == m_progress)
        return;
    m_progress = std::move(progress);
    emit progressChanged();
}

void InspectorStore::setQuote(std::optional<ReadingQuote> quote)
{
    if (quote == m_quote)
        return;
    m_quote = std::move(quote);
    emit quoteChanged();
}

void InspectorStore::reset(const std::optional<QString> &sessionID, const std::optional<EditorSession> &editor)
{
    m_activeSessionID = sessionID;
    // The parked snapshot is dropped along with the shown one, and the quote is left untouched.
    m_pending.reset();
    setTranscript(std::nullopt);
    setJob(std::nullopt);
    setProgress(std::nullopt);
    setEditor(editor);
}

void InspectorStore::flushPendingIfNeeded(const std::optional<QString> &sessionID)
{
    if (!m_pending || !sessionID || m_pending->sessionID != *sessionID)
        return;
    // The snapshot is taken out and pending is cleared before the setters emit, so slots reacting
    // to them see nothing parked.
    Snapshot parked = std::move(*m_pending);
    m_pending.reset();
    setTranscript(std::move(parked.transcript));
    setEditor(std::move(parked.editor));
    setJob(std::move(parked.job));
    setProgress(std::move(parked.progress));
}

void InspectorStore::report(const QString &sessionID, bool inspectorVisible,
                                   std::optional<Transcript> transcript, std::optional<EditorSession> editor,
                                   std::optional<Job> job, std::optional<RunProgress> progress)
{
    // Reports for another conversation are dropped; when no conversation is active, the first
    // report binds the store.
    if (m_activeSessionID && *m_activeSessionID != sessionID)
        return;
    m_activeSessionID = sessionID;
    if (inspectorVisible) {
        m_pending.reset();
        setTranscript(std::move(transcript));
        setEditor(std::move(editor));
        setJob(std::move(job));
        setProgress(std::move(progress));
    } else {
        // A hidden inspector keeps only the latest report.
        m_pending = Snapshot{sessionID, std::move(transcript), std::move(editor), std::move(job), std::move(progress)};
    }
}

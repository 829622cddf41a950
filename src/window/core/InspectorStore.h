#pragma once

#include "model/HostInfo.h"
#include "model/Job.h"
#include "model/Transcript.h"

#include <QObject>
#include <QUuid>
#include <QVariant>
#include <optional>

// A passage quoted in the run inspector; every quote is new, so quoting the
// same text twice delivers it twice.
struct ReadingQuote
{
    QUuid id = QUuid::createUuid();
    QString text;
    bool operator==(const ReadingQuote &) const = default;
};

// What the conversation pane and the run inspector pane share: the snapshots
// the conversation screen reports and the passage quoted back. While the
// inspector is hidden, snapshots park in `pending`, which nobody observes, so
// the conversation screen's reports redraw nothing. Main thread only.
class InspectorStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InspectorStore)
public:
    // The run progress belongs to the run inspector; the store carries it as
    // an opaque comparable value.
    using RunProgress = QVariant;

    struct Snapshot
    {
        QString sessionID;
        std::optional<Transcript> transcript;
        std::optional<EditorSession> editor;
        std::optional<Job> job;
        std::optional<RunProgress> progress;
    };

    explicit InspectorStore(QObject *parent = nullptr);

    const std::optional<Transcript> &transcript() const { return m_transcript; }
    const std::optional<EditorSession> &editor() const { return m_editor; }
    const std::optional<Job> &job() const { return m_job; }
    const std::optional<RunProgress> &progress() const { return m_progress; }
    const std::optional<ReadingQuote> &quote() const { return m_quote; }
    const std::optional<QString> &activeSessionID() const { return m_activeSessionID; }
    const std::optional<Snapshot> &pending() const { return m_pending; }

    void setTranscript(std::optional<Transcript> transcript);
    void setEditor(std::optional<EditorSession> editor);
    void setJob(std::optional<Job> job);
    void setProgress(std::optional<RunProgress> progress);
    void setQuote(std::optional<ReadingQuote> quote);

    // Binds the store to the newly selected conversation (or none).
    void reset(const std::optional<QString> &sessionID, const std::optional<EditorSession> &editor);
    // Shows the parked snapshot when it belongs to `sessionID`.
    void flushPendingIfNeeded(const std::optional<QString> &sessionID);
    // The conversation screen's report for the conversation `sessionID`.
    void report(const QString &sessionID, bool inspectorVisible, std::optional<Transcript> transcript,
                std::optional<EditorSession> editor, std::optional<Job> job, std::optional<RunProgress> progress);
    // The inspector's quote of a passage.
    void quoteText(const QString &text) { setQuote(ReadingQuote{QUuid::createUuid(), text}); }

signals:
    void transcriptChanged();
    void editorChanged();
    void jobChanged();
    void progressChanged();
    void quoteChanged();

private:
    std::optional<Transcript> m_transcript;
    std::optional<EditorSession> m_editor;
    std::optional<Job> m_job;
    std::optional<RunProgress> m_progress;
    std::optional<ReadingQuote> m_quote;
    std::optional<QString> m_activeSessionID;
    std::optional<Snapshot> m_pending;
};

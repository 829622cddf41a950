#pragma once

#include "model/Job.h"
#include "runs/core/RunProgress.h"
#include "rounds/core/ConversationStreamingState.h"

#include <QObject>
#include <QString>
#include <optional>

// What the last row of a conversation's timeline shows, as the thread screen
// computes it on every redraw.
struct ConversationTailStatusSnapshot
{
    std::optional<RunProgress> progress;
    std::optional<RunProgress> startingProgress; // a turn just sent, before its job is known
    std::optional<Job> visibleJob;               // the job whose outcome is shown
    bool isRunning = false;
    ConversationStreamingState::Health streamingHealth = ConversationStreamingState::Health::idle;
    bool canRetry = false;
    bool lostRunningJob = false;
    bool desktopAcceptanceEligible = false;
    std::optional<QString> missingTranscriptError;
    QString agentName = QStringLiteral("Claude");
};

// A signature of the job fields the tail shows: id, status, start and end,
// stop request, settlement, exit code, error code, error and the log's
// length in UTF-8 bytes. A live reply that grows, new approvals or a new
// revision leave it unchanged, so the tail does not redraw for them; an
// outcome that arrives after the status change does change it. Signatures
// are compared within one run only.
quint64 tailJobSignature(const std::optional<Job> &job);

// The tail status as an observable object: sync() copies a snapshot in and
// tells observers only of the fields that really changed. Main thread only.
class ConversationTailStatusState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationTailStatusState)
public:
    explicit ConversationTailStatusState(QObject *parent = nullptr);

    const std::optional<RunProgress> &progress() const { return m_progress; }
    const std::optional<RunProgress> &startingProgress() const { return m_startingProgress; }
    const std::optional<Job> &visibleJob() const { return m_visibleJob; }
    bool isRunning() const { return m_isRunning; }
    ConversationStreamingState::Health streamingHealth() const { return m_streamingHealth; }
    bool canRetry() const { return m_canRetry; }
    bool lostRunningJob() const { return m_lostRunningJob; }
    bool desktopAcceptanceEligible() const { return m_desktopAcceptanceEligible; }
    const std::optional<QString> &missingTranscriptError() const { return m_missingTranscriptError; }
    const QString &agentName() const { return m_agentName; }
    quint64 lastJobSignature() const { return m_lastJobSignature; }

    void sync(const ConversationTailStatusSnapshot &snapshot);

signals:
    void progressChanged();
    void startingProgressChanged();
    void visibleJobChanged();
    void isRunningChanged();
    void streamingHealthChanged();
    void canRetryChanged();
    void lostRunningJobChanged();
    void desktopAcceptanceEligibleChanged();
    void missingTranscriptErrorChanged();
    void agentNameChanged();

private:
    std::optional<RunProgress> m_progress;
    std::optional<RunProgress> m_startingProgress;
    std::optional<Job> m_visibleJob;
    bool m_isRunning = false;
    ConversationStreamingState::Health m_streamingHealth = ConversationStreamingState::Health::idle;
    bool m_canRetry = false;
    bool m_lostRunningJob = false;
    bool m_desktopAcceptanceEligible = false;
    std::optional<QString> m_missingTranscriptError;
    QString m_agentName = QStringLiteral("Claude");
    quint64 m_lastJobSignature = 0;
};

#pragma once

#include "conversation/core/ConversationHostPort.h"
#include "conversation/core/ConversationJobWatch.h"
#include "conversation/core/ConversationScreenState.h"
#include "conversation/core/ConversationWorkspace.h"
#include "model/Account.h"
#include "outbox/OutboxSender.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;

// What a conversation screen's sync needs of the world around it. The outbox it
// sends through is required: the application hands its own, a test one of
// its own. Every other member left empty takes the application's own (the
// host client of the screen's host) or, for the
// workspace, that of a screen outside any: always current, no account.
struct ConversationSyncEnvironment
{
    std::shared_ptr<ConversationHostPort> host;
    OutboxSender *outbox = nullptr;
    // The host client's port keeps every transcript it reads for the next
    // opening of the conversation (the application's screens do).
    bool keepsTranscripts = false;
    // Whether the screen's host and account are still the selected ones, and
    // the current account (for the engine a sent prompt counts under); the
    // screen's actions read the rest of it.
    std::shared_ptr<ConversationWorkspace> workspace;
};

// Keeps one conversation screen in step with its host: transcript reads ordered by
// read numbers and voided by generations, the periodic sync, the one writer
// of the screen's latest job, the live watch of a running job through its
// event stream (with watchdog, back-off, resume and the polling fallback),
// the host's reply to a delivered prompt, and what the screen shows about
// work in progress. Owns the screen's state. Main thread only; no widgets.
class ConversationSync final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationSync)
public:
    // How one stream attempt ended.
    using StreamEnd = ConversationJobWatch::StreamEnd;

    static constexpr double watchdogInterval = ConversationJobWatch::watchdogInterval;
    static constexpr double silenceLimit = ConversationJobWatch::silenceLimit;
    static constexpr double reopenDelay = ConversationJobWatch::reopenDelay;
    static constexpr double activitySpacing = ConversationJobWatch::activitySpacing;
    static constexpr double replySpacing = ConversationJobWatch::replySpacing;
    static constexpr double pollSpacingFast = ConversationJobWatch::pollSpacingFast;
    static constexpr double pollSpacingSlow = ConversationJobWatch::pollSpacingSlow;
    static constexpr double confirmSpacing = 2;

    // `warmCache` keeps the prepared transcripts of the last conversations
    // shown, for every screen of the application.
    ConversationSync(ConversationScreenInputs inputs, ConversationWarmCache &warmCache,
                     ConversationSyncEnvironment environment = {}, QObject *parent = nullptr);
    ~ConversationSync() override;

    ConversationScreenState &state() { return *m_state; }
    const ConversationScreenState &state() const { return *m_state; }
    ConversationHostPort &host() const { return *m_host; }
    OutboxSender &outbox() const { return *m_outbox; }
    // What the screen reads of its workspace (see the environment).
    ConversationWorkspace &workspace() const { return *m_workspace; }
    // The same, for a task that may outlive this sync.
    std::shared_ptr<ConversationWorkspace> workspaceHeld() const { return m_workspace; }

    // ---- the screen's long-running work
    // Shown: the periodic sync runs (keyed by the window's active state), the
    // watch follows `watchKey`, delivered prompts are taken in.
    void start();
    // Gone: every loop is cancelled and a sync wait ends.
    void stop();
    bool started() const { return m_started; }
    // `watchID` + "#" + the network epoch, or none.
    std::optional<QString> watchKey() const;
    // Another conversation in this screen: every read still running for the
    // old one is dropped (generation), and nothing of it stays on screen
    // (transcript, tag, job, queue, live reply). Then syncs the new one.
    void changeConversation(ConversationScreenInputs inputs);

    // ---- transcript sync
    QCoro::Task<> refresh();
    QCoro::Task<> refreshTranscriptOnly();
    QCoro::Task<PreparedTranscriptBundle> prepareTranscriptOffMain(Transcript transcript, bool runningNewest);
    void show(const Transcript &transcript, const PreparedTranscriptBundle &prepared,
              const std::optional<QString> &revision, int read);

    // ---- periodic sync
    // The wait before the next periodic read.
    static double periodicInterval(bool active, const std::optional<Job> &latestJob, bool hasEditor);
    // Runs until `token` is cancelled (or the window is not active at its
    // start, or the conversation is still being started).
    QCoro::Task<> periodicSyncLoop(std::shared_ptr<CancelToken> token);

    // ---- the one writer of the latest job
    void apply(std::optional<Job> job);

    // ---- job watch and event stream, run by the job watch
    QCoro::Task<> watchJobLoop(std::shared_ptr<CancelToken> token);
    QCoro::Task<StreamEnd> streamJob(QString id, std::shared_ptr<CancelToken> token);
    QCoro::Task<bool> pollJobOnce(QString id, qint64 revision, std::shared_ptr<CancelToken> token);
    void applyDelivery();

    // ---- running-job status
    std::optional<QString> watchID() const;
    std::optional<Job> visibleJob() const;
    QList<OutboxSender::Item> pendingHere() const;

    // The workspace's selected host and current account are still this
    // screen's host and its conversation's account. While they are not, the
    // sync does not read, the job watch does not start, and sends and stops
    // do nothing.
    bool isCurrent() const;

    // The live reply a job shows on this screen, none once the transcript
    // holds its final text.
    static std::optional<Job::LiveReply> shownLiveReply(const std::optional<Job> &job,
                                                        const std::optional<Transcript> &transcript);

signals:
    // A transcript read's result went on screen (its read number).
    void transcriptShown(int read);
    // One round of the periodic sync ended (for observers and tests).
    void periodicRound(int tick);
    // A stream attempt ended.
    void streamEnded(ConversationSync::StreamEnd end);
    // A prompt of this conversation in the outbox changed (recorded, staged,
    // settled, taken in, taken back or gone); prompts of other conversations
    // never tell this screen.
    void pendingChanged();

private:
    double uptime() const;
    void updateWatch();
    void restartPeriodic();
    void takeDeliveryIfNew();
    // Follows the outbox's prompts of the conversation shown now.
    void watchOutbox();
    void outboxChanged();
    std::unique_ptr<ConversationScreenState> m_state;
    // The environment's own host port, kept for every conversation shown.
    const bool m_hostGiven = false;
    const bool m_keepsTranscripts = false;
    std::shared_ptr<ConversationWorkspace> m_workspace;
    // After the state: it goes first, and its tasks see that it is gone.
    std::unique_ptr<ConversationJobWatch> m_jobWatch;
    std::shared_ptr<ConversationHostPort> m_host;
    OutboxSender *m_outbox = nullptr;
    bool m_started = false;
    std::optional<QString> m_watchKey;
    std::shared_ptr<CancelToken> m_watchToken;
    std::shared_ptr<CancelToken> m_periodicToken;
    std::optional<bool> m_periodicActive;
    std::optional<QString> m_lastDelivery;
    QPointer<OutboxSender> m_watchedOutbox;
    int m_outboxWatch = 0;
    QList<QMetaObject::Connection> m_connections;
};

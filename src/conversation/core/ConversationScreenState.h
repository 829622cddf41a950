#pragma once

#include "library/core/BatchSelection.h"
#include "host-client/HostClient.h"
#include "model/Conversation.h"
#include "model/Job.h"
#include "model/QueuedMessage.h"
#include "model/ReadingResource.h"
#include "model/SavedHost.h"
#include "model/Transcript.h"
#include "rounds/core/PreparedTranscript.h"
#include "rounds/core/ReadingRound.h"
#include "rounds/core/TaskPlan.h"
#include "transcript/core/ReaderActions.h"
#include "library/core/LibraryChoice.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class ActivityOpenState;
class HapticOperation;
class HostSyncFeedback;
class NetworkPath;
class RelayTransport;
class ConversationComposerStore;
class ConversationScrollController;
class ConversationStreamingState;
class ConversationWarmCache;
struct RunProgress;

#include "conversation/core/HapticTaskObserver.h"

// The counters that order the overlapping transcript reads of one screen and
// remember what the transcript on screen records. Mutated by the sync code
// without redrawing anything.
struct ConversationSyncBookkeeping
{
    // Reads started; each read takes the next number.
    int transcriptReads = 0;
    // The number of the newest read whose result is on screen.
    int shownTranscriptRead = 0;
    // Bumped by every full refresh, by a taken delivery, by a send-now result
    // and by a change of conversation: transcript work started under an
    // older generation applies nothing.
    int generation = 0;
    // Uptime at which a send began to wait for its first streamed reply.
    std::optional<double> awaitingFirstReply;
    // Uptime of the last transcript read (start of a transcript-only read,
    // end of a full refresh that found the transcript new or unchanged).
    double lastTranscriptRefresh = -std::numeric_limits<double>::infinity();
    QSet<QString> recordedRequests; // lower case
    int userTurnCount = 0;
    std::optional<Transcript::Turn> lastUserTurn;
    // Uptime at which an "activity" event last caused a transcript read.
    double lastActivityRefresh = -std::numeric_limits<double>::infinity();

    // The warm bundle's view of the transcript, read counters at 0.
    static ConversationSyncBookkeeping seeded(const PreparedTranscriptBundle &bundle);
};

// A send-now that needs the running round stopped first: the queued message
// and the job that runs.
struct ConversationStopAndSend
{
    QueuedMessage message;
    Job job;
    // Job records have no equality of their own: the same job at the same
    // revision is the same confirmation.
    bool operator==(const ConversationStopAndSend &other) const
    {
        return message == other.message && job.id == other.job.id && job.revision == other.job.revision;
    }
};

// A seamless handoff while it settles: the target's name, the phase, when it
// began and whether the conversation is long.
struct ConversationHandingOff
{
    enum class Phase
    {
        exporting,
        waiting
    };
    QString target;
    Phase phase = Phase::exporting;
    QDateTime startedAt;
    bool longConversation = false;
    bool operator==(const ConversationHandingOff &) const = default;
};

// What a conversation screen is given. The callbacks are the owner's (the main
// window, the library); each may be empty.
struct ConversationScreenInputs
{
    Conversation session;
    SavedHost host;
    bool archived = false;
    std::function<void()> onShowSidebar;
    std::function<void()> onAccounts;
    std::function<void(const BatchSessionScope &)> onManageSessions;
    // Shows the window's run inspector; without it the screen opens its own.
    std::function<void()> onShowInspector;
    std::function<void(const std::optional<Transcript> &, const std::optional<EditorSession> &,
                       const std::optional<Job> &, const std::optional<RunProgress> &)>
        onSnapshot;
    // What opens an address outside the application (mail and phone links,
    // a page the reader opens in the browser). Empty: nothing opens.
    ReaderActions::Opener openWithSystem;
    // The machine's network path, which the live reply's stream follows
    // while the screen is shown; none: the stream hears of no change.
    NetworkPath *networkPath = nullptr;
    // The relay transport the screen's client reaches a relayed host through.
    std::shared_ptr<RelayTransport> relay;
};

// Everything the screen of one conversation keeps, observable, widget-free.
// One object per screen; the per-conversation objects (scroll, streaming, composer,
// activity, sync feedback) are created with it and live as long as it does.
// Construction looks the conversation up in the warm cache it is given (the
// application keeps one for all its screens) and starts from the prepared
// transcript found there. Every setter stores and
// notifies only when the value really changes; each group of values that the
// screen shows together has one change signal, so a part of the screen
// listens to what it shows and nothing else. Main thread only.
class ConversationScreenState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationScreenState)
public:
    ConversationScreenState(ConversationScreenInputs inputs, ConversationWarmCache &warmCache, QObject *parent = nullptr);
    ~ConversationScreenState() override;

    // ---- inputs
    const Conversation &session() const { return m_inputs.session; }
    const SavedHost &host() const { return m_inputs.host; }
    bool archived() const { return m_inputs.archived; }
    const HostClient &client() const { return m_client; }
    const ConversationScreenInputs &inputs() const { return m_inputs; }
    // A later construction for the same conversation: only the inputs
    // change (title, editor flags, callbacks).
    void updateInputs(ConversationScreenInputs inputs);
    // The warm-cache key of this screen's conversation, and the cache.
    QString warmKey() const;
    ConversationWarmCache &warmCache() const { return m_warmCache; }
    // "reading.position." + host context + "." + conversation id.
    QString savedRoundKey() const;
    // The key the composer store is bound under (host context, account and
    // conversation).
    QString composerKey() const;

    // ---- whether the window is active (the scene phase): on the desktop,
    // in front of the user, i.e. shown and not minimised, with or without
    // the keyboard focus
    bool sceneActive() const { return m_sceneActive; }
    void setSceneActive(bool active);

    // ---- transcript (signal transcriptChanged)
    const std::optional<Transcript> &transcript() const { return m_transcript; }
    const QList<ReadingRound> &rounds() const { return m_rounds; }
    const QList<PreparedRound> &preparedRounds() const { return m_preparedRounds; }
    const TaskPlan &taskPlan() const { return m_taskPlan; }
    const std::optional<QString> &etag() const { return m_etag; }
    // Puts one prepared transcript on screen at once (one notification).
    void setTranscript(std::optional<Transcript> transcript, const PreparedTranscriptBundle &bundle,
                       std::optional<QString> etag);
    // The conversation changed under this screen: nothing of the old one
    // stays (transcript, rounds, plan, tag).
    void clearTranscript();
    const std::optional<QString> &planSuppressedForRound() const { return m_planSuppressedForRound; }
    void setPlanSuppressedForRound(const std::optional<QString> &round);
    int scrollGeneration() const { return m_scrollGeneration; }
    void bumpScrollGeneration();

    // ---- job and host state (signal jobChanged unless said otherwise)
    const std::optional<Job> &latestJob() const { return m_latestJob; }
    // Only the job application writes it.
    void setLatestJob(std::optional<Job> job);
    const std::optional<EditorSession> &editor() const { return m_editor; }
    void setEditor(std::optional<EditorSession> editor);
    const QList<QueuedMessage> &queued() const { return m_queued; } // signal queueChanged
    void setQueued(QList<QueuedMessage> queued);
    HapticTaskObserver &hapticTasks() { return m_hapticTasks; }
    const std::optional<QString> &dismissedJobID() const { return m_dismissedJobID; }
    void setDismissedJobID(const std::optional<QString> &id);
    const std::optional<QDateTime> &confirmedAt() const { return m_confirmedAt; }
    void setConfirmedAt(const std::optional<QDateTime> &at);
    const std::optional<QDateTime> &lastJobChange() const { return m_lastJobChange; }
    void setLastJobChange(const std::optional<QDateTime> &at);
    const std::optional<QDateTime> &lastTextChange() const { return m_lastTextChange; }
    void setLastTextChange(const std::optional<QDateTime> &at);
    bool disconnected() const { return m_disconnected; } // signal disconnectedChanged
    void setDisconnected(bool value);
    bool lostRunningJob() const { return m_lostRunningJob; }
    void setLostRunningJob(bool value);

    // ---- sheets, panels, alerts and the export (signal sheetsChanged unless
    // said otherwise)
    bool showsBypassWarning() const { return m_showsBypassWarning; }
    void setShowsBypassWarning(bool value);
    bool bypassAcknowledged() const { return m_bypassAcknowledged; }
    void setBypassAcknowledged(bool value);
    const std::optional<QString> &bypassDelivery() const { return m_bypassDelivery; }
    void setBypassDelivery(const std::optional<QString> &value);
    bool showsGitHub() const { return m_showsGitHub; }
    void setShowsGitHub(bool value);
    bool showsRecovery() const { return m_showsRecovery; }
    void setShowsRecovery(bool value);
    const std::optional<LibraryChoice> &libraryChoice() const { return m_libraryChoice; }
    void setLibraryChoice(const std::optional<LibraryChoice> &value);
    bool showsHandoff() const { return m_showsHandoff; }
    void setShowsHandoff(bool value);
    bool showsHandoffExport() const { return m_showsHandoffExport; }
    void setShowsHandoffExport(bool value);
    const std::optional<QString> &handoffUpToTurnId() const { return m_handoffUpToTurnId; }
    void setHandoffUpToTurnId(const std::optional<QString> &value);
    // Shown in the composer, not as a sheet (signal handingOffChanged).
    const std::optional<ConversationHandingOff> &handingOff() const { return m_handingOff; }
    void setHandingOff(const std::optional<ConversationHandingOff> &value);
    bool showsAcceptance() const { return m_showsAcceptance; }
    void setShowsAcceptance(bool value);
    const std::optional<QString> &acceptanceJobID() const { return m_acceptanceJobID; }
    void setAcceptanceJobID(const std::optional<QString> &value);
    bool showingReopenWarning() const { return m_showingReopenWarning; }
    void setShowingReopenWarning(bool value);
    const std::optional<ReadingResource> &resource() const { return m_resource; }
    void setResource(const std::optional<ReadingResource> &value);
    // The passage open in the reading sheet (its text; the sheet keys it by
    // a fresh identity each time it is set).
    const std::optional<QString> &passage() const { return m_passage; }
    const QUuid &passageID() const { return m_passageID; }
    void setPassage(const std::optional<QString> &text);
    bool readingDemo() const { return m_readingDemo; }
    void setReadingDemo(bool value);
    bool localInspector() const { return m_localInspector; }
    void setLocalInspector(bool value);

    // The confirmation of a send-now that stops the running round first.
    const std::optional<ConversationStopAndSend> &stopAndSend() const { return m_stopAndSend; }
    void setStopAndSend(const std::optional<ConversationStopAndSend> &value);
    const QString &exportText() const { return m_exportText; }
    void setExportText(const QString &value);
    bool exporting() const { return m_exporting; }
    void setExporting(bool value);
    // The feedback of a running export; held, not observed.
    std::shared_ptr<HapticOperation> exportFeedback;

    // ---- a send or a stop in progress (signal operationsChanged)
    bool busy() const { return m_busy; }
    void setBusy(bool value);
    const std::optional<QString> &stoppingJobID() const { return m_stoppingJobID; }
    void setStoppingJobID(const std::optional<QString> &value);
    // An uncertain round being acknowledged (signal acknowledgingChanged).
    bool acknowledging() const { return m_acknowledging; }
    void setAcknowledging(bool value);

    // ---- the queue tray's own state (signal queueTrayChanged)
    bool queueCollapsed() const { return m_queueCollapsed; }
    void setQueueCollapsed(bool value);
    bool queueShowsAll() const { return m_queueShowsAll; }
    void setQueueShowsAll(bool value);
    bool queueBusy() const { return m_queueBusy; }
    void setQueueBusy(bool value);
    const std::optional<QString> &sendingNowID() const { return m_sendingNowID; }
    void setSendingNowID(const std::optional<QString> &value);

    // ---- reading layout (signal readingChanged)
    const std::optional<QString> &focusRound() const { return m_focusRound; }
    void setFocusRound(const std::optional<QString> &value);
    const QSet<QString> &collapsedRounds() const { return m_collapsedRounds; }
    void setCollapsedRounds(const QSet<QString> &value);

    // ---- per-conversation objects
    ConversationScrollController &scrollController() const { return *m_scrollController; }
    ConversationStreamingState &streamingState() const { return *m_streamingState; }
    ConversationComposerStore &composerStore() const { return *m_composerStore; }
    ActivityOpenState &activityOpen() const { return *m_activityOpen; }
    HostSyncFeedback &syncFeedback() const { return *m_syncFeedback; }
    ConversationSyncBookkeeping &sync() { return m_sync; }
    const ConversationSyncBookkeeping &sync() const { return m_sync; }

    // Whether construction found the conversation in the warm cache.
    bool openedWarm() const { return m_openedWarm; }

signals:
    void inputsChanged();
    void sceneActiveChanged();
    void transcriptChanged();
    void scrollGenerationChanged();
    void jobChanged();
    void editorChanged();
    void queueChanged();
    void sheetsChanged();
    void handingOffChanged();
    void operationsChanged(); // busy, stoppingJobID
    void acknowledgingChanged();
    void queueTrayChanged();
    void readingChanged();
    void connectionChanged(); // confirmedAt, lostRunningJob, progress clocks
    void disconnectedChanged();

private:
    template <class T> bool assign(T &member, const T &value, void (ConversationScreenState::*signal)());
    void warmStart();
    void bindComposer();

    ConversationScreenInputs m_inputs;
    ConversationWarmCache &m_warmCache;
    HostClient m_client;
    bool m_sceneActive = true;

    std::optional<Transcript> m_transcript;
    QList<ReadingRound> m_rounds;
    QList<PreparedRound> m_preparedRounds;
    TaskPlan m_taskPlan;
    std::optional<QString> m_planSuppressedForRound;
    std::optional<QString> m_etag;
    int m_scrollGeneration = 0;

    std::optional<Job> m_latestJob;
    std::optional<EditorSession> m_editor;
    QList<QueuedMessage> m_queued;
    HapticTaskObserver m_hapticTasks;
    std::optional<QString> m_dismissedJobID;
    std::optional<QDateTime> m_confirmedAt;
    std::optional<QDateTime> m_lastJobChange;
    std::optional<QDateTime> m_lastTextChange;
    bool m_disconnected = false;
    bool m_lostRunningJob = false;

    bool m_showsBypassWarning = false;
    bool m_bypassAcknowledged = false;
    std::optional<QString> m_bypassDelivery;
    bool m_showsGitHub = false;
    bool m_showsRecovery = false;
    std::optional<LibraryChoice> m_libraryChoice;
    bool m_showsHandoff = false;
    bool m_showsHandoffExport = false;
    std::optional<QString> m_handoffUpToTurnId;
    std::optional<ConversationHandingOff> m_handingOff;
    bool m_showsAcceptance = false;
    std::optional<QString> m_acceptanceJobID;
    bool m_showingReopenWarning = false;
    std::optional<ReadingResource> m_resource;
    std::optional<QString> m_passage;
    QUuid m_passageID;
    bool m_readingDemo = false;
    bool m_localInspector = false;

    bool m_busy = false;
    std::optional<QString> m_stoppingJobID;
    bool m_acknowledging = false;
    bool m_queueCollapsed = false;
    bool m_queueShowsAll = false;
    bool m_queueBusy = false;
    std::optional<QString> m_sendingNowID;
    std::optional<ConversationStopAndSend> m_stopAndSend;
    QString m_exportText;
    bool m_exporting = false;

    std::optional<QString> m_focusRound;
    QSet<QString> m_collapsedRounds;

    std::unique_ptr<ConversationScrollController> m_scrollController;
    std::unique_ptr<ConversationStreamingState> m_streamingState;
    std::unique_ptr<ConversationComposerStore> m_composerStore;
    std::unique_ptr<ActivityOpenState> m_activityOpen;
    std::unique_ptr<HostSyncFeedback> m_syncFeedback;
    ConversationSyncBookkeeping m_sync;
    bool m_openedWarm = false;
};

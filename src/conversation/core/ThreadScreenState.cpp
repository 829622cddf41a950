/*
 * Holds the thread screen's state as a QObject, each part set through a setter that emits a group
 * signal. The state covers the transcript with its prepared rounds, plan and etag, the latest job,
 * the queue, connection times, sheet flags and busy flags. Most setters go through assign, which
 * writes and emits only when the value differs. setTranscript, clearTranscript, setLatestJob and
 * bumpScrollGeneration always emit. setResource and setPassage emit unless both the old and new
 * values are empty. The constructor builds the host client from the inputs, binds the composer
 * store to this conversation's key and tries a warm start from ThreadWarmCache. updateInputs
 * rebuilds the client and binds the composer again.
 */
#include "conversation/core/ThreadScreenState.h"

#include "conversation/core/ThreadComposerStore.h"
#include "outbox/HapticOperation.h"
#include "runs/core/RunProgress.h"
#include "thread/core/ActivityOpenState.h"
#include "thread/core/ThreadScrollController.h"
#include "thread/core/ThreadStreamingState.h"
#include "transcript/core/SmoothTelemetry.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/ThreadWarmCache.h"

#include <any>

ThreadSyncBookkeeping ThreadSyncBookkeeping::seeded(const PreparedTranscriptBundle &bundle)
{
    // Only the bookkeeping a prepared bundle carries is copied; every other field keeps its
    // default.
    ThreadSyncBookkeeping sync;
    sync.recordedRequests = bundle.recordedRequests;
    sync.userTurnCount = bundle.userTurnCount;
    sync.lastUserTurn = bundle.lastUserTurn;
    return sync;
}

ThreadScreenState::ThreadScreenState(ThreadScreenInputs inputs, ThreadWarmCache &warmCache, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_warmCache(warmCache),
      m_client(m_inputs.host.pairing, m_inputs.relay),
      m_scrollController(std::make_unique<ThreadScrollController>()),
      m_streamingState(
          std::make_unique<ThreadStreamingState>(ThreadStreamingState::RandomUnit{}, m_inputs.networkPath)),
      m_composerStore(std::make_unique<ThreadComposerStore>()),
      m_activityOpen(std::make_unique<ActivityOpenState>()),
      m_syncFeedback(std::make_unique<HostSyncFeedback>())
{
    // The desktop application's own bridge is not an editor of the
    // conversation on the Mac: the screen learns it from the job list.
    if (m_inputs.session.editor && !m_inputs.session.editor->isDesktop())
        m_editor = *m_inputs.session.editor;
    // Neither bindComposer nor warmStart emits a signal; a warm hit only fills members and sets
    // m_openedWarm.
    bindComposer();
    warmStart();
}

ThreadScreenState::~ThreadScreenState() = default;

QString ThreadScreenState::warmKey() const
{
    // The archived flag is part of the key, so archived and live views of one session are cached
    // apart.
    return ThreadWarmCache::key(m_client.localScope(), m_inputs.session.accountId, m_inputs.session.id,
                                m_inputs.archived);
}

QString ThreadScreenState::savedRoundKey() const
{
    // For example, context "c1" and session "s9" give "reading.position.c1.s9".
    return QStringLiteral("reading.position.") + m_inputs.host.contextID() + QLatin1Char('.') +
           m_inputs.session.id;
}

void ThreadScreenState::warmStart()
{
    const std::optional<ThreadWarmCache::Entry> entry = m_warmCache.lookup(warmKey());
    // The cache holds std::any. A pointer any_cast yields null for a value of another type, which
    // then counts as a cold miss, just like a missing entry.
    const Transcript *transcript = entry ? std::any_cast<Transcript>(&entry->transcript) : nullptr;
    const PreparedTranscriptBundle *bundle =
        entry ? std::any_cast<PreparedTranscriptBundle>(&entry->bundle) : nullptr;
    // Both parts must be present and of the expected types; otherwise nothing changes and a cold
    // miss is reported.
    if (!transcript || !bundle) {
        SmoothTelemetry::emitEvent(SmoothTelemetry::sessionOpenColdMiss);
        return;
    }
    m_transcript = *transcript;
    m_rounds = bundle->rounds;
    m_preparedRounds = bundle->prepared;
    m_taskPlan = bundle->plan;
    m_etag = entry->etag;
    // The bookkeeping is seeded from the same bundle, so turn counts match the cached transcript.
    m_sync = ThreadSyncBookkeeping::seeded(*bundle);
    m_openedWarm = true;
    SmoothTelemetry::emitEvent(SmoothTelemetry::sessionOpenWarmHit);
}

void ThreadScreenState::updateInputs(ThreadScreenInputs inputs)
{
    m_inputs = std::move(inputs);
    // Pairing or relay may have changed, so the client is rebuilt. The composer is bound again to
    // the conversation key the new inputs give.
    m_client = HostClient(m_inputs.host.pairing, m_inputs.relay);
    bindComposer();
    emit inputsChanged();
}

QString ThreadScreenState::composerKey() const
{
    return ThreadComposerStore::conversationKey(m_inputs.host.contextID(), m_inputs.session.accountId,
                                                m_inputs.session.id);
}

void ThreadScreenState::bindComposer()
{
    // A message taken back for this conversation while no screen showed it
    // comes into the draft now.
    m_composerStore->bind(composerKey());
}

// Compares with operator== and writes and signals only on a change. For example, setBusy(true)
// twice emits operationsChanged once, and the second call returns false.
template <class T>
bool ThreadScreenState::assign(T &member, const T &value, void (ThreadScreenState::*signal)())
{
    if (member == value)
        return false;
    member = value;
    emit(this->*signal)();
    return true;
}

void ThreadScreenState::setSceneActive(bool active)
{
    assign(m_sceneActive, active, &ThreadScreenState::sceneActiveChanged);
}

// Transcript, rounds, prepared rounds, plan and etag are replaced together, and the signal fires
// even for identical values. Sync bookkeeping is left as it is.
void ThreadScreenState::setTranscript(std::optional<Transcript> transcript,
                                      const PreparedTranscriptBundle &bundle, std::optional<QString> etag)
{
    m_transcript = std::move(transcript);
    m_rounds = bundle.rounds;
    m_preparedRounds = bundle.prepared;
    m_taskPlan = bundle.plan;
    m_etag = std::move(etag);
    emit transcriptChanged();
}

void ThreadScreenState::clearTranscript()
{
    // Clears the same fields setTranscript writes; m_sync is not reset.
    m_transcript.reset();
    m_rounds.clear();
    m_preparedRounds.clear();
    m_taskPlan = TaskPlan();
    m_etag.reset();
    emit transcriptChanged();
}

void ThreadScreenState::setPlanSuppressedForRound(const std::optional<QString> &round)
{
    // Uses transcriptChanged, so listeners re-read the transcript when the suppressed round
    // changes.
    assign(m_planSuppressedForRound, round, &ThreadScreenState::transcriptChanged);
}

void ThreadScreenState::bumpScrollGeneration()
{
    // Increments on every call, so each call is a new generation even when nothing else changed.
    ++m_scrollGeneration;
    emit scrollGenerationChanged();
}

void ThreadScreenState::setLatestJob(std::optional<Job> job)
{
    // Records of a job have no equality: every application notifies.
    m_latestJob = std::move(job);
    emit jobChanged();
}

void ThreadScreenState::setEditor(std::optional<EditorSession> editor)
{
    assign(m_editor, editor, &ThreadScreenState::editorChanged);
}

void ThreadScreenState::setQueued(QList<QueuedMessage> queued)
{
    assign(m_queued, queued, &ThreadScreenState::queueChanged);
}

void ThreadScreenState::setDismissedJobID(const std::optional<QString> &id)
{
    assign(m_dismissedJobID, id, &ThreadScreenState::jobChanged);
}

void ThreadScreenState::setConfirmedAt(const std::optional<QDateTime> &at)
{
    assign(m_confirmedAt, at, &ThreadScreenState::connectionChanged);
}

void ThreadScreenState::setLastJobChange(const std::optional<QDateTime> &at)
{
    assign(m_lastJobChange, at, &ThreadScreenState::connectionChanged);
}

void ThreadScreenState::setLastTextChange(const std::optional<QDateTime> &at)
{
    assign(m_lastTextChange, at, &ThreadScreenState::connectionChanged);
}

void ThreadScreenState::setDisconnected(bool value)
{
    assign(m_disconnected, value, &ThreadScreenState::disconnectedChanged);
}

void ThreadScreenState::setLostRunningJob(bool value)
{
    assign(m_lostRunningJob, value, &ThreadScreenState::connectionChanged);
}

// Each line below defines a setter that goes through assign and emits sheetsChanged.
#define VR_SHEET_SETTER(Name, member, Type)                                                                  \
    void ThreadScreenState::set##Name(Type value)                                                            \
    {                                                                                                        \
        assign(member, value, &ThreadScreenState::sheetsChanged);                                            \
    }
VR_SHEET_SETTER(ShowsBypassWarning, m_showsBypassWarning, bool)
VR_SHEET_SETTER(BypassAcknowledged, m_bypassAcknowledged, bool)
VR_SHEET_SETTER(BypassDelivery, m_bypassDelivery, const std::optional<QString> &)
VR_SHEET_SETTER(ShowsGitHub, m_showsGitHub, bool)
VR_SHEET_SETTER(ShowsRecovery, m_showsRecovery, bool)
VR_SHEET_SETTER(LibraryChoice, m_libraryChoice, const std::optional<LibraryChoice> &)
VR_SHEET_SETTER(ShowsUnionHandoff, m_showsUnionHandoff, bool)
VR_SHEET_SETTER(ShowsUnionExport, m_showsUnionExport, bool)
VR_SHEET_SETTER(UnionUpToTurnId, m_unionUpToTurnId, const std::optional<QString> &)
VR_SHEET_SETTER(ShowsAcceptance, m_showsAcceptance, bool)
VR_SHEET_SETTER(AcceptanceJobID, m_acceptanceJobID, const std::optional<QString> &)
VR_SHEET_SETTER(ShowingReopenWarning, m_showingReopenWarning, bool)
VR_SHEET_SETTER(ReadingDemo, m_readingDemo, bool)
VR_SHEET_SETTER(LocalInspector, m_localInspector, bool)
VR_SHEET_SETTER(StopAndSend, m_stopAndSend, const std::optional<ThreadStopAndSend> &)
VR_SHEET_SETTER(ExportText, m_exportText, const QString &)
VR_SHEET_SETTER(Exporting, m_exporting, bool)
#undef VR_SHEET_SETTER

void ThreadScreenState::setHandingOff(const std::optional<ThreadHandingOff> &value)
{
    assign(m_handingOff, value, &ThreadScreenState::handingOffChanged);
}

void ThreadScreenState::setResource(const std::optional<ReadingResource> &value)
{
    // Each resource is a fresh identity: setting one always presents it.
    if (!value && !m_resource)
        return;
    m_resource = value;
    emit sheetsChanged();
}

void ThreadScreenState::setPassage(const std::optional<QString> &text)
{
    if (!text && !m_passage)
        return;
    m_passage = text;
    // A fresh id per non-empty passage makes the same text set twice a new passage; clearing
    // resets the id to null.
    m_passageID = text ? QUuid::createUuid() : QUuid();
    emit sheetsChanged();
}

// Like the sheet setters, but each setter names its signal. Busy and StoppingJobID share
// operationsChanged; the queue setters share queueTrayChanged.
#define VR_GROUP_SETTER(Name, member, Type, signal)                                                          \
    void ThreadScreenState::set##Name(Type value)                                                            \
    {                                                                                                        \
        assign(member, value, &ThreadScreenState::signal);                                                   \
    }
VR_GROUP_SETTER(Busy, m_busy, bool, operationsChanged)
VR_GROUP_SETTER(StoppingJobID, m_stoppingJobID, const std::optional<QString> &, operationsChanged)
VR_GROUP_SETTER(Acknowledging, m_acknowledging, bool, acknowledgingChanged)
VR_GROUP_SETTER(QueueCollapsed, m_queueCollapsed, bool, queueTrayChanged)
VR_GROUP_SETTER(QueueShowsAll, m_queueShowsAll, bool, queueTrayChanged)
VR_GROUP_SETTER(QueueBusy, m_queueBusy, bool, queueTrayChanged)
VR_GROUP_SETTER(SendingNowID, m_sendingNowID, const std::optional<QString> &, queueTrayChanged)
#undef VR_GROUP_SETTER

void ThreadScreenState::setFocusRound(const std::optional<QString> &value)
{
    assign(m_focusRound, value, &ThreadScreenState::readingChanged);
}

void ThreadScreenState::setCollapsedRounds(const QSet<QString> &value)
{
    // The whole set is compared, so a set equal to the current one emits nothing.
    assign(m_collapsedRounds, value, &ThreadScreenState::readingChanged);
}

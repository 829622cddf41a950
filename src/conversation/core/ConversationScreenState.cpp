/*
 * Keeps one conversation screen's state and notifies the screen in groups. Construction builds the
 * client from the host pairing and relay, creates the per-conversation helpers, and binds the
 * composer to this conversation's key. It then seeds the transcript and sync counters from the
 * warm cache, but only when the entry holds both a transcript and a prepared bundle. Most setters
 * go through assign, which stores and emits only when the value differs. setLatestJob,
 * setTranscript, clearTranscript and bumpScrollGeneration emit on every call, and setResource and
 * setPassage do so unless both values are empty. updateInputs rebuilds the client and rebinds the
 * composer but keeps the transcript and all other state.
 */
#include "conversation/core/ConversationScreenState.h"

#include "compose/core/ConversationComposerStore.h"
#include "outbox/HapticOperation.h"
#include "runs/core/RunProgress.h"
#include "rounds/core/ActivityOpenState.h"
#include "rounds/core/ConversationScrollController.h"
#include "rounds/core/ConversationStreamingState.h"
#include "transcript/core/SmoothTelemetry.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/ConversationWarmCache.h"

#include <any>

// Only the transcript-derived fields come from the bundle. Read counters, generation and clocks
// keep their defaults.
ConversationSyncBookkeeping ConversationSyncBookkeeping::seeded(const PreparedTranscriptBundle &bundle)
{
    ConversationSyncBookkeeping sync;
    sync.recordedRequests = bundle.recordedRequests;
    sync.userTurnCount = bundle.userTurnCount;
    sync.lastUserTurn = bundle.lastUserTurn;
    return sync;
}

// m_client is built from m_inputs, which is declared before it and so already initialized.
ConversationScreenState::ConversationScreenState(ConversationScreenInputs inputs, ConversationWarmCache &warmCache, QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_warmCache(warmCache),
      m_client(m_inputs.host.pairing, m_inputs.relay),
      m_scrollController(std::make_unique<ConversationScrollController>()),
      m_streamingState(
          std::make_unique<ConversationStreamingState>(ConversationStreamingState::RandomUnit{}, m_inputs.networkPath)),
      m_composerStore(std::make_unique<ConversationComposerStore>()),
      m_activityOpen(std::make_unique<ActivityOpenState>()),
      m_syncFeedback(std::make_unique<HostSyncFeedback>())
{
    // The desktop application's own bridge is not an editor of the
    // conversation on the host: the screen learns it from the job list.
    if (m_inputs.session.editor && !m_inputs.session.editor->isDesktop())
        m_editor = *m_inputs.session.editor;
    bindComposer();
    // Run last, because warmKey reads the client's local scope, which is built in the initializer
    // list above.
    warmStart();
}

ConversationScreenState::~ConversationScreenState() = default;

QString ConversationScreenState::warmKey() const
{
    // The archived flag is part of the key, so archived and unarchived views of one conversation
    // have separate entries.
    return ConversationWarmCache::key(m_client.localScope(), m_inputs.session.accountId, m_inputs.session.id,
                                m_inputs.archived);
}

QString ConversationScreenState::savedRoundKey() const
{
    return QStringLiteral("reading.position.") + m_inputs.host.contextID() + QLatin1Char('.') +
           m_inputs.session.id;
}

void ConversationScreenState::warmStart()
{
    const std::optional<ConversationWarmCache::Entry> entry = m_warmCache.lookup(warmKey());
    // any_cast on a pointer yields null when the stored type differs, so an entry of the wrong
    // type counts as a miss, like no entry.
    const Transcript *transcript = entry ? std::any_cast<Transcript>(&entry->transcript) : nullptr;
    const PreparedTranscriptBundle *bundle =
        entry ? std::any_cast<PreparedTranscriptBundle>(&entry->bundle) : nullptr;
    // Both parts are required. An entry with only one of them still starts cold and records a cold
    // miss.
    if (!transcript || !bundle) {
        SmoothTelemetry::emitEvent(SmoothTelemetry::sessionOpenColdMiss);
        return;
    }
    m_transcript = *transcript;
    m_rounds = bundle->rounds;
    m_preparedRounds = bundle->prepared;
    m_taskPlan = bundle->plan;
    m_etag = entry->etag;
    // Seeded from the same bundle as the rounds, so the user-turn count and last user turn agree
    // with the transcript shown.
    m_sync = ConversationSyncBookkeeping::seeded(*bundle);
    m_openedWarm = true;
    SmoothTelemetry::emitEvent(SmoothTelemetry::sessionOpenWarmHit);
}

void ConversationScreenState::updateInputs(ConversationScreenInputs inputs)
{
    m_inputs = std::move(inputs);
    // The client is rebuilt from the new pairing and relay. The transcript, warm state and sync
    // counters stay as they are.
    m_client = HostClient(m_inputs.host.pairing, m_inputs.relay);
    // Rebound because the composer key comes from the host context, account and conversation in
    // the inputs.
    bindComposer();
    // Emitted unconditionally, even when the new inputs equal the old ones.
    emit inputsChanged();
}

QString ConversationScreenState::composerKey() const
{
    return ConversationComposerStore::conversationKey(m_inputs.host.contextID(), m_inputs.session.accountId,
                                                m_inputs.session.id);
}

void ConversationScreenState::bindComposer()
{
    // A message taken back for this conversation while no screen showed it
    // comes into the draft now.
    m_composerStore->bind(composerKey());
}

template <class T>
bool ConversationScreenState::assign(T &member, const T &value, void (ConversationScreenState::*signal)())
{
    // Relies on operator== of T. For optionals, lists and sets this compares contents, so setting
    // an equal value again emits nothing.
    if (member == value)
        return false;
    member = value;
    // The signal is a member-function pointer, so one template serves every change signal.
    emit(this->*signal)();
    return true;
}

void ConversationScreenState::setSceneActive(bool active)
{
    assign(m_sceneActive, active, &ConversationScreenState::sceneActiveChanged);
}

void ConversationScreenState::setTranscript(std::optional<Transcript> transcript,
                                      const PreparedTranscriptBundle &bundle, std::optional<QString> etag)
{
    // All parts change together under a single transcriptChanged, so a listener never sees rounds
    // from one transcript with the plan of another. The sync counters are left alone.
    m_transcript = std::move(transcript);
    m_rounds = bundle.rounds;
    m_preparedRounds = bundle.prepared;
    m_taskPlan = bundle.plan;
    m_etag = std::move(etag);
    emit transcriptChanged();
}

void ConversationScreenState::clearTranscript()
{
    // planSuppressedForRound, the scroll generation and the sync counters are not reset here.
    m_transcript.reset();
    m_rounds.clear();
    m_preparedRounds.clear();
    m_taskPlan = TaskPlan();
    m_etag.reset();
    emit transcriptChanged();
}

void ConversationScreenState::setPlanSuppressedForRound(const std::optional<QString> &round)
{
    // Shares transcriptChanged with the transcript, not a signal of its own.
    assign(m_planSuppressedForRound, round, &ConversationScreenState::transcriptChanged);
}

void ConversationScreenState::bumpScrollGeneration()
{
    // Always emits. The counter only grows, so each bump is a new value.
    ++m_scrollGeneration;
    emit scrollGenerationChanged();
}

void ConversationScreenState::setLatestJob(std::optional<Job> job)
{
    // Records of a job have no equality: every application notifies.
    m_latestJob = std::move(job);
    emit jobChanged();
}

void ConversationScreenState::setEditor(std::optional<EditorSession> editor)
{
    assign(m_editor, editor, &ConversationScreenState::editorChanged);
}

void ConversationScreenState::setQueued(QList<QueuedMessage> queued)
{
    // An identical queue list emits nothing, so an unchanged answer from the host does not redraw
    // the tray.
    assign(m_queued, queued, &ConversationScreenState::queueChanged);
}

void ConversationScreenState::setDismissedJobID(const std::optional<QString> &id)
{
    // Dismissal notifies through jobChanged, the same signal as the job itself.
    assign(m_dismissedJobID, id, &ConversationScreenState::jobChanged);
}

void ConversationScreenState::setConfirmedAt(const std::optional<QDateTime> &at)
{
    // The confirmation time, both progress clocks and lostRunningJob share connectionChanged. Only
    // disconnected has a signal of its own.
    assign(m_confirmedAt, at, &ConversationScreenState::connectionChanged);
}

void ConversationScreenState::setLastJobChange(const std::optional<QDateTime> &at)
{
    assign(m_lastJobChange, at, &ConversationScreenState::connectionChanged);
}

void ConversationScreenState::setLastTextChange(const std::optional<QDateTime> &at)
{
    assign(m_lastTextChange, at, &ConversationScreenState::connectionChanged);
}

void ConversationScreenState::setDisconnected(bool value)
{
    assign(m_disconnected, value, &ConversationScreenState::disconnectedChanged);
}

void ConversationScreenState::setLostRunningJob(bool value)
{
    assign(m_lostRunningJob, value, &ConversationScreenState::connectionChanged);
}

// Defines one setter per sheet field, each notifying through sheetsChanged. Type is the parameter
// type: a const reference for optionals and strings, a plain value for bools.
#define VR_SHEET_SETTER(Name, member, Type)                                                                  \
    void ConversationScreenState::set##Name(Type value)                                                            \
    {                                                                                                        \
        assign(member, value, &ConversationScreenState::sheetsChanged);                                            \
    }
VR_SHEET_SETTER(ShowsBypassWarning, m_showsBypassWarning, bool)
VR_SHEET_SETTER(BypassAcknowledged, m_bypassAcknowledged, bool)
VR_SHEET_SETTER(BypassDelivery, m_bypassDelivery, const std::optional<QString> &)
VR_SHEET_SETTER(ShowsGitHub, m_showsGitHub, bool)
VR_SHEET_SETTER(ShowsRecovery, m_showsRecovery, bool)
VR_SHEET_SETTER(LibraryChoice, m_libraryChoice, const std::optional<LibraryChoice> &)
VR_SHEET_SETTER(ShowsHandoff, m_showsHandoff, bool)
VR_SHEET_SETTER(ShowsHandoffExport, m_showsHandoffExport, bool)
VR_SHEET_SETTER(HandoffUpToTurnId, m_handoffUpToTurnId, const std::optional<QString> &)
VR_SHEET_SETTER(ShowsAcceptance, m_showsAcceptance, bool)
VR_SHEET_SETTER(AcceptanceJobID, m_acceptanceJobID, const std::optional<QString> &)
VR_SHEET_SETTER(ShowingReopenWarning, m_showingReopenWarning, bool)
VR_SHEET_SETTER(ReadingDemo, m_readingDemo, bool)
VR_SHEET_SETTER(LocalInspector, m_localInspector, bool)
VR_SHEET_SETTER(StopAndSend, m_stopAndSend, const std::optional<ConversationStopAndSend> &)
VR_SHEET_SETTER(ExportText, m_exportText, const QString &)
VR_SHEET_SETTER(Exporting, m_exporting, bool)
#undef VR_SHEET_SETTER

void ConversationScreenState::setHandingOff(const std::optional<ConversationHandingOff> &value)
{
    // ConversationHandingOff compares every field by default, so a change of phase or start time
    // notifies.
    assign(m_handingOff, value, &ConversationScreenState::handingOffChanged);
}

void ConversationScreenState::setResource(const std::optional<ReadingResource> &value)
{
    // Each resource is a fresh identity: setting one always presents it.
    if (!value && !m_resource)
        return;
    m_resource = value;
    emit sheetsChanged();
}

void ConversationScreenState::setPassage(const std::optional<QString> &text)
{
    if (!text && !m_passage)
        return;
    m_passage = text;
    // A fresh id on each set makes the sheet treat repeated text as a new passage. Clearing resets
    // the id to the null UUID.
    m_passageID = text ? QUuid::createUuid() : QUuid();
    emit sheetsChanged();
}

// Like the sheet setter macro, but each field names its own signal.
#define VR_GROUP_SETTER(Name, member, Type, signal)                                                          \
    void ConversationScreenState::set##Name(Type value)                                                            \
    {                                                                                                        \
        assign(member, value, &ConversationScreenState::signal);                                                   \
    }
// busy and stoppingJobID share operationsChanged. The four tray fields share queueTrayChanged,
// which the queue actions trigger through queueBusy and sendingNowID.
VR_GROUP_SETTER(Busy, m_busy, bool, operationsChanged)
VR_GROUP_SETTER(StoppingJobID, m_stoppingJobID, const std::optional<QString> &, operationsChanged)
VR_GROUP_SETTER(Acknowledging, m_acknowledging, bool, acknowledgingChanged)
VR_GROUP_SETTER(QueueCollapsed, m_queueCollapsed, bool, queueTrayChanged)
VR_GROUP_SETTER(QueueShowsAll, m_queueShowsAll, bool, queueTrayChanged)
VR_GROUP_SETTER(QueueBusy, m_queueBusy, bool, queueTrayChanged)
VR_GROUP_SETTER(SendingNowID, m_sendingNowID, const std::optional<QString> &, queueTrayChanged)
#undef VR_GROUP_SETTER

void ConversationScreenState::setFocusRound(const std::optional<QString> &value)
{
    // focusRound and collapsedRounds share readingChanged. A QSet compares by content, so
    // re-setting the same rounds emits nothing.
    assign(m_focusRound, value, &ConversationScreenState::readingChanged);
}

void ConversationScreenState::setCollapsedRounds(const QSet<QString> &value)
{
    assign(m_collapsedRounds, value, &ConversationScreenState::readingChanged);
}

/*
 * Builds the screen's state, host port and job watch, then follows the outbox for the shown
 * conversation. start connects the state's signals to updateWatch and restartPeriodic, and stop
 * cancels their tokens and disconnects them again. Transcript reads are numbered through
 * transcriptReads so that show drops an older result, and raising sync.generation voids every read
 * still in flight, which changeConversation and applyDelivery both rely on. refresh reads the job
 * list and the transcript together, applies the job first, then prepares the transcript on a
 * worker thread before show puts it on screen and reconciles the outbox. A delivered prompt either
 * updates the queue or applies the returned job and rereads the transcript.
 */
#include "conversation/core/ConversationSync.h"

#include "conversation/core/detail/CancellableSleep.h"
#include "diagnostics/FeatureLedger.h"
#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "rounds/core/ConversationScrollController.h"
#include "rounds/core/ConversationStreamingState.h"
#include "rounds/core/UserTurnAttachments.h"
#include "transcript/core/SmoothTelemetry.h"
#include "transcript/core/TranscriptMarkdown.h"
#include "workspace/ConversationWarmCache.h"
#include "workspace/HostSyncFeedback.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

// m_hostGiven records whether the environment supplied a port, so changeConversation rebuilds only
// a port this sync made itself; a missing workspace becomes a default-constructed one.
ConversationSync::ConversationSync(ConversationScreenInputs inputs, ConversationWarmCache &warmCache,
                                   ConversationSyncEnvironment environment, QObject *parent)
    : QObject(parent), m_hostGiven(environment.host != nullptr),
      m_keepsTranscripts(environment.keepsTranscripts),
      m_workspace(environment.workspace ? std::move(environment.workspace)
                                        : std::make_shared<ConversationWorkspace>())
{
    m_state = std::make_unique<ConversationScreenState>(std::move(inputs), warmCache);
    // The default port is built from the state's client, so the state has to exist before this
    // line.
    m_host = m_hostGiven
                 ? std::move(environment.host)
                 : std::make_shared<HostClientConversationPort>(m_state->client(), m_keepsTranscripts);
    m_outbox = environment.outbox;
    // No shared outbox stands in: a screen sending into a sender nobody
    // else sees would lose its prompts from every other view.
    if (!m_outbox)
        qFatal("A conversation screen's sync was handed no outbox");
    // The job watch reaches back through these callbacks instead of holding the sync; host is read
    // on each call, so a port replaced by changeConversation is the one it uses.
    ConversationJobWatch::Screen screen;
    screen.state = m_state.get();
    screen.host = [this] { return m_host; };
    screen.watchID = [this] { return watchID(); };
    screen.isCurrent = [this] { return isCurrent(); };
    screen.apply = [this](std::optional<Job> job) { apply(std::move(job)); };
    screen.refreshTranscript = [this] { return refreshTranscriptOnly(); };
    m_jobWatch = std::make_unique<ConversationJobWatch>(std::move(screen));
    connect(m_jobWatch.get(), &ConversationJobWatch::streamEnded, this, &ConversationSync::streamEnded);
    // The outbox is watched from construction on, but deliveries are taken in only once start has
    // run.
    watchOutbox();
}

ConversationSync::~ConversationSync()
{
    // The loops are cancelled before the outbox watch goes; the QPointer lets unwatch run only if
    // that outbox still exists.
    stop();
    if (m_watchedOutbox)
        m_watchedOutbox->unwatch(m_outboxWatch);
}

void ConversationSync::watchOutbox()
{
    // The previous watch is dropped first, so a conversation change never leaves two callbacks
    // registered.
    if (m_watchedOutbox)
        m_watchedOutbox->unwatch(m_outboxWatch);
    const ConversationScreenState &state = *m_state;
    // A conversation still being started is its first prompt's request.
    const QString conversation = state.session().startingRequestID().value_or(state.session().id);
    // The watched outbox is kept apart from m_outbox so the QPointer can tell later whether it
    // still exists.
    m_watchedOutbox = m_outbox;
    m_outboxWatch =
        m_outbox->watch(state.client().localScope(), conversation, this, [this] { outboxChanged(); });
}

void ConversationSync::outboxChanged()
{
    // Before start, the delivery is left for start's own takeDeliveryIfNew; listeners of
    // pendingChanged are told either way.
    if (m_started)
        takeDeliveryIfNew();
    emit pendingChanged();
}

bool ConversationSync::isCurrent() const
{
    return m_workspace->isCurrent(m_state->host(), m_state->session().accountId);
}

double ConversationSync::uptime() const
{
    return Clock::shared().uptime();
}

QCoro::Task<> ConversationSync::watchJobLoop(std::shared_ptr<CancelToken> token)
{
    return m_jobWatch->loop(std::move(token));
}

QCoro::Task<ConversationSync::StreamEnd> ConversationSync::streamJob(QString id,
                                                                     std::shared_ptr<CancelToken> token)
{
    return m_jobWatch->stream(std::move(id), std::move(token));
}

QCoro::Task<bool> ConversationSync::pollJobOnce(QString id, qint64 revision,
                                                std::shared_ptr<CancelToken> token)
{
    return m_jobWatch->pollOnce(std::move(id), revision, std::move(token));
}

// ---------------------------------------------------------------- tasks

void ConversationSync::start()
{
    // A second start would connect every signal twice.
    if (m_started)
        return;
    m_started = true;
    ConversationScreenState &state = *m_state;
    m_connections.append(
        connect(&state, &ConversationScreenState::jobChanged, this, &ConversationSync::updateWatch));
    // An activity change both retargets the watch and restarts the periodic loop, since the loop
    // returns at once on an inactive scene.
    m_connections.append(connect(&state, &ConversationScreenState::sceneActiveChanged, this, [this] {
        updateWatch();
        restartPeriodic();
    }));
    m_connections.append(connect(&state.streamingState(), &ConversationStreamingState::networkEpochChanged,
                                 this, &ConversationSync::updateWatch));
    // The periodic loop, the watch, and any delivery that arrived before start all begin here.
    restartPeriodic();
    updateWatch();
    takeDeliveryIfNew();
}

void ConversationSync::stop()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // Tokens are cancelled, not just reset: a running coroutine holds its own pointer and checks
    // cancelled. Clearing m_watchKey and m_periodicActive makes the next start begin both again
    // instead of seeing unchanged values.
    if (m_watchToken)
        m_watchToken->cancel();
    if (m_periodicToken)
        m_periodicToken->cancel();
    m_watchToken.reset();
    m_periodicToken.reset();
    m_watchKey.reset();
    m_periodicActive.reset();
    // A sync that was never started leaves the feedback untouched.
    if (m_started)
        m_state->syncFeedback().finish();
    m_started = false;
}

std::optional<QString> ConversationSync::watchKey() const
{
    const std::optional<QString> id = watchID();
    if (!id)
        return std::nullopt;
    // For a watch ID "j1" at network epoch 3 the key is "j1#3"; a new epoch changes the key, so
    // updateWatch restarts the watch for the same job.
    return *id + QLatin1Char('#') + QString::number(m_state->streamingState().networkEpoch());
}

void ConversationSync::updateWatch()
{
    if (!m_started)
        return;
    const std::optional<QString> key = watchKey();
    // An unchanged key keeps the running watch; two empty keys leave the watch off.
    if (key == m_watchKey)
        return;
    if (m_watchToken)
        m_watchToken->cancel();
    m_watchToken.reset();
    m_watchKey = key;
    if (!key)
        return;
    m_watchToken = CancelToken::make();
    // From the event loop: the job that changed the key is still being
    // applied (its live reply, the resume point, is set after it).
    QTimer::singleShot(0, this, [this, token = m_watchToken] {
        if (!token->cancelled())
            watchJobLoop(token);
    });
}

void ConversationSync::restartPeriodic()
{
    if (!m_started)
        return;
    const bool active = m_state->sceneActive();
    // A loop already running for the same activity is kept; after stop, the empty optional makes
    // the next call always differ.
    if (m_periodicActive == active)
        return;
    if (m_periodicToken)
        m_periodicToken->cancel();
    m_periodicActive = active;
    m_periodicToken = CancelToken::make();
    periodicSyncLoop(m_periodicToken);
}

void ConversationSync::takeDeliveryIfNew()
{
    const std::optional<QString> delivery =
        m_outbox->unconsumedDelivery(m_state->session().id, m_state->client().localScope());
    // Compared with the last value seen, so the same unconsumed delivery reported by several
    // outbox changes is applied only once; a change back to none is remembered too.
    if (delivery == m_lastDelivery)
        return;
    m_lastDelivery = delivery;
    if (delivery)
        applyDelivery();
}

void ConversationSync::changeConversation(ConversationScreenInputs inputs)
{
    // The same conversation, account, host context and archive state only refreshes the inputs and
    // the outbox watch, whose key follows the starting request or the id; reads and the screen are
    // kept.
    if (inputs.session.id == m_state->session().id &&
        inputs.session.accountId == m_state->session().accountId &&
        inputs.host.contextID() == m_state->host().contextID() && inputs.archived == m_state->archived()) {
        m_state->updateInputs(std::move(inputs));
        watchOutbox();
        return;
    }
    // stop runs before the bookkeeping is reset so that no loop runs under the old tokens; start
    // runs again only if the screen had been started.
    const bool wasStarted = m_started;
    stop();
    ConversationScreenState &state = *m_state;
    ConversationSyncBookkeeping &sync = state.sync();
    // Every read still running for the old conversation drops its result.
    ++sync.generation;
    sync.recordedRequests.clear();
    sync.userTurnCount = 0;
    sync.lastUserTurn.reset();
    sync.awaitingFirstReply.reset();
    state.updateInputs(std::move(inputs));
    watchOutbox();
    // A port the environment supplied serves every conversation; the default port is rebuilt
    // around the new client.
    if (!m_hostGiven)
        m_host = std::make_shared<HostClientConversationPort>(state.client(), m_keepsTranscripts);
    state.clearTranscript();
    // Only a non-desktop editor session of the new conversation is kept.
    state.setEditor(state.session().editor && !state.session().editor->isDesktop()
                        ? std::optional<EditorSession>(*state.session().editor)
                        : std::nullopt);
    state.setLatestJob(std::nullopt);
    state.setLastJobChange(std::nullopt);
    state.setLastTextChange(std::nullopt);
    state.setLostRunningJob(false);
    state.setDismissedJobID(std::nullopt);
    state.setStoppingJobID(std::nullopt);
    state.setQueued({});
    state.setQueueBusy(false);
    state.setQueueShowsAll(false);
    state.setSendingNowID(std::nullopt);
    state.setStopAndSend(std::nullopt);
    state.streamingState().reset();
    state.hapticTasks() = HapticTaskObserver();
    // Forgetting the last delivery lets start take in one that is already waiting for the new
    // conversation.
    m_lastDelivery.reset();
    if (wasStarted)
        start();
}

// ---------------------------------------------------------------- transcript sync

QCoro::Task<> ConversationSync::refresh()
{
    const Conversation session = m_state->session();
    // A conversation still being started has nothing on the host to read yet; neither does a
    // screen whose workspace has moved on.
    if (session.startingRequestID())
        co_return;
    if (!isCurrent())
        co_return;
    // self guards every resumption, because the sync may be destroyed while a read is suspended.
    QPointer<ConversationSync> self(this);
    ConversationSyncBookkeeping &sync = m_state->sync();
    // Taking a new generation voids any older read still running, including a
    // refreshTranscriptOnly that captured the previous value.
    const int generation = ++sync.generation;
    const int read = ++sync.transcriptReads;
    m_state->syncFeedback().begin(uptime());
    const std::shared_ptr<ConversationHostPort> host = m_host;
    // Both reads go out at once; the job list is applied first.
    QCoro::Task<JobsResult> jobsRead = host->activity(session);
    QCoro::Task<std::optional<HostClient::TranscriptFetch>> transcriptRead =
        host->transcript(session, m_state->etag(), m_state->transcript());
    // True once the sync is gone or a later refresh, delivery or conversation change has raised
    // the generation.
    const auto moved = [&self, generation] {
        return !self || self->m_state->sync().generation != generation;
    };

    JobsResult jobs;
    try {
        jobs = co_await std::move(jobsRead);
    } catch (...) {
        // A voided read reports nothing; otherwise a failed job list marks the screen
        // disconnected, which apply clears on the next record.
        if (moved())
            co_return;
        m_state->setDisconnected(true);
        m_state->syncFeedback().failed(std::current_exception(), uptime());
        co_return; // the transcript read is left to finish unheard
    }
    if (moved())
        co_return;
    m_state->setEditor(jobs.editor);
    m_state->setQueued(jobs.queue.value_or(QList<QueuedMessage>()));
    // The list's first job is taken as the newest; an empty list applies none, which apply treats
    // as the job having gone.
    apply(jobs.jobs.isEmpty() ? std::nullopt : std::optional<Job>(jobs.jobs.first()));

    std::optional<HostClient::TranscriptFetch> fetched;
    try {
        fetched = co_await std::move(transcriptRead);
    } catch (const HostError &error) {
        if (moved())
            co_return;
        const std::optional<Job> &job = m_state->latestJob();
        if (!m_state->transcript() && (m_state->editor() || (job && job->running())) &&
            error.isSessionNotFound()) {
            // A conversation just opened in an editor, or just started, that
            // the host has not written yet: keep waiting quietly.
            m_state->syncFeedback().finish();
            co_return;
        }
        m_state->syncFeedback().failed(std::current_exception(), uptime());
        co_return;
    } catch (...) {
        if (moved())
            co_return;
        m_state->syncFeedback().failed(std::current_exception(), uptime());
        co_return;
    }
    if (moved())
        co_return;
    // An empty fetch counts as nothing new: the feedback finishes and the refresh time is stamped
    // without touching the screen.
    if (!fetched) {
        m_state->syncFeedback().finish();
        sync.lastTranscriptRefresh = uptime();
        co_return;
    }
    // Read after the job list was applied, so the bundle is built with the state of the job just
    // applied.
    const bool running = m_state->latestJob() && m_state->latestJob()->running();
    PreparedTranscriptBundle bundle = co_await prepareTranscriptOffMain(fetched->transcript, running);
    if (moved())
        co_return;
    // show still checks the read number, since a refreshTranscriptOnly started later may already
    // have shown a newer transcript.
    show(fetched->transcript, bundle, fetched->etag, read);
    m_state->syncFeedback().finish();
    m_state->sync().lastTranscriptRefresh = uptime();
}

QCoro::Task<> ConversationSync::refreshTranscriptOnly()
{
    const Conversation session = m_state->session();
    if (session.startingRequestID())
        co_return;
    QPointer<ConversationSync> self(this);
    ConversationSyncBookkeeping &sync = m_state->sync();
    // The generation is read, not raised: this read must not void a full refresh already under
    // way, while a conversation change still voids it.
    const int generation = sync.generation;
    const int read = ++sync.transcriptReads;
    // Stamped before the read; failures are dropped without feedback, leaving error reporting to
    // refresh.
    sync.lastTranscriptRefresh = uptime();
    const std::shared_ptr<ConversationHostPort> host = m_host;
    std::optional<HostClient::TranscriptFetch> fetched;
    try {
        fetched = co_await host->transcript(session, m_state->etag(), m_state->transcript());
    } catch (...) {
        co_return;
    }
    // Only the sync's survival is checked here; the generation check waits until preparation has
    // finished.
    if (!self || !fetched)
        co_return;
    const bool running = m_state->latestJob() && m_state->latestJob()->running();
    PreparedTranscriptBundle bundle = co_await prepareTranscriptOffMain(fetched->transcript, running);
    if (!self || self->m_state->sync().generation != generation)
        co_return;
    show(fetched->transcript, bundle, fetched->etag, read);
}

namespace {
PreparedTranscriptBundle prepareBundle(const Transcript &transcript, bool runningNewest)
{
    PreparedTranscriptBundle built = PreparedTranscriptBundle::build(transcript, runningNewest);
    QStringList texts;
    // Only the last 40 turns are pre-parsed: with 100 turns the loop covers indices 60 to 99, and
    // with fewer than 40 it starts at 0. User turns are parsed from the text left after their
    // attachments are extracted.
    const qsizetype from = std::max<qsizetype>(0, transcript.turns.size() - 40);
    for (qsizetype i = from; i < transcript.turns.size(); ++i) {
        const Transcript::Turn &turn = transcript.turns.at(i);
        texts.append(turn.role == u"user" ? UserTurnAttachments::extract(turn.text).text : turn.text);
    }
    TranscriptMarkdown::prepare(texts);
    return built;
}
} // namespace

QCoro::Task<PreparedTranscriptBundle> ConversationSync::prepareTranscriptOffMain(Transcript transcript,
                                                                                 bool runningNewest)
{
    const SmoothTelemetry::IntervalState interval = SmoothTelemetry::begin(SmoothTelemetry::markdownParse);
    // Away from the main thread, and to its end even when the caller has
    // moved on: the bundle, then the Markdown of the last 40 turns in the
    // shared cache so the timeline draws them without parsing.
    // (The work is a plain function and the future a named value: a lambda
    // temporary inside a co_await expression is destroyed twice by this
    // compiler.)
    QFuture<PreparedTranscriptBundle> work =
        QtConcurrent::run(prepareBundle, std::move(transcript), runningNewest);
    PreparedTranscriptBundle bundle = co_await work;
    SmoothTelemetry::end(SmoothTelemetry::markdownParse, interval);
    co_return bundle;
}

std::optional<Job::LiveReply> ConversationSync::shownLiveReply(const std::optional<Job> &job,
                                                               const std::optional<Transcript> &transcript)
{
    // No job, no live reply, or an empty reply text shows nothing.
    if (!job || !job->liveReply || job->liveReply->text.isEmpty())
        return std::nullopt;
    const QString ended = job->endedAt.value_or(QString());
    const QString updated = transcript ? transcript->updatedAt.value_or(QString()) : QString();
    // The transcript written at the job's end holds the final reply.
    if (!job->running() && ended == updated)
        return std::nullopt;
    // A finished job whose endedAt differs from the transcript's updatedAt keeps its live reply
    // until a read returns the transcript written at its end.
    return job->liveReply;
}

void ConversationSync::show(const Transcript &transcript, const PreparedTranscriptBundle &prepared,
                            const std::optional<QString> &revision, int read)
{
    ConversationScreenState &state = *m_state;
    ConversationSyncBookkeeping &sync = state.sync();
    if (read <= sync.shownTranscriptRead)
        return; // a newer read is on screen already
    sync.shownTranscriptRead = read;
    // The round counts before and after the new transcript decide the scroll reactions below.
    const qsizetype oldCount = state.rounds().size();
    state.setTranscript(transcript, prepared, revision);
    state.warmCache().store(state.warmKey(), transcript, prepared, revision);
    // The bookkeeping keeps the prepared user-turn data, and the outbox is handed the same count,
    // last user turn and recorded requests to reconcile its prompts against.
    sync.recordedRequests = prepared.recordedRequests;
    sync.userTurnCount = prepared.userTurnCount;
    sync.lastUserTurn = prepared.lastUserTurn;
    m_outbox->reconcile(
        state.session().id, state.client().localScope(), prepared.userTurnCount,
        prepared.lastUserTurn ? std::optional<QString>(prepared.lastUserTurn->id) : std::nullopt,
        prepared.lastUserTurn ? std::optional<QString>(prepared.lastUserTurn->text) : std::nullopt,
        prepared.recordedRequests);
    // The live reply is judged again against the new transcript, so a reply the transcript now
    // holds stops showing.
    if (const std::optional<Job> &job = state.latestJob())
        state.streamingState().update(shownLiveReply(job, state.transcript()), job->running(),
                                      /* reduceMotion */ false);
    ConversationScrollController &scroll = state.scrollController();
    const qsizetype newCount = state.rounds().size();
    // After a restored position, a jump of two or more rounds while following and with no selected
    // text bumps the scroll generation: 10 rounds becoming 12 bumps it, 10 becoming 11 does not.
    // With no earlier rounds, a first fill, neither reaction runs.
    if (scroll.restoredPosition && oldCount != 0 && std::abs(newCount - oldCount) >= 2 && scroll.follow() &&
        !scroll.selectedText)
        state.bumpScrollGeneration();
    // While not following, any change in the round count marks new content instead of moving the
    // view.
    if (!scroll.follow() && oldCount != 0 && newCount != oldCount)
        scroll.markNewContentIfUnpinned();
    emit transcriptShown(read);
}

void ConversationSync::applyDelivery()
{
    ConversationScreenState &state = *m_state;
    const std::optional<QString> request =
        m_outbox->unconsumedDelivery(state.session().id, state.client().localScope());
    if (!request)
        return;
    // If the take fails, nothing is counted or applied.
    const std::optional<HostClient::Sent> sent = m_outbox->takeDelivery(*request);
    if (!sent)
        return;
    const std::optional<Account> account = m_workspace->account();
    // Counted under the conversation's effective engine for the current account, or with no
    // account when the workspace has none.
    FeatureLedger::shared().increment(QStringLiteral("message_sent_") +
                                      state.session().effectiveEngine(account ? &*account : nullptr));
    // Raising the generation voids reads started before the send, so a transcript without the new
    // prompt cannot land after it.
    ++state.sync().generation;
    if (sent->queued) {
        // The host holds it behind the running round: the queue shows it
        // instead of a pending bubble.
        m_outbox->dismiss(*request);
        if (sent->queue)
            state.setQueued(*sent->queue);
        return;
    }
    // Otherwise the job the host returned is applied at once and the transcript reread to pick up
    // the prompt.
    if (sent->job)
        apply(sent->job);
    refreshTranscriptOnly();
}

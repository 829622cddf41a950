/*
 * Draws one conversation screen in a single widget: the reading toolbar with its options menu, a
 * stack holding the loading face and the timeline, the tail status under the last row, and the
 * bottom bar holding the composer and the queue tray. Each signal of the screen state, the
 * composer store, the streaming state, the sync and the shared stores is tied to a Source;
 * partsShowing() turns that Source into a bitmask of parts, and redraw() refreshes just those
 * parts in a fixed order. Sheets and alerts open from the state's flags during a redraw and clear
 * their flags when they close. Callbacks handed to child widgets capture a QPointer to the screen
 * and do nothing once it is gone.
 */
#include "conversation/ThreadView.h"

#include "approvals/ApprovalCard.h" // RecoveryCenter.h uses it inline
#include "approvals/RecoveryCenter.h"
#include "compose/QueueTray.h"
#include "conversation/ConversationLoading.h"
#include "conversation/ThreadBottomBar.h"
#include "conversation/ThreadCardsView.h"
#include "conversation/ThreadReadingToolbar.h"
#include "conversation/core/RunningSend.h"
#include "conversation/core/ThreadBottomBarRules.h"
#include "conversation/core/ThreadCardRules.h"
#include "conversation/core/ThreadComposerStore.h"
#include "conversation/core/ThreadLayoutRules.h"
#include "diagnostics/FeatureLedger.h"
#include "library/LibraryConfirmationView.h"
#include "model/HostError.h"
#include "outbox/HapticOperation.h"
#include "platform/Defaults.h"
#include "platform/Haptics.h"
#include "platform/ScreenReader.h"
#include "runs/AcceptanceViews.h"
#include "runs/RunInspector.h"
#include "runs/core/RunProgress.h"
#include "text/Localization.h"
#include "thread/core/ActivityOpenState.h"
#include "thread/core/ThreadScrollController.h"
#include "thread/core/ThreadStreamingState.h"
#include "thread/core/TimelineDocuments.h"
#include "timeline/TailStatusView.h"
#include "timeline/ThreadComposerBar.h"
#include "timeline/TimelineHost.h"
#include "timeline/TimelineRowViews.h"
#include "timeline/core/ThreadTailStatusState.h"
#include "timeline/core/TimelineListPlan.h"
#include "transcript/ExpandedReadingView.h"
#include "transcript/ReadingBrowser.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/WindowPresence.h"
#include "workspace/ComposerMemory.h"
#include "workspace/FocusState.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/SessionLists.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <initializer_list>

namespace {
// The stored reading scale: the row context is first sized from it, the rowSizes redraw reads it
// again, and a change of this key redraws the parts showing the reading size.
const QString scaleKey = QStringLiteral("reading.fontScale");

// Gives each outbox phase a text for the tail key, carrying the message of the failed and
// uncertain kinds, so a new message under the same kind still changes the key; for example failed
// with text "x" gives "failed(x)". A kind outside the switch gives an empty string.
QString phaseText(const OutboxSender::Phase &phase)
{
    switch (phase.kind) {
    case OutboxSender::Phase::Kind::failed:
        return QStringLiteral("failed(") + phase.text + u')';
    case OutboxSender::Phase::Kind::uncertain:
        return QStringLiteral("uncertain(") + phase.text + u')';
    case OutboxSender::Phase::Kind::sending:
        return QStringLiteral("sending");
    case OutboxSender::Phase::Kind::waiting:
        return QStringLiteral("waiting");
    case OutboxSender::Phase::Kind::delivered:
        return QStringLiteral("delivered");
    }
    return {};
}

// Each field the caller left unset is taken from `own`; a field the caller set is kept. For
// example, with only account set by the caller, isCurrent, reduceMotion and voiceOver come from
// `own` and account stays the caller's.
ThreadSyncEnvironment completed(ThreadSyncEnvironment environment, const ThreadSyncEnvironment &own)
{
    if (!environment.isCurrent)
        environment.isCurrent = own.isCurrent;
    if (!environment.account)
        environment.account = own.account;
    if (!environment.reduceMotion)
        environment.reduceMotion = own.reduceMotion;
    if (!environment.voiceOver)
        environment.voiceOver = own.voiceOver;
    return environment;
}

bool voiceOverRunning()
{
    return ScreenReader::shared().running();
}

// An already finished task, returned by the refresh action once the screen is gone.
QCoro::Task<> nothingToRefresh()
{
    co_return;
}

// A sheet that has closed is deleted only when the event loop comes round;
// for what opens next it is gone already, so a flag set again at once opens
// a new one instead of waiting on the closed one.
void forgetClosed(QPointer<QDialog> &sheet)
{
    // Only a dialog that still exists but is hidden is forgotten; a visible one keeps its slot and
    // blocks a second copy.
    if (sheet && !sheet->isVisible())
        sheet.clear();
}

// The parts of the screen, in the order a redraw visits them: a part that
// reads what another computes comes after it (the run snapshot reads the
// tail's progress).
namespace part {
// One bit per part, so any set of parts travels as one mask; `all` sets every bit, including ones
// no part uses, which redraw() simply never tests.
enum : quint32
{
    faces = 1u << 0,     // the loading face or the conversation
    title = 1u << 1,     // the window title
    options = 1u << 2,   // the options button and its menu
    toolbar = 1u << 3,   // the reading toolbar
    rowSizes = 1u << 4,  // the rows' text sizes
    timeline = 1u << 5,  // the rows of the conversation
    tail = 1u << 6,      // the status under the last row
    bottomBar = 1u << 7, // the composer or a notice in its place
    composer = 1u << 8,  // what the composer offers and says
    tray = 1u << 9,      // the host's queue above the composer
    snapshot = 1u << 10, // what the owner and the run details are told
    readPoint = 1u << 11,
    follow = 1u << 12,   // the bottom following new cards
    cards = 1u << 13,    // the cards at the end of the conversation
    position = 1u << 14, // the reading position found again
    alerts = 1u << 15,
    sheets = 1u << 16,
    all = ~0u
};
}

// The state a part of the screen shows.
enum class Source : quint32
{
    inputs,        // the conversation, host and owner's callbacks
    scene,         // whether the window is in front
    transcript,    // transcript, rounds, plan
    job,           // the latest job and the dismissed one
    editor,        // the editor holding the conversation
    queue,         // the host's queue
    queueTray,     // the tray's folding, paging and its requests in flight
    operations,    // a send or a stop in progress
    acknowledging, // an uncertain round being acknowledged
    sheets,        // sheets, alerts and the export
    handingOff,    // a seamless handoff settling
    reading,       // focus round and folded rounds
    connection,    // progress clocks, confirmation, lost job
    disconnected,  // the desktop editor unreachable
    syncMessage,   // the sync's line of feedback
    actionError,   // the last action's error
    draft,         // the composer's text and attachments
    streamedText,  // the reply as it streams in
    streamHealth,  // how the stream is doing
    pending,       // this conversation's prompts on their way
    model,         // the chosen model (the agent's name)
    permissions,   // the permission modes
    focus,         // the focus list (the menu's marks)
    info,          // the host's information
    focusMode,     // the reading focus preference
    readingSize    // the reading scale and text size
};

// One bit per Source, at the Source's ordinal; for example sources({inputs, transcript}) is 1 | 4
// = 5. The 64-bit mask leaves room beyond the 26 sources listed.
constexpr quint64 sources(std::initializer_list<Source> list)
{
    quint64 mask = 0;
    for (Source source : list)
        mask |= quint64(1) << quint32(source);
    return mask;
}

struct Subscription
{
    // part holds a single part:: bit; sources is a mask built by sources().
    quint32 part;
    quint64 sources;
};

// The parts that show a state. Each part subscribes to the state it shows
// and to nothing else: a change redraws the parts that show it and leaves
// the others, and whatever the user holds in them, alone.
constexpr quint32 partsShowing(Source source)
{
    using enum Source;
    // The one table of which sources each part shows; connectState() consults it for every signal
    // it connects.
    constexpr Subscription subscriptions[] = {
        {part::faces, sources({inputs, transcript, job, editor, syncMessage, actionError, pending})},
        {part::title, sources({inputs, transcript})},
        {part::options, sources({inputs, transcript, job, editor, focus, info})},
        {part::toolbar, sources({inputs, transcript, focusMode})},
        {part::rowSizes, sources({readingSize})},
        {part::timeline, sources({inputs, transcript, job, editor, reading, focusMode, readingSize,
                                  streamedText, pending, model})},
        // Whether a failed round can be sent again depends on an empty
        // composer.
        {part::tail, sources({inputs, transcript, job, editor, operations, connection, disconnected,
                              streamHealth, syncMessage, draft, pending, model})},
        {part::bottomBar, sources({inputs, editor, disconnected})},
        {part::composer, sources({inputs, transcript, job, editor, operations, disconnected, handingOff,
                                  pending, draft, model, permissions, info})},
        {part::tray, sources({inputs, job, queue, queueTray, info})},
        {part::snapshot, sources({inputs, transcript, job, editor, operations, connection, disconnected})},
        {part::readPoint, sources({inputs, scene, transcript, job})},
        {part::follow, sources({queue, queueTray, job, pending})},
        {part::cards, sources({inputs, transcript, job, editor, acknowledging, pending})},
        {part::position, sources({transcript})},
        {part::alerts, sources({sheets})},
        {part::sheets, sources({sheets})},
    };
    // ORs together every part whose mask holds the source's bit. For example Source::readingSize
    // is in the masks of rowSizes and timeline only, giving 16 | 32 = 48; Source::sheets gives
    // alerts | sheets.
    quint32 parts = 0;
    for (const Subscription &subscription : subscriptions)
        if (subscription.sources & (quint64(1) << quint32(source)))
            parts |= subscription.part;
    return parts;
}

// The menu items that open a sheet of a later feature.
std::optional<ThreadView::Sheet> laterSheet(const QString &id)
{
    // Lets refreshOptionsMenu disable an item whose sheet has no factory; the resource sheet has
    // no menu item, and any other id gives nullopt and so stays enabled.
    if (id == u"gitHubSheet")
        return ThreadView::Sheet::gitHub;
    if (id == u"unionHandoffButton")
        return ThreadView::Sheet::unionHandoff;
    if (id == u"unionExportButton")
        return ThreadView::Sheet::unionExport;
    if (id == u"readingDemo")
        return ThreadView::Sheet::readingDemo;
    return std::nullopt;
}
} // namespace

// Environment fields the caller left unset are completed from the operations' own sync environment
// before the sync is made; the actions then take that sync by reference.
ThreadView::ThreadView(const SessionLists &sessions, const FocusState &focus, const ComposerMemory &memory,
                       Operations operations, ThreadScreenInputs inputs, Sheets sheets,
                       ThreadSyncEnvironment environment, QWidget *parent)
    : KitWidget(parent), m_sessions(sessions), m_focus(focus), m_memory(memory),
      m_operations(std::move(operations)), m_sheets(std::move(sheets)), m_defaults(Defaults::shared()),
      m_sync(std::make_unique<ThreadSync>(std::move(inputs),
                                          completed(std::move(environment), m_operations.sync))),
      m_actions(std::make_unique<ThreadActions>(*m_sync, m_operations.actions)),
      m_tailState(std::make_unique<ThreadTailStatusState>()),
      m_documents(std::make_unique<TimelineDocuments>())
{
    setObjectName(QStringLiteral("threadView-") + state().session().id);
    build();
    connectState();
    // The first redraw covers every part, before the screen is ever shown.
    redraw(part::all);
}

ThreadView::~ThreadView()
{
    // No window event reaches the screen while it is taken apart.
    delete m_presence;
    m_presence = nullptr;
    m_actions->cancelHandoff();
    m_sync->stop();
    // Each dialog is held through QPointer, so one already deleted on close is null here and
    // deleting it does nothing.
    delete m_alert;
    delete m_recovery;
    delete m_passage;
    delete m_acceptance;
    delete m_exporter;
    delete m_inspector;
    for (QPointer<QDialog> &sheet : m_laterSheets)
        delete sheet;
    // The views observe the state's scroll, streaming and composer objects:
    // they go first, while those still live.
    delete m_toolbar;
    delete m_faces;
    delete m_bottom;
}

void ThreadView::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QPointer<ThreadView> self(this);
    ThreadReadingToolbar::Actions toolbar;
    // Stops following first, then focuses the chosen round, unfolds it if it was folded and asks
    // the scroll controller to jump to it.
    toolbar.chooseRound = [self](const QString &roundID) {
        if (!self)
            return;
        ThreadScreenState &s = self->state();
        s.scrollController().userScrolledAway();
        s.setFocusRound(roundID);
        QSet<QString> collapsed = s.collapsedRounds();
        collapsed.remove(roundID);
        s.setCollapsedRounds(collapsed);
        s.scrollController().setJumpTargetRoundID(roundID);
    };
    // Flips the stored focus preference, read as false when unset, and drops the focus round; the
    // preference change then redraws the focus-mode parts through Defaults::changed.
    toolbar.toggleFocus = [self] {
        if (!self)
            return;
        self->m_defaults.set(QStringLiteral("reading.focus"),
                             !self->m_defaults.boolean(QStringLiteral("reading.focus")).value_or(false));
        self->state().setFocusRound(std::nullopt);
    };
    m_toolbar = new ThreadReadingToolbar(m_defaults, std::move(toolbar), this);
    // The options button sits at the end of the toolbar's layout; InstantPopup opens the menu on
    // press, with no separate click action.
    m_options = new QToolButton(m_toolbar);
    m_options->setObjectName(QStringLiteral("threadOptions"));
    m_options->setAccessibleName(L("会话选项"));
    m_options->setToolTip(L("会话选项"));
    m_options->setAutoRaise(true);
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_options->setFocusPolicy(Qt::StrongFocus);
    m_optionsMenu = new QMenu(m_options);
    m_optionsMenu->setObjectName(QStringLiteral("threadOptionsMenu"));
    m_optionsMenu->setAccessibleName(L("会话选项"));
    m_options->setMenu(m_optionsMenu);
    // Built from the state it shows as that changes, and once more as it
    // opens: the follow toggle changes without notice.
    connect(m_optionsMenu, &QMenu::aboutToShow, this, &ThreadView::refreshOptionsMenu);
    m_toolbar->layout()->addWidget(m_options);
    m_library = new LibraryConfirmationView(m_operations.organize, state().host(), this);
    // Clearing both the cached choice and the state's choice means the same choice set again later
    // is seen as new by presentSheets().
    connect(m_library, &LibraryConfirmationView::itemCleared, this, [this] {
        m_libraryChoice.reset();
        state().setLibraryChoice(std::nullopt);
    });
    column->addWidget(m_toolbar);

    // The loading face is the stack's first page and the timeline its second; redraw() switches
    // between them from showsLoading().
    m_faces = new QStackedWidget(this);
    m_loading = new ConversationLoading(m_faces);
    m_faces->addWidget(m_loading);

    TimelineRowContext context;
    // Row sizes start from the stored reading scale, 1.0 when none is stored, and the look's font
    // size.
    context.sizes = TimelineListPlan::sizes(m_defaults.number(scaleKey).value_or(1.0), look().fontSize());
    context.actions = m_actions->readerActions();
    context.activityOpen = &state().activityOpen();
    context.documents = m_documents.get();
    // Stops following, then lets threadlayout::toggleRound edit the focus round and the folded set
    // in place, taking the focus preference into account; both are written back afterwards.
    context.toggleRound = [self](const QString &roundID) {
        if (!self)
            return;
        ThreadScreenState &s = self->state();
        s.scrollController().userScrolledAway();
        std::optional<QString> focus = s.focusRound();
        QSet<QString> collapsed = s.collapsedRounds();
        threadlayout::toggleRound(self->m_defaults.boolean(QStringLiteral("reading.focus")).value_or(false),
                                  roundID, focus, collapsed);
        s.setFocusRound(focus);
        s.setCollapsedRounds(collapsed);
    };
    // The row context is shared and immutable: a later size change swaps in a modified copy
    // instead of editing the one rows already hold.
    auto rowContext = std::make_shared<const TimelineRowContext>(std::move(context));
    m_timeline =
        new ThreadTimelineHost(state().scrollController(), ThreadTimelineHost::rowViews(rowContext), m_faces);
    m_timeline->setRowContext(rowContext);
    m_timeline->setObjectName(QStringLiteral("threadTimeline"));
    // Following the bottom again also forgets the saved reading round, so a later restore does not
    // jump back to it.
    connect(m_timeline, &ThreadTimelineHost::followButtonClicked, this, [this] {
        state().setFocusRound(std::nullopt);
        m_defaults.remove(state().savedRoundKey());
        Haptics::play(HapticKind::action);
    });
    TailStatusView::Actions tail;
    // canRetry is asked again at the click, since the state may have moved on since the tail was
    // drawn.
    tail.retry = [self] {
        if (self && self->m_actions->canRetry())
            self->m_actions->retry();
    };
    tail.dismissJob = [self](const QString &jobID) {
        if (self)
            self->state().setDismissedJobID(jobID);
    };
    // The job id is set before the flag so the acceptance sheet, opened when the flag turns on,
    // reads the chosen job.
    tail.openAcceptance = [self](const std::optional<QString> &jobID) {
        if (!self)
            return;
        self->state().setAcceptanceJobID(jobID);
        self->state().setShowsAcceptance(true);
    };
    tail.handoff = [self] {
        if (!self)
            return;
        self->state().setUnionUpToTurnId(std::nullopt);
        self->state().setShowsUnionHandoff(true);
    };
    // The tail view draws from m_tailState, which refreshTail() fills on each tail redraw.
    m_tail = new TailStatusView(*m_tailState, std::move(tail));
    m_timeline->setTailView(m_tail);
    // The list's refresh key reloads the conversation, transcript and jobs.
    m_timeline->setRefreshAction(
        [self]() -> QCoro::Task<> { return self ? self->m_sync->refresh() : nothingToRefresh(); });
    m_faces->addWidget(m_timeline);
    column->addWidget(m_faces, 1);

    m_bottom = new ThreadBottomBar(
        [self] {
            if (self)
                self->reopen();
        },
        this);
    // Only the host, account and session are set here; refreshComposer() fills in the rest from
    // the state on each composer redraw.
    ThreadComposerBar::Inputs inputs;
    inputs.host = state().host();
    inputs.account = state().session().accountId;
    inputs.session = state().session().id;
    ThreadComposerBar::Operations composerOperations;
    composerOperations.controls = m_operations.controls;
    composerOperations.accounts = m_operations.accounts;
    // The bar asks this predicate whether a send is possible; it answers false once the screen is
    // gone.
    m_composer = new ThreadComposerBar(
        state().composerStore(), inputs, [self] { return self && self->m_actions->canSend(); },
        std::move(composerOperations));
    m_composer->setObjectName(QStringLiteral("threadComposerBar"));
    connect(m_composer, &ThreadComposerBar::submitRequested, this, [this] { m_actions->send(std::nullopt); });
    // Queue and interject both send into the running round, told apart only by the mode string.
    connect(m_composer, &ThreadComposerBar::queueRequested, this,
            [this] { m_actions->sendIntoRunningRound(QStringLiteral("queue")); });
    connect(m_composer, &ThreadComposerBar::interjectRequested, this,
            [this] { m_actions->sendIntoRunningRound(QStringLiteral("interject")); });
    // A stop request with no latest job does nothing.
    connect(m_composer, &ThreadComposerBar::stopRequested, this, [this] {
        if (const auto job = state().latestJob())
            m_actions->stop(*job);
    });
    // Focusing the composer preconnects the client ahead of a send.
    connect(m_composer, &ThreadComposerBar::composerFocused, this, [this] { state().client().preconnect(); });
    connect(m_composer, &ThreadComposerBar::seamlessHandoffRequested, this, [this](const QString &accountId) {
        (void)m_actions->runSeamlessHandoff(accountId, std::nullopt);
    });
    connect(m_composer, &ThreadComposerBar::unionHandoffRequested, this, [this] {
        state().setUnionUpToTurnId(std::nullopt);
        state().setShowsUnionHandoff(true);
    });
    // The accounts request is forwarded only when the owner gave an onAccounts callback.
    connect(m_composer, &ThreadComposerBar::accountsRequested, this, [this] {
        if (state().inputs().onAccounts)
            state().inputs().onAccounts();
    });
    m_bottom->setComposer(m_composer);
    column->addWidget(m_bottom);

    hapticScope(this, QStringLiteral("thread:") + state().host().contextID() + u':' +
                          state().session().accountId + u':' + state().session().id);

    // The scene is active while the window is in front of the user, with or
    // without the keyboard focus: a reply the user watches from beside
    // another window keeps streaming in.
    m_presence = new WindowPresence(this);
    connect(m_presence, &WindowPresence::inFrontChanged, this, &ThreadView::sceneChanged);
    // The reading position is recorded while the reader scrolls, not only
    // when the screen goes away.
    connect(m_timeline, &ThreadTimelineHost::readingRoundChanged, this, &ThreadView::recordReadingRound);
}

void ThreadView::connectState()
{
    ThreadScreenState &s = state();
    // The parts mask is computed once, when each connection is made, and every emission redraws
    // just those parts.
    auto redrawOn = [this](const auto *sender, auto signal, Source source) {
        const quint32 parts = partsShowing(source);
        connect(sender, signal, this, [this, parts] { redraw(parts); });
    };
    redrawOn(&s, &ThreadScreenState::inputsChanged, Source::inputs);
    redrawOn(&s, &ThreadScreenState::sceneActiveChanged, Source::scene);
    redrawOn(&s, &ThreadScreenState::transcriptChanged, Source::transcript);
    redrawOn(&s, &ThreadScreenState::jobChanged, Source::job);
    redrawOn(&s, &ThreadScreenState::editorChanged, Source::editor);
    redrawOn(&s, &ThreadScreenState::queueChanged, Source::queue);
    redrawOn(&s, &ThreadScreenState::queueTrayChanged, Source::queueTray);
    redrawOn(&s, &ThreadScreenState::operationsChanged, Source::operations);
    redrawOn(&s, &ThreadScreenState::acknowledgingChanged, Source::acknowledging);
    redrawOn(&s, &ThreadScreenState::sheetsChanged, Source::sheets);
    redrawOn(&s, &ThreadScreenState::handingOffChanged, Source::handingOff);
    redrawOn(&s, &ThreadScreenState::readingChanged, Source::reading);
    redrawOn(&s, &ThreadScreenState::connectionChanged, Source::connection);
    redrawOn(&s, &ThreadScreenState::disconnectedChanged, Source::disconnected);
    // The feedback line, the composer store and the streaming objects signal on their own objects,
    // so each is connected separately.
    redrawOn(&s.syncFeedback(), &HostSyncFeedback::messageChanged, Source::syncMessage);
    redrawOn(&s.composerStore(), &ThreadComposerStore::actionErrorChanged, Source::actionError);
    redrawOn(&s.composerStore(), &ThreadComposerStore::draftChanged, Source::draft);
    // Attachments count as part of the draft: both signals redraw the parts showing Source::draft.
    redrawOn(&s.composerStore(), &ThreadComposerStore::attachmentsChanged, Source::draft);
    // Each step of the streamed text redraws the timeline only, the single part subscribed to
    // streamedText.
    redrawOn(&s.streamingState().pacer(), &StreamingTextPacer::displayedTextChanged, Source::streamedText);
    redrawOn(&s.streamingState(), &ThreadStreamingState::healthChanged, Source::streamHealth);
    // The scroll generation goes straight to the timeline host, without a part redraw.
    connect(&s, &ThreadScreenState::scrollGenerationChanged, this,
            [this] { m_timeline->setScrollGeneration(state().scrollGeneration()); });
    // Only the prompts of this conversation: another screen's sends do not
    // redraw this one.
    redrawOn(m_sync.get(), &ThreadSync::pendingChanged, Source::pending);
    connect(&m_memory, &ComposerMemory::modelSelectionsChanged, this, [this] {
        // Another model makes the next send a new request.
        state().composerStore().invalidateRequestID();
        // The request id is invalidated before the redraw, so the parts drawn for the new model
        // already see it dropped.
        redraw(partsShowing(Source::model));
    });
    redrawOn(&m_memory, &ComposerMemory::permissionModesChanged, Source::permissions);
    // The options menu's focus marks and handoff targets.
    redrawOn(&m_focus, &FocusState::focusChanged, Source::focus);
    // The host-information watch is optional; when given, its callback redraws the parts showing
    // Source::info.
    if (m_operations.watch) {
        const quint32 infoParts = partsShowing(Source::info);
        m_operations.watch(this, [this, infoParts] { redraw(infoParts); });
    }
    // Compares this session's title in the shared lists, matched by id and account id, with the
    // screen's own; only a differing title while shown starts the refresh, and a conversation
    // missing from the lists starts none.
    connect(&m_sessions, &SessionLists::sessionsChanged, this, [this] {
        // The conversation renamed elsewhere reads its transcript again.
        std::optional<QString> title;
        for (const Conversation &c : m_sessions.sessions()) {
            if (c.id == state().session().id && c.accountId == state().session().accountId) {
                title = c.title;
                break;
            }
        }
        if (title && *title != state().session().title && m_shown)
            (void)m_sync->refreshTranscriptOnly();
    });
    // Only the focus key, the reading scale key and the reading size storage key redraw anything;
    // every other stored key is ignored here.
    connect(&m_defaults, &Defaults::changed, this, [this](const QString &key) {
        if (key == u"reading.focus")
            redraw(partsShowing(Source::focusMode));
        else if (key == scaleKey || key == readingsize::storageKey)
            redraw(partsShowing(Source::readingSize));
    });
}

// Gathers which pieces of state exist, the session's user turn count and whether prompts are on
// their way here; threadlayout::showsLoading decides from those alone.
bool ThreadView::showsLoading() const
{
    const ThreadScreenState &s = state();
    threadlayout::LoadingInputs inputs;
    inputs.hasTranscript = s.transcript().has_value();
    inputs.hasJob = s.latestJob().has_value();
    inputs.hasEditor = s.editor().has_value();
    inputs.hasSyncMessage = s.syncFeedback().message().has_value();
    inputs.hasActionError = s.composerStore().actionError().has_value();
    inputs.userTurns = s.session().userTurns;
    inputs.hasPendingHere = !m_sync->pendingHere().isEmpty();
    return threadlayout::showsLoading(inputs);
}

QString ThreadView::windowTitle() const
{
    return threadlayout::windowTitle(state().session(), state().transcript());
}

void ThreadView::quote(const QString &text)
{
    ThreadScreenState &s = state();
    s.composerStore().setQuotedText(text);
    s.composerStore().invalidateRequestID();
    s.scrollController().userScrolledAway();
}

// The parts are visited in a fixed order whatever the mask: the faces first, and the tail before
// the snapshot, which reports the progress refreshTail() has just stored in m_tailState.
void ThreadView::redraw(quint32 parts)
{
    ThreadScreenState &s = state();
    if (parts & part::faces)
        m_faces->setCurrentWidget(showsLoading() ? static_cast<QWidget *>(m_loading) : m_timeline);
    if (parts & part::title) {
        const QString title = windowTitle();
        if (title != m_title) {
            m_title = title;
            emit windowTitleChanged(title);
        }
    }
    if (parts & part::options) {
        // The options button is hidden while the session has a starting request id.
        m_options->setVisible(!s.session().startingRequestID());
        refreshOptionsMenu();
    }
    if (parts & part::toolbar)
        refreshToolbar();
    if (parts & part::rowSizes) {
        // The rows' sizes follow the reading scale and the size step (a
        // streamed step does not change them).
        const TimelineListPlan::Sizes sizes =
            TimelineListPlan::sizes(m_defaults.number(scaleKey).value_or(1.0), look().fontSize());
        // The context is replaced only when the sizes differ, and by a new copy, leaving the
        // shared one untouched.
        if (const auto context = m_timeline->rowContext(); context && context->sizes != sizes) {
            auto resized = std::make_shared<TimelineRowContext>(*context);
            resized->sizes = sizes;
            m_timeline->setRowContext(resized);
        }
    }
    if (parts & part::timeline)
        refreshTimeline();
    if (parts & part::tail)
        refreshTail();
    if (parts & part::bottomBar)
        refreshBottomBar();
    if (parts & part::composer)
        refreshComposer();
    if (parts & part::tray)
        refreshTray();
    if (parts & part::snapshot)
        reportSnapshot();

    if (parts & part::readPoint) {
        // The conversation counts as read once it is seen at rest.
        const auto point = threadlayout::focusReadPoint(s.archived(), s.session(), s.sceneActive(),
                                                        s.latestJob(), s.transcript());
        // The focus is reported viewed when the screen is shown, a read point exists, and it is
        // new or the first seen since showing. For example, with point P seen, the screen hidden
        // and shown again still at P: the hide cleared m_readPointKnown, so P is reported again.
        if (m_shown && point && (!m_readPointKnown || point != m_readPoint))
            if (m_operations.markFocusViewed)
                m_operations.markFocusViewed(s.session());
        m_readPoint = point;
        // While hidden m_readPointKnown stays false, so the first redraw after showing counts as
        // new.
        m_readPointKnown = m_shown;
    }

    if (parts & part::follow) {
        // The bottom follows new cards while the reader is there.
        QList<int> queueShape{int(s.queued().size()), s.queueCollapsed() ? 1 : 0, s.queueShowsAll() ? 1 : 0};
        if (queueShape != m_queueShape) {
            m_queueShape = queueShape;
            followIfReading(false);
        }
        const auto approvals = threadlayout::approvalStates(s.latestJob());
        if (approvals != m_approvalStates) {
            m_approvalStates = approvals;
            followIfReading(true);
        }
        const QList<QString> pending = pendingHereIDs();
        if (pending != m_pendingIDs) {
            m_pendingIDs = pending;
            followIfReading(true);
        }
    }
    if (parts & part::cards) {
        const quint64 key = tailKey();
        // The first redraw has no key yet and so builds the cards; later ones rebuild only when
        // the tail key changes.
        if (!m_tailKey || *m_tailKey != key) {
            m_tailKey = key;
            rebuildCards();
        } else if (m_cards) {
            // The checklist's tasks move on without changing the cards' key.
            m_cards->refreshChecklist();
        }
    }
    if (parts & part::position)
        restoreReadingPosition();
    if (parts & part::alerts)
        presentAlerts();
    if (parts & part::sheets)
        presentSheets();
}

void ThreadView::refreshOptionsMenu()
{
    // The menu's items come from threadmenu::items over the actions' menu input.
    const threadmenu::MenuInput input = m_actions->menuInput();
    const QList<threadmenu::Item> items = threadmenu::items(input);
    // What else the menu shows: the handoff targets and which later sheets
    // can open.
    QStringList extras;
    // Handoff targets are asked for only when the input says there are some and the owner supplied
    // the lookup.
    const QList<HandoffTarget> targets = input.hasHandoffTargets && m_operations.handoffTargets
                                             ? m_operations.handoffTargets(state().session().accountId)
                                             : QList<HandoffTarget>{};
    for (const HandoffTarget &target : targets)
        extras << target.id + u'\t' + target.title;
    for (Sheet sheet : {Sheet::gitHub, Sheet::unionHandoff, Sheet::unionExport, Sheet::readingDemo})
        extras << (sheetProvided(sheet) ? QStringLiteral("1") : QStringLiteral("0"));
    // The menu is rebuilt only when items or extras changed, or while it is still empty, as on its
    // first build.
    if (items == m_menuItems && extras == m_menuExtras && !m_optionsMenu->isEmpty())
        return;
    m_menuItems = items;
    m_menuExtras = extras;
    m_optionsMenu->clear();
    const QColor tint = color(&Ink::muted);
    QPointer<ThreadView> self(this);
    for (const threadmenu::Item &item : items) {
        using Kind = threadmenu::Item::Kind;
        if (item.kind == Kind::divider) {
            m_optionsMenu->addSeparator();
            continue;
        }
        // Icons are tinted with the muted ink at 16 pixels; an item without a symbol gets none.
        const QIcon icon = item.symbol.isEmpty() ? QIcon() : Symbols::icon(item.symbol, tint, 16);
        // A submenu item lists the handoff targets, each running a seamless handoff to that target
        // when chosen.
        if (item.kind == Kind::submenu) {
            QMenu *targetsMenu = m_optionsMenu->addMenu(icon, item.text);
            targetsMenu->setObjectName(item.id);
            targetsMenu->menuAction()->setObjectName(item.id);
            targetsMenu->setAccessibleName(item.text);
            for (const HandoffTarget &target : targets) {
                QAction *action = targetsMenu->addAction(
                    Symbols::icon(QStringLiteral("bolt.horizontal.fill"), tint, 16), target.title);
                action->setObjectName(QStringLiteral("seamlessHandoff-") + target.id);
                const QString id = target.id;
                connect(action, &QAction::triggered, this, [self, id] {
                    if (self)
                        (void)self->m_actions->runSeamlessHandoff(id, std::nullopt);
                });
            }
            continue;
        }
        QAction *action = m_optionsMenu->addAction(icon, item.text);
        action->setObjectName(item.id);
        if (item.kind == Kind::toggle) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        // Items of later sheets stay in the menu but are disabled when no factory was given for
        // their sheet.
        if (const auto sheet = laterSheet(item.id))
            action->setEnabled(sheetProvided(*sheet));
        const QString id = item.id;
        connect(action, &QAction::triggered, this, [self, id] {
            if (self)
                self->chooseMenuItem(id);
        });
    }
}

// Dispatches on the action's object name; an id not listed here does nothing.
void ThreadView::chooseMenuItem(const QString &id)
{
    ThreadScreenState &s = state();
    const Conversation &session = s.session();
    if (id == u"renameSession") {
        // The rename starts from the transcript's title when there is a transcript, else from the
        // session's.
        const QString title = s.transcript() ? s.transcript()->title : session.title;
        s.setLibraryChoice(LibraryChoice{LibraryChoice::Action::rename, session.id, title});
    } else if (id == u"focusFollow") {
        m_actions->toggleFocusFollowed();
    } else if (id == u"focusResolve") {
        m_actions->setFocusResolved(true);
    } else if (id == u"focusReactivate") {
        m_actions->setFocusResolved(false);
    } else if (id == u"unionHandoffButton") {
        s.setUnionUpToTurnId(std::nullopt);
        s.setShowsUnionHandoff(true);
    } else if (id == u"unionExportButton") {
        s.setUnionUpToTurnId(std::nullopt);
        s.setShowsUnionExport(true);
    } else if (id == u"unionModeToggle") {
        // The toggle shows the host's state: it flips when the host answers.
        const bool on = m_actions->menuInput().unionMode;
        // Qt has already flipped the checkable action on trigger, so it is set back to the host's
        // current state until the host answers.
        if (QAction *action = m_optionsMenu->findChild<QAction *>(id))
            action->setChecked(on);
        (void)m_actions->toggleUnionMode(!on);
    } else if (id == u"gitHubSheet") {
        // Counts each opening of the sheet in the feature ledger before setting its flag.
        FeatureLedger::shared().increment(QStringLiteral("github_sheet_opened"), 1);
        s.setShowsGitHub(true);
    } else if (id == u"showRunInspector") {
        // The owner's inspector is used when given; otherwise the flag opens the screen's own
        // inspector sheet.
        if (s.inputs().onShowInspector)
            s.inputs().onShowInspector();
        else
            s.setLocalInspector(true);
    } else if (id == u"recoveryCenter") {
        s.setShowsRecovery(true);
    } else if (id == u"manageProjectSessions") {
        if (s.inputs().onManageSessions)
            s.inputs().onManageSessions(m_actions->manageScope());
    } else if (id == u"refreshConversation") {
        (void)m_sync->refresh();
    } else if (id == u"followNewMessages") {
        ThreadScrollController &scroll = s.scrollController();
        // The item toggles following: while following it stops, otherwise it asks to follow the
        // bottom.
        if (scroll.follow())
            scroll.userScrolledAway();
        else
            scroll.requestFollowBottom();
    } else if (id == u"readingDemo") {
        s.setReadingDemo(true);
    } else if (id == u"copyWorkingFolder") {
        // Copies the working folder, or the project when there is none.
        copyToClipboard(session.cwd.value_or(session.project()), false);
    } else if (id == u"officialRemoteControl") {
        // Opens the editor's control URL with the system only when there is an editor and it has
        // one.
        if (const std::optional<QUrl> control = s.editor() ? s.editor()->controlURL() : std::nullopt)
            ReadingBrowser::openWithSystem(*control);
    } else if (id == u"shareConversation") {
        // This desktop has no share service: the conversation's text goes to
        // the clipboard, ready to paste anywhere.
        if (s.transcript()) {
            copyToClipboard(readerlinks::sharedText(s.transcript()->turns, agentName()));
        }
    }
}

void ThreadView::reopen()
{
    // Once the warning was read it is not shown again.
    if (m_defaults.boolean(QStringLiteral("desktop.reopenWarningShown")).value_or(false))
        m_actions->performReopen();
    else
        state().setShowingReopenWarning(true);
}

// Clears the state flag behind each sheet; for the resource sheet that means dropping the resource
// itself.
void ThreadView::closeLaterSheet(Sheet sheet)
{
    ThreadScreenState &s = state();
    switch (sheet) {
    case Sheet::gitHub:
        s.setShowsGitHub(false);
        break;
    case Sheet::unionHandoff:
        s.setShowsUnionHandoff(false);
        break;
    case Sheet::unionExport:
        s.setShowsUnionExport(false);
        break;
    case Sheet::readingDemo:
        s.setReadingDemo(false);
        break;
    case Sheet::resource:
        s.setResource(std::nullopt);
        break;
    }
}

void ThreadView::presentLaterSheet(Sheet sheet, bool wanted)
{
    // One slot per sheet, indexed by the sheet's value. A closed but not yet deleted dialog is
    // forgotten first, so a flag set again opens a fresh one; a sheet not wanted, or already open,
    // is left alone.
    QPointer<QDialog> &open = m_laterSheets[int(sheet)];
    forgetClosed(open);
    if (!wanted || open)
        return;
    const SheetFactory factory = m_sheets.value(sheet);
    QDialog *dialog = factory ? factory(*this) : nullptr;
    // The factory is called only when one is registered; a missing factory and one that returns no
    // dialog both take this path.
    if (!dialog) {
        // Nothing can show it yet: the flag does not stay set.
        closeLaterSheet(sheet);
        return;
    }
    open = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<ThreadView> self(this);
    // Closing the dialog, however it finishes, clears its flag; the dialog deletes itself on
    // close.
    connect(dialog, &QDialog::finished, this, [self, sheet] {
        if (self)
            self->closeLaterSheet(sheet);
    });
    dialog->open();
}

void ThreadView::presentSheets()
{
    // While hidden nothing opens; the flags stay set, and the redraw of every part on the next
    // show opens them.
    if (!isVisible())
        return;
    ThreadScreenState &s = state();
    QPointer<ThreadView> self(this);
    // Closed dialogs are forgotten first, so a flag set again opens a new one.
    for (QPointer<QDialog> *sheet : {&m_recovery, &m_passage, &m_acceptance, &m_inspector})
        forgetClosed(*sheet);
    // The library confirmation is asked only when the choice changes, and only for a non-empty
    // choice.
    if (s.libraryChoice() != m_libraryChoice) {
        m_libraryChoice = s.libraryChoice();
        if (m_libraryChoice)
            m_library->choose(m_libraryChoice);
    }
    presentLaterSheet(Sheet::gitHub, s.showsGitHub());
    presentLaterSheet(Sheet::unionHandoff, s.showsUnionHandoff());
    presentLaterSheet(Sheet::unionExport, s.showsUnionExport());
    presentLaterSheet(Sheet::readingDemo, s.readingDemo());
    presentLaterSheet(Sheet::resource, s.resource().has_value());
    // The local inspector is built once per opening and follows the run through reportSnapshot()
    // while it is open.
    if (s.localInspector() && !m_inspector) {
        m_inspector = new QDialog(this);
        m_inspector->setObjectName(QStringLiteral("localInspectorSheet"));
        m_inspector->setAccessibleName(L("运行详情"));
        m_inspector->setWindowTitle(L("运行详情"));
        m_inspector->setWindowModality(Qt::WindowModal);
        m_inspector->setAttribute(Qt::WA_DeleteOnClose);
        m_inspector->resize(420, 640);
        auto *layout = new QVBoxLayout(m_inspector);
        layout->setContentsMargins(0, 0, 0, 0);
        // The lambdas hold the dialog through QPointer, since it deletes itself when closed.
        QPointer<QDialog> sheet = m_inspector;
        auto *inspector = new RunInspector(
            s.session(), s.host(), s.client().relay(), s.transcript(), s.editor(), s.latestJob(), m_tailState->progress(),
            [self, sheet](const QString &text) {
                if (!self)
                    return;
                // A quoted passage goes into the composer first, then the inspector closes.
                self->quote(text);
                if (sheet)
                    sheet->accept();
            },
            m_inspector);
        // A row's preview opens over the screen once the inspector is gone.
        connect(inspector, &RunInspector::previewRequested, this,
                [self, sheet](const ReadingResource &target) {
                    if (!self)
                        return;
                    if (sheet)
                        sheet->accept();
                    self->state().setResource(target);
                });
        layout->addWidget(inspector, 1);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, m_inspector);
        buttons->setContentsMargins(12, 0, 12, 12);
        buttons->button(QDialogButtonBox::Close)->setText(L("完成"));
        buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("localInspectorDone"));
        connect(buttons, &QDialogButtonBox::rejected, m_inspector, &QDialog::reject);
        layout->addWidget(buttons);
        connect(m_inspector, &QDialog::finished, this, [self] {
            if (self)
                self->state().setLocalInspector(false);
        });
        m_inspector->open();
    }
    // The recovery centre, the passage view and the acceptance sheet each open once per flag and
    // reset their flag when they finish.
    if (s.showsRecovery() && !m_recovery) {
        m_recovery = new RecoveryCenter(m_sessions, m_operations.recovery, s.host(), this);
        m_recovery->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_recovery, &QDialog::finished, this, [self] {
            if (self)
                self->state().setShowsRecovery(false);
        });
        m_recovery->open();
    }
    if (s.passage() && !m_passage) {
        m_passage = new ExpandedReadingView(ExpandedPassage(*s.passage()), m_actions->readerActions(), this);
        m_passage->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_passage, &QDialog::finished, this, [self] {
            if (self)
                self->state().setPassage(std::nullopt);
        });
        m_passage->open();
    }
    if (s.showsAcceptance() && !m_acceptance) {
        m_acceptance = new QDialog(this);
        m_acceptance->setObjectName(QStringLiteral("acceptanceSheet"));
        m_acceptance->setWindowModality(Qt::WindowModal);
        m_acceptance->setAttribute(Qt::WA_DeleteOnClose);
        m_acceptance->resize(560, 620);
        auto *layout = new QVBoxLayout(m_acceptance);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *card = new AcceptanceCardView(
            s.host(), s.client().relay(), s.session(), s.acceptanceJobID(),
            [self](const QString &path) {
                // The file preview opens once the sheet is gone.
                if (!self)
                    return;
                if (self->m_acceptance)
                    self->m_acceptance->close();
                self->state().setResource(ReadingResource::filePath(path, std::nullopt));
            },
            m_acceptance);
        layout->addWidget(card);
        connect(m_acceptance, &QDialog::finished, this, [self] {
            if (self)
                self->state().setShowsAcceptance(false);
        });
        // The card reads the evidence itself when it first shows.
        m_acceptance->open();
    }
    // The CSV save dialog writes the state's export text as UTF-8 through QSaveFile, so the chosen
    // file is replaced only when the commit succeeds.
    if (s.exporting() && !m_exporter) {
        auto *exporter =
            new QFileDialog(this, QString(), QStringLiteral("table.csv"), QStringLiteral("CSV (*.csv)"));
        m_exporter = exporter;
        exporter->setObjectName(QStringLiteral("tableExport"));
        exporter->setAcceptMode(QFileDialog::AcceptSave);
        exporter->setAttribute(Qt::WA_DeleteOnClose);
        connect(exporter, &QFileDialog::fileSelected, this, [self](const QString &path) {
            if (!self)
                return;
            ThreadScreenState &state = self->state();
            QSaveFile file(path);
            // Any failing step, opening, writing or committing, counts as not written.
            const bool written = file.open(QIODevice::WriteOnly) &&
                                 file.write(state.exportText().toUtf8()) >= 0 && file.commit();
            if (written) {
                if (state.exportFeedback)
                    state.exportFeedback->finish(HapticKind::success);
            } else {
                // On failure the error string becomes the composer's action error and fails the
                // export feedback; on both paths the feedback is dropped afterwards, so it is
                // finished only once.
                const QString error = file.errorString();
                state.composerStore().setActionError(error);
                if (state.exportFeedback)
                    state.exportFeedback->fail(std::make_exception_ptr(HostError(error)));
            }
            state.exportFeedback.reset();
        });
        // Cancelling the dialog and saving both clear the exporting flag.
        connect(m_exporter, &QDialog::finished, this, [self] {
            if (self)
                self->state().setExporting(false);
        });
        m_exporter->open();
    }
}

// The key covers what the tail cards show: pending prompts with their phase text, whether the task
// plan is current and how many items it has, whether the plan is suppressed for the round, the
// latest job, the editor and the acknowledging state.
quint64 ThreadView::tailKey() const
{
    const ThreadScreenState &s = state();
    threadlayout::TailKeyInputs inputs;
    for (const OutboxSender::Item &item : m_sync->pendingHere())
        inputs.pending.append({item.id, phaseText(item.phase)});
    inputs.planIsCurrent = s.taskPlan().isCurrent();
    inputs.planItems = int(s.taskPlan().items.size());
    inputs.planSuppressedForRound = s.planSuppressedForRound();
    inputs.latestJob = s.latestJob();
    inputs.editor = s.editor();
    inputs.acknowledging = s.acknowledging();
    return threadlayout::tailKey(inputs);
}

void ThreadView::rebuildCards()
{
    // The cards view is made on the first rebuild and handed to the timeline as its tail cards;
    // later rebuilds reuse it.
    if (!m_cards) {
        m_cards = new ThreadCardsView(*m_sync, *m_actions);
        m_timeline->setTailCardsView(m_cards);
    }
    m_cards->rebuild();
}

QList<QString> ThreadView::pendingHereIDs() const
{
    QList<QString> ids;
    for (const OutboxSender::Item &item : m_sync->pendingHere())
        ids.append(item.id);
    return ids;
}

void ThreadView::followIfReading(bool respectSelection)
{
    ThreadScrollController &scroll = state().scrollController();
    // Nothing is requested while the reader is away from the bottom or a screen reader runs, nor,
    // when the selection is respected, while text is selected.
    if (!scroll.follow() || voiceOverRunning() || (respectSelection && scroll.selectedText))
        return;
    scroll.requestFollowBottom();
}

void ThreadView::refreshToolbar()
{
    const ThreadScreenState &s = state();
    ThreadReadingToolbar::State toolbar;
    toolbar.project = s.session().project();
    toolbar.title = threadlayout::conversationTitle(s.session(), s.transcript());
    // The copy text is the working folder, or the project when there is none.
    toolbar.copyText = s.session().cwd.value_or(s.session().project());
    for (const ReadingRound &round : s.rounds())
        toolbar.rounds.append({round.id, round.number, round.title()});
    toolbar.focusMode = m_defaults.boolean(QStringLiteral("reading.focus")).value_or(false);
    m_toolbar->setState(std::move(toolbar));
    // The options icon is set again on each toolbar redraw, tinted with the current muted ink.
    m_options->setIcon(Symbols::icon(QStringLiteral("ellipsis.circle"), color(&Ink::muted), 16));
}

void ThreadView::refreshTimeline()
{
    const ThreadScreenState &s = state();
    ChatTimelineBuilder::Input input;
    input.preparedRounds = &s.preparedRounds();
    // The truncated mark is set only when a transcript exists and says so.
    input.truncated = s.transcript() && s.transcript()->truncated;
    input.focusMode = m_defaults.boolean(QStringLiteral("reading.focus")).value_or(false);
    input.focusRound = s.focusRound();
    input.collapsedRounds = s.collapsedRounds();
    input.running = s.latestJob() && s.latestJob()->running();
    input.liveReply = s.streamingState().displayedReply();
    input.liveLineage = s.streamingState().displayedLineage();
    input.defaultAgent = agentName();
    input.hasTailCards = m_actions->hasTailCards();
    // The tail cards lead the list when there are no prepared rounds yet but prompts of this
    // conversation are on their way.
    input.tailCardsLead = s.preparedRounds().isEmpty() && !m_sync->pendingHere().isEmpty();
    m_timeline->setContent(input);
    // The follow button is hidden when threadlayout::followSuppressed says so for the latest job.
    m_timeline->setFollowButtonSuppressed(threadlayout::followSuppressed(s.latestJob()));
}

void ThreadView::refreshTail()
{
    const ThreadScreenState &s = state();
    ThreadTailStatusSnapshot snapshot;
    snapshot.visibleJob = m_sync->visibleJob();
    snapshot.isRunning = s.latestJob() && s.latestJob()->running();
    // Progress is worked out from the job, editor and transcript, the last job and text change
    // times, the confirmation time, the disconnection and whether the job is being stopped.
    snapshot.progress = RunProgress::current(s.latestJob(), s.editor(), s.transcript(), s.lastJobChange(),
                                             s.lastTextChange(), s.confirmedAt(), s.disconnected(),
                                             bottombar::stopping(s.stoppingJobID(), s.latestJob()));
    snapshot.streamingHealth = s.streamingState().health();
    snapshot.lostRunningJob = s.lostRunningJob();
    snapshot.canRetry = m_actions->canRetry();
    snapshot.startingProgress = m_actions->startingProgress();
    snapshot.desktopAcceptanceEligible = threadlayout::desktopAcceptanceEligible(
        s.lostRunningJob(), threadlayout::desktopConversation(s.session(), s.editor()), s.session(),
        s.transcript());
    snapshot.missingTranscriptError =
        threadlayout::missingTranscriptError(s.transcript(), s.syncFeedback().message());
    snapshot.agentName = agentName();
    // The tail view and the run snapshot both read the progress stored here.
    m_tailState->sync(snapshot);
}

void ThreadView::refreshComposer()
{
    const ThreadScreenState &s = state();
    const bool desktop = threadlayout::desktopConversation(s.session(), s.editor());
    const bool live = threadlayout::liveDesktop(s.editor(), s.disconnected());
    const std::optional<Account> account = m_operations.account ? m_operations.account() : std::nullopt;
    const QString engine = s.session().effectiveEngine(account ? &*account : nullptr);
    const QString agent = agentName();

    // Starts from the bar's current inputs, so fields not set below keep their values.
    ThreadComposerBar::Inputs inputs = m_composer->inputs();
    inputs.host = s.host();
    inputs.account = s.session().accountId;
    inputs.session = s.session().id;
    inputs.editor = s.editor().has_value();
    inputs.desktopEditor = s.editor() && s.editor()->isDesktop();
    inputs.editorModel = threadlayout::editorModel(s.transcript());
    inputs.engine = engine;
    // The composer is always told the session is not archived; the archived state goes to the
    // bottom bar instead.
    inputs.archived = false;
    inputs.desktopConversation = desktop;
    inputs.liveDesktop = live;
    inputs.busy = s.busy();
    inputs.running = bottombar::running(s.editor(), s.latestJob());
    inputs.stopping = bottombar::stopping(s.stoppingJobID(), s.latestJob());
    inputs.steerable = bottombar::steerable(s.latestJob());
    const RunningSend runningSend = runningsend::stored(m_defaults);
    // Whether a send during a run waits comes from the stored running-send choice.
    inputs.waits = runningSend == RunningSend::wait;

    bottombar::PlaceholderInputs placeholder;
    placeholder.disconnected = s.disconnected();
    placeholder.latestJob = s.latestJob();
    placeholder.sendsIntoRun = m_actions->sendsIntoRun();
    placeholder.runningSend = runningSend;
    placeholder.editor = s.editor();
    placeholder.permissionMode =
        m_operations.permissionMode ? m_operations.permissionMode(engine, account) : PermissionMode::ask;
    placeholder.agentName = agent;
    inputs.placeholder = bottombar::placeholder(placeholder);
    // A block is asked of the owner only when bottombar::asksBlock says so and the owner gave
    // composerBlock; otherwise there is none.
    inputs.blocked = bottombar::asksBlock(s.editor(), desktop) && m_operations.composerBlock
                         ? m_operations.composerBlock(engine)
                         : std::nullopt;
    inputs.offersAccounts = bool(s.inputs().onAccounts);
    inputs.unionChain = s.transcript() ? s.transcript()->unionChain : std::nullopt;
    inputs.relaySource = agent;
    // The handoff is reset first so a finished one leaves nothing behind; a waiting phase maps to
    // waiting and any other to exporting.
    inputs.handingOff.reset();
    if (const std::optional<ThreadHandingOff> &handingOff = s.handingOff())
        inputs.handingOff = ThreadComposerBar::Inputs::HandingOff{
            handingOff->target,
            handingOff->phase == ThreadHandingOff::Phase::waiting ? HandoffPhase::waiting
                                                                  : HandoffPhase::exporting,
            handingOff->startedAt, handingOff->longConversation};
    m_composer->setInputs(std::move(inputs));
}

void ThreadView::refreshTray()
{
    const ThreadScreenState &s = state();
    // No tray state detaches and forgets the tray; an existing tray only takes the new state;
    // otherwise a new tray is built and attached.
    const std::optional<QueueTray::State> tray = threadqueue::trayState(
        s.queued(), s.latestJob(), m_actions->canSendNow(), s.queueBusy(), s.sendingNowID());
    if (!tray) {
        if (m_tray) {
            m_composer->setTray(nullptr);
            m_tray = nullptr;
        }
        return;
    }
    if (m_tray) {
        m_tray->setState(*tray);
        return;
    }
    QPointer<ThreadView> self(this);
    // The tray's folded and show-all flags are bindings onto the screen state, reading false and
    // ignoring writes once the screen is gone.
    Binding<bool> collapsed{[self] { return self && self->state().queueCollapsed(); },
                            [self](bool value) {
                                if (self)
                                    self->state().setQueueCollapsed(value);
                            }};
    Binding<bool> showsAll{[self] { return self && self->state().queueShowsAll(); },
                           [self](bool value) {
                               if (self)
                                   self->state().setQueueShowsAll(value);
                           }};
    QueueTray::Actions actions;
    actions.sendNow = [self](const QueuedMessage &item) {
        if (self)
            self->m_actions->requestSendNow(item);
    };
    actions.edit = [self](const QueuedMessage &item) {
        if (self)
            self->m_actions->takeBackQueued(item);
    };
    actions.remove = [self](const QueuedMessage &item) {
        if (self)
            self->m_actions->removeQueued(item);
    };
    actions.resume = [self] {
        if (self)
            self->m_actions->resumeQueue();
    };
    m_tray = new QueueTray(*tray, std::move(collapsed), std::move(showsAll), std::move(actions));
    m_tray->setObjectName(QStringLiteral("queueTray"));
    m_composer->setTray(m_tray);
}

void ThreadView::refreshBottomBar()
{
    const ThreadScreenState &s = state();
    const bool desktop = threadlayout::desktopConversation(s.session(), s.editor());
    const bool live = threadlayout::liveDesktop(s.editor(), s.disconnected());
    m_bottom->setContent(bottombar::content(s.archived(), s.session(), desktop, live), s.session());
}

void ThreadView::reportSnapshot()
{
    // The owner of the screen decides what changed; it is handed the whole snapshot each time.
    const ThreadScreenState &s = state();
    // The run details sheet follows the run while it is open.
    if (m_inspector)
        if (auto *inspector = m_inspector->findChild<RunInspector *>())
            inspector->setInputs(s.session(), s.host(), s.transcript(), s.editor(), s.latestJob(),
                                 m_tailState->progress());
    // The owner gets the whole snapshot only when it gave onSnapshot.
    if (!s.inputs().onSnapshot)
        return;
    s.inputs().onSnapshot(s.transcript(), s.editor(), s.latestJob(), m_tailState->progress());
}

void ThreadView::presentAlerts()
{
    // One alert at a time, window-modal; each clears its flag when it closes.
    if (m_alert || !isVisible())
        return;
    ThreadScreenState &s = state();
    QPointer<ThreadView> self(this);
    auto *alert = new QMessageBox(this);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    std::function<void(QAbstractButton *)> chosen;
    std::function<void()> closed;
    // Only the first set flag is shown, in this order: stop and send, the bypass warning, the
    // reopen warning. The message box is built before the choice and deleted unshown when no flag
    // is set.
    if (const auto stopAndSend = s.stopAndSend()) {
        alert->setObjectName(QStringLiteral("stopAndSendAlert"));
        alert->setText(L("停止这一轮并发送？"));
        alert->setInformativeText(
            L("正在执行的这一轮会停下，已经做完的改动会保留。其余排队的消息会暂停，等你继续。"));
        QAbstractButton *confirm = alert->addButton(L("停止并发送"), QMessageBox::DestructiveRole);
        confirm->setObjectName(QStringLiteral("stopAndSendConfirm"));
        alert->addButton(L("取消"), QMessageBox::RejectRole)
            ->setObjectName(QStringLiteral("stopAndSendCancel"));
        // The pending stop-and-send is copied, so confirming sends what was asked even if the
        // state changes while the alert is open.
        const ThreadStopAndSend value = *stopAndSend;
        chosen = [self, confirm, value](QAbstractButton *button) {
            if (self && button == confirm)
                self->m_actions->sendNow(value.message, value.job);
        };
        closed = [self] {
            if (self)
                self->state().setStopAndSend(std::nullopt);
        };
    } else if (s.showsBypassWarning()) {
        alert->setObjectName(QStringLiteral("bypassWarningAlert"));
        alert->setText(L("桌面版可能扣住这条消息"));
        // clang-format off
        alert->setInformativeText(L("这条会话在 Claude 桌面版里是完全放行，桌面版可能扣住从 Razedu 发去的消息，等你在主机上放行；AI 也会把它看成别的会话发来的，不当成你本人说的。要以你本人的身份说，请用官方遥控。"));
        // clang-format on
        QAbstractButton *send = alert->addButton(L("仍然发送"), QMessageBox::AcceptRole);
        send->setObjectName(QStringLiteral("bypassSendAnyway"));
        QAbstractButton *remote = nullptr;
        // The button that opens the remote control is added only when the editor has a control
        // URL.
        const std::optional<QUrl> control = s.editor() ? s.editor()->controlURL() : std::nullopt;
        if (control) {
            remote = alert->addButton(L("打开官方遥控"), QMessageBox::ActionRole);
            remote->setObjectName(QStringLiteral("bypassOpenRemote"));
        }
        alert->addButton(L("取消"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("bypassCancel"));
        chosen = [self, send, remote, control](QAbstractButton *button) {
            if (!self)
                return;
            // Any other button does nothing beyond closing; the close then clears the flag.
            if (button == send)
                self->m_actions->sendAnyway();
            else if (remote && button == remote && control)
                ReadingBrowser::openWithSystem(*control);
        };
        closed = [self] {
            if (self)
                self->state().setShowsBypassWarning(false);
        };
    } else if (s.showingReopenWarning()) {
        alert->setObjectName(QStringLiteral("reopenWarningAlert"));
        alert->setText(L("续接前请注意"));
        // clang-format off
        alert->setInformativeText(L("续接期间请不要在主机的桌面版同时打开这条会话；桌面版里它仍显示已归档，打开后能看到续写内容。续写出来的会话能改文件、跑命令、用你命令行里配置的 MCP，但不能再派子会话、建定时任务；要派活请回主机在桌面版里打开它"));
        // clang-format on
        QAbstractButton *go = alert->addButton(L("了解，继续"), QMessageBox::AcceptRole);
        go->setObjectName(QStringLiteral("reopenContinue"));
        alert->addButton(L("取消"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("reopenCancel"));
        chosen = [self, go](QAbstractButton *button) {
            if (!self || button != go)
                return;
            // The warning is recorded as read before reopening, so reopen() goes straight on the
            // next time.
            self->m_defaults.set(QStringLiteral("desktop.reopenWarningShown"), true);
            self->m_actions->performReopen();
        };
        closed = [self] {
            if (self)
                self->state().setShowingReopenWarning(false);
        };
    } else {
        delete alert;
        return;
    }
    showPlainly(alert);
    m_alert = alert;
    connect(alert, &QMessageBox::buttonClicked, this, [chosen](QAbstractButton *button) { chosen(button); });
    // m_alert is cleared before presentAlerts() runs again, or its guard would block the next
    // alert. For example, with both stop-and-send and the reopen warning set, closing the first
    // clears its flag and the reopen warning opens next.
    connect(alert, &QMessageBox::finished, this, [this, closed] {
        // The next alert may open as soon as this one has closed.
        m_alert.clear();
        closed();
        presentAlerts();
    });
    alert->open();
}

QString ThreadView::agentName() const
{
    // Each owner callback is optional: without it the accounts list is empty and the account and
    // model are nullopt.
    const auto selection = m_operations.modelSelection ? m_operations.modelSelection() : std::nullopt;
    return threadlayout::agentName(state().session(),
                                   m_operations.accounts ? m_operations.accounts() : QList<Account>(),
                                   m_operations.account ? m_operations.account() : std::nullopt,
                                   selection ? selection->model : std::nullopt);
}

void ThreadView::restoreReadingPosition()
{
    // Once per screen, as soon as it is shown with its rounds: the reader
    // comes back to the round where they left the conversation.
    ThreadScreenState &s = state();
    // Nothing happens while hidden or before any round exists; the flag is set before the lookup,
    // so a saved round that matches none is not tried again.
    if (m_positionRestored || !m_shown || s.rounds().isEmpty())
        return;
    m_positionRestored = true;
    QStringList rounds;
    for (const ReadingRound &round : s.rounds())
        rounds.append(round.id);
    const std::optional<QString> round =
        threadlayout::restoredRound(m_defaults.string(s.savedRoundKey()).value_or(QString()), rounds);
    if (!round)
        return;
    ThreadScrollController &scroll = s.scrollController();
    scroll.userScrolledAway();
    // Following stops first, so the bottom does not pull the view away, and restoredPosition marks
    // the jump as a restore.
    scroll.restoredPosition = true;
    scroll.setJumpTargetRoundID(*round);
}

void ThreadView::recordReadingRound(const QString &roundID)
{
    QPointer<ThreadView> self(this);
    // The scroll controller decides when to write; the stored id is set only when it differs, and
    // not at all once the screen is gone.
    state().scrollController().recordVisibleRound(roundID, [self](const QString &id) {
        if (!self)
            return;
        const QString key = self->state().savedRoundKey();
        if (self->m_defaults.string(key).value_or(QString()) != id)
            self->m_defaults.set(key, id);
    });
}

void ThreadView::sceneChanged()
{
    // With no presence object the scene is inactive. Leaving the front finishes the feedback and
    // flushes the streamed text at once.
    const bool active = m_presence && m_presence->inFront();
    ThreadScreenState &s = state();
    s.setSceneActive(active);
    if (!active) {
        s.syncFeedback().finish(std::nullopt);
        s.streamingState().pacer().flushImmediately();
    }
}

void ThreadView::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The scene starts active only if the window is already in front.
    state().setSceneActive(m_presence && m_presence->inFront());
    state().streamingState().startNetworkMonitor();
    m_sync->start();
    // Redrawing every part also opens sheets and alerts whose flags were set while hidden, and
    // lets the reading position be restored now that the screen is shown.
    redraw(part::all);
}

void ThreadView::hideEvent(QHideEvent *event)
{
    KitWidget::hideEvent(event);
    if (!m_shown || isVisible())
        return;
    m_shown = false;
    // Clearing m_readPointKnown makes the next showing report the read point again.
    m_readPointKnown = false;
    ThreadScreenState &s = state();
    s.syncFeedback().finish(std::nullopt);
    s.scrollController().cancelTasks();
    s.streamingState().flushOnDisappear();
    const auto visible = s.scrollController().visibleRoundID();
    // The visible round is saved only while the reader is away from the bottom, and only when it
    // differs from the one stored.
    if (!s.scrollController().follow() && visible &&
        m_defaults.string(s.savedRoundKey()).value_or(QString()) != *visible)
        m_defaults.set(s.savedRoundKey(), *visible);
    m_sync->stop();
}

void ThreadView::resizeEvent(QResizeEvent *event)
{
    KitWidget::resizeEvent(event);
}

void ThreadView::refresh()
{
    // Every part is redrawn from the state as it is now, then the paper background is repainted.
    redraw(part::all);
    update();
}

void ThreadView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), color(&Ink::paper));
}

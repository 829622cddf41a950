/*
 * Puts one conversation screen together from separately owned parts that all read the
 * ConversationScreenState held by the ConversationSync. The constructor makes the sync and then
 * the sending and actions objects over it. build() creates the parts and lists them in m_parts,
 * connectState() hands each part the same ConversationSources so it redraws only on the state it
 * shows, and redrawAll() draws them all once. Showing the screen starts the sync and marks the
 * report and reading position as shown; hiding stops it and, through holdRedraws(), defers every
 * part's redraw to the next turn of the event loop.
 */
#include "conversation/ConversationView.h"

#include "compose/core/ConversationComposerStore.h"
#include "conversation/ConversationAlerts.h"
#include "conversation/ConversationBottomBar.h"
#include "conversation/ConversationCards.h"
#include "conversation/ConversationCardsView.h"
#include "conversation/ConversationComposer.h"
#include "conversation/ConversationFollowing.h"
#include "conversation/ConversationHeader.h"
#include "conversation/ConversationQueueTray.h"
#include "conversation/ConversationReadingPosition.h"
#include "conversation/ConversationReadingToolbar.h"
#include "conversation/ConversationReport.h"
#include "conversation/ConversationSheets.h"
#include "conversation/ConversationSources.h"
#include "conversation/ConversationTail.h"
#include "conversation/ConversationTimeline.h"
#include "conversation/core/ConversationLayoutRules.h"
#include "conversation/core/ConversationMemories.h"
#include "library/LibraryConfirmationView.h"
#include "platform/Defaults.h"
#include "rounds/core/ConversationScrollController.h"
#include "rounds/core/ConversationStreamingState.h"
#include "rounds/core/TimelineDocuments.h"
#include "timeline/TailStatusView.h"
#include "timeline/TimelineHost.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/WindowPresence.h"
#include "workspace/ComposerMemory.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/SessionLists.h"

#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

// m_sending and m_actions dereference m_sync as they are built, so they rely on m_sync being
// declared, and so constructed, before them, as the header has it.
ConversationView::ConversationView(const SessionLists &sessions, const FocusState &focus,
                                   const ComposerMemory &memory, ConversationMemories &memories,
                                   Operations operations, ConversationScreenInputs inputs, Sheets sheets,
                                   ConversationSyncEnvironment environment, QWidget *parent)
    : KitWidget(parent), m_sessions(sessions), m_focus(focus), m_memory(memory), m_memories(memories),
      m_operations(std::move(operations)), m_sheets(std::move(sheets)),
      m_sync(std::make_unique<ConversationSync>(std::move(inputs), memories.warmTranscripts,
                                                std::move(environment))),
      m_sending(std::make_unique<ConversationSending>(*m_sync)),
      m_actions(std::make_unique<ConversationActions>(*m_sync, m_operations.actions)),
      m_documents(std::make_unique<TimelineDocuments>())
{
    setObjectName(QStringLiteral("conversationView-") + state().session().id);
    // build() must run before connectState(), which walks the m_parts list that build() fills; the
    // first redrawAll() then draws parts that are already wired.
    build();
    connectState();
    redrawAll();
}

ConversationView::~ConversationView()
{
    // No window event reaches the screen while it is taken apart.
    delete m_presence;
    m_presence = nullptr;
    // Work in flight is cancelled and the sync stopped before the alerts, the sheets and the views
    // are taken down.
    m_actions->cancelHandoff();
    m_sync->stop();
    m_alerts->close();
    m_sheetsPart->close();
    // The views observe the state's scroll, streaming and composer objects:
    // they go first, while those still live.
    delete m_header->toolbar();
    delete m_timeline->faces();
    delete m_composer->bottomBar();
}

void ConversationView::build()
{
    // One column with no margins or spacing: the header's toolbar, then the faces taking all spare
    // height, then the bottom bar.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = std::make_unique<ConversationHeader>(*this);
    // The callback captures the library object itself rather than the screen, and hands the chosen
    // action, the optional title and the host straight to its organize().
    m_library = new LibraryConfirmationView(
        [library = m_actions->library()](LibraryChoice choice, std::optional<QString> title, SavedHost host) {
            return library->organize(std::move(choice), std::move(title), std::move(host));
        },
        state().host(), this);
    column->addWidget(m_header->toolbar());

    // The timeline part comes first: the tail view is fitted into its host, and that host is then
    // added to the part's stack of faces.
    m_timeline = std::make_unique<ConversationTimeline>(*this, *m_documents);
    ConversationTimelineHost &timeline = *m_timeline->host();
    m_tail = std::make_unique<ConversationTail>(*this);
    timeline.setTailView(m_tail->view());
    m_timeline->faces()->addWidget(&timeline);
    column->addWidget(m_timeline->faces(), 1);

    m_composer = std::make_unique<ConversationComposer>(*this);
    column->addWidget(m_composer->bottomBar());

    // Haptics under this screen are scoped by host context, account id and session id joined with
    // colons, so screens of different sessions keep separate scopes.
    hapticScope(this, QStringLiteral("thread:") + state().host().contextID() + u':' +
                          state().session().accountId + u':' + state().session().id);

    // The scene is active while the window is in front of the user, with or
    // without the keyboard focus: a reply the user watches from beside
    // another window keeps streaming in.
    m_presence = new WindowPresence(this);
    connect(m_presence, &WindowPresence::inFrontChanged, this, &ConversationView::sceneChanged);

    // The later parts are built from earlier ones: the queue tray needs the composer bar, the
    // sheets need the library and the tail, and the report reaches the inspector through a lambda
    // that asks the sheets part each time.
    m_queueTray = std::make_unique<ConversationQueueTray>(*this, *m_composer->composerBar());
    m_sheetsPart = std::make_unique<ConversationSheets>(*this, m_sessions, m_sheets, *m_library, *m_tail);
    m_report = std::make_unique<ConversationReport>(
        *this, *m_tail, [sheets = m_sheetsPart.get()] { return sheets->inspector(); });
    m_following = std::make_unique<ConversationFollowing>(*this);
    m_cards = std::make_unique<ConversationCards>(*this, timeline);
    m_position = std::make_unique<ConversationReadingPosition>(*this, timeline);
    m_alerts = std::make_unique<ConversationAlerts>(*this);
    // The tail is listed before the report, so on every redraw the report reads the tail's
    // progress as just computed.
    m_parts = {m_header.get(),    m_timeline.get(), m_tail.get(),      m_composer.get(),
               m_queueTray.get(), m_report.get(),   m_following.get(), m_cards.get(),
               m_position.get(),  m_alerts.get(),   m_sheetsPart.get()};
}

void ConversationView::connectState()
{
    ConversationScreenState &s = state();
    // Another model makes the next send a new request, before any part
    // redraws with it.
    connect(&m_memory, &ComposerMemory::modelSelectionsChanged, this,
            [this] { state().composerStore().invalidateRequestID(); });
    // One set of sources is shared by every part; each gets a pointer to m_redrawsHeld so it can
    // tell when redraws are being held.
    const ConversationSources sources(s, *m_sync, m_memory, m_focus, m_sync->workspace(), &m_redrawsHeld);
    // The window title is the only thing the screen draws itself, on changes of the inputs or the
    // transcript.
    sources.redrawOn(this, {ConversationSource::inputs, ConversationSource::transcript},
                     [this] { redrawTitle(); });
    for (ConversationPart *part : m_parts)
        part->connectTo(sources);
    // Matches this conversation by both id and account id; only a title that differs from the
    // session's, while the screen is shown, starts a transcript-only refresh. For example, a
    // rename made while the screen is hidden starts nothing, and a conversation missing from the
    // lists starts nothing either.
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
}

void ConversationView::redrawAll()
{
    redrawTitle();
    for (ConversationPart *part : m_parts)
        part->redraw();
}

void ConversationView::redrawTitle()
{
    const QString title = windowTitle();
    // The signal fires only when the computed title differs from the last one emitted, so redraws
    // that leave it unchanged stay silent.
    if (title != m_title) {
        m_title = title;
        emit windowTitleChanged(title);
    }
}

ConversationCardsView *ConversationView::cards() const
{
    return m_cards->cards();
}

QMenu *ConversationView::optionsMenu() const
{
    return m_header->optionsMenu();
}

bool ConversationView::showsLoading() const
{
    return m_timeline->showsLoading();
}

QString ConversationView::windowTitle() const
{
    return conversationlayout::windowTitle(state().session(), state().transcript());
}

QString ConversationView::agentName() const
{
    const ConversationWorkspace &workspace = m_sync->workspace();
    // The model is passed only when the workspace has a selection; otherwise
    // conversationlayout::agentName gets nullopt for it.
    const auto selection = workspace.modelSelection();
    return conversationlayout::agentName(state().session(), workspace.accounts(), workspace.account(),
                                         selection ? selection->model : std::nullopt);
}

void ConversationView::quote(const QString &text)
{
    ConversationScreenState &s = state();
    s.composerStore().setQuotedText(text);
    // Invalidating the request id makes the next send a new request even when the quoted text
    // equals the previous one; userScrolledAway then stops the view following the bottom.
    s.composerStore().invalidateRequestID();
    s.scrollController().userScrolledAway();
}

void ConversationView::sceneChanged()
{
    // Without a presence object the scene counts as inactive. Leaving the front finishes the sync
    // feedback and flushes the streaming pacer at once rather than on its own schedule.
    const bool active = m_presence && m_presence->inFront();
    ConversationScreenState &s = state();
    s.setSceneActive(active);
    if (!active) {
        s.syncFeedback().finish(std::nullopt);
        s.streamingState().pacer().flushImmediately();
    }
}

void ConversationView::showEvent(QShowEvent *event)
{
    KitWidget::showEvent(event);
    // m_shown makes the start-up below run once per shown period; further show events do nothing
    // until a hide has cleared it.
    if (m_shown)
        return;
    m_shown = true;
    m_report->setShown(true);
    m_position->setShown(true);
    state().setSceneActive(m_presence && m_presence->inFront());
    state().streamingState().startNetworkMonitor();
    m_sync->start();
    redrawAll();
}

void ConversationView::hideEvent(QHideEvent *event)
{
    KitWidget::hideEvent(event);
    // A hide event while the widget still counts as visible, or a second one in the same hidden
    // period, changes nothing.
    if (!m_shown || isVisible())
        return;
    m_shown = false;
    // The screen may be hidden because its window is being taken apart (the
    // application ends while a reply streams in): a row built now would go
    // into a window half gone. What the screen takes in as it goes (the rest
    // of the reply, the sync stopping) is drawn on the next turn, by a
    // screen still there; the reading position is kept all the same.
    holdRedraws();
    m_report->setShown(false);
    m_position->setShown(false);
    ConversationScreenState &s = state();
    s.syncFeedback().finish(std::nullopt);
    s.scrollController().cancelTasks();
    s.streamingState().flushOnDisappear();
    // The visible round is kept after scroll tasks are cancelled and the stream flushed, and
    // before the sync stops.
    m_position->keepVisibleRound();
    m_sync->stop();
}

void ConversationView::holdRedraws()
{
    // Any number of holds within one turn schedule a single timer; the timer is tied to this
    // widget, so it does not fire once the screen is deleted, and it clears the flag before
    // redrawing every part.
    if (m_redrawsHeld)
        return;
    m_redrawsHeld = true;
    QTimer::singleShot(0, this, [this] {
        m_redrawsHeld = false;
        redrawAll();
    });
}

void ConversationView::resizeEvent(QResizeEvent *event)
{
    KitWidget::resizeEvent(event);
}

void ConversationView::refresh()
{
    redrawAll();
    // After the parts redraw, update() schedules a repaint of the paper background.
    update();
}

void ConversationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), color(&Ink::paper));
}

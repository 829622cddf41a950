#include "window/MiddleView.h"

#include "window/ConversationPane.h"
#include "window/WindowColumns.h"
#include "window/ApplicationState.h"
#include "window/Sidebar.h"
#include "window/WelcomeView.h"
#include "window/KeyboardChain.h"
#include "host-service/RemoteConnection.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "text/Localization.h"
#include "timeline/TimelineHost.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/Look.h"
#include "ui-kit/PlainLabel.h"
#include "library/core/ConversationLibrary.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/LibraryState.h"
#include "window/core/StartWatch.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {
template <class E> E storedValue(const QString &key, std::optional<E> (*parse)(const QString &), E fallback)
{
    const auto raw = Defaults::shared().string(key);
    if (!raw)
        return fallback;
    return parse(*raw).value_or(fallback);
}

// What the conversation screen and the run inspector of a selected
// conversation are built from.
PaneContext paneContext(MiddleView *window, const Conversation &session)
{
    PaneContext c;
    c.session = session;
    c.host = window->host();
    c.store = &window->inspectorStore();
    c.workspace = &window->workspace();
    c.library = &window->library();
    c.focusInbox = &window->focusInbox();
    QPointer<MiddleView> guarded(window);
    c.inspectorVisible = [guarded] { return guarded && guarded->showInspector(); };
    c.showInspector = [guarded] {
        if (guarded)
            guarded->setShowInspector(true);
    };
    c.onAccounts = [guarded] {
        if (guarded)
            guarded->setSheet(SheetKind::accounts);
    };
    c.onManageSessions = [guarded](std::optional<QString> project) {
        if (!guarded)
            return;
        guarded->setBatchProject(std::move(project));
        guarded->setSheet(SheetKind::batch);
    };
    return c;
}

// The run inspector column for a selected conversation, drawn from the
// inspector store, or null where the window's screens have no inspector.
QWidget *inspectorPane(MiddleView *window, const Conversation &session)
{
    const WindowScreens::Pane &inspector = window->screens().inspector;
    if (!inspector)
        return nullptr;
    QWidget *pane = inspector(paneContext(window, session));
    if (pane)
        pane->setObjectName(QStringLiteral("desktopInspectorPane-") + session.id);
    return pane;
}

ConversationPane *chatPane(MiddleView *window, const Conversation &session)
{
    QPointer<MiddleView> guarded(window);
    ConversationPaneWindow link;
    link.conversation = [guarded](const Conversation &conversation) -> QWidget * {
        if (!guarded || !guarded->screens().conversation)
            return nullptr;
        return guarded->screens().conversation(paneContext(guarded, conversation));
    };
    link.inspectorAvailable = [guarded] { return guarded && bool(guarded->screens().inspector); };
    link.showInspector = [guarded] { return guarded && guarded->showInspector(); };
    link.setShowInspector = [guarded](bool show) {
        if (guarded)
            guarded->setShowInspector(show);
    };
    auto *pane = new ConversationPane(session, std::move(link));
    QObject::connect(window, &MiddleView::stateChanged, pane, &ConversationPane::refresh);
    return pane;
}

// What the sidebar reads of the window and asks of it; each entry holds the
// window weakly.
SidebarWindowLink sidebarWindow(MiddleView *window)
{
    QPointer<MiddleView> guarded(window);
    // A reader of the window, or `fallback` once it is gone.
    const auto read = [guarded](auto member, auto fallback) {
        return [guarded, member, fallback] { return guarded ? (guarded->*member)() : fallback; };
    };
    // A writer to the window that does nothing once it is gone.
    const auto write = [guarded](auto member) {
        return [guarded, member](auto &&...values) {
            if (guarded)
                (guarded->*member)(std::forward<decltype(values)>(values)...);
        };
    };
    auto link = std::make_shared<SidebarWindow>();
    link->workspace = &window->workspace();
    link->focus = &window->focus();
    link->library = &window->library();
    link->avatars = &window->avatars();
    link->screens = &window->screens();
    link->notifications = &window->state().notifications;
    link->widget = window;
    link->host = [guarded] { return guarded ? guarded->host() : SavedHost(); };
    link->perspective = read(&MiddleView::perspective, SidebarPerspective::conversations);
    link->setPerspective = write(&MiddleView::setPerspective);
    link->grouping = read(&MiddleView::grouping, SidebarGrouping::date);
    link->setGrouping = write(&MiddleView::setGrouping);
    link->sort = read(&MiddleView::sort, SidebarSort::updated);
    link->setSort = write(&MiddleView::setSort);
    link->direction = read(&MiddleView::direction, SidebarDirection::descending);
    link->setDirection = write(&MiddleView::setDirection);
    link->markFilter = [guarded] { return guarded ? guarded->markFilter() : std::nullopt; };
    link->setMarkFilter = write(&MiddleView::setMarkFilter);
    link->query = [guarded] { return guarded ? guarded->query() : QString(); };
    link->setQuery = write(&MiddleView::setQuery);
    link->expanded = [guarded] { return guarded ? guarded->expanded() : QSet<QString>(); };
    link->toggleProject = write(&MiddleView::toggleProject);
    link->selection = [guarded] { return guarded ? guarded->selection() : std::nullopt; };
    link->select = write(&MiddleView::select);
    link->setDirectory = write(&MiddleView::setDirectory);
    link->setSheet = write(&MiddleView::setSheet);
    link->setBatchProject = write(&MiddleView::setBatchProject);
    link->setGithubDirectory = write(&MiddleView::setGithubDirectory);
    link->error = [guarded] { return guarded ? guarded->error() : std::nullopt; };
    link->setError = write(&MiddleView::setError);
    link->askConnectLocal = write(&MiddleView::askConnectLocal);
    return link;
}

WelcomeView *welcomePane(MiddleView *window)
{
    QPointer<MiddleView> guarded(window);
    WelcomeViewWindow link;
    link.directory = [guarded] { return guarded ? guarded->directory() : QString(); };
    link.setDirectory = [guarded](const QString &directory) {
        if (guarded)
            guarded->setDirectory(directory);
    };
    link.outboxAttached = [guarded] { return guarded && guarded->outboxAttached(); };
    link.attachOutbox = [guarded] {
        if (guarded)
            guarded->attachOutbox();
    };
    link.takeReturnedDraft = [guarded] {
        return guarded ? guarded->takeReturnedDraft() : std::optional<ReturnedDraft>();
    };
    link.starting = [guarded] { return guarded ? guarded->starting() : std::nullopt; };
    link.adoptStart = [guarded] {
        if (guarded)
            guarded->adoptStart();
    };
    link.keepDraft = [guarded](ReturnedDraft draft) {
        if (guarded)
            guarded->keepReturnedDraft(std::move(draft));
        else
            returneddraft::discard(draft);
    };
    link.showRecords = [guarded] {
        if (guarded && guarded->screens().available(SheetKind::recovery))
            guarded->setSheet(SheetKind::recovery);
    };
    link.onWelcomeStart = [guarded](const Conversation &placeholder) {
        if (guarded)
            guarded->onWelcomeStart(placeholder);
    };
    link.onStartFailed = [guarded](ReturnedDraft draft) {
        if (guarded)
            guarded->onStartFailed(std::move(draft));
    };
    link.select = [guarded](const Conversation &conversation, bool expandProject) {
        if (guarded)
            guarded->select(conversation, expandProject);
    };
    link.fillHostMenu = [guarded](QMenu *menu) {
        if (guarded)
            guarded->sidebarWidget()->fillAccountMenu(menu);
    };
    auto *welcome = new WelcomeView(window->workspace(), window->library(), window->outbox(), window->state().conversations.modelLists,
                                    window->host(),
                                    window->screens().folderBrowser, std::move(link));
    QObject::connect(window, &MiddleView::stateChanged, welcome, &WelcomeView::refresh);
    QObject::connect(window, &MiddleView::outboxAttachedChanged, welcome,
                     &WelcomeView::attachOutbox);
    QObject::connect(window, &MiddleView::startingChanged, welcome, &WelcomeView::startChanged);
    return welcome;
}
} // namespace

MiddleView::MiddleView(SavedHost host, RemoteConnection &remote, Workspace &workspace,
                       AccountAvatars &avatars, FocusInboxService &focusInbox, const FocusState &focus,
                       ConversationLibrary &library, OutboxSender &outbox, const WindowScreens &screens,
                       ApplicationState &state, QWidget *parent)
    : QWidget(parent), m_host(std::move(host)), m_remote(remote), m_workspace(workspace), m_avatars(avatars),
      m_focusInbox(focusInbox), m_focus(focus), m_library(library), m_outbox(outbox), m_screens(screens),
      m_state(state)
{
    setObjectName(QStringLiteral("middle"));
    m_starts = new StartWatch(m_workspace, m_outbox, m_host, [this] { return m_directory; }, this);
    connect(m_starts, &StartWatch::changed, this, &MiddleView::startChanged);
    connect(m_starts, &StartWatch::landed, this, &MiddleView::startLanded);
    m_sidebar = new Sidebar(sidebarWindow(this), this);
    connect(this, &MiddleView::stateChanged, m_sidebar, &Sidebar::queueRefresh);
    m_columns = new WindowColumns(m_sidebar, welcomePane(this), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_columns);
    keyboardchain::makeRoot(this);
    // F6 and Shift+F6 move between the columns, as on the desktop's other
    // applications.
    auto *nextPane = new QShortcut(QKeySequence(Qt::Key_F6), this);
    nextPane->setObjectName(QStringLiteral("nextPaneShortcut"));
    connect(nextPane, &QShortcut::activated, this, [this] { focusPane(true); });
    auto *previousPane = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    previousPane->setObjectName(QStringLiteral("previousPaneShortcut"));
    connect(previousPane, &QShortcut::activated, this, [this] { focusPane(false); });

    for (const Conversation &c : m_workspace.sessions())
        m_sessionIDs.append(c.id);
    connect(&m_workspace, &Workspace::sessionsChanged, this, &MiddleView::sessionsChanged);
    connect(&m_workspace, &Workspace::requestedSessionIDChanged, this,
            &MiddleView::applyRequestedSession);
    connect(&m_library.state(), &LibraryState::recentlyAddedProjectChanged, this,
            &MiddleView::applyRecentlyAddedProject);
    connect(&m_state.notifications, &AppNotifications::openSettings, this, [this] {
        if (m_screens.available(SheetKind::settings))
            setSheet(SheetKind::settings);
    });
    applyRequestedSession();
    applyRecentlyAddedProject();
}

bool MiddleView::event(QEvent *event)
{
    if (event->type() == QEvent::Show && !m_shown) {
        // The window opens with the keyboard in the welcome screen's message
        // field (or the open conversation's composer).
        m_shown = true;
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !isAncestorOf(focus))
            focusMiddle();
    }
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        QTimer::singleShot(0, this, &MiddleView::attachOutbox);
    }
    return QWidget::event(event);
}

bool MiddleView::focusNextPrevChild(bool next)
{
    // Tab reads the whole window in order, sidebar, middle column, inspector,
    // whatever of it has the focus.
    QWidget *target = keyboardchain::following(this, QApplication::focusWidget(), next);
    if (!target)
        return QWidget::focusNextPrevChild(next);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MiddleView::keyPressEvent(QKeyEvent *event)
{
    // Return presses the focused button, as Space does, wherever the button
    // itself leaves the key (the chips, the round buttons, the cards).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && button &&
        isAncestorOf(button) && button->isEnabled()) {
        button->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QList<QWidget *> MiddleView::panes() const
{
    QList<QWidget *> panes{m_columns->sidebar(), m_columns->chat()};
    if (m_columns->inspector())
        panes.append(m_columns->inspector());
    panes.removeAll(nullptr);
    return panes;
}

void MiddleView::focusPane(bool next)
{
    const QList<QWidget *> list = panes();
    if (list.isEmpty())
        return;
    QWidget *focus = QApplication::focusWidget();
    qsizetype current = -1;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (focus && (list[i] == focus || list[i]->isAncestorOf(focus)))
            current = i;
    const qsizetype size = list.size();
    qsizetype target = current < 0 ? (next ? 0 : size - 1) : current + (next ? 1 : -1);
    target = ((target % size) + size) % size;
    QWidget *pane = list[target];
    // The control the pane last had, while it is still there to take it.
    QWidget *remembered = pane->focusWidget();
    const QList<QWidget *> stops = keyboardchain::stops(pane);
    if (remembered && !stops.contains(remembered))
        remembered = nullptr;
    if (QWidget *entry = middleEntry();
        !remembered && pane == m_columns->chat() && entry && entry->isEnabled())
        remembered = entry;
    if (!remembered && !stops.isEmpty())
        remembered = stops.first();
    if (remembered)
        remembered->setFocus(Qt::ShortcutFocusReason);
}

QWidget *MiddleView::middleEntry() const
{
    QWidget *chat = m_columns->chat();
    if (!chat)
        return nullptr;
    if (auto *welcome = qobject_cast<WelcomeView *>(chat))
        return welcome->prompt();
    auto *field = chat->findChild<QWidget *>(QStringLiteral("messageDraft"));
    return field && field->isVisibleTo(chat) ? field : nullptr;
}

void MiddleView::focusMiddle()
{
    QWidget *chat = m_columns->chat();
    QWidget *entry = middleEntry();
    if (m_awaitedEntry)
        m_awaitedEntry->removeEventFilter(this);
    m_awaitedEntry = nullptr;
    if (entry && entry->isEnabled()) {
        entry->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!chat)
        return;
    // The column holds the keyboard until its field can take it (a
    // conversation's field is off while a round runs, a starting one has
    // none yet).
    chat->setFocus(Qt::OtherFocusReason);
    if (entry) {
        m_awaitedEntry = entry;
        entry->installEventFilter(this);
    }
}

bool MiddleView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_awaitedEntry && event->type() == QEvent::EnabledChange && m_awaitedEntry->isEnabled()) {
        QWidget *entry = m_awaitedEntry;
        entry->removeEventFilter(this);
        m_awaitedEntry = nullptr;
        // Only while the keyboard still waits in the column for it.
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus == m_columns->chat() || focus == this)
            entry->setFocus(Qt::OtherFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

void MiddleView::newConversation()
{
    m_sidebar->newConversationRow()->click();
    focusMiddle();
}

void MiddleView::focusSearch()
{
    QLineEdit *search = m_sidebar->searchField();
    search->setFocus(Qt::ShortcutFocusReason);
    search->selectAll();
}

void MiddleView::refresh()
{
    // An open conversation reloads as its own refresh key does; the list
    // comes again from the host in any case.
    if (QWidget *chat = m_columns->chat())
        if (auto *timeline = chat->findChild<ConversationTimelineHost *>())
            timeline->refreshRequested();
    m_workspace.sync(true);
}

void MiddleView::attachOutbox()
{
    if (m_outboxAttached)
        return;
    m_outboxAttached = true;
    emit outboxAttachedChanged();
}

std::optional<OutboxSender::Item> MiddleView::startingItem(const std::optional<QString> &id) const
{
    return returneddraft::item(m_outbox, id);
}

MiddleView::~MiddleView()
{
    ++m_syncGeneration; // ends a sleeping sync loop when it wakes
    // Copies of a draft handed back that no welcome screen took.
    returneddraft::discard(m_returnedDraft);
    if (m_sheetDialog)
        m_sheetDialog->deleteLater();
}

SidebarPerspective MiddleView::perspective() const
{
    return storedValue(sidebarperspective::storageKey, &sidebarperspective::fromRawValue,
                       SidebarPerspective::conversations);
}

void MiddleView::setPerspective(SidebarPerspective perspective)
{
    Defaults::shared().set(sidebarperspective::storageKey, sidebarperspective::rawValue(perspective));
    emit stateChanged();
}

SidebarGrouping MiddleView::grouping() const
{
    return storedValue(sidebarpreferences::groupingKey, &sidebargrouping::fromRawValue,
                       SidebarGrouping::date);
}

void MiddleView::setGrouping(SidebarGrouping grouping)
{
    Defaults::shared().set(sidebarpreferences::groupingKey, sidebargrouping::rawValue(grouping));
    emit stateChanged();
}

SidebarSort MiddleView::sort() const
{
    return storedValue(sidebarpreferences::sortKey, &sidebarsort::fromRawValue, SidebarSort::updated);
}

void MiddleView::setSort(SidebarSort sort)
{
    Defaults::shared().set(sidebarpreferences::sortKey, sidebarsort::rawValue(sort));
    emit stateChanged();
}

SidebarDirection MiddleView::direction() const
{
    return storedValue(sidebarpreferences::directionKey, &sidebardirection::fromRawValue,
                       SidebarDirection::descending);
}

void MiddleView::setDirection(SidebarDirection direction)
{
    Defaults::shared().set(sidebarpreferences::directionKey, sidebardirection::rawValue(direction));
    emit stateChanged();
}

void MiddleView::setMarkFilter(std::optional<SessionMark> mark)
{
    m_markFilter = mark;
    emit stateChanged();
}

void MiddleView::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit stateChanged();
}

void MiddleView::toggleProject(const ProjectGroup &group)
{
    if (sidebar::projectOpen(group.id, m_expanded, m_query))
        m_expanded.remove(group.id);
    else
        m_expanded.insert(group.id);
    if (!m_selection && group.location.startsWith(u'/'))
        setDirectory(group.location);
    emit stateChanged();
}

void MiddleView::setDirectory(const QString &directory)
{
    if (directory == m_directory)
        return;
    m_directory = directory;
    emit stateChanged();
}

void MiddleView::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    emit stateChanged();
}

std::optional<ReturnedDraft> MiddleView::takeReturnedDraft()
{
    auto draft = std::move(m_returnedDraft);
    m_returnedDraft.reset();
    return draft;
}

bool MiddleView::showsInspector() const
{
    return m_selection && !m_selection->startingRequestID() && m_showInspector;
}

void MiddleView::setShowInspector(bool show)
{
    if (show == m_showInspector)
        return;
    m_showInspector = show;
    if (show)
        m_inspectorStore.flushPendingIfNeeded(m_selection ? std::optional<QString>(m_selection->id)
                                                          : std::nullopt);
    rebuildInspector();
    emit stateChanged();
}

QWidget *MiddleView::chatColumn() const
{
    return m_columns->chat();
}

void MiddleView::select(const std::optional<Conversation> &conversation, bool expandProject)
{
    const std::optional<QString> newID =
        conversation ? std::optional<QString>(conversation->id) : std::nullopt;
    const std::optional<QString> oldID = m_selection ? std::optional<QString>(m_selection->id) : std::nullopt;
    const bool changed = newID != oldID;
    if (changed)
        m_inspectorStore.reset(newID, conversation && conversation->editor
                                          ? std::optional(*conversation->editor)
                                          : std::nullopt);
    m_selection = conversation;
    if (conversation && conversation->cwd) {
        m_directory = *conversation->cwd;
        if (expandProject)
            m_expanded.insert(*conversation->cwd);
    }
    if (changed) {
        rebuildMiddle();
        rebuildInspector();
        emit selectionChanged();
    }
    emit stateChanged();
}

void MiddleView::rebuildMiddle()
{
    // The new middle column is worked from its message field; the focus
    // moves there unless it is going through the sidebar's list (a list
    // row or the row's own button).
    QWidget *focus = QApplication::focusWidget();
    bool browsing = false;
    for (QWidget *w = focus; w && w != m_sidebar && m_sidebar->isAncestorOf(focus); w = w->parentWidget())
        browsing = browsing || qobject_cast<QAbstractItemView *>(w);
    // The window holds the keyboard while the old column goes, which would
    // otherwise hand it to the first control of the window.
    if (focus && m_columns->chat() && m_columns->chat()->isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    if (m_selection)
        m_columns->setChat(chatPane(this, *m_selection));
    else
        m_columns->setChat(welcomePane(this));
    if (!browsing)
        focusMiddle();
}

void MiddleView::rebuildInspector()
{
    if (showsInspector())
        m_columns->setInspector(inspectorPane(this, *m_selection));
    else
        m_columns->setInspector(nullptr);
}

void MiddleView::setHost(SavedHost host)
{
    m_host = std::move(host);
    m_starts->setHost(m_host);
}

const std::optional<QString> &MiddleView::startingID() const
{
    return m_starts->id();
}

std::optional<OutboxSender::Item> MiddleView::starting() const
{
    return m_starts->item();
}

void MiddleView::adoptStart()
{
    m_starts->adopt();
}

void MiddleView::onWelcomeStart(const Conversation &placeholder)
{
    m_starts->follow(placeholder.startingRequestID());
    select(placeholder, true);
}

void MiddleView::onStartFailed(ReturnedDraft draft)
{
    returneddraft::discard(m_returnedDraft);
    m_returnedDraft = std::move(draft);
    m_starts->follow(std::nullopt);
    if (!m_selection) {
        // The welcome screen is on screen: it takes the draft at once.
        if (auto *welcome = qobject_cast<WelcomeView *>(m_columns->chat()))
            welcome->takeReturned();
    }
    select(std::nullopt, true);
}

void MiddleView::keepReturnedDraft(ReturnedDraft draft)
{
    returneddraft::discard(m_returnedDraft);
    m_returnedDraft = std::move(draft);
    if (!m_selection)
        if (auto *welcome = qobject_cast<WelcomeView *>(m_columns->chat()))
            welcome->takeReturned();
}

void MiddleView::onStartingWithdrawn(ReturnedDraft draft)
{
    returneddraft::discard(m_returnedDraft);
    m_returnedDraft = std::move(draft);
    m_starts->follow(std::nullopt);
    if (!m_selection) {
        // The welcome screen is on screen: it takes the draft at once.
        if (auto *welcome = qobject_cast<WelcomeView *>(m_columns->chat()))
            welcome->takeReturned();
    }
    select(std::nullopt, true);
}

void MiddleView::setSheet(std::optional<SheetKind> sheet)
{
    if (sheet == m_sheet)
        return;
    if (m_sheetDialog) {
        QDialog *old = m_sheetDialog;
        m_sheetDialog = nullptr;
        // A sheet amid work it must not leave half done (a running batch)
        // refuses to close: it stays in the slot, and nothing replaces it.
        if (!old->close()) {
            m_sheetDialog = old;
            return;
        }
        old->disconnect(this);
        old->deleteLater();
    }
    m_sheet = sheet;
    if (m_sheet)
        openSheetDialog();
    emit sheetChanged();
}

void MiddleView::openSheetDialog()
{
    SheetContext context;
    context.workspace = &m_workspace;
    context.avatars = &m_avatars;
    context.focusInbox = &m_focusInbox;
    context.library = &m_library;
    context.remote = &m_remote;
    context.host = m_host;
    context.selectedID = m_selection ? std::optional<QString>(m_selection->id) : std::nullopt;
    context.githubDirectory = m_githubDirectory;
    context.batchProject = m_batchProject;
    QPointer<MiddleView> self(this);
    context.setSheet = [self](std::optional<SheetKind> sheet) {
        if (self)
            self->setSheet(sheet);
    };
    context.onAddProject = [self](QString path) {
        if (!self)
            return;
        self->m_directory = path;
        self->select(std::nullopt, true);
        self->m_expanded.insert(path);
        self->setSheet(std::nullopt);
    };
    context.available = [self](SheetKind sheet) { return self && self->screens().available(sheet); };
    QWidget *content = m_screens.build(*m_sheet, context);
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("sheet-") + sheetkind::rawValue(*m_sheet));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    KitSheet::returnsFocus(dialog);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
    const auto size = sheetkind::size(*m_sheet);
    // Content with a frame of its own (a minimum, a size it opens at) keeps
    // it inside the slot's frame.
    const QSize ownMinimum = content ? content->minimumSize() : QSize();
    const QSize ownSize = content && content->testAttribute(Qt::WA_Resized) ? content->size() : QSize();
    if (size.minimum)
        dialog->setMinimumSize(size.minimum->expandedTo(ownMinimum));
    if (size.ideal)
        dialog->resize(size.ideal->expandedTo(ownSize));
    else if (size.minimum)
        dialog->resize(size.minimum->expandedTo(ownMinimum).expandedTo(ownSize));
    else if (ownSize.isValid())
        // A sheet that sizes itself opens at its own size as far as the
        // window leaves room for it, never below its own minimum.
        dialog->resize(ownSize.boundedTo(window()->size()).expandedTo(ownMinimum));
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_sheetDialog == dialog) {
            m_sheetDialog = nullptr;
            dialog->deleteLater();
            m_sheet.reset();
            emit sheetChanged();
        }
    });
    m_sheetDialog = dialog;
    dialog->open();
}

void MiddleView::askConnectLocal()
{
    if (m_confirmLocalConnection)
        return;
    m_confirmLocalConnection = true;
    // The question stays on the window when this view is replaced under it
    // (another host or account chosen from outside the window); answered
    // then, it switches nothing, since the view it was asked for is gone.
    auto *box =
        new QMessageBox(QMessageBox::Question, L("切换连接？"),
                        L("这台电脑") + QStringLiteral(" · ") + L("直连"), QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("confirmLocalConnection"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    showPlainly(box);
    QPushButton *change = box->addButton(L("切换"), QMessageBox::AcceptRole);
    box->addButton(L("取消"), QMessageBox::RejectRole);
    connect(box, &QMessageBox::finished, this, [this, box, change] {
        m_confirmLocalConnection = false;
        if (box->clickedButton() != change)
            return;
        Workspace *workspace = &m_workspace;
        m_remote.run([workspace, remote = &m_remote]() -> QCoro::Task<> {
            return remote->connectLocal(workspace, true);
        });
    });
    box->open();
}

// ---- reactions to the workspace -----------------------------------------------------

void MiddleView::sessionsChanged()
{
    QStringList ids;
    for (const Conversation &c : m_workspace.sessions())
        ids.append(c.id);
    const QStringList old = std::exchange(m_sessionIDs, ids);
    if (ids != old && m_selection && old.contains(m_selection->id) && !ids.contains(m_selection->id))
        select(std::nullopt, true);
    // A request that named no listed conversation waits for the request to
    // change: acting on it at every list change would switch the
    // conversation, or close a sheet, while the user does something else.
    emit stateChanged();
}

void MiddleView::applyRequestedSession()
{
    const auto requested = m_workspace.requestedSessionID();
    if (!requested)
        return;
    // A request made as the window switches to another host or account (a
    // handoff's target) is for the content that shows it; the outgoing one,
    // still alive until it is deleted, must not take it along.
    const auto current = m_workspace.selected();
    if (!current || current->contextID() != m_host.contextID())
        return;
    for (const Conversation &c : m_workspace.sessions())
        if (c.id == *requested) {
            setSheet(std::nullopt);
            select(c, true);
            m_workspace.setRequestedSessionID(std::nullopt);
            return;
        }
}

void MiddleView::applyRecentlyAddedProject()
{
    const auto path = m_library.recentlyAddedProject();
    if (!path || !path->startsWith(u'/'))
        return;
    setSheet(std::nullopt);
    m_directory = *path;
    select(std::nullopt, true);
    m_expanded.insert(*path);
    emit stateChanged();
}

void MiddleView::startChanged()
{
    emit startingChanged();
    // The placeholder of a start that failed, needs the person or went makes
    // way for the welcome screen, whose bubble offers retry and withdraw: it
    // never says "正在开始对话…" for a start nobody follows any more.
    if (!m_selection || !m_selection->startingRequestID())
        return;
    const auto item = m_outbox.item(m_selection->startingRequestID());
    if (item &&
        (item->session || item->phase.inFlight() || item->phase.kind == OutboxSender::Phase::Kind::delivered))
        return;
    if (item && m_starts->id() != item->id)
        m_starts->follow(item->id); // tells again, followed
    else
        select(std::nullopt, true);
}

void MiddleView::startLanded(const Conversation &conversation, const QString &id)
{
    const auto selected = m_workspace.selected();
    if (!selected || selected->contextID() != m_host.contextID())
        return;
    // The conversation replaces its placeholder, or an idle welcome screen;
    // a welcome screen with something typed or attached since stays with
    // it, and another conversation stays open. The list shows it either way.
    const bool placeholder = m_selection && m_selection->startingRequestID() == id;
    auto *welcome = m_selection ? nullptr : qobject_cast<WelcomeView *>(m_columns->chat());
    if (placeholder || (!m_selection && (!welcome || !welcome->holdsDraft())))
        select(conversation, true);
    m_workspace.sync(false);
}

// ---- scene phase and the foreground sync ----------------------------------------------

double MiddleView::syncInterval(const std::optional<Conversation> &selection)
{
    return selection ? 10 : 5;
}

void MiddleView::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    ++m_syncGeneration;
    if (!active) {
        m_workspace.syncFeedback().finish(std::nullopt);
        return;
    }
    syncLoop(QPointer<MiddleView>(this), m_syncGeneration);
}

QCoro::Task<> MiddleView::syncLoop(QPointer<MiddleView> self, quint64 generation)
{
    for (;;) {
        if (!self || !self->m_active || self->m_syncGeneration != generation)
            co_return;
        Workspace *workspace = &self->m_workspace;
        co_await workspace->syncForeground();
        if (!self || self->m_syncGeneration != generation)
            co_return;
        const double interval = syncInterval(self->m_selection);
        co_await Clock::shared().sleep(interval);
    }
}

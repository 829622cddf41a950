/*
 * Builds the sidebar column and keeps it in step with the workspace, library, focus and look. The
 * constructor lays out the header, action rows, search, perspective switcher, mark filter bar,
 * list, error block and account footer, and connects their actions back to the window link. Change
 * signals go to queueRefresh, which merges a burst of them into one refresh on the next event-loop
 * turn. refresh takes a snapshot through read, then derives the list entries and inputs, or takes
 * a result already derived on a pool thread. It then restyles the widgets and hands the rows to
 * the list model. Building each menu is left to SidebarMenus.
 */
#include "window/Sidebar.h"

#include "accounts/core/AccountAvatars.h"
#include "feedback/FriendlyError.h"
#include "library/SessionMarkViews.h"
#include "library/core/ConversationLibrary.h"
#include "text/Localization.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Symbols.h"
#include "window/BrandIcon.h"
#include "window/SidebarAccountFooter.h"
#include "window/SidebarActionRow.h"
#include "window/SidebarList.h"
#include "window/SidebarMenus.h"
#include "window/SidebarModeSwitcher.h"
#include "window/core/SheetKinds.h"
#include "window/core/SidebarEntries.h"
#include "window/detail/SidebarWrites.h"
#include "workspace/ConversationStarts.h"
#include "workspace/FocusState.h"
#include "workspace/LibraryState.h"
#include "workspace/Workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace sidebar {
// Adds the workspace's attention count to the starts left to records for the client of the window
// host's pairing; for example, 2 and 1 give 3. refresh shows the records row only when this is at
// least 1.
qint64 recordsCount(const SidebarWindow &window)
{
    // Beside what the host counts, the starts staged here that no run takes
    // in any more wait in the records.
    const Workspace &workspace = *window.workspace;
    return workspace.attentionCount() +
           ConversationStarts::leftToRecords(workspace.clientFor(window.host().pairing));
}
} // namespace sidebar

Sidebar::Sidebar(SidebarWindowLink window, QWidget *parent)
    : QWidget(parent), m_window(std::move(window))
{
    setObjectName(QStringLiteral("desktopSidebar"));
    // Deriving a few hundred rows costs less than handing them to a thread.
    if (SidebarReading reading = read(); reading.source.sessions.size() >= 256) {
        // The copy is kept so the first refresh can check that the pool result still matches what
        // it reads. It must come before the capture below, which moves `reading` out. With 300
        // sessions the thread starts; with 200, m_ahead stays invalid and refresh derives on the
        // GUI thread.
        m_aheadReading = reading;
        // The worker gets its own copy of the reading, so it reads no live workspace or library
        // object.
        m_ahead = QtConcurrent::run([reading = std::move(reading)] { return sidebar::deriveAll(reading); });
    }
    // Created before any menu can open, since every fill method forwards to it.
    m_menus = new SidebarMenus(m_window, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 16, 18, 15);
    header->setSpacing(9);
    header->addWidget(new BrandIcon(22, this));
    m_title = new PlainLabel(QStringLiteral("Razedu CLI"), this);
    header->addWidget(m_title);
    header->addStretch(1);
    m_viewMenu = new QToolButton(this);
    m_viewMenu->setObjectName(QStringLiteral("sidebarViewMenu"));
    m_viewMenu->setAutoRaise(true);
    setPlainToolTip(m_viewMenu, L("会话视图"));
    m_viewMenu->setAccessibleName(L("会话视图"));
    m_viewMenu->setStyleSheet(QStringLiteral("QToolButton{border:none;padding:2px;}"));
    auto *viewMenu = new QMenu(m_viewMenu);
    viewMenu->setObjectName(QStringLiteral("sidebarViewMenuItems"));
    viewMenu->setAccessibleName(L("会话视图"));
    // Filled again each time the menu is about to show, so its items come from the state at the
    // moment of opening.
    connect(viewMenu, &QMenu::aboutToShow, this, [this, viewMenu] { fillViewMenu(viewMenu); });
    popupmenus::attach(m_viewMenu, viewMenu);
    header->addWidget(m_viewMenu);
    column->addLayout(header);

    // 2. Action rows.
    auto *actions = new QVBoxLayout;
    actions->setContentsMargins(12, 0, 12, 0);
    actions->setSpacing(3);
    m_newConversation =
        new SidebarActionRow(L("新对话"), QStringLiteral("square.and.pencil"), true, this);
    m_newConversation->setObjectName(QStringLiteral("sidebarNewConversation"));
    m_newConversation->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_newConversation, &QAbstractButton::clicked, this,
            [this] { m_window->select(std::nullopt, true); });
    m_inbox = new SidebarActionRow(L("收件箱"), QStringLiteral("tray.and.arrow.down"), false, this);
    m_inbox->setObjectName(QStringLiteral("sidebarFocusInbox"));
    connect(m_inbox, &QAbstractButton::clicked, this,
            [this] { m_window->setSheet(SheetKind::focusInbox); });
    m_automations = new SidebarActionRow(L("定时任务"), QStringLiteral("clock"), false, this);
    m_automations->setObjectName(QStringLiteral("sidebarAutomations"));
    connect(m_automations, &QAbstractButton::clicked, this,
            [this] { m_window->setSheet(SheetKind::automations); });
    // Left without a title; refresh sets the title and visibility once it knows the count.
    m_records = new SidebarActionRow(QString(), QStringLiteral("tray"), false, this);
    m_records->setObjectName(QStringLiteral("sidebarRecords"));
    connect(m_records, &QAbstractButton::clicked, this,
            [this] { m_window->setSheet(SheetKind::recovery); });
    for (QWidget *row : {static_cast<QWidget *>(m_newConversation), static_cast<QWidget *>(m_inbox),
                         static_cast<QWidget *>(m_automations), static_cast<QWidget *>(m_records)})
        actions->addWidget(row);
    column->addLayout(actions);

    // 3. Search.
    m_searchFrame = new QWidget(this);
    m_searchFrame->setObjectName(QStringLiteral("sidebarSearchFrame"));
    m_searchFrame->setMinimumHeight(30);
    auto *search = new QHBoxLayout(m_searchFrame);
    search->setContentsMargins(10, 0, 10, 0);
    search->setSpacing(7);
    auto *glass = new PlainLabel(m_searchFrame);
    glass->setObjectName(QStringLiteral("searchGlass"));
    search->addWidget(glass);
    m_search = new QLineEdit(m_searchFrame);
    m_search->setObjectName(QStringLiteral("sidebarSearch"));
    m_search->setPlaceholderText(L("搜索项目或会话"));
    m_search->setAccessibleName(L("搜索项目或会话"));
    m_search->setFrame(false);
    m_search->setClearButtonEnabled(true);
    // Each edit goes straight to the window. refresh writes the query back only when it differs,
    // so typing does not reset the field.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_window->setQuery(text); });
    search->addWidget(m_search, 1);
    auto *searchHolder = new QVBoxLayout;
    searchHolder->setContentsMargins(12, 10, 12, 6);
    searchHolder->addWidget(m_searchFrame);
    column->addLayout(searchHolder);

    // 4. Perspective switcher.
    m_switcher = new SidebarModeSwitcher(this);
    connect(m_switcher, &SidebarModeSwitcher::chosen, this,
            [this](SidebarPerspective p) { m_window->setPerspective(p); });
    auto *switcherHolder = new QVBoxLayout;
    switcherHolder->setContentsMargins(12, 2, 12, 6);
    switcherHolder->addWidget(m_switcher);
    column->addLayout(switcherHolder);

    // Mark filter bar: scrolls sideways, without scroll bars, when the chips
    // do not fit the column.
    m_markBar = new QScrollArea(this);
    m_markBar->setObjectName(QStringLiteral("sidebarMarkFiltersScroll"));
    m_markBar->setFrameShape(QFrame::NoFrame);
    m_markBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_markBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_markBar->setWidgetResizable(true);
    m_markBar->setFocusPolicy(Qt::NoFocus);
    m_markBar->viewport()->setAutoFillBackground(false);
    m_markBar->setAutoFillBackground(false);
    // Made without a parent; setWidget gives it to the scroll area, which then owns it.
    m_markFilters = new SessionMarkFilterBar;
    m_markBar->setWidget(m_markFilters);
    m_markFilters->setAutoFillBackground(false); // the sidebar's colour shows through
    connect(m_markFilters, &SessionMarkFilterBar::filterChosen, this,
            [this](std::optional<SessionMark> filter) { m_window->setMarkFilter(filter); });
    auto *markBarHolder = new QVBoxLayout;
    markBarHolder->setContentsMargins(12, 0, 12, 6);
    markBarHolder->addWidget(m_markBar);
    column->addLayout(markBarHolder);

    // 5. List area.
    m_list = new SidebarListView(this);
    m_list->setLibrary(*m_window->library);
    connect(m_list, &SidebarListView::entryClicked, this, &Sidebar::entryClicked);
    connect(m_list, &SidebarListView::entryMenuRequested, this, [this](int row, QPoint at) {
        // The row may no longer name an entry if the list was rebuilt after the request; then no
        // menu opens.
        const SidebarEntry *entry = m_list->listModel()->entry(row);
        if (!entry)
            return;
        // Not modal either: the row's menu stays open while the list changes.
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(QStringLiteral("entryMenu"));
        fillEntryMenu(menu, *entry);
        // An entry with no actions leaves the menu empty, and it is deleted instead of popping up
        // blank.
        if (menu->isEmpty())
            delete menu;
        else
            menu->popup(at);
    });
    // m_inputs comes from the last refresh, so the drop is placed against the order currently
    // shown. When that refresh found no custom order, the drop is ignored.
    connect(m_list, &SidebarListView::conversationDropped, this,
            [this](const QString &moving, const QString &before) {
                // The new position goes to the dragged conversation, in front of the target.
                if (!m_inputs.customOrder)
                    return;
                // Neighbours too close to leave room on the stored four decimals
                // are renumbered along with it.
                const auto writes = SidebarArrangement::dropPositions(moving, before, *m_inputs.customOrder,
                                                                      m_window->library->settings().order);
                // Each write is sent on its own for one id, in the order dropPositions returns
                // them.
                for (const auto &write : writes)
                    sidebarwrites::position(m_window, write.position, write.id);
            });
    connect(m_list, &SidebarListView::optionsClicked, this, [this](int row, QPoint at) {
        const SidebarEntry *entry = m_list->listModel()->entry(row);
        // Options exist only for project rows; a click on any other kind opens nothing.
        if (!entry || entry->kind != SidebarEntry::Kind::project)
            return;
        // Not modal: the list may rebuild while the menu is open, and the
        // menu keeps what it was built from.
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The project's id is added to the object name, so each project's menu can be told apart.
        menu->setObjectName(QStringLiteral("projectOptionsMenu-") + entry->group->id);
        menu->setAccessibleName(L("项目选项"));
        fillProjectMenu(menu, *entry->group, entry->pinnedTier);
        menu->popup(at);
    });
    column->addWidget(m_list, 1);

    // Error block.
    m_errorBlock = new QWidget(this);
    auto *errorLayout = new QVBoxLayout(m_errorBlock);
    errorLayout->setContentsMargins(16, 6, 16, 6);
    m_errorLine = new ErrorLine(QString(), FriendlyError::wording(), m_errorBlock);
    m_resync = new QPushButton(L("重新同步"), m_errorBlock);
    m_resync->setObjectName(QStringLiteral("sidebarResync"));
    m_resync->setFlat(true);
    // Clears the window's own error first; refresh then falls back to the workspace's sync error,
    // if there is one.
    connect(m_resync, &QPushButton::clicked, this, [this] {
        m_window->setError(std::nullopt);
        sidebarwrites::resync(m_window);
    });
    errorLayout->addWidget(m_errorLine);
    errorLayout->addWidget(m_resync, 0, Qt::AlignLeft);
    column->addWidget(m_errorBlock);

    // 6. Hairline (painted) and 7. the account footer.
    column->addSpacing(1);
    m_account = new SidebarAccountFooter(this);
    connect(m_account, &QAbstractButton::clicked, this, [this] {
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(QStringLiteral("accountMenu"));
        menu->setAccessibleName(m_account->accessibleName());
        fillAccountMenu(menu);
        // Above the footer, over the top of its lit surface.
        popupmenus::open(menu, m_account, popupmenus::Side::above, QPoint(8, 8));
    });
    column->addWidget(m_account);

    Workspace &workspace = *m_window->workspace;
    const auto queue = [this] { queueRefresh(); };
    // These only queue a refresh, so a burst of workspace changes in one event turn costs a single
    // refresh.
    for (auto signal :
         {&Workspace::sessionsChanged, &Workspace::runningChanged, &Workspace::waitingChanged,
          &Workspace::attentionCountChanged, &Workspace::infoChanged, &Workspace::syncDateChanged,
          &Workspace::loadErrorChanged, &Workspace::bookChanged, &Workspace::modelSelectionsChanged})
        connect(&workspace, signal, this, queue);
    connect(m_window->focus, &FocusState::focusChanged, this, queue);
    const LibraryState &libraryState = m_window->library->state();
    for (auto signal : {&LibraryState::settingsChanged, &LibraryState::valuesSupportedChanged,
                        &LibraryState::savingPinsChanged})
        connect(&libraryState, signal, this, queue);
    connect(m_window->library, &ConversationLibrary::expandedParentsChanged, this, queue);
    connect(m_window->avatars, &AccountAvatars::changed, this, queue);
    // A look change refreshes at once, because refresh is where every colour, icon and font is
    // set.
    connect(&Look::shared(), &Look::changed, this, [this] { refresh(); });
    // The first refresh fills what the constructor left empty: the counts, the list and the
    // footer. It is also the only place the pool result can be taken.
    refresh();
}

QAbstractButton *Sidebar::newConversationRow() const
{
    return m_newConversation;
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ink(&Ink::sidebar));
    painter.setRenderHint(QPainter::Antialiasing);
    // The search field has no frame; its rounded backing is painted here, behind m_searchFrame's
    // geometry, with a radius of 8.
    paint::fill(painter, QRectF(m_searchFrame->geometry()), 8, ink(&Ink::paper, 0.48));
    const QRect footer = m_account->geometry();
    // Drawn one pixel above the footer, in the spacing the constructor left for it.
    painter.fillRect(QRectF(0, footer.top() - 1, width(), 1), ink(&Ink::border, 0.8));
}

void Sidebar::queueRefresh()
{
    // A refresh is already waiting, so this change is covered by it.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // A zero timeout runs after the events already queued, so changes raised in the same turn
    // share one refresh.
    QTimer::singleShot(0, this, [this] {
        // Cleared before refreshing, so a change raised during refresh queues another pass instead
        // of being dropped.
        m_refreshQueued = false;
        refresh();
    });
}

SidebarReading Sidebar::read() const
{
    Workspace &workspace = *m_window->workspace;
    ConversationLibrary &library = *m_window->library;
    SidebarReading reading;
    SidebarSource &source = reading.source;
    source.sessions = workspace.sessions();
    // Project groups cost a pass over the whole library: only the projects
    // perspective reads them.
    if (m_window->perspective() == SidebarPerspective::projects) {
        source.projects = library.projects();
        source.projectHints = library.projectDirectoryHints();
    }
    source.library = library.settings();
    source.libraryValuesSupported = library.valuesSupported();
    source.focus = m_window->focus->focus();
    const auto account = workspace.account();
    // With no account, accountID stays unset.
    if (account)
        source.accountID = account->id;
    source.running = workspace.running();
    source.waiting = workspace.waiting();
    // The nesting reads the parents expanded now, not the library itself:
    // the reading may be derived on another thread.
    source.nested = [expanded = library.expandedParents()](const QList<Conversation> &list) {
        return ConversationLibrary::nested(list, expanded);
    };
    SidebarViewState &view = reading.view;
    view.query = m_window->query();
    view.perspective = m_window->perspective();
    view.grouping = m_window->grouping();
    view.sort = m_window->sort();
    view.direction = m_window->direction();
    view.markFilter = m_window->markFilter();

    // The row inputs repeat values from the source and view halves. They are copied from the same
    // reads, so both halves agree.
    SidebarEntriesSource &rows = reading.rows;
    rows.library = source.library;
    rows.libraryValuesSupported = source.libraryValuesSupported;
    rows.synced = workspace.syncDate().has_value();
    rows.running = source.running;
    rows.waiting = source.waiting;
    // With nothing selected, selectedID stays unset.
    if (m_window->selection())
        rows.selectedID = m_window->selection()->id;
    rows.sort = view.sort;
    rows.query = view.query;
    rows.expanded = m_window->expanded();
    rows.expandedParents = library.expandedParents();
    rows.nested = source.nested;
    rows.now = QDateTime::currentDateTime();
    return reading;
}

void Sidebar::refresh()
{
    Workspace &workspace = *m_window->workspace;
    ConversationLibrary &library = *m_window->library;
    const SidebarReading reading = read();
    // The first refresh takes what the pool thread made, unless the
    // sidebar's making changed what it reads.
    const bool aheadHolds = m_ahead.isValid() && sidebar::sameReading(m_aheadReading, reading);
    // When the pool result is stale or was never started, the entries are derived here on the GUI
    // thread.
    SidebarDerived derived = aheadHolds ? m_ahead.takeResult() : sidebar::deriveAll(reading);
    // Cleared whether or not the result was used, so only the first refresh can take a pool
    // result.
    m_ahead = {};
    m_aheadReading = {};
    // Kept until the next refresh; inputs() and the drop handler read it in between.
    m_inputs = std::move(derived.inputs);
    const SidebarViewState &view = reading.view;

    // Look.
    QFont titleFont = fonts::styledFont(18, FontWeight::medium, FontDesign::serif);
    m_title->setFont(titleFont);
    paint::setTextColor(m_title, ink(&Ink::text, 0.92));
    m_viewMenu->setIcon(Symbols::icon(QStringLiteral("line.3.horizontal.decrease"), ink(&Ink::muted), 15));
    // Found by the object name the constructor gave it; renaming either side leaves the glass
    // without an icon.
    if (auto *glass = m_searchFrame->findChild<QLabel *>(QStringLiteral("searchGlass")))
        glass->setPixmap(
            Symbols::pixmap(QStringLiteral("magnifyingglass"), ink(&Ink::muted), 12, devicePixelRatioF()));
    m_search->setFont(fonts::styledFont(12.5));
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    searchPalette.setColor(QPalette::Text, ink(&Ink::text));
    searchPalette.setColor(QPalette::PlaceholderText, ink(&Ink::muted));
    m_search->setPalette(searchPalette);
    // Written only on a real difference, so a query echoed back from typing does not reset the
    // cursor.
    if (m_search->text() != m_window->query())
        m_search->setText(m_window->query());

    // Action rows.
    const qint64 inbox = sidebar::inboxCount(m_window->focus->focus());
    m_inbox->setTitle(sidebar::inboxTitle(inbox));
    // Each row is enabled only while the window's screens say its sheet is available.
    m_inbox->setEnabled(m_window->screens->available(SheetKind::focusInbox));
    m_automations->setVisible(workspace.schedulesSupported());
    m_automations->setEnabled(m_window->screens->available(SheetKind::automations));
    const qint64 records = sidebar::recordsCount(*m_window);
    // A count of 0 hides the row; 1 or more shows it with the count in its title.
    m_records->setVisible(records >= 1);
    m_records->setTitle(sidebar::recordsTitle(records));
    m_records->setEnabled(m_window->screens->available(SheetKind::recovery));

    m_switcher->setCurrent(view.perspective);
    m_list->setAccessibleName(sidebarperspective::title(view.perspective));

    // Mark filter bar.
    const bool showsMarks =
        sessionmarkfilter::barShown(library.valuesSupported(), m_inputs.markCounts, view.markFilter);
    // The chips' state and height are set only while the bar is shown.
    if (showsMarks) {
        m_markFilters->setState(m_inputs.markCounts, view.markFilter);
        // Fixed to the chips' height so the layout gives the bar exactly one row.
        m_markBar->setFixedHeight(m_markFilters->sizeHint().height());
    }
    m_markBar->setVisible(showsMarks);

    // The derived entries and rows are moved into the model; `derived` is not read after this.
    m_list->listModel()->setEntries(std::move(derived.entries.entries), std::move(derived.entries.rows));

    // Error block.
    const std::optional<QString> message = m_window->error() ? m_window->error() : workspace.syncError();
    m_errorBlock->setVisible(message.has_value());
    if (message)
        m_errorLine->setMessage(*message);
    paint::setTextColor(m_resync, ink(&Ink::text));

    m_account->refresh(workspace, *m_window->avatars, m_window->host());
    // Repaints the background, search backing and hairline in the current colours.
    update();
}

void Sidebar::entryClicked(int row)
{
    const SidebarEntry *entry = m_list->listModel()->entry(row);
    // A stale row index gives no entry and is ignored.
    if (!entry)
        return;
    switch (entry->kind) {
    case SidebarEntry::Kind::conversation:
        // A plain conversation and a project session both select their conversation, but with a
        // different second argument. A project row toggles its group, and other kinds do nothing.
        m_window->select(*entry->conversation, false);
        break;
    case SidebarEntry::Kind::projectSession:
        m_window->select(*entry->conversation, true);
        break;
    case SidebarEntry::Kind::project:
        m_window->toggleProject(*entry->group);
        break;
    default:
        break;
    }
}

// All four fill methods only forward to m_menus, which builds the menus.
void Sidebar::fillViewMenu(QMenu *menu)
{
    m_menus->fillViewMenu(menu);
}

void Sidebar::fillAccountMenu(QMenu *menu)
{
    m_menus->fillAccountMenu(menu);
}

void Sidebar::fillEntryMenu(QMenu *menu, const SidebarEntry &entry)
{
    m_menus->fillEntryMenu(menu, entry);
}

void Sidebar::fillProjectMenu(QMenu *menu, const ProjectGroup &group, bool pinned)
{
    m_menus->fillProjectMenu(menu, group, pinned);
}

/*
 * Builds the library screen and wires its parts together. The constructor first creates the tasks,
 * the polling and the sheets. It then lays out the toolbar, the search field and the project list
 * on a root page of a stacked layout, and conversations are pushed onto that layout. The change
 * signals of the session lists, library state, workspace, avatars and sync feedback all lead to
 * refresh. Refresh redraws the avatar, the list and the account panel and hands the polling a new
 * key. The control methods use an injected callback when one was given and otherwise present a
 * sheet or push a page.
 */
#include "library/LibraryView.h"

#include "accounts/core/AccountAvatars.h"
#include "compose/FolderPicker.h"
#include "library/LibraryAccountMenu.h"
#include "library/LibraryConfirmationView.h"
#include "library/LibraryConversationPage.h"
#include "library/LibraryNewMenu.h"
#include "library/LibraryPolling.h"
#include "library/LibraryProjectList.h"
#include "library/LibrarySheets.h"
#include "library/LibraryTasks.h"
#include "library/SessionActionsMenu.h"
#include "library/core/ConversationLibrary.h"
#include "library/detail/LibraryWidgets.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/WindowPresence.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/LibraryState.h"
#include "workspace/SessionLists.h"
#include "workspace/Workspace.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace librarydetail;

Workspace &LibraryView::workspace() const
{
    return m_conversations.workspace();
}

LibraryView::LibraryView(ConversationLibrary &library, AccountAvatars &avatars, SavedHost host,
                         ComposerSheets sheets, Screens screens, OpenAction onOpen, ComposeAction onCompose,
                         QWidget *parent)
    : QWidget(parent), m_conversations(library), m_avatars(avatars),
      m_lists(library.workspace().sessionLists()), m_library(library.state()),
      m_composerSheets(std::move(sheets)), m_screens(std::move(screens)), m_host(std::move(host)),
      m_onOpen(std::move(onOpen)), m_onCompose(std::move(onCompose))
{
    // The tasks report through setError, so a failure updates m_error, emits errorChanged and
    // refreshes the screen.
    m_tasks = std::make_unique<LibraryTasks>(
        library, [this](std::optional<QString> error) { setError(std::move(error)); });
    // The account refresh's busy flag is shown in the account menu, so a change to it is forwarded
    // as accountMenuChanged.
    connect(m_tasks.get(), &LibraryTasks::refreshingAccountsChanged, this, &LibraryView::accountMenuChanged);
    connect(m_tasks.get(), &LibraryTasks::accountsRefreshed, this, &LibraryView::accountsRefreshed);
    connect(m_tasks.get(), &LibraryTasks::connectionSwitched, this, &LibraryView::connectionSwitched);
    m_polling = std::make_unique<LibraryPolling>(library.workspace());
    connect(m_polling.get(), &LibraryPolling::polled, this, &LibraryView::polled);
    LibrarySheets::Screen sheetScreen;
    // The sheet is dismissed first in both cases. With an open action the conversation goes to it;
    // otherwise it is appended to the page and then opened there, because open() finds no open
    // action either.
    sheetScreen.started = [this](const Conversation &conversation) {
        m_sheets->dismiss();
        if (m_onOpen) {
            m_onOpen(conversation);
            return;
        }
        m_page->append(conversation);
        open(conversation);
    };
    // The new folder is marked expanded and the search cleared so the project shows. With a search
    // of "foo", setText("") fires textChanged, which stores "" and refreshes, and then refresh
    // runs again.
    sheetScreen.projectAdded = [this](const QString &added) {
        m_expansion.insert(added, true);
        m_searchField->setText(QString());
        m_sheets->dismiss();
        refresh();
    };
    m_sheets = std::make_unique<LibrarySheets>(*this, *m_tasks, std::move(sheetScreen));
    // The polling key depends on no sheet being open, so every sheet change recomputes it.
    connect(m_sheets.get(), &LibrarySheets::sheetChanged, this, [this] {
        emit sheetChanged();
        updatePolling();
    });
    connect(m_sheets.get(), &LibrarySheets::alertChanged, this, &LibraryView::alertChanged);

    setObjectName(QStringLiteral("libraryView"));
    setAccessibleName(L("项目"));
    resize(390, 700);
    m_pages = new QStackedLayout(this);
    m_root = new QWidget(this);
    m_root->setObjectName(QStringLiteral("libraryRoot"));
    m_pages->addWidget(m_root);
    m_page = std::make_unique<LibraryConversationPage>(*this, *m_pages, *m_root, m_screens.thread);
    connect(m_page.get(), &LibraryConversationPage::pathChanged, this, [this] {
        emit pathChanged();
        updatePolling();
    });
    auto *column = new QVBoxLayout(m_root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The toolbar: account, title, options.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 10, 6);
    bar->setSpacing(8);
    auto *accountButton = new QToolButton(m_root); // dressed by the account menu
    bar->addWidget(accountButton);
    // The title text is set only when an open action was given; otherwise it stays empty.
    m_title = new PlainLabel(m_onOpen ? L("项目") : QString(), m_root);
    m_title->setObjectName(QStringLiteral("libraryTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_title, 1);
    m_newMenu = std::make_unique<LibraryNewMenu>(*this, m_root);
    bar->addWidget(m_newMenu->button());
    column->addLayout(bar);

    auto *searchLine = new QHBoxLayout;
    searchLine->setContentsMargins(14, 2, 14, 8);
    m_searchField =
        new TextRoleField(L("搜索项目或会话"), QString(), false, QStringLiteral("librarySearch"), {}, m_root);
    m_searchField->setObjectName(QStringLiteral("librarySearch"));
    m_searchField->setAccessibleName(L("搜索项目或会话"));
    m_searchField->setClearButtonEnabled(true);
    // Refresh does not run when the field's text already matches the stored search.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text == m_search)
            return;
        m_search = text;
        refresh();
    });
    searchLine->addWidget(m_searchField);
    column->addLayout(searchLine);

    // The list, with the centre overlay over it.
    m_projects = new LibraryProjectList(*this, m_root);
    connect(m_projects, &LibraryProjectList::rowsChanged, this, &LibraryView::rowsChanged);
    column->addWidget(m_projects, 1);

    // The account popover.
    m_accountMenu = std::make_unique<LibraryAccountMenu>(*this, *accountButton);
    connect(m_accountMenu.get(), &LibraryAccountMenu::changed, this, &LibraryView::accountMenuChanged);
    // Closing the panel runs the stored step; closeAccountMenuThen depends on this to carry on
    // after the panel has gone.
    connect(m_accountMenu.get(), &LibraryAccountMenu::closed, m_sheets.get(), &LibrarySheets::runNextStep);

    m_confirmation = new LibraryConfirmationView(library, m_host, this);
    m_actions = new SessionActionsMenu(library.workspace(), m_screens.handoff, this);

    auto *backShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(backShortcut, &QShortcut::activated, m_page.get(), &LibraryConversationPage::back);
    // The desktop's pull to refresh.
    auto *refreshShortcut = new QShortcut(QKeySequence::Refresh, m_root);
    // Limits the shortcut to times when the focus is inside the root page or its children.
    refreshShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshShortcut, &QShortcut::activated, this, [this] { m_tasks->sync(); });

    // Any of these changes can alter the rows, so each one leads to a full refresh.
    for (auto signal : {&SessionLists::sessionsChanged, &SessionLists::removedProjectsChanged,
                        &SessionLists::runningChanged, &SessionLists::waitingChanged})
        connect(&m_lists, signal, this, &LibraryView::refresh);
    for (auto signal : {&LibraryState::settingsChanged, &LibraryState::savingPinsChanged})
        connect(&m_library, signal, this, &LibraryView::refresh);
    // What the session lists and the library settings do not tell: the
    // expanded members, the host's state and the account's avatar and model.
    Workspace &workspace = library.workspace();
    connect(&library, &ConversationLibrary::expandedParentsChanged, this, &LibraryView::refresh);
    for (auto signal : {&Workspace::syncDateChanged, &Workspace::loadErrorChanged, &Workspace::infoChanged,
                        &Workspace::modelSelectionsChanged, &Workspace::bookChanged})
        connect(&workspace, signal, this, &LibraryView::refresh);
    connect(&avatars, &AccountAvatars::changed, this, &LibraryView::refresh);
    connect(&workspace.syncFeedback(), &HostSyncFeedback::messageChanged, this, &LibraryView::refresh);
    onLookChanged(this, [this] { restyle(); });
    restyle();
    refresh();
}

// showEvent installs the filter on the window; when the view is its own window it has nothing to
// remove.
LibraryView::~LibraryView()
{
    // The polling ends with the screen, and the window's events no longer
    // reach it.
    if (window() != this)
        window()->removeEventFilter(this);
}

void LibraryView::restyle()
{
    const Look &look = Look::shared();
    m_title->setFont(fonts::styledFont(15, FontWeight::semibold));
    paint::setTextColor(m_title, look.color(&Ink::text));
    m_newMenu->restyle();
    m_projects->restyle();
    update();
}

void LibraryView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Look::shared().color(&Ink::page));
}

QString LibraryView::pollingKey() const
{
    // The key combines three facts: whether the window is in front, whether the stack shows the
    // root page (an empty path), and whether no sheet is open. updatePolling passes it on after
    // each change to any of them.
    const bool active = WindowPresence::isInFront(this);
    return libraryscreen::pollingKey(active, m_page->path().isEmpty(), !m_sheets->sheet().has_value());
}

bool LibraryView::canCompose() const
{
    return libraryscreen::canCompose(workspace().account(), workspace().currentEngineInstalled());
}

void LibraryView::setSearch(const QString &search)
{
    m_searchField->setText(search); // the field tells the screen
}

void LibraryView::setExpanded(const QString &projectID, bool expanded)
{
    // An absent entry is always stored. For example, setExpanded("p", false) with no entry for "p"
    // inserts false and refreshes; only an existing equal entry returns early.
    if (m_expansion.contains(projectID) && m_expansion.value(projectID) == expanded)
        return;
    m_expansion.insert(projectID, expanded);
    refresh();
}

void LibraryView::setError(std::optional<QString> error)
{
    // Equal values return here, so repeating the same error emits nothing and does not refresh.
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
    refresh();
}

void LibraryView::refresh()
{
    // The account is read once so the avatar and the list draw the same one.
    const std::optional<Account> account = workspace().account();
    m_accountMenu->refreshAvatar(account);

    m_projects->refresh(account);
    m_accountMenu->panel()->refresh();
    updatePolling();
}

void LibraryView::updatePolling()
{
    m_polling->follow(pollingKey());
}

bool LibraryView::eventFilter(QObject *watched, QEvent *event)
{
    // Polling pauses while the window is minimised, not when another window
    // has the focus (hiding and showing reach this view as its own events).
    if (watched == window() && event->type() == QEvent::WindowStateChange)
        updatePolling();
    return QWidget::eventFilter(watched, event);
}

void LibraryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Removing the filter before installing it keeps a single installation across repeated shows.
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
    updatePolling();
}

void LibraryView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hiding may change whether the screen counts as in front, so the key is recomputed.
    updatePolling();
}

void LibraryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_accountMenu->resized();
}

void LibraryView::open(const Conversation &conversation)
{
    // An injected open action takes priority; the page is used only when the screen owns the
    // stack.
    if (m_onOpen) {
        m_onOpen(conversation);
        return;
    }
    m_page->open(conversation);
}

void LibraryView::compose(const QString &directory)
{
    // When canCompose refuses, nothing opens and nothing is reported.
    if (!canCompose())
        return;
    if (m_onCompose) {
        m_onCompose(directory);
        return;
    }
    // The directory is stored before presenting because the sheet reads it when it opens, which
    // can be later, after an open sheet has gone.
    m_sheets->setComposeDirectory(directory);
    m_sheets->present(LibrarySheet::compose);
}

void LibraryView::addProject()
{
    m_sheets->present(LibrarySheet::project);
}

void LibraryView::manageSessions(const BatchSessionScope &scope)
{
    // The scope is stored first for the same reason: a batch sheet may open only after the current
    // sheet closes.
    m_sheets->setBatchScope(scope);
    m_sheets->present(LibrarySheet::batch);
}

void LibraryView::showGitHub(const QString &directory)
{
    m_sheets->setGithubDirectory(directory);
    m_sheets->present(LibrarySheet::github);
}

void LibraryView::pin(PinKind kind, const QString &key, bool pinned)
{
    // One save per item at a time; the workspace refuses a second as well.
    if (m_library.isSavingPin(kind, key))
        return;
    // `pinned` is the item's current state, so the task is asked for the opposite: an item with
    // pinned true gets unpinned.
    m_tasks->pin(!pinned, kind, key, m_host);
}

void LibraryView::retry()
{
    // The line is cleared at once; the sync task never writes to it, so the line stays clear until
    // another call sets an error.
    setError(std::nullopt);
    m_tasks->sync();
}

void LibraryView::signIn()
{
    m_sheets->present(LibrarySheet::manage);
}

void LibraryView::closeAccountMenuThen(std::function<void()> step)
{
    m_sheets->setNextStep(std::move(step));
    // When the panel is already closed, no closed signal will come, so the step runs at once.
    if (m_accountMenu->isOpen())
        m_accountMenu->setOpen(false);
    else
        m_sheets->runNextStep();
}


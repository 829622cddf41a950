#include "library/LibraryView.h"

#include "compose/WorkspacePicker.h"
#include "feedback/FriendlyError.h"
#include "library/ArchivedList.h"
#include "library/BatchSessionView.h"
#include "library/LibraryAccountPanel.h"
#include "library/LibraryConfirmationView.h"
#include "library/LibraryRows.h"
#include "library/SessionActionsMenu.h"
#include "library/detail/LibraryWidgets.h"
#include "outbox/HapticOperation.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/AvatarPicker.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/WindowPresence.h"
#include "workspace/LibraryState.h"
#include "workspace/SessionLists.h"
#include "workspace/Workspace.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

using namespace librarydetail;

namespace {
// The heading of a tier.
QWidget *tierHeading(ProjectTier tier, QWidget *parent)
{
    auto *label = new PlainLabel(tier == ProjectTier::pinned ? L("置顶项目") : L("普通项目"), parent);
    label->setObjectName(tier == ProjectTier::pinned ? QStringLiteral("tierPinned")
                                                     : QStringLiteral("tierRegular"));
    label->setContentsMargins(18, 14, 18, 6);
    const auto restyle = [label] {
        label->setFont(fonts::textRoleFont(TextRole::Kind::section));
        paint::setTextColor(label, Look::shared().color(&Ink::muted));
    };
    restyle();
    onLookChanged(label, restyle);
    return label;
}

// The rows of one tier on the paper colour, separated by hairlines.
class TierCard final : public QWidget
{
public:
    explicit TierCard(QWidget *parent) : QWidget(parent)
    {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
        onLookChanged(this, [this] { update(); });
    }
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const Look &look = Look::shared();
        painter.fillRect(rect(), look.color(&Ink::paper));
        painter.fillRect(QRect(0, 0, width(), 1), look.color(&Ink::line));
        painter.fillRect(QRect(0, height() - 1, width(), 1), look.color(&Ink::line));
    }

private:
    QVBoxLayout *m_column;
};

// The bar over a pushed conversation: back to the projects.
class BackBar final : public QWidget
{
public:
    explicit BackBar(QWidget *parent) : QWidget(parent)
    {
        onLookChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), Look::shared().color(&Ink::line));
    }
};

KitSheet *alertSheet(const QString &title, const QString &message, const QString &name, QWidget *parent)
{
    auto *sheet = new KitSheet(title, std::nullopt, std::nullopt, 400, false, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet->setObjectName(name);
    sheet->setAccessibleName(title);
    auto *text = new PlainLabel(message, sheet);
    text->setObjectName(QStringLiteral("alertMessage"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(fonts::styledFont(13));
    paint::setTextColor(text, Look::shared().color(&Ink::muted));
    sheet->fields()->addWidget(text);
    return sheet;
}

KitButton *alertButton(KitSheet *sheet, const QString &text, const QString &name, ButtonRole role)
{
    auto *button = new KitButton(text, role, false, false, sheet);
    button->setObjectName(name);
    button->setAccessibleName(text);
    sheet->addAction(button);
    return button;
}

// What the rows and the account panel ask of the screen. Each entry holds
// the screen weakly and does nothing once it is gone.
libraryrows::Actions rowActions(LibraryView &view, MemberExpansion members)
{
    QPointer<LibraryView> screen(&view);
    auto actions = std::make_shared<libraryrows::ScreenActions>();
    actions->canCompose = [screen] { return screen && screen->canCompose(); };
    actions->sheetAvailable = [screen](LibrarySheet sheet) {
        return screen && screen->sheetAvailable(sheet);
    };
    actions->sessionActions = [screen] { return screen ? screen->sessionActions() : nullptr; };
    actions->pin = [screen](PinKind kind, const QString &key, bool pinned) {
        if (screen)
            screen->pin(kind, key, pinned);
    };
    actions->setExpanded = [screen](const QString &projectID, bool expanded) {
        if (screen)
            screen->setExpanded(projectID, expanded);
    };
    actions->manageSessions = [screen](const BatchSessionScope &scope) {
        if (screen)
            screen->manageSessions(scope);
    };
    actions->showGitHub = [screen](const QString &directory) {
        if (screen)
            screen->showGitHub(directory);
    };
    actions->showPath = [screen](const QString &path) {
        if (screen)
            screen->showPath(path);
    };
    actions->compose = [screen](const QString &directory) {
        if (screen)
            screen->compose(directory);
    };
    actions->choose = [screen](const LibraryChoice &choice) {
        if (screen)
            screen->choose(choice);
    };
    actions->open = [screen](const Conversation &conversation) {
        if (screen)
            screen->open(conversation);
    };
    actions->members = std::move(members);
    return actions;
}

LibraryAccountScreen accountScreen(LibraryView &view)
{
    QPointer<LibraryView> screen(&view);
    LibraryAccountScreen link;
    link.sheetAvailable = [screen](LibrarySheet sheet) { return screen && screen->sheetAvailable(sheet); };
    link.error = [screen] { return screen ? screen->error() : std::nullopt; };
    link.showsSettings = [screen] { return screen && screen->accountMenuSettings(); };
    link.refreshingAccounts = [screen] { return screen && screen->refreshingAccounts(); };
    link.setError = [screen](const QString &error) {
        if (screen)
            screen->setError(error);
    };
    link.setAccountMenuOpen = [screen](bool open) {
        if (screen)
            screen->setAccountMenuOpen(open);
    };
    link.setAccountMenuSettings = [screen](bool settings) {
        if (screen)
            screen->setAccountMenuSettings(settings);
    };
    link.closeAccountMenuThen = [screen](std::function<void()> step) {
        if (screen)
            screen->closeAccountMenuThen(std::move(step));
    };
    link.present = [screen](LibrarySheet sheet) {
        if (screen)
            screen->present(sheet);
    };
    link.refreshAccounts = [screen] {
        if (screen)
            screen->refreshAccounts();
    };
    link.setShowBackupHealth = [screen](bool show) {
        if (screen)
            screen->setShowBackupHealth(show);
    };
    link.proposeConnection = [screen](const SavedHost &host) {
        if (screen)
            screen->proposeConnection(host);
    };
    return link;
}
} // namespace

// The session list sync while the screen is in front: at once, then every
// 4 seconds, until the polling key changes or the screen goes.
struct LibraryPolling
{
    static QCoro::Task<> run(QPointer<LibraryView> view, int generation)
    {
        while (view && view->m_pollGeneration == generation) {
            ++view->m_polls;
            co_await view->m_operations.sync();
            if (!view || view->m_pollGeneration != generation)
                co_return;
            emit view->polled();
            co_await Clock::shared().sleep(4);
        }
    }
};

// The screen's own host calls through its operations: each checks that the
// screen is still there before it starts and before it writes its result.
struct LibraryTasks
{
    static QCoro::Task<> sync(QPointer<LibraryView> view)
    {
        if (!view)
            co_return;
        co_await view->m_operations.sync();
    }

    static QCoro::Task<> pin(QPointer<LibraryView> view, bool pinned, PinKind kind, QString key,
                             SavedHost host)
    {
        if (!view)
            co_return;
        const HapticOperation operation;
        try {
            co_await view->m_operations.setPinned(pinned, kind, key, host);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (FriendlyError::isRecoverable(error) || !view)
                co_return;
            view->setError(FriendlyError::message(error));
            operation.fail(error);
            co_return;
        }
        if (!view)
            co_return;
        view->setError(std::nullopt);
        operation.finish(HapticKind::action);
    }

    static QCoro::Task<> refreshAccounts(QPointer<LibraryView> view)
    {
        if (!view)
            co_return;
        std::exception_ptr failure;
        try {
            co_await view->m_operations.refreshInfo();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!view)
            co_return;
        if (!failure)
            view->setError(std::nullopt);
        else if (!FriendlyError::isRecoverable(failure))
            view->setError(FriendlyError::message(failure));
        view->m_refreshingAccounts = false;
        emit view->accountMenuChanged();
        emit view->accountsRefreshed();
    }

    static QCoro::Task<> switchConnection(QPointer<LibraryView> view, SavedHost host)
    {
        if (!view)
            co_return;
        std::optional<QString> failure;
        try {
            co_await view->m_operations.select(host);
        } catch (...) {
            failure = failureDescription(std::current_exception());
        }
        if (!view)
            co_return;
        view->m_switching = false;
        view->setError(failure);
        if (!failure)
            emit view->connectionSwitched();
    }

    static QCoro::Task<> compareBackup(QPointer<LibraryView> view)
    {
        if (!view)
            co_return;
        co_await view->m_operations.compareBackup();
    }
};

bool LibraryView::sheetAvailable(LibrarySheet sheet) const
{
    switch (sheet) {
    case LibrarySheet::compose:
        return bool(m_operations.compose);
    case LibrarySheet::project:
        return bool(m_operations.project);
    case LibrarySheet::archive:
    case LibrarySheet::avatar:
    case LibrarySheet::batch:
        return true; // built by the library itself
    default:
        return bool(m_screens.sheets.value(sheet));
    }
}

LibraryView::LibraryView(const SessionLists &lists, const LibraryState &library, SavedHost host,
                         Operations operations, Screens screens, OpenAction onOpen, ComposeAction onCompose,
                         QWidget *parent)
    : QWidget(parent), m_lists(lists), m_library(library), m_operations(std::move(operations)),
      m_screens(std::move(screens)), m_host(std::move(host)), m_onOpen(std::move(onOpen)),
      m_onCompose(std::move(onCompose))
{
    setObjectName(QStringLiteral("libraryView"));
    setAccessibleName(L("项目"));
    resize(390, 700);
    m_pages = new QStackedLayout(this);
    m_root = new QWidget(this);
    m_root->setObjectName(QStringLiteral("libraryRoot"));
    m_pages->addWidget(m_root);
    auto *column = new QVBoxLayout(m_root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The toolbar: account, title, options.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 10, 6);
    bar->setSpacing(8);
    m_accountButton = new QToolButton(m_root);
    m_accountButton->setObjectName(QStringLiteral("accountPicker"));
    m_accountButton->setAccessibleName(L("切换账号"));
    m_accountButton->setToolTip(L("切换账号"));
    m_accountButton->setAutoRaise(true);
    m_accountButton->setFixedSize(40, 40);
    m_accountButton->setFocusPolicy(Qt::StrongFocus);
    auto *avatarLine = new QHBoxLayout(m_accountButton);
    avatarLine->setContentsMargins(3, 3, 3, 3);
    connect(m_accountButton, &QAbstractButton::clicked, this, [this] {
        if (!m_accountMenuOpen)
            setAccountMenuSettings(false);
        setAccountMenuOpen(!m_accountMenuOpen);
    });
    bar->addWidget(m_accountButton);
    m_title = new PlainLabel(m_onOpen ? L("项目") : QString(), m_root);
    m_title->setObjectName(QStringLiteral("libraryTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_title, 1);
    m_newMenu = new QToolButton(m_root);
    m_newMenu->setObjectName(QStringLiteral("newMenu"));
    m_newMenu->setAccessibleName(L("项目与会话选项"));
    m_newMenu->setToolTip(L("项目与会话选项"));
    m_newMenu->setAutoRaise(true);
    m_newMenu->setFixedSize(40, 40);
    m_newMenu->setIconSize(QSize(20, 20));
    m_newMenu->setFocusPolicy(Qt::StrongFocus);
    m_newMenu->setPopupMode(QToolButton::InstantPopup);
    m_newMenu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;width:0;}"));
    auto *menu = new QMenu(m_newMenu);
    menu->setObjectName(QStringLiteral("newMenuItems"));
    connect(menu, &QMenu::aboutToShow, this, &LibraryView::fillNewMenu);
    m_newMenu->setMenu(menu);
    bar->addWidget(m_newMenu);
    column->addLayout(bar);

    auto *searchLine = new QHBoxLayout;
    searchLine->setContentsMargins(14, 2, 14, 8);
    m_searchField =
        new TextRoleField(L("搜索项目或会话"), QString(), false, QStringLiteral("librarySearch"), {}, m_root);
    m_searchField->setObjectName(QStringLiteral("librarySearch"));
    m_searchField->setAccessibleName(L("搜索项目或会话"));
    m_searchField->setClearButtonEnabled(true);
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text == m_search)
            return;
        m_search = text;
        refresh();
    });
    searchLine->addWidget(m_searchField);
    column->addLayout(searchLine);

    // The list, with the centre overlay over it.
    auto *holder = new QWidget(m_root);
    auto *stack = new QGridLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(holder);
    m_scroll->setObjectName(QStringLiteral("libraryScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    paint::styleScrollBars(m_scroll);
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("libraryList"));
    m_list->setProperty("libraryList", true);
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 16);
    m_listLayout->setSpacing(0);

    m_errorBlock = new QWidget(m_list);
    m_errorBlock->setObjectName(QStringLiteral("libraryErrorBlock"));
    auto *errorColumn = new QVBoxLayout(m_errorBlock);
    errorColumn->setContentsMargins(16, 8, 16, 8);
    errorColumn->setSpacing(6);
    m_errorLine = new ErrorLine(QString(), FriendlyError::wording(), m_errorBlock);
    m_errorLine->setObjectName(QStringLiteral("libraryError"));
    errorColumn->addWidget(m_errorLine);
    m_retry = new TextButton(L("重试"), 13, m_errorBlock);
    m_retry->setObjectName(QStringLiteral("libraryRetry"));
    m_retry->setAccessibleName(L("重试"));
    m_retry->setFocusPolicy(Qt::StrongFocus);
    connect(m_retry, &QAbstractButton::clicked, this, &LibraryView::retry);
    errorColumn->addWidget(m_retry, 0, Qt::AlignLeft);
    m_listLayout->addWidget(m_errorBlock);

    auto *signIn = new KitButton(QString(), ButtonRole::primary, false, false, m_list);
    signIn->setObjectName(QStringLiteral("librarySignIn"));
    connect(signIn, &QAbstractButton::clicked, this, &LibraryView::signIn);
    m_signIn = new QWidget(m_list);
    auto *signInLine = new QHBoxLayout(m_signIn);
    signInLine->setContentsMargins(16, 8, 16, 8);
    signIn->setParent(m_signIn);
    signInLine->addWidget(signIn, 0, Qt::AlignLeft);
    m_listLayout->addWidget(m_signIn);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_overlay = new EmptyStateView(holder);
    m_overlay->setObjectName(QStringLiteral("libraryOverlay"));
    stack->addWidget(m_scroll, 0, 0);
    stack->addWidget(m_overlay, 0, 0, Qt::AlignCenter);
    column->addWidget(holder, 1);

    // The account popover.
    m_popover = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    m_popover->setObjectName(QStringLiteral("accountPopover"));
    m_popover->setAttribute(Qt::WA_TranslucentBackground);
    auto *popoverLine = new QVBoxLayout(m_popover);
    popoverLine->setContentsMargins(0, 0, 0, 0);
    m_panel = new LibraryAccountPanel(m_operations.accountPanel, m_host, m_screens.accountChoices,
                                      accountScreen(*this), m_popover);
    connect(this, &LibraryView::accountMenuChanged, m_panel, &LibraryAccountPanel::refresh);
    connect(this, &LibraryView::errorChanged, m_panel, &LibraryAccountPanel::refresh);
    popoverLine->addWidget(m_panel);
    m_popover->installEventFilter(this);

    m_confirmation = new LibraryConfirmationView(m_operations.organize, m_host, this);
    m_actions = new SessionActionsMenu(m_operations.selectedHost, m_screens.handoff, this);

    auto *backShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(backShortcut, &QShortcut::activated, this, &LibraryView::back);
    // The desktop's pull to refresh.
    auto *refreshShortcut = new QShortcut(QKeySequence::Refresh, m_root);
    refreshShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshShortcut, &QShortcut::activated, this,
            [this] { LibraryTasks::sync(QPointer<LibraryView>(this)); });

    for (auto signal : {&SessionLists::sessionsChanged, &SessionLists::removedProjectsChanged,
                        &SessionLists::runningChanged, &SessionLists::waitingChanged})
        connect(&m_lists, signal, this, &LibraryView::refresh);
    for (auto signal : {&LibraryState::settingsChanged, &LibraryState::savingPinsChanged})
        connect(&m_library, signal, this, &LibraryView::refresh);
    m_operations.watch(this, [this] { refresh(); });
    onLookChanged(this, [this] { restyle(); });
    restyle();
    refresh();
}

LibraryView::~LibraryView()
{
    ++m_pollGeneration; // a sleeping poll finds itself stale and ends
    // The popover hides as it goes: that is no dismissal to act on.
    m_popover->removeEventFilter(this);
    if (window() != this)
        window()->removeEventFilter(this);
}

void LibraryView::restyle()
{
    const Look &look = Look::shared();
    m_title->setFont(fonts::styledFont(15, FontWeight::semibold));
    paint::setTextColor(m_title, look.color(&Ink::text));
    m_newMenu->setIcon(Symbols::icon(QStringLiteral("ellipsis"), look.color(&Ink::text), 20));
    m_list->setPalette(look.widgetPalette());
    update();
}

void LibraryView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Look::shared().color(&Ink::page));
}

QWidget *LibraryView::accountPopover() const
{
    return m_popover;
}

QSize LibraryView::popoverSize() const
{
    return libraryscreen::popoverSize(size(), m_accountMenuSettings, int(m_operations.accountCount()));
}

QString LibraryView::pollingKey() const
{
    const bool active = WindowPresence::isInFront(this);
    return libraryscreen::pollingKey(active, m_path.isEmpty(), !m_sheet.has_value());
}

bool LibraryView::canCompose() const
{
    return libraryscreen::canCompose(m_operations.account(), m_operations.engineInstalled());
}

void LibraryView::setSearch(const QString &search)
{
    m_searchField->setText(search); // the field tells the screen
}

void LibraryView::setExpanded(const QString &projectID, bool expanded)
{
    if (m_expansion.contains(projectID) && m_expansion.value(projectID) == expanded)
        return;
    m_expansion.insert(projectID, expanded);
    refresh();
}

void LibraryView::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
    refresh();
}

void LibraryView::refresh()
{
    const std::optional<Account> account = m_operations.account();

    // The toolbar's avatar follows the account and its model.
    std::optional<AvatarMark> mark;
    if (account) {
        const std::optional<ModelSelection> selection = m_operations.modelSelection();
        mark = accountmarks::apiMark(*account, selection ? selection->model : std::nullopt);
    }
    const AvatarInputs inputs{m_operations.currentAvatar(m_host),
                              account && account->engine ? account->engine
                                                         : std::optional<QString>(QStringLiteral("claude")),
                              mark};
    if (inputs != m_avatarInputs) {
        m_avatarInputs = inputs;
        delete m_avatar;
        m_avatar = new AccountAvatar(inputs.preset, 34, true, inputs.engine, inputs.mark, m_accountButton);
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_accountButton->layout()->addWidget(m_avatar);
        m_avatar->show();
    }

    rebuildRows();
    const bool hasTiers = !m_rows.tiers.isEmpty();
    const std::optional<QString> syncError = m_operations.syncError();
    const std::optional<QString> block = libraryscreen::errorBlock(m_error, hasTiers, syncError);
    m_errorBlock->setVisible(block.has_value());
    m_errorLine->setMessage(block.value_or(QString()));
    const bool signIn = libraryscreen::showsSignIn(account);
    m_signIn->setVisible(signIn);
    if (signIn) {
        auto *button = m_signIn->findChild<KitButton *>(QStringLiteral("librarySignIn"));
        button->setText(libraryscreen::signInTitle(*account));
        button->setAccessibleName(button->text());
        button->setEnabled(sheetAvailable(LibrarySheet::manage));
    }
    switch (libraryscreen::overlay(hasTiers, m_error.has_value(), syncError.has_value(), account,
                                   m_operations.synced(), !m_rows.query.isEmpty())) {
    case libraryscreen::Overlay::none:
        m_overlay->hide();
        break;
    case libraryscreen::Overlay::spinner:
        m_overlay->showSpinner();
        m_overlay->QWidget::show();
        break;
    case libraryscreen::Overlay::noMatches:
        m_overlay->show(QStringLiteral("magnifyingglass"), L("当前视图中没有匹配结果"));
        m_overlay->QWidget::show();
        break;
    case libraryscreen::Overlay::noProjects:
        m_overlay->show(QStringLiteral("folder"), L("还没有项目"));
        m_overlay->QWidget::show();
        break;
    }
    m_panel->refresh();
    updatePolling();
}

void LibraryView::rebuildRows()
{
    libraryscreen::RowsInput input;
    input.projects = m_operations.projects();
    input.search = m_search;
    input.pinnedProjects = m_library.settings().pinnedProjects;
    input.expansion = m_expansion;
    input.hints = m_operations.directoryHints();
    input.nested = m_operations.nested;
    m_rows = libraryscreen::rows(input);

    // The row that has the focus gets it back after the rebuild.
    QString focused;
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (widget->property("libraryRow").toBool() && m_list->isAncestorOf(widget)) {
            focused = widget->objectName();
            break;
        }
    // Old rows go later: a row may be rebuilt from its own click.
    for (QWidget *old :
         m_list->findChildren<QWidget *>(QStringLiteral("libraryTier"), Qt::FindDirectChildrenOnly)) {
        m_listLayout->removeWidget(old);
        old->hide();
        old->setObjectName(QString());
        old->deleteLater();
    }
    QList<QWidget *> sections;
    int at = m_listLayout->indexOf(m_signIn) + 1;
    const bool searching = !m_rows.query.isEmpty();
    const QList<Conversation> &sessions = m_lists.sessions();
    const libraryrows::Actions actions = rowActions(*this, m_operations.members);
    for (const LibraryTier &tier : m_rows.tiers) {
        auto *section = new QWidget(m_list);
        section->setObjectName(QStringLiteral("libraryTier"));
        auto *sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 0, 0, 0);
        sectionColumn->setSpacing(0);
        sectionColumn->addWidget(tierHeading(tier.tier, section));
        auto *card = new TierCard(section);
        for (const LibraryRow &row : tier.rows) {
            switch (row.kind) {
            case LibraryRow::Kind::project: {
                const std::optional<QString> hint =
                    m_rows.hints.contains(row.group.id)
                        ? std::optional<QString>(m_rows.hints.value(row.group.id))
                        : std::nullopt;
                card->column()->addWidget(
                    new libraryrows::ProjectHeaderRow(m_library, actions, row.group, m_rows.query, hint,
                                                      row.expanded, tier.tier == ProjectTier::pinned, card));
                break;
            }
            case LibraryRow::Kind::firstConversation:
                card->column()->addWidget(new libraryrows::FirstConversationRow(actions, row.group, card));
                break;
            case LibraryRow::Kind::conversation: {
                const bool member = !searching && Workspace::isMember(row.conversation, sessions);
                card->column()->addWidget(
                    new libraryrows::ConversationRow(m_lists, m_library, actions, row.conversation,
                                                     tier.tier == ProjectTier::regular, member, card));
                break;
            }
            }
        }
        sectionColumn->addWidget(card);
        m_listLayout->insertWidget(at++, section);
        section->show();
        sections.append(section);
    }
    QStringList ids;
    for (const LibraryTier &tier : m_rows.tiers)
        for (const LibraryRow &row : tier.rows)
            ids.append(row.id());
    if (!focused.isEmpty())
        for (QWidget *section : sections)
            if (auto *again = section->findChild<QWidget *>(focused)) {
                again->setFocus(Qt::OtherFocusReason);
                break;
            }
    m_rowIDs = ids;
    emit rowsChanged();
}

void LibraryView::fillNewMenu()
{
    QMenu *menu = m_newMenu->menu();
    menu->clear();
    const QColor color = Look::shared().color(&Ink::text);
    QAction *compose =
        menu->addAction(Symbols::icon(QStringLiteral("square.and.pencil"), color), L("新对话"));
    compose->setObjectName(QStringLiteral("newConversation"));
    compose->setEnabled(canCompose());
    connect(compose, &QAction::triggered, this, [this] { this->compose(QString()); });
    QAction *project =
        menu->addAction(Symbols::icon(QStringLiteral("folder.badge.plus"), color), L("新建项目"));
    project->setObjectName(QStringLiteral("newProject"));
    connect(project, &QAction::triggered, this, &LibraryView::addProject);
    menu->addSeparator();
    QAction *manage =
        menu->addAction(Symbols::icon(QStringLiteral("checkmark.circle"), color), L("批量管理会话"));
    manage->setObjectName(QStringLiteral("manageSessions"));
    connect(manage, &QAction::triggered, this, [this] { manageSessions(BatchSessionScope::all()); });
}

void LibraryView::updatePolling()
{
    const QString key = pollingKey();
    if (key == m_pollingKey)
        return;
    m_pollingKey = key;
    const int generation = ++m_pollGeneration;
    if (key == libraryscreen::pollingKey(true, true, true))
        LibraryPolling::run(QPointer<LibraryView>(this), generation);
}

bool LibraryView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popover && event->type() == QEvent::Hide)
        popoverClosed();
    // Polling pauses while the window is minimised, not when another window
    // has the focus (hiding and showing reach this view as its own events).
    if (watched == window() && event->type() == QEvent::WindowStateChange)
        updatePolling();
    return QWidget::eventFilter(watched, event);
}

void LibraryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
    updatePolling();
}

void LibraryView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updatePolling();
}

void LibraryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_accountMenuOpen)
        m_popover->resize(popoverSize());
}

void LibraryView::present(LibrarySheet sheet)
{
    if (!sheetAvailable(sheet))
        return;
    if (m_sheet) {
        // One presentation at a time: the next opens once this one has gone.
        QPointer<LibraryView> self(this);
        m_afterAccountMenu = [self, sheet] {
            if (self)
                self->present(sheet);
        };
        dismissSheet();
        return;
    }
    const std::optional<Account> account = m_operations.account();
    QDialog *dialog = nullptr;
    QPointer<LibraryView> self(this);
    switch (sheet) {
    case LibrarySheet::archive: {
        ArchivedList::Operations operations = m_operations.archived;
        operations.handoff = m_screens.handoff;
        operations.open = m_screens.openArchived;
        dialog = new ArchivedList(m_lists, m_host, std::move(operations), this);
        break;
    }
    case LibrarySheet::batch: {
        BatchSessionView::Operations operations = m_operations.batch;
        operations.handoff = m_screens.handoff;
        dialog = new BatchSessionView(m_lists, m_library, m_host, m_batchScope, std::move(operations), this);
        break;
    }
    case LibrarySheet::compose:
        dialog = m_operations.compose(
            m_host, m_composeDirectory.isEmpty() ? std::nullopt : std::optional<QString>(m_composeDirectory),
            [self](const Conversation &conversation) {
                if (!self)
                    return;
                self->dismissSheet();
                if (self->m_onOpen) {
                    self->m_onOpen(conversation);
                    return;
                }
                self->m_path.append(conversation);
                self->open(conversation);
            },
            this);
        break;
    case LibrarySheet::project:
        dialog = m_operations.project(
            m_host,
            [self](const QString &added) {
                if (!self)
                    return;
                self->m_expansion.insert(added, true);
                self->m_searchField->setText(QString());
                self->dismissSheet();
                self->refresh();
            },
            this);
        break;
    case LibrarySheet::avatar: {
        if (!account)
            return; // nothing to choose without an account
        const Account chosenFor = *account;
        const Pairing pairing = m_host.pairing;
        dialog = new AvatarPicker(
            chosenFor, m_operations.avatar(chosenFor, pairing),
            [save = m_operations.saveAvatar, chosenFor, pairing](AvatarPreset preset) {
                save(preset, chosenFor, pairing);
            },
            FriendlyError::wording(), this);
        break;
    }
    default: {
        LibrarySheetContext context{m_host, m_githubDirectory, [self](ProfileAction action) {
                                        if (self)
                                            self->applyProfileAction(action);
                                    }};
        dialog = m_screens.sheets.value(sheet)(context, this);
        break;
    }
    }
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false); // freed by the screen once closed
    dialog->setProperty("librarySheet", librarysheet::rawValue(sheet));
    dialog->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    m_sheetWidget = dialog;
    connect(dialog, &QDialog::finished, this, [self, dialog] {
        if (self && self->m_sheetWidget == dialog)
            self->sheetClosed();
    });
    emit sheetChanged();
    updatePolling();
    dialog->open();
}

void LibraryView::applyProfileAction(ProfileAction action)
{
    QPointer<LibraryView> self(this);
    const auto open = [self](LibrarySheet sheet) {
        return [self, sheet] {
            if (self)
                self->present(sheet);
        };
    };
    switch (action) {
    case ProfileAction::avatar:
        m_afterAccountMenu = open(LibrarySheet::avatar);
        break;
    case ProfileAction::usage:
        m_afterAccountMenu = open(LibrarySheet::usage);
        break;
    case ProfileAction::archive:
        m_afterAccountMenu = open(LibrarySheet::archive);
        break;
    case ProfileAction::addHost:
        m_afterAccountMenu = open(LibrarySheet::add);
        break;
    case ProfileAction::manageHost:
        m_afterAccountMenu = open(LibrarySheet::manage);
        break;
    case ProfileAction::backup:
        m_afterAccountMenu = [self] {
            if (self)
                self->setShowBackupHealth(true);
        };
        break;
    }
    dismissSheet();
}

void LibraryView::dismissSheet()
{
    if (QDialog *dialog = m_sheetWidget)
        dialog->done(QDialog::Rejected);
}

void LibraryView::sheetClosed()
{
    if (QDialog *dialog = m_sheetWidget) {
        m_sheetWidget = nullptr;
        dialog->hide();
        dialog->deleteLater();
    }
    m_sheet.reset();
    emit sheetChanged();
    updatePolling();
    runAfterAccountMenu();
}

void LibraryView::popoverClosed()
{
    if (m_accountMenuOpen) {
        m_accountMenuOpen = false;
        emit accountMenuChanged();
    }
    runAfterAccountMenu();
}

void LibraryView::runAfterAccountMenu()
{
    // Taken before it runs: the step may store the next one.
    const std::function<void()> step = std::exchange(m_afterAccountMenu, {});
    if (step)
        step();
}

void LibraryView::open(const Conversation &conversation)
{
    if (m_onOpen) {
        m_onOpen(conversation);
        return;
    }
    const ThreadFactory &factory = m_screens.thread;
    if (!factory) {
        m_path.removeAll(conversation);
        return;
    }
    if (m_path.isEmpty() || m_path.last().id != conversation.id)
        m_path.append(conversation);
    if (m_threadPage) {
        m_pages->removeWidget(m_threadPage);
        m_threadPage->deleteLater();
    }
    // The conversation screen is made anew for each conversation.
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("libraryThreadPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new BackBar(page);
    auto *barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(8, 6, 8, 6);
    auto *back = new MenuRow(L("项目"), QStringLiteral("chevron.left"), false, bar);
    back->setObjectName(QStringLiteral("libraryBack"));
    back->setAccessibleName(L("返回项目"));
    back->setFocusPolicy(Qt::StrongFocus);
    back->setFixedWidth(QFontMetrics(fonts::styledFont(14)).horizontalAdvance(L("项目")) + 84);
    connect(back, &QAbstractButton::clicked, this, &LibraryView::back);
    barLine->addWidget(back);
    barLine->addStretch(1);
    column->addWidget(bar);
    QPointer<LibraryView> self(this);
    QWidget *thread = factory(
        conversation, m_host,
        [self] {
            if (self)
                self->present(LibrarySheet::profile);
        },
        page);
    if (thread)
        column->addWidget(thread, 1);
    m_threadPage = page;
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    emit pathChanged();
    updatePolling();
}

void LibraryView::back()
{
    if (m_path.isEmpty())
        return;
    m_path.removeLast();
    if (!m_path.isEmpty()) {
        open(m_path.last());
        return;
    }
    m_pages->setCurrentWidget(m_root);
    if (m_threadPage) {
        m_pages->removeWidget(m_threadPage);
        m_threadPage->deleteLater();
    }
    emit pathChanged();
    updatePolling();
}

void LibraryView::compose(const QString &directory)
{
    if (!canCompose())
        return;
    if (m_onCompose) {
        m_onCompose(directory);
        return;
    }
    m_composeDirectory = directory;
    present(LibrarySheet::compose);
}

void LibraryView::addProject()
{
    present(LibrarySheet::project);
}

void LibraryView::manageSessions(const BatchSessionScope &scope)
{
    m_batchScope = scope;
    present(LibrarySheet::batch);
}

void LibraryView::showGitHub(const QString &directory)
{
    m_githubDirectory = directory;
    present(LibrarySheet::github);
}

void LibraryView::showPath(const QString &path)
{
    m_detailPath = path;
    presentPath();
}

void LibraryView::choose(const LibraryChoice &choice)
{
    m_confirmation->choose(choice);
}

void LibraryView::pin(PinKind kind, const QString &key, bool pinned)
{
    // One save per item at a time; the workspace refuses a second as well.
    if (m_library.isSavingPin(kind, key))
        return;
    LibraryTasks::pin(QPointer<LibraryView>(this), !pinned, kind, key, m_host);
}

void LibraryView::retry()
{
    setError(std::nullopt);
    LibraryTasks::sync(QPointer<LibraryView>(this));
}

void LibraryView::signIn()
{
    present(LibrarySheet::manage);
}

void LibraryView::setAccountMenuOpen(bool open)
{
    if (open == m_accountMenuOpen)
        return;
    m_accountMenuOpen = open;
    emit accountMenuChanged();
    if (open) {
        m_popover->resize(popoverSize());
        const QPoint anchor = m_accountButton->mapToGlobal(QPoint(0, m_accountButton->height() + 6));
        m_popover->move(anchor);
        m_panel->refresh();
        m_popover->show();
    } else {
        m_popover->hide(); // the hide runs the step stored for afterwards
    }
}

void LibraryView::setAccountMenuSettings(bool settings)
{
    if (settings == m_accountMenuSettings)
        return;
    m_accountMenuSettings = settings;
    if (m_accountMenuOpen)
        m_popover->resize(popoverSize());
    emit accountMenuChanged();
}

void LibraryView::closeAccountMenuThen(std::function<void()> step)
{
    m_afterAccountMenu = std::move(step);
    if (m_accountMenuOpen)
        setAccountMenuOpen(false);
    else
        runAfterAccountMenu();
}

void LibraryView::refreshAccounts()
{
    if (m_refreshingAccounts)
        return;
    m_refreshingAccounts = true;
    emit accountMenuChanged();
    LibraryTasks::refreshAccounts(QPointer<LibraryView>(this));
}

void LibraryView::proposeConnection(const SavedHost &host)
{
    if (host.id() == m_host.id())
        return;
    m_proposedConnection = host;
    presentConnection();
}

void LibraryView::setShowBackupHealth(bool show)
{
    if (show == m_showBackupHealth)
        return;
    m_showBackupHealth = show;
    if (show)
        presentBackupHealth();
    else if (m_alert && m_alert->objectName() == u"backupHealthAlert")
        m_alert->done(QDialog::Rejected);
}

void LibraryView::showAlert(QDialog *dialog)
{
    if (m_alert) {
        QDialog *old = m_alert;
        old->disconnect(this);
        old->hide();
        old->deleteLater();
    }
    m_alert = dialog;
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<QDialog> guard(dialog);
    connect(dialog, &QDialog::finished, this, [this, guard] {
        if (m_alert == guard) {
            m_alert = nullptr;
            emit alertChanged();
        }
        if (guard)
            guard->deleteLater();
    });
    emit alertChanged();
    dialog->open();
}

void LibraryView::presentPath()
{
    if (!m_detailPath)
        return;
    const QString path = *m_detailPath;
    KitSheet *sheet = alertSheet(L("项目路径"), path, QStringLiteral("projectPathAlert"), this);
    KitButton *copy =
        alertButton(sheet, L("复制路径"), QStringLiteral("copyProjectPath"), ButtonRole::secondary);
    KitButton *done = alertButton(sheet, L("完成"), QStringLiteral("alertDone"), ButtonRole::primary);
    connect(copy, &QAbstractButton::clicked, sheet, [sheet, path] {
        copyToClipboard(path, false);
        sheet->accept();
    });
    connect(done, &QAbstractButton::clicked, sheet, &QDialog::reject);
    connect(sheet, &QDialog::finished, this, [this] { m_detailPath.reset(); });
    showAlert(sheet);
}

void LibraryView::presentBackupHealth()
{
    const BackupHealth health = m_operations.backupHealth();
    KitSheet *sheet =
        alertSheet(L("偏好备份 · ") + libraryscreen::backupTitle(health), libraryscreen::backupDetail(health),
                   QStringLiteral("backupHealthAlert"), this);
    KitButton *check =
        alertButton(sheet, L("重新检查"), QStringLiteral("backupCheckAgain"), ButtonRole::secondary);
    KitButton *done = alertButton(sheet, L("完成"), QStringLiteral("alertDone"), ButtonRole::primary);
    QPointer<LibraryView> self(this);
    connect(check, &QAbstractButton::clicked, sheet, [self, sheet] {
        if (self)
            LibraryTasks::compareBackup(self);
        sheet->accept();
    });
    connect(done, &QAbstractButton::clicked, sheet, &QDialog::reject);
    connect(sheet, &QDialog::finished, this, [this] { m_showBackupHealth = false; });
    showAlert(sheet);
}

void LibraryView::presentConnection()
{
    if (!m_proposedConnection)
        return;
    const SavedHost proposed = *m_proposedConnection;
    KitSheet *sheet = alertSheet(L("切换连接？"), m_operations.connectionTitle(proposed),
                                 QStringLiteral("switchConnectionAlert"), this);
    KitButton *cancel =
        alertButton(sheet, L("取消"), QStringLiteral("switchConnectionCancel"), ButtonRole::secondary);
    KitButton *confirm =
        alertButton(sheet, L("切换"), QStringLiteral("switchConnectionConfirm"), ButtonRole::primary);
    QPointer<LibraryView> self(this);
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    connect(confirm, &QAbstractButton::clicked, sheet, [self, sheet, proposed] {
        sheet->accept();
        if (!self || self->m_switching)
            return;
        self->m_switching = true;
        LibraryTasks::switchConnection(self, proposed);
    });
    connect(sheet, &QDialog::finished, this, [this] { m_proposedConnection.reset(); });
    showAlert(sheet);
}

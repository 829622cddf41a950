/*
 * Builds the account popover's two pages in one stacked layout: a root page with the account
 * chooser, usage, the archive and a row into settings, and a settings page with the preference
 * menus, the host rows, the saved hosts and the backup state. The constructor builds both pages
 * once and then only refresh() changes them: it picks the page from the menu's settings flag and
 * re-reads texts, enabled states and error lines from the workspace and the screen. It runs on
 * each workspace info or book change. Rows that open a sheet go through closeThen, so the sheet
 * comes only after the panel has closed and only while the screen still exists.
 */
#include "library/LibraryAccountPanel.h"

#include "compose/RunningSendMenu.h"
#include "feedback/FriendlyError.h"
#include "library/LibraryAccountMenu.h"
#include "library/LibrarySheets.h"
#include "library/LibraryTasks.h"
#include "library/LibraryView.h"
#include "library/detail/LibraryWidgets.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/LookMenus.h"
#include "ui-kit/Paint.h"
#include "workspace/PreferenceEdits.h"
#include "workspace/Workspace.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace librarydetail;

namespace {
// A heading above a group of rows.
QWidget *sectionTitle(const QString &text, QWidget *parent)
{
    // An 11.5-point semibold muted label, indented 16 px on both sides, with 10 px above and only
    // 2 px below so it sits close to the rows it heads.
    auto *label = new InkLabel(text, 11.5, FontWeight::semibold, &Ink::muted, parent);
    label->setContentsMargins(16, 10, 16, 2);
    return label;
}

// The object name is the key that refreshRoot and refreshSettings use in findChild, so renaming an
// identifier here silently stops that row from being refreshed. Rows built with empty text (usage,
// backup) get their text and accessible name in refresh.
MenuRow *row(const QString &text, const QString &symbol, const QString &identifier, QWidget *parent)
{
    auto *button = new MenuRow(text, symbol, false, parent);
    button->setObjectName(identifier);
    button->setAccessibleName(text);
    // StrongFocus lets both Tab and a click give the row keyboard focus.
    button->setFocusPolicy(Qt::StrongFocus);
    // Full height always: a long settings page scrolls instead of squeezing rows.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return button;
}

// A row with a trailing chevron: it leads to another page.
MenuRow *disclosureRow(const QString &text, const QString &symbol, const QString &identifier, QWidget *parent)
{
    MenuRow *button = row(text, symbol, identifier, parent);
    // The layout sits on the button itself: the stretch pushes the chevron to the right edge, 18
    // px in, over the row's own painting.
    auto *line = new QHBoxLayout(button);
    line->setContentsMargins(0, 0, 18, 0);
    line->addStretch(1);
    auto *chevron = new SymbolView(QStringLiteral("chevron.right"), 11, &Ink::muted, button);
    // The chevron lets mouse events through, so a click on it still reaches and clicks the row.
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(chevron, 0, Qt::AlignVCenter);
    return button;
}

// Rows of the shared menu style do not dim by themselves.
void setRowEnabled(QWidget *row, bool enabled)
{
    // Disabling adds an opacity effect at 40% or reuses the one already there; enabling removes
    // it. qobject_cast yields null for any other kind of graphics effect, so enabling leaves such
    // an effect in place and disabling replaces it.
    row->setEnabled(enabled);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
    if (enabled) {
        if (effect)
            row->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        // setGraphicsEffect takes ownership, and setting nullptr above deletes the effect it held.
        effect = new QGraphicsOpacityEffect(row);
        row->setGraphicsEffect(effect);
    }
    effect->setOpacity(0.4);
}

// The shared column of both pages: 12 px above and below, 2 px between rows. The settings content
// overrides the top margin to 0 because its header bar already spaces it.
QVBoxLayout *pageColumn(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(2);
    return column;
}
} // namespace

namespace {
// Closes the panel and leaves `step` to the screen for once it has gone;
// nothing runs once the screen is gone.
void closeThen(const QPointer<LibraryView> &screen, std::function<void(LibraryView &)> step)
{
    // With the screen already gone nothing closes. The step is checked again when it runs, because
    // the screen runs it only after the panel has gone and may itself be gone by then.
    if (!screen)
        return;
    screen->closeAccountMenuThen([screen, step = std::move(step)] {
        if (screen)
            step(*screen);
    });
}
} // namespace

LibraryAccountPanel::LibraryAccountPanel(const Workspace &workspace, SavedHost host,
                                         const LibraryAccountChoices &choices, LibraryView &screen,
                                         LibraryAccountMenu &menu, QWidget *parent)
    : QWidget(parent), m_workspace(&workspace), m_host(std::move(host)), m_screen(&screen), m_menu(&menu)
{
    // Everything a refresh reads (the pages, the error lines, the host section, the spinner) is
    // built before the signals are connected and before the first refresh.
    setObjectName(QStringLiteral("accountMenuPanel"));
    setAccessibleName(L("账号"));
    m_pages = new QStackedLayout(this);
    m_root = buildRoot(choices);
    m_settings = buildSettings();
    // The root is added first, so the stack shows it until refresh() picks a page.
    m_pages->addWidget(m_root);
    m_pages->addWidget(m_settings);
    for (auto signal : {&Workspace::infoChanged, &Workspace::bookChanged})
        connect(&workspace, signal, this, &LibraryAccountPanel::refresh);
    // The background colours are read from the shared look in paintEvent, so a look change only
    // needs a repaint.
    onLookChanged(this, [this] { update(); });
    // The first refresh fills what the rows were built without: the usage title, the host name,
    // the backup line and the saved hosts.
    refresh();
}

bool LibraryAccountPanel::showsSettings() const
{
    // Read from the stack, not from the menu; the two agree after every refresh().
    return m_pages->currentWidget() == m_settings;
}

QWidget *LibraryAccountPanel::buildRoot(const LibraryAccountChoices &choices)
{
    // Built without a parent; adding it to the stacked layout in the constructor reparents it to
    // the panel.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("accountMenuRoot"));
    QVBoxLayout *column = pageColumn(page);
    auto *title = new InkLabel(L("账号"), 15, FontWeight::semibold, &Ink::text, page);
    title->setContentsMargins(16, 0, 16, 6);
    column->addWidget(title);
    // An empty `choices` leaves the chooser out; a chooser that returns null is left out too.
    if (choices) {
        // Choosing an account only closes the panel; nothing follows.
        QWidget *list = choices(
            m_host,
            [screen = m_screen](const QString &error) {
                // The callbacks hold weak pointers by value, so a failure or a choice arriving
                // after the screen or menu is gone does nothing.
                if (screen)
                    screen->setError(error);
            },
            [menu = m_menu] {
                if (menu)
                    menu->setOpen(false);
            },
            page);
        if (list)
            column->addWidget(list);
    }
    column->addWidget(sectionTitle(L("常用"), page));
    // Built with empty text; refreshRoot writes the title for the current account.
    MenuRow *usage =
        row(QString(), QStringLiteral("gauge.with.dots.needle.50percent"), QStringLiteral("showUsage"), page);
    connect(usage, &QAbstractButton::clicked, this, [this] {
        closeThen(m_screen, [](LibraryView &screen) { screen.sheets().present(LibrarySheet::usage); });
    });
    column->addWidget(usage);
    MenuRow *archived =
        row(L("已归档会话"), QStringLiteral("archivebox"), QStringLiteral("showArchived"), page);
    connect(archived, &QAbstractButton::clicked, this, [this] {
        closeThen(m_screen, [](LibraryView &screen) { screen.sheets().present(LibrarySheet::archive); });
    });
    column->addWidget(archived);
    column->addSpacing(8);
    MenuRow *settings =
        disclosureRow(L("设置"), QStringLiteral("gearshape"), QStringLiteral("accountSettings"), page);
    // This row does not close the panel; it only sets the menu's flag, and the page switches when
    // refresh() reads that flag.
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (m_menu)
            m_menu->setShowsSettings(true);
    });
    column->addWidget(settings);
    // Starts empty and hidden state is set by refreshRoot from the screen's error.
    m_rootError = new ErrorLine(QString(), FriendlyError::wording(), page);
    m_rootError->setObjectName(QStringLiteral("accountMenuError"));
    m_rootError->setContentsMargins(12, 6, 12, 0);
    column->addWidget(m_rootError);
    column->addStretch(1);
    return page;
}

QWidget *LibraryAccountPanel::buildSettings()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("accountSettingsPage"));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(6, 0, 16, 6);
    // Built by hand rather than with row() because it is fixed in both directions, not only in
    // height.
    auto *back = new MenuRow(L("账号"), QStringLiteral("chevron.left"), false, page);
    back->setObjectName(QStringLiteral("accountMenuBack"));
    back->setAccessibleName(L("账号"));
    back->setFocusPolicy(Qt::StrongFocus);
    back->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Text width in the 14-point styled font plus 84 px; a label 28 px wide gives a 112 px row.
    back->setFixedWidth(QFontMetrics(fonts::styledFont(14)).horizontalAdvance(L("账号")) + 84);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (m_menu)
            m_menu->setShowsSettings(false);
    });
    bar->addWidget(back);
    auto *title = new InkLabel(L("设置"), 15, FontWeight::semibold, &Ink::text, page);
    title->setAlignment(Qt::AlignCenter);
    bar->addWidget(title, 1);
    // A spacer as wide as the back row balances the bar, so the title is centred on the page
    // rather than in the space left of the back row.
    bar->addSpacing(back->width());
    outer->addLayout(bar);

    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("accountSettingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width and never scrolls sideways; only the vertical bar
    // appears.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport and content stay unfilled so the panel's rounded background painted in paintEvent
    // shows through.
    scroll->viewport()->setAutoFillBackground(false);
    paint::styleScrollBars(scroll);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    QVBoxLayout *column = pageColumn(content);
    column->setContentsMargins(0, 0, 0, 12);

    column->addWidget(sectionTitle(L("个人与偏好"), content));
    MenuRow *avatar =
        row(L("更换头像"), QStringLiteral("person.crop.circle"), QStringLiteral("editAvatar"), content);
    connect(avatar, &QAbstractButton::clicked, this, [this] {
        closeThen(m_screen, [](LibraryView &screen) { screen.sheets().present(LibrarySheet::avatar); });
    });
    column->addWidget(avatar);
    // Every look menu reports an edit as a key and raw value straight to PreferenceEdits::changed;
    // RunningSendMenu takes no such callback.
    const auto recordEdit = [](const QString &key, const QString &raw) {
        PreferenceEdits::changed(key, raw);
    };
    for (LookMenu *menu : QList<LookMenu *>{
             new AppearanceMenu(recordEdit, true, content), new BrandMenu(recordEdit, true, content),
             new TypefaceMenu(recordEdit, true, content), new FontSizeMenu(recordEdit, true, content),
             new LanguageMenu(recordEdit, true, content), new RunningSendMenu(true, content)}) {
        menu->setFocusPolicy(Qt::StrongFocus);
        // Each menu sits in a holder with 10 px side margins, narrower than the rows' 16 px text
        // inset.
        auto *holder = new QWidget(content);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(10, 0, 10, 0);
        line->addWidget(menu);
        column->addWidget(holder);
    }

    column->addWidget(sectionTitle(L("主机与连接"), content));
    auto *current = new QWidget(content);
    current->setObjectName(QStringLiteral("currentHostName"));
    current->setAccessibleName(L("当前主机"));
    auto *currentLine = new QHBoxLayout(current);
    currentLine->setContentsMargins(16, 7, 16, 7);
    currentLine->addWidget(new InkLabel(L("当前主机"), 14, FontWeight::regular, &Ink::text, current));
    currentLine->addStretch(1);
    // Stretch factor 1 and right elision let a long host title shrink into the space left of the
    // label instead of widening the panel; refreshSettings sets its text.
    auto *hostName = new InkLabel(QString(), 12, FontWeight::regular, &Ink::muted, current);
    hostName->setElide(Qt::ElideRight);
    hostName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_hostName = hostName;
    currentLine->addWidget(hostName, 1);
    column->addWidget(current);
    MenuRow *refresh =
        row(L("刷新账号列表"), QStringLiteral("arrow.clockwise"), QStringLiteral("refreshAccounts"), content);
    auto *refreshLine = new QHBoxLayout(refresh);
    refreshLine->setContentsMargins(0, 0, 18, 0);
    refreshLine->addStretch(1);
    // Shown only while the screen is refreshing accounts; refreshSettings also disables the row
    // meanwhile.
    m_refreshSpinner = new SpinningRing(14, refresh);
    m_refreshSpinner->setObjectName(QStringLiteral("refreshAccountsProgress"));
    refreshLine->addWidget(m_refreshSpinner, 0, Qt::AlignVCenter);
    // Unlike the sheet rows, this one leaves the panel open and only starts the screen's account
    // refresh.
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        if (m_screen)
            m_screen->tasks().refreshAccounts();
    });
    column->addWidget(refresh);
    MenuRow *connectHost =
        row(L("连接其他主机"), QStringLiteral("plus"), QStringLiteral("connectHost"), content);
    connect(connectHost, &QAbstractButton::clicked, this, [this] {
        closeThen(m_screen, [](LibraryView &screen) { screen.sheets().present(LibrarySheet::add); });
    });
    column->addWidget(connectHost);
    MenuRow *hostSettings =
        row(L("主机设置"), QStringLiteral("slider.horizontal.3"), QStringLiteral("hostSettings"), content);
    connect(hostSettings, &QAbstractButton::clicked, this, [this] {
        closeThen(m_screen, [](LibraryView &screen) { screen.sheets().present(LibrarySheet::manage); });
    });
    column->addWidget(hostSettings);

    // An empty container kept in place; refreshSettings fills its layout with the saved-host rows.
    auto *hosts = new QWidget(content);
    hosts->setObjectName(QStringLiteral("savedHostChoices"));
    m_hostsSection = new QVBoxLayout(hosts);
    m_hostsSection->setContentsMargins(0, 0, 0, 0);
    m_hostsSection->setSpacing(2);
    column->addWidget(hosts);

    column->addWidget(sectionTitle(L("数据与备份"), content));
    // Built with empty text; refreshSettings writes the backup state.
    MenuRow *backup =
        row(QString(), QStringLiteral("externaldrive"), QStringLiteral("backupHealthInfo"), content);
    connect(backup, &QAbstractButton::clicked, this, [this] {
        closeThen(m_screen, [](LibraryView &screen) { screen.sheets().setShowBackupHealth(true); });
    });
    column->addWidget(backup);
    m_settingsError = new ErrorLine(QString(), FriendlyError::wording(), content);
    m_settingsError->setObjectName(QStringLiteral("accountSettingsError"));
    m_settingsError->setContentsMargins(12, 6, 12, 0);
    column->addWidget(m_settingsError);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    return page;
}

std::optional<QString> LibraryAccountPanel::screenError() const
{
    // With no screen there is no error, so both error lines hide.
    return m_screen ? m_screen->error() : std::nullopt;
}

void LibraryAccountPanel::refresh()
{
    // With the menu gone the root page is shown.
    m_pages->setCurrentWidget(m_menu && m_menu->showsSettings() ? m_settings : m_root);
    refreshRoot();
    refreshSettings();
}

void LibraryAccountPanel::refreshRoot()
{
    // A row missing from the page is skipped rather than dereferenced.
    if (auto *usage = m_root->findChild<MenuRow *>(QStringLiteral("showUsage"))) {
        usage->setText(libraryscreen::usageTitle(m_workspace ? m_workspace->account() : std::nullopt));
        usage->setAccessibleName(usage->text());
        // Disabled while the screen is gone or the usage sheet is not available.
        setRowEnabled(usage, (m_screen && m_screen->sheets().available(LibrarySheet::usage)));
    }
    // No error sets an empty message and hides the line.
    m_rootError->setMessage(screenError().value_or(QString()));
    m_rootError->setVisible(screenError().has_value());
}

void LibraryAccountPanel::refreshSettings()
{
    const auto find = [this](const char *name) {
        // findChild searches all descendants, including the scroll area's content, by object name.
        return m_settings->findChild<QAbstractButton *>(QString::fromLatin1(name));
    };
    if (QAbstractButton *avatar = find("editAvatar"))
        setRowEnabled(avatar, m_workspace && m_workspace->account().has_value());
    if (QAbstractButton *add = find("connectHost"))
        setRowEnabled(add, (m_screen && m_screen->sheets().available(LibrarySheet::add)));
    if (QAbstractButton *manage = find("hostSettings"))
        setRowEnabled(manage, (m_screen && m_screen->sheets().available(LibrarySheet::manage)));
    if (QAbstractButton *refresh = find("refreshAccounts"))
        setRowEnabled(refresh, !(m_screen && m_screen->tasks().refreshingAccounts()));
    m_refreshSpinner->setVisible((m_screen && m_screen->tasks().refreshingAccounts()));
    const QString hostTitle = m_workspace ? m_workspace->currentHostTitle() : QString();
    // The label built in buildSettings is always an InkLabel, so the cast holds.
    static_cast<InkLabel *>(m_hostName)->setFullText(hostTitle);
    if (auto *current = m_settings->findChild<QWidget *>(QStringLiteral("currentHostName")))
        current->setAccessibleDescription(hostTitle);
    if (QAbstractButton *backup = find("backupHealthInfo")) {
        // With the workspace gone the line reads the unavailable state.
        backup->setText(L("偏好备份 · ") + libraryscreen::backupTitle(m_workspace
                                                                          ? m_workspace->backupHealth()
                                                                          : BackupHealth::unavailable));
        backup->setAccessibleName(backup->text());
    }
    m_settingsError->setMessage(screenError().value_or(QString()));
    m_settingsError->setVisible(screenError().has_value());

    // The saved hosts, the current one marked; another one is proposed to
    // the screen, which asks before switching. Rebuilt only when they change,
    // so a row keeps the keyboard focus across refreshes.
    const QList<SavedHost> hosts = m_workspace ? m_workspace->book().hosts : QList<SavedHost>();
    // The key pairs each host's id with its title: two hosts give [idA, titleA, idB, titleB], so
    // adding, removing, reordering or retitling a host rebuilds the rows, and nothing else does.
    // The titles are also kept for the rows below.
    QStringList hostsKey;
    QStringList titles;
    for (const SavedHost &saved : hosts) {
        // Runs only when hosts is non-empty, which needs the workspace, so the pointer is valid
        // here.
        titles << m_workspace->book().connectionTitle(saved, m_workspace->routes());
        hostsKey << saved.id() << titles.last();
    }
    if (hostsKey == m_hostsKey)
        return;
    m_hostsKey = hostsKey;
    // takeAt(0) empties the layout; each widget is hidden at once so it leaves the page now, and
    // deleted once control returns to the event loop.
    while (QLayoutItem *item = m_hostsSection->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // With no saved hosts the heading is left out too.
    if (hosts.isEmpty())
        return;
    QWidget *holder = m_hostsSection->parentWidget();
    m_hostsSection->addWidget(sectionTitle(L("切换主机"), holder));
    for (qsizetype at = 0; at < hosts.size(); ++at) {
        const SavedHost &saved = hosts.at(at);
        const QString &title = titles.at(at);
        auto *choice =
            row(title, QStringLiteral("desktopcomputer"), QStringLiteral("savedHost-") + saved.id(), holder);
        // Compared with the screen's host fixed at construction. The current host's row is checked
        // and its click does nothing; the lambda keeps its own copy of `saved`.
        const bool current = saved.id() == m_host.id();
        choice->setChecked(current);
        connect(choice, &QAbstractButton::clicked, this, [this, saved, current] {
            if (current)
                return;
            closeThen(m_screen, [saved](LibraryView &screen) { screen.sheets().proposeConnection(saved); });
        });
        m_hostsSection->addWidget(choice);
    }
}

void LibraryAccountPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A 12 px rounded fill inset by half a pixel, then a border stroked inside the full rect; both
    // colours come from the shared look at paint time.
    painter.setRenderHint(QPainter::Antialiasing);
    const Look &look = Look::shared();
    paint::fill(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, look.color(&Ink::composer));
    paint::strokeInside(painter, QRectF(rect()), 12, look.color(&Ink::border));
}

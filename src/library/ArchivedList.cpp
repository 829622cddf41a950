/*
 * Shows the archived and recently deleted conversations in a modal dialog with two pages stacked
 * in m_pages: a list page (title bar, search field, scrolling rows) and a conversation page that
 * open() builds. refresh() rebuilds every row from archivedlisting::sections whenever the search
 * text, the look or either list changes. listsChanged() first records the listed ids and leaves an
 * opened conversation that dropped out of both lists. While the dialog is shown, ArchivedRefresh
 * syncs the workspace in a loop; each show, hide and the destructor bump m_generation, which ends
 * any older loop. Row menus act through SessionActionsMenu and LibraryConfirmationView, and each
 * choice is checked against m_listedIDs first.
 */
#include "library/ArchivedList.h"

#include "library/LibraryConfirmationView.h"
#include "library/SessionActionsMenu.h"
#include "library/core/ArchivedListing.h"
#include "library/core/ConversationLibrary.h"
#include "library/detail/LibraryWidgets.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "workspace/SessionLists.h"
#include "workspace/Workspace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace librarydetail;

namespace {
// One conversation of either list: the row opens it, the menu acts on it.
class ArchivedRow final : public QAbstractButton
{
public:
    // Builds one row: a title of at most two lines, the project, an optional recovery line and a
    // menu button. The object names end in the conversation id, so each row and its parts can be
    // found by id.
    ArchivedRow(const Conversation &conversation, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("archivedRow-") + conversation.id);
        setAttribute(Qt::WA_Hover); // repainted as the pointer comes and goes
        setAccessibleName(conversation.title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setContextMenuPolicy(Qt::CustomContextMenu);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 6, 8);
        row->setSpacing(8);
        auto *column = new QVBoxLayout;
        column->setSpacing(3);
        auto *title = new InkLabel(conversation.title, 13.5, FontWeight::medium, &Ink::text, this);
        title->setWordWrap(true);
        // Caps the wrapped title at two lines. For example, with a line spacing of 17 pixels the
        // label is at most 17 * 2 + 2 = 36 pixels tall, and anything beyond that is cut off.
        title->setMaximumHeight(QFontMetrics(title->font()).lineSpacing() * 2 + 2);
        column->addWidget(title);
        auto *project = new InkLabel(conversation.project(), 11.5, FontWeight::regular, &Ink::muted, this);
        column->addWidget(project);
        // recoverLine gives an optional. Only when it holds text is the accent line added, so a
        // conversation with nothing to recover shows just its title and project.
        if (const auto line = archivedlisting::recoverLine(conversation)) {
            auto *until = new InkLabel(*line, 11.5, FontWeight::regular, &Ink::accent, this);
            until->setObjectName(QStringLiteral("recoverUntil-") + conversation.id);
            column->addWidget(until);
        }
        row->addLayout(column, 1);
        m_more = new popupmenus::MenuButton(this);
        m_more->setObjectName(QStringLiteral("archivedOptions-") + conversation.id);
        m_more->setAccessibleName(L("归档会话选项"));
        setPlainToolTip(m_more, L("归档会话选项"));
        m_more->setAutoRaise(true);
        // The symbol alone: it already says that a menu opens.
        m_more->setStyleSheet(QStringLiteral(
            "QToolButton{border:none;padding:2px;}QToolButton::menu-indicator{image:none;width:0;}"));
        row->addWidget(m_more, 0, Qt::AlignVCenter);
        // Makes the text let mouse events through, so clicks and hover on any label reach the row
        // button and the whole row stays clickable. The menu button is a QToolButton, not a
        // QLabel, so it keeps its own clicks.
        for (QLabel *label : findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Styles the icon now and again on every look change, so the ellipsis takes the current
        // muted colour.
        restyle();
        onLookChanged(this, [this] { restyle(); });
    }
    QToolButton *more() const { return m_more; }

protected:
    // Paints nothing at rest. A pressed row gets the selected ink and a hovered row gets the
    // surface ink, both with a corner radius of 8. Keyboard focus adds an inner stroke on top.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Look &look = Look::shared();
        if (isDown() || underMouse())
            paint::fill(painter, rect(), 8, look.color(isDown() ? &Ink::selected : &Ink::surface));
        if (hasFocus())
            paint::strokeInside(painter, rect(), 8, look.color(&Ink::border));
    }

private:
    void restyle()
    {
        m_more->setIcon(
            Symbols::icon(QStringLiteral("ellipsis.circle"), Look::shared().color(&Ink::muted), 16));
        update();
    }
    // Owned by the row through Qt parenting, and handed out by more() so the list can attach the
    // row's menu to it.
    QToolButton *m_more;
};

// The bar above the list: title, search and "完成".
class TitleBar final : public QWidget
{
public:
    explicit TitleBar(QWidget *parent) : QWidget(parent)
    {
        onLookChanged(this, [this] { update(); });
    }

protected:
    // Draws a one-pixel rule along the bottom edge in line ink. The constructor's look hook
    // repaints it with the new colour.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1), Look::shared().color(&Ink::line));
    }
};
} // namespace

// Being a friend of ArchivedList, it reads and bumps the private m_generation and m_refreshes.
struct ArchivedRefresh
{
    // Syncs the lists every 4 seconds while the screen is shown.
    static QCoro::Task<> run(QPointer<ArchivedList> list, QPointer<Workspace> workspace, int generation)
    {
        // The loop runs under the generation it was started with. Every show, hide and destruction
        // increments m_generation, so an older loop sees a mismatch and ends. For example, a show
        // makes the generation 1 and starts the loop. A hide makes it 2, and the loop stops at its
        // next check instead of syncing a hidden screen.
        while (list && list->m_generation == generation) {
            // Counted on every pass, including passes where the workspace is already gone and no
            // sync runs.
            ++list->m_refreshes;
            if (workspace)
                co_await workspace->sync(false);
            // Checked again after the await: the dialog may have been hidden (new generation) or
            // destroyed (null QPointer) while the sync was running.
            if (!list || list->m_generation != generation)
                co_return;
            // Emitted after each pass whether or not a sync ran; the lists themselves reach the
            // rows through listsChanged.
            emit list->refreshed();
            co_await Clock::shared().sleep(4);
        }
    }
};

// m_lists is a reference into the library's workspace, while the workspace itself is held through
// a QPointer so the refresh loop can notice when it is gone.
ArchivedList::ArchivedList(ConversationLibrary &library, SavedHost host, sessionhandoff::Provider handoff,
                           Open open, QWidget *parent)
    : QDialog(parent), m_lists(library.workspace().sessionLists()), m_workspace(&library.workspace()),
      m_host(std::move(host)), m_open(std::move(open))
{
    setObjectName(QStringLiteral("archivedList"));
    setWindowTitle(L("已归档会话"));
    setAccessibleName(L("已归档会话"));
    setWindowModality(Qt::WindowModal);
    resize(520, 600);
    // Holds the list page and, while a conversation is open, the conversation page; open() hides
    // the list page so only one is visible at a time.
    m_pages = new QVBoxLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_pages->setSpacing(0);

    m_listPage = new QWidget(this);
    auto *column = new QVBoxLayout(m_listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new TitleBar(m_listPage);
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(18, 14, 18, 12);
    barColumn->setSpacing(10);
    auto *top = new QHBoxLayout;
    auto *title = new InkLabel(L("已归档会话"), 17, FontWeight::semibold, &Ink::text, bar);
    title->setObjectName(QStringLiteral("archivedTitle"));
    top->addWidget(title, 1);
    auto *done = new KitButton(L("完成"), ButtonRole::secondary, true, false, bar);
    done->setObjectName(QStringLiteral("archivedDone"));
    done->setAccessibleName(L("完成"));
    // "完成" only rejects the dialog; nothing is pending on the list page to keep or throw away.
    connect(done, &QAbstractButton::clicked, this, &QDialog::reject);
    top->addWidget(done);
    barColumn->addLayout(top);
    m_searchField =
        new TextRoleField(L("搜索归档会话"), QString(), false, QStringLiteral("archivedSearch"), {}, bar);
    m_searchField->setObjectName(QStringLiteral("archivedSearch"));
    m_searchField->setAccessibleName(L("搜索归档会话"));
    m_searchField->setClearButtonEnabled(true);
    barColumn->addWidget(m_searchField);
    column->addWidget(bar);
    // Each keystroke stores the text and rebuilds all rows, so the search filters both sections at
    // once.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_search = text;
        refresh();
    });

    auto *holder = new QWidget(m_listPage);
    // The scroll area and the empty-state view share grid cell (0, 0), so the empty view lies over
    // the list; refresh() shows or hides it.
    auto *stack = new QGridLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(holder);
    scroll->setObjectName(QStringLiteral("archivedScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    paint::styleScrollBars(scroll);
    // Created without a parent; setWidget reparents it into the scroll area, which then owns it.
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(10, 6, 10, 10);
    m_rowsLayout->setSpacing(0);
    scroll->setWidget(m_rows);
    // The scroll area fills what it holds with the palette's window colour;
    // the rows stand on the list's own page ink, all the way down.
    m_rows->setAutoFillBackground(false);
    m_empty = new EmptyStateView(holder);
    stack->addWidget(scroll, 0, 0);
    stack->addWidget(m_empty, 0, 0);
    column->addWidget(holder, 1);
    m_pages->addWidget(m_listPage);

    m_confirmation = new LibraryConfirmationView(library, m_host, this);
    m_actions = new SessionActionsMenu(library.workspace(), std::move(handoff), this);
    // Both list signals go through listsChanged, so the id list and the check on the opened
    // conversation are updated before the rows are rebuilt.
    connect(&m_lists, &SessionLists::archivedChanged, this, &ArchivedList::listsChanged);
    connect(&m_lists, &SessionLists::recentlyDeletedChanged, this, &ArchivedList::listsChanged);
    // A look change repaints the page and rebuilds the rows, giving new headers and labels the
    // current inks.
    onLookChanged(this, [this] {
        update();
        refresh();
    });
    // Fills m_listedIDs and the rows before the first show. m_opened is still empty, so back() is
    // not called here.
    listsChanged();
}

ArchivedList::~ArchivedList()
{
    // Like hideEvent, bumping the generation makes a running refresh loop stop at its next check.
    ++m_generation;
}

void ArchivedList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    hapticScope(this, QStringLiteral("archive"));
    ++m_generation;
    // The task is started but not awaited: it runs alongside the dialog and stops on its own when
    // the generation moves on.
    ArchivedRefresh::run(QPointer(this), m_workspace, m_generation);
}

void ArchivedList::hideEvent(QHideEvent *event)
{
    // The refresh ends with the screen.
    ++m_generation;
    QDialog::hideEvent(event);
}

void ArchivedList::paintEvent(QPaintEvent *)
{
    // Fills the whole dialog with page ink. The rows and the scroll viewport do not fill their own
    // backgrounds, so this colour shows behind the list.
    QPainter(this).fillRect(rect(), Look::shared().color(&Ink::page));
}

void ArchivedList::listsChanged()
{
    // Ids are collected archived first, then recently deleted. The comparison below is between
    // ordered lists, so a reordering also counts as a change.
    QStringList ids;
    for (const Conversation &conversation : m_lists.archived())
        ids.append(conversation.id);
    for (const Conversation &conversation : m_lists.recentlyDeleted())
        ids.append(conversation.id);
    // For example, if the lists held [a, b] and b is recovered, ids becomes [a] and changed is
    // true. If b is the opened conversation, openedVanished can then send the dialog back to the
    // list.
    const bool changed = ids != m_listedIDs;
    m_listedIDs = ids;
    // A conversation restored or recovered while open: back to the list.
    if (changed && m_opened &&
        archivedlisting::openedVanished(std::optional<QString>(m_opened->id), m_listedIDs))
        back();
    refresh();
}

// Does nothing without an Open callback, or when the callback returns no widget. back() runs
// before m_opened is set, because back() clears m_opened and removes any previous page, so at most
// one conversation page exists.
void ArchivedList::open(const Conversation &conversation)
{
    if (!m_open)
        return;
    // The callback receives the dialog as parent; the widget is moved into the new page further
    // down.
    QWidget *thread = m_open(conversation, m_host, this);
    if (!thread)
        return;
    back();
    m_opened = conversation;
    // The opened conversation under a bar whose back button returns to the list.
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("archivedConversationPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new TitleBar(page);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 18, 6);
    auto *backButton = new QToolButton(bar);
    backButton->setObjectName(QStringLiteral("archivedBack"));
    backButton->setText(L("已归档会话"));
    backButton->setAccessibleName(L("返回"));
    backButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    backButton->setAutoRaise(true);
    backButton->setCursor(Qt::PointingHandCursor);
    // The lambda is registered with onLookChanged on backButton, so the accent icon, font and text
    // colour follow the look for as long as the button lives.
    auto restyle = [backButton] {
        const Look &look = Look::shared();
        backButton->setIcon(Symbols::icon(QStringLiteral("chevron.left"), look.color(&Ink::accent), 14));
        backButton->setFont(fonts::styledFont(13, FontWeight::medium));
        paint::setTextColor(backButton, look.color(&Ink::accent));
    };
    restyle();
    onLookChanged(backButton, restyle);
    connect(backButton, &QAbstractButton::clicked, this, &ArchivedList::back);
    row->addWidget(backButton);
    row->addStretch(1);
    column->addWidget(bar);
    // Reparenting the thread into the page means the deletion of the page in back() also deletes
    // the thread.
    thread->setParent(page);
    column->addWidget(thread, 1);
    m_conversationPage = page;
    // The list page is only hidden, so its rows, scroll position and search text are still there
    // after back().
    m_listPage->hide();
    m_pages->addWidget(page);
    page->show();
    thread->show();
}

void ArchivedList::back()
{
    // The page is hidden first so it disappears at once. deleteLater then defers the deletion to
    // the event loop, because back() may be running from a click on the back button that lives
    // inside this page.
    if (m_conversationPage) {
        m_conversationPage->hide();
        m_conversationPage->deleteLater();
        m_conversationPage = nullptr;
    }
    // Cleared even when no page exists, so opened() reports nothing after any call to back().
    m_opened.reset();
    m_listPage->show();
}

void ArchivedList::refresh()
{
    // Empties the layout completely, including the trailing stretch, which has no widget and is
    // removed by deleting its item. Row widgets are hidden now and deleted later from the event
    // loop.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // archivedlisting::sections decides which sections appear, their order and which rows match
    // the search text.
    const auto sections = archivedlisting::sections(m_lists.recentlyDeleted(), m_lists.archived(), m_search);
    for (const ArchivedSection &section : sections) {
        auto *header = new InkLabel(section.header, 12, FontWeight::semibold, &Ink::muted, m_rows);
        header->setObjectName(QStringLiteral("archivedSection-") + section.id);
        header->setContentsMargins(12, 12, 12, 4);
        m_rowsLayout->addWidget(header);
        for (const Conversation &conversation : section.rows) {
            auto *row = new ArchivedRow(conversation, m_rows);
            // The lambdas keep their own Conversation value, so they still work after the list has
            // moved on.
            const Conversation copy = conversation;
            // A menu may be answered after the list has changed: a
            // conversation that left both lists meanwhile is not acted on.
            auto choose = [this, id = conversation.id](LibraryChoice choice) {
                if (!m_listedIDs.contains(id))
                    return;
                m_confirmation->choose(std::nullopt);
                m_confirmation->choose(choice);
            };
            // The list's, not the row's, made as it opens from the row's
            // button or a right click: the refresh every 4 seconds may build
            // the rows again while it is open.
            const auto rowMenu = [this, copy, choose] {
                auto *menu = new QMenu(this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->setObjectName(QStringLiteral("archivedRowMenu"));
                m_actions->fill(menu, copy, true, choose);
                return menu;
            };
            // The menu button and a right click on the row both use the same factory. Each opening
            // builds a new menu, and WA_DeleteOnClose deletes it once it closes.
            popupmenus::attach(row->more(), rowMenu);
            connect(row, &QWidget::customContextMenuRequested, this,
                    [row, rowMenu](QPoint at) { rowMenu()->popup(row->mapToGlobal(at)); });
            // Opens the copied conversation through open(), which replaces the list page with the
            // conversation page.
            connect(row, &QAbstractButton::clicked, this, [this, copy] { open(copy); });
            m_rowsLayout->addWidget(row);
        }
    }
    // The stretch keeps the rows at the top when they fill less than the viewport.
    m_rowsLayout->addStretch(1);
    // With no section to show, the empty view covers the list, and its title comes from
    // emptyTitle, which depends on the search text.
    if (sections.isEmpty())
        m_empty->show(QStringLiteral("archivebox"), archivedlisting::emptyTitle(m_search));
    else
        m_empty->hide();
}

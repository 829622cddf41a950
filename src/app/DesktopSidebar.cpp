/*
 * Builds the window's left column from top to bottom: a header with a view menu, action rows that
 * open sheets, a search field, a two-segment perspective switcher, a mark filter bar, the entry
 * list, an error block and an account footer. Workspace signals and the window's stateChanged
 * queue a single refresh for the next event-loop turn. That refresh derives SidebarInputs from the
 * workspace and the window's view state, reapplies fonts and colours, and gives the list model a
 * fresh entry list together with the shared rows its entries point into. Menu choices and
 * drag-and-drop become asynchronous library writes, and their failures appear in the window's
 * error line.
 */
#include "app/DesktopSidebar.h"

#include "app/DesktopBrandIcon.h"
#include "app/DesktopNotifications.h"
#include "app/DesktopSheets.h"
#include "app/DesktopWorkspace.h"
#include "app/SidebarList.h"
#include "app/detail/DesktopShared.h"
#include "host-service/HostRuntime.h"
#include "library/LibraryConfirmationView.h"
#include "library/SessionActionsMenu.h"
#include "library/SessionMarkViews.h"
#include "library/SidebarViewMenu.h"
#include "ui-kit/Avatars.h"
#include "text/Localization.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/detail/Paint.h"
#include "workspace/Workspace.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
using desktop::ink;

// A library write of the window's host; a refusal shows in the window's error line.
using LibraryWrite = std::function<QCoro::Task<>(Workspace *, const SavedHost &)>;
// Runs one library write for the window's current host. A UserError shows its message() in the
// error line, and any other std::exception shows its what() text. Exceptions of other types are
// not caught here.
QCoro::Task<> writeLibrary(QPointer<DesktopWorkspace> window, LibraryWrite write)
{
    if (!window)
        co_return;
    // The workspace pointer and a copy of the host are taken before the await. If the host changes
    // during the write, the write still goes to the host it started on.
    Workspace *workspace = &window->workspace();
    const SavedHost host = window->host();
    try {
        co_await write(workspace, host);
    } catch (const UserError &error) {
        // The window may have closed during the await, so the guarded pointer is checked again
        // before it is used.
        if (window)
            window->setError(error.message());
    } catch (const std::exception &error) {
        if (window)
            window->setError(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> writePin(QPointer<DesktopWorkspace> window, bool pinned, PinKind kind, QString key)
{
    // The lambda captures its arguments by value, because it runs after this function has
    // returned.
    return writeLibrary(window, [pinned, kind, key](Workspace *workspace, const SavedHost &host) {
        return workspace->setPinned(pinned, kind, key, host);
    });
}

// A mark that does not reach the host is simply not shown: the row keeps
// the mark it had, and nothing else asks for attention.
QCoro::Task<> writeMark(QPointer<DesktopWorkspace> window, std::optional<SessionMark> mark, QString key)
{
    // This does not go through writeLibrary, because that would put the failure in the window's
    // error line.
    if (!window)
        co_return;
    Workspace *workspace = &window->workspace();
    const SavedHost host = window->host();
    try {
        co_await workspace->setMark(mark, key, host);
    } catch (const std::exception &) {
    }
}

QCoro::Task<> writePosition(QPointer<DesktopWorkspace> window, double position, QString key)
{
    // The drop handler starts one of these per position it gets back and never awaits them, so
    // each write runs on its own.
    return writeLibrary(window, [position, key](Workspace *workspace, const SavedHost &host) {
        return workspace->setPosition(position, key, host);
    });
}

QCoro::Task<> resync(QPointer<DesktopWorkspace> window)
{
    // The sync is skipped when the window has already gone. Errors from sync() are not caught
    // here.
    if (!window)
        co_return;
    co_await window->workspace().sync(false);
}

// The account area at the foot of the sidebar: a surface that lights up on hover.
class FooterButton final : public QAbstractButton
{
public:
    explicit FooterButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        // WA_Hover makes Qt repaint the button when the pointer enters or leaves. paintEvent
        // depends on that to show or clear the highlight through underMouse().
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    // refreshFooter centres the 36-pixel avatar on this 70-pixel height, which places its top at
    // (70 - 36) / 2 = 17.
    QSize sizeHint() const override { return {200, 54 + 16}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The highlight is inset 8 pixels on every side, so it sits inside the footer and does not
        // reach the column's edges.
        if (underMouse())
            paint::fill(painter, QRectF(rect()).adjusted(8, 8, -8, -8), 8, ink(&Ink::selected, 0.55));
    }
};
} // namespace

// ---- action row ----------------------------------------------------------------------

DesktopSidebarActionRow::DesktopSidebarActionRow(const QString &title, const QString &icon, bool primary,
                                                 QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_primary(primary)
{
    setText(title);
    // The title also serves as the accessible name, and setTitle updates both together.
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
}

void DesktopSidebarActionRow::setTitle(const QString &title)
{
    setText(title);
    setAccessibleName(title);
    update();
}

QSize DesktopSidebarActionRow::sizeHint() const
{
    // Rows are a fixed 30 pixels high. The width of 200 is only a hint, because the column layout
    // stretches each row.
    return {200, 30};
}

void DesktopSidebarActionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled row never shows the hover highlight, even while the pointer is over it.
    const bool hovered = m_hovered && isEnabled();
    if (hovered)
        paint::fill(painter, QRectF(rect()), 8, ink(&Ink::selected, 0.55));
    // On a disabled row the icon and text are drawn at 45% opacity. For example, a primary row's
    // text alpha goes from 0.82 to 0.82 × 0.45 ≈ 0.37.
    const double alpha = isEnabled() ? 1.0 : 0.45;
    const QColor iconColor = hovered ? ink(&Ink::text, alpha) : ink(&Ink::muted, alpha);
    const QPixmap icon = Symbols::pixmap(m_icon, iconColor, 14, devicePixelRatioF());
    // The icon starts 11 pixels in (8 padding + 3) and is centred vertically. On a 30-pixel row
    // its top is at (30 - 14) / 2 = 8.
    painter.drawPixmap(QRectF(8 + 3, (height() - 14) / 2.0, 14, 14), icon, icon.rect());
    painter.setFont(fonts::ruzozEdur(RuzozEdur::Kind::session));
    // Hover decides the text colour first. Without hover, a primary row uses a slightly dimmed
    // text colour and any other row uses the muted colour.
    painter.setPen(hovered ? ink(&Ink::text, alpha) : (m_primary ? ink(&Ink::text, 0.82 * alpha) : ink(&Ink::muted, alpha)));
    // The text starts at 8 + 20 + 8 = 36, past the icon, and its width leaves 8 pixels clear on
    // the right.
    painter.drawText(QRect(8 + 20 + 8, 0, width() - 36 - 8, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void DesktopSidebarActionRow::enterEvent(QEnterEvent *event)
{
    // Hover is tracked by hand from enter and leave events rather than with underMouse(), and each
    // change repaints the row.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DesktopSidebarActionRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- perspective switcher --------------------------------------------------------------

PerspectiveSwitcher::PerspectiveSwitcher(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("perspectiveSwitcher"));
    // Mouse tracking sends move events with no button held, which mouseMoveEvent needs in order to
    // track hover.
    setMouseTracking(true);
    // The height is 27-pixel segments plus a 3-pixel inset above and below.
    setFixedHeight(27 + 6);
}

void PerspectiveSwitcher::setCurrent(SidebarPerspective perspective)
{
    m_current = perspective;
    update();
}

double PerspectiveSwitcher::idealWidth(int index, Titles titles) const
{
    // The segment's perspective is looked up by position in allCases, the same way paintEvent and
    // the mouse handlers do it.
    const auto p = sidebarperspective::allCases[size_t(index)];
    const bool selected = p == m_current;
    // The base width is 7 padding, an 11-pixel icon and 7 more padding. When a title is shown, 4.5
    // plus its advance is added.
    double width = 7 + 11 + 7;
    const bool showsTitle = titles == Titles::all || (titles == Titles::activeOnly && selected);
    if (showsTitle) {
        // The selected segment is measured in medium weight, so its ideal width matches the font
        // paintEvent draws it with.
        const QFont font = fonts::vezidIrev(11.5, selected ? FontWeight::medium : FontWeight::regular);
        width += 4.5 + QFontMetricsF(font).horizontalAdvance(sidebarperspective::title(p));
    }
    return width;
}

PerspectiveSwitcher::Titles PerspectiveSwitcher::titles() const
{
    // The widest layout is tried first: every title, then only the active title, and finally icons
    // alone. available removes the 3-pixel inset on both sides, and the extra 3 below is the gap
    // between the segments. Example: with ideal widths of 60 and 70 under Titles::all, a 140-pixel
    // switcher has 134 available, and 60 + 70 + 3 = 133 fits, so every title shows.
    const double available = width() - 6;
    for (Titles t : {Titles::all, Titles::activeOnly}) {
        if (idealWidth(0, t) + idealWidth(1, t) + 3 <= available)
            return t;
    }
    return Titles::none;
}

QSize PerspectiveSwitcher::sizeHint() const
{
    // 9 is 3 inset + 3 gap + 3 inset. The height of 33 matches the fixed height set in the
    // constructor.
    return {int(idealWidth(0, Titles::all) + idealWidth(1, Titles::all) + 9), 33};
}

QRectF PerspectiveSwitcher::segmentRect(int index) const
{
    const Titles t = titles();
    // segmentWidths splits the inner width between the two segments using their ideal widths and a
    // 3-pixel gap. The Titles choice is recomputed here, so widths follow the current widget
    // width.
    const QList<double> widths = sidebar::segmentWidths({idealWidth(0, t), idealWidth(1, t)}, width() - 6, 3);
    double x = 3;
    // Each segment begins after the left inset, every earlier segment and the gap after each of
    // them.
    for (int i = 0; i < index; ++i)
        x += widths[i] + 3;
    // Every segment keeps a 3-pixel inset from the top and bottom edges.
    return QRectF(x, 3, widths[index], height() - 6);
}

void PerspectiveSwitcher::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint::fill(painter, QRectF(rect()), 8.5, ink(&Ink::paper, 0.48));
    const Titles t = titles();
    // Only indexes 0 and 1 are drawn. These must match the two widths in segmentRect and the loops
    // in the mouse handlers.
    for (int i = 0; i < 2; ++i) {
        const auto p = sidebarperspective::allCases[size_t(i)];
        const bool selected = p == m_current;
        const bool hovered = m_hovered == i;
        const QRectF segment = segmentRect(i);
        // The selected segment gets a solid fill and a hovered one a 45% fill. A segment that is
        // both draws as selected.
        if (selected)
            paint::fill(painter, segment, 6.5, ink(&Ink::selected));
        else if (hovered)
            paint::fill(painter, segment, 6.5, ink(&Ink::selected, 0.45));
        const QColor iconColor = selected ? ink(&Ink::text) : hovered ? ink(&Ink::text, 0.85) : ink(&Ink::muted);
        const QColor textColor = selected ? ink(&Ink::text) : hovered ? ink(&Ink::text, 0.88) : ink(&Ink::muted);
        const bool showsTitle = t == Titles::all || (t == Titles::activeOnly && selected);
        const QFont font = fonts::vezidIrev(11.5, selected ? FontWeight::medium : FontWeight::regular);
        const QString title = sidebarperspective::title(p);
        // The icon and optional title are centred as one block in their segment. For example, a
        // 50-pixel title gives 11 + 4.5 + 50 = 65.5, so drawing starts 32.75 left of the segment's
        // centre.
        const double content = 11 + (showsTitle ? 4.5 + QFontMetricsF(font).horizontalAdvance(title) : 0);
        double x = segment.center().x() - content / 2;
        const QString icon = selected ? sidebarperspective::activeIcon(p) : sidebarperspective::icon(p);
        const QPixmap pixmap = Symbols::pixmap(icon, iconColor, 12, devicePixelRatioF());
        // 6 is half the 12-pixel icon, which puts the icon's middle on the segment's middle.
        painter.drawPixmap(QRectF(x, segment.center().y() - 6, 12, 12), pixmap, pixmap.rect());
        if (showsTitle) {
            painter.setFont(font);
            painter.setPen(textColor);
            // The title starts 15.5 pixels after the block's left edge and is drawn in the same
            // font used to measure it.
            painter.drawText(QRectF(x + 15.5, segment.top(), content, segment.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             title);
        }
    }
}

void PerspectiveSwitcher::mouseMoveEvent(QMouseEvent *event)
{
    std::optional<int> hovered;
    for (int i = 0; i < 2; ++i)
        if (segmentRect(i).contains(event->position()))
            hovered = i;
    // The tooltip and repaint change only when the hovered segment changes, not on every mouse
    // move.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        // The tooltip gives the perspective's title, which the segment may leave out when titles()
        // drops it.
        setToolTip(hovered ? sidebarperspective::title(sidebarperspective::allCases[size_t(*hovered)]) : QString());
        update();
    }
}

void PerspectiveSwitcher::mouseReleaseEvent(QMouseEvent *event)
{
    // A segment is chosen on release inside it. The switcher updates itself before emitting
    // chosen, so the new segment is drawn before the window's refresh calls setCurrent again.
    // Releasing over the segment that is already selected still emits.
    for (int i = 0; i < 2; ++i)
        if (segmentRect(i).contains(event->position())) {
            const auto p = sidebarperspective::allCases[size_t(i)];
            setCurrent(p);
            emit chosen(p);
        }
}

void PerspectiveSwitcher::leaveEvent(QEvent *)
{
    // Leaving clears the hover highlight. The tooltip text stays until the next move changes it.
    m_hovered.reset();
    update();
}

// ---- sidebar ----------------------------------------------------------------------------

DesktopSidebar::DesktopSidebar(DesktopWorkspace *window)
    : QWidget(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("desktopSidebar"));
    // The constructor only builds the structure. Fonts, colours, icons and texts come from
    // refresh(), so they follow later Look changes too.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 16, 18, 15);
    header->setSpacing(9);
    header->addWidget(new DesktopBrandIcon(22, this));
    // The title's font and colour are applied in refresh().
    m_title = new QLabel(QStringLiteral("Razedu CLI"), this);
    header->addWidget(m_title);
    header->addStretch(1);
    m_viewMenu = new QToolButton(this);
    m_viewMenu->setObjectName(QStringLiteral("sidebarViewMenu"));
    m_viewMenu->setAutoRaise(true);
    m_viewMenu->setPopupMode(QToolButton::InstantPopup);
    m_viewMenu->setToolTip(L("会话视图"));
    m_viewMenu->setAccessibleName(L("会话视图"));
    // The style hides the drop-down arrow, so only the icon that refresh() sets shows.
    m_viewMenu->setStyleSheet(QStringLiteral("QToolButton{border:none;padding:2px;}QToolButton::menu-indicator{image:none;width:0;}"));
    auto *viewMenu = new QMenu(m_viewMenu);
    // The menu is rebuilt each time it opens, so its checked grouping, sort and direction, and
    // which sheets it offers, reflect the window at that moment.
    connect(viewMenu, &QMenu::aboutToShow, this, [this, viewMenu] { fillViewMenu(viewMenu); });
    m_viewMenu->setMenu(viewMenu);
    header->addWidget(m_viewMenu);
    column->addLayout(header);

    // 2. Action rows.
    auto *actions = new QVBoxLayout;
    actions->setContentsMargins(12, 0, 12, 0);
    actions->setSpacing(3);
    m_newConversation = new DesktopSidebarActionRow(L("新对话"), QStringLiteral("square.and.pencil"), true, this);
    m_newConversation->setObjectName(QStringLiteral("sidebarNewConversation"));
    // This is a button shortcut, so it uses Qt's default window-wide shortcut context.
    m_newConversation->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_newConversation, &QAbstractButton::clicked, this, [this] { m_window->select(std::nullopt, true); });
    m_inbox = new DesktopSidebarActionRow(L("收件箱"), QStringLiteral("tray.and.arrow.down"), false, this);
    m_inbox->setObjectName(QStringLiteral("sidebarUnionFocus"));
    connect(m_inbox, &QAbstractButton::clicked, this, [this] { m_window->setSheet(DesktopSheet::unionFocus); });
    m_automations = new DesktopSidebarActionRow(L("定时任务"), QStringLiteral("clock"), false, this);
    m_automations->setObjectName(QStringLiteral("sidebarAutomations"));
    connect(m_automations, &QAbstractButton::clicked, this, [this] { m_window->setSheet(DesktopSheet::automations); });
    // Records starts with no title. refresh() sets the title from the attention count and hides
    // the row when that count is zero.
    m_records = new DesktopSidebarActionRow(QString(), QStringLiteral("tray"), false, this);
    m_records->setObjectName(QStringLiteral("sidebarRecords"));
    connect(m_records, &QAbstractButton::clicked, this, [this] { m_window->setSheet(DesktopSheet::recovery); });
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
    auto *glass = new QLabel(m_searchFrame);
    glass->setObjectName(QStringLiteral("searchGlass"));
    search->addWidget(glass);
    m_search = new QLineEdit(m_searchFrame);
    m_search->setObjectName(QStringLiteral("sidebarSearch"));
    m_search->setPlaceholderText(L("搜索项目或会话"));
    m_search->setFrame(false);
    m_search->setClearButtonEnabled(true);
    // Every edit goes to the window's query. refresh() writes the query back only when it differs
    // from the field, which keeps the two from feeding each other.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_window->setQuery(text); });
    search->addWidget(m_search, 1);
    auto *searchHolder = new QVBoxLayout;
    searchHolder->setContentsMargins(12, 10, 12, 6);
    searchHolder->addWidget(m_searchFrame);
    column->addLayout(searchHolder);

    // 4. Perspective switcher.
    m_switcher = new PerspectiveSwitcher(this);
    connect(m_switcher, &PerspectiveSwitcher::chosen, this,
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
    // A resizable widget lets the chip bar fill at least the viewport's width. The fixed height is
    // set in refresh().
    m_markBar->setWidgetResizable(true);
    m_markBar->setFocusPolicy(Qt::NoFocus);
    // The viewport and the scroll area are both left unfilled, so the sidebar colour painted in
    // paintEvent shows behind the chips.
    m_markBar->viewport()->setAutoFillBackground(false);
    m_markBar->setAutoFillBackground(false);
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
    connect(m_list, &SidebarListView::entryClicked, this, &DesktopSidebar::entryClicked);
    // The row is looked up when the menu is requested. Rows with no entry show nothing, and so do
    // headers, sections and empty rows, because fillEntryMenu adds no actions for them. exec()
    // blocks until the menu closes.
    connect(m_list, &SidebarListView::entryMenuRequested, this, [this](int row, QPoint at) {
        const SidebarEntry *entry = m_list->listModel()->entry(row);
        if (!entry)
            return;
        QMenu menu(this);
        fillEntryMenu(&menu, *entry);
        if (!menu.isEmpty())
            menu.exec(at);
    });
    // Drops take effect only when derive() gave a customOrder, which means the custom sort is
    // active. Under any other sort they are ignored.
    connect(m_list, &SidebarListView::conversationDropped, this, [this](const QString &moving, const QString &before) {
        // The new position goes to the dragged conversation, in front of the target.
        if (!m_inputs.customOrder)
            return;
        // Neighbours too close to leave room on the stored four decimals
        // are renumbered along with it.
        const auto writes = SidebarArrangement::dropPositions(moving, before, *m_inputs.customOrder,
                                                              m_window->workspace().library().order);
        // Each returned position becomes its own library write, started without waiting for the
        // others.
        for (const auto &write : writes)
            writePosition(QPointer<DesktopWorkspace>(m_window), write.position, write.id);
    });
    // Only project rows open an options menu. Any other row, or a row that no longer exists, is
    // ignored.
    connect(m_list, &SidebarListView::optionsClicked, this, [this](int row, QPoint at) {
        const SidebarEntry *entry = m_list->listModel()->entry(row);
        if (!entry || entry->kind != SidebarEntry::Kind::project)
            return;
        // Not modal: the list may rebuild while the menu is open, and the
        // menu keeps what it was built from.
        auto *menu = new QMenu(this);
        // popup() returns at once, so the menu is not destroyed at the end of this lambda.
        // WA_DeleteOnClose frees it when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(QStringLiteral("projectOptionsMenu-") + entry->group->id);
        menu->setAccessibleName(L("项目选项"));
        // The menu's actions capture copies of the group's id, location and removal choice, so
        // they keep working after the list rebuilds.
        fillProjectMenu(menu, *entry->group, entry->pinnedTier);
        menu->popup(at);
    });
    column->addWidget(m_list, 1);

    // Error block.
    m_errorBlock = new QWidget(this);
    auto *errorLayout = new QVBoxLayout(m_errorBlock);
    errorLayout->setContentsMargins(16, 6, 16, 6);
    m_errorLine = new ErrorLine(QString(), m_errorBlock);
    m_resync = new QPushButton(L("重新同步"), m_errorBlock);
    m_resync->setObjectName(QStringLiteral("sidebarResync"));
    m_resync->setFlat(true);
    // The window's own error is cleared first. After the next refresh, the block stays visible
    // only if the workspace still reports a sync error.
    connect(m_resync, &QPushButton::clicked, this, [this] {
        m_window->setError(std::nullopt);
        resync(QPointer<DesktopWorkspace>(m_window));
    });
    errorLayout->addWidget(m_errorLine);
    errorLayout->addWidget(m_resync, 0, Qt::AlignLeft);
    column->addWidget(m_errorBlock);

    // 6. Hairline (painted) and 7. the account footer.
    column->addSpacing(1);
    auto *footer = new FooterButton(this);
    m_account = footer;
    footer->setObjectName(QStringLiteral("desktopAccountProfile"));
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(18, 16, 18, 16);
    footerLayout->setSpacing(11);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    m_accountName = new QLabel(footer);
    m_accountName->setObjectName(QStringLiteral("accountName"));
    m_accountTag = new QLabel(footer);
    nameLine->addWidget(m_accountName);
    nameLine->addWidget(m_accountTag);
    nameLine->addStretch(1);
    m_plan = new QLabel(footer);
    m_plan->setObjectName(QStringLiteral("accountPlan"));
    lines->addLayout(nameLine);
    lines->addWidget(m_plan);
    // The 36 pixels reserved here match the avatar's width, so the text lines start after it.
    footerLayout->addSpacing(36); // the avatar is placed in refreshFooter()
    footerLayout->addLayout(lines, 1);
    auto *chevron = new QLabel(footer);
    chevron->setObjectName(QStringLiteral("accountChevron"));
    footerLayout->addWidget(chevron);
    // This lets clicks and hover on the labels reach the footer button. It only covers children
    // that exist now, which is why refreshFooter sets the same attribute on each avatar it
    // creates.
    for (QWidget *child : footer->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(footer, &QAbstractButton::clicked, this, [this, footer] {
        QMenu menu(this);
        fillAccountMenu(&menu);
        // The menu's top is placed one menu height above a point 8 pixels inside the footer, so
        // the menu opens upward and its bottom edge lands at that point.
        menu.exec(footer->mapToGlobal(QPoint(8, 8 - menu.sizeHint().height())));
    });
    column->addWidget(footer);

    Workspace &workspace = m_window->workspace();
    // Bursts of signals collapse into one refresh. The first signal in an event-loop turn arms a
    // zero-delay timer, and later ones see the flag and return. The flag is cleared before
    // refresh() runs, so a signal raised during refresh queues another one.
    auto queue = [this] {
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshQueued = false;
            refresh();
        });
    };
    // Every workspace signal in this list feeds the same queued refresh.
    for (auto signal : {&Workspace::sessionsChanged, &Workspace::libraryChanged, &Workspace::libraryValuesSupportedChanged,
                        &Workspace::runningChanged, &Workspace::waitingChanged, &Workspace::attentionCountChanged,
                        &Workspace::focusChanged, &Workspace::infoChanged, &Workspace::syncDateChanged,
                        &Workspace::loadErrorChanged, &Workspace::savingPinsChanged, &Workspace::expandedParentsChanged,
                        &Workspace::bookChanged, &Workspace::avatarUpdatesChanged, &Workspace::modelSelectionsChanged})
        connect(&workspace, signal, this, queue);
    connect(m_window, &DesktopWorkspace::stateChanged, this, queue);
    // A Look change refreshes at once rather than waiting for the queue.
    connect(&Look::shared(), &Look::changed, this, [this] { refresh(); });
    // The first fill runs synchronously, so the sidebar has content before it is first shown.
    refresh();
}

void DesktopSidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ink(&Ink::sidebar));
    painter.setRenderHint(QPainter::Antialiasing);
    // The search field's rounded background is painted here, behind m_searchFrame. The frame's
    // geometry is already in sidebar coordinates because the sidebar is its parent.
    paint::fill(painter, QRectF(m_searchFrame->geometry()), 8, ink(&Ink::paper, 0.48));
    const QRect footer = m_account->geometry();
    // The hairline is drawn in the one-pixel spacer just above the footer.
    painter.fillRect(QRectF(0, footer.top() - 1, width(), 1), ink(&Ink::border, 0.8));
}

// Rebuilds everything the sidebar shows. derive() must run first, because entries() and the mark
// bar read the m_inputs it produces. Every visual property is applied again each time, which is
// how Look changes reach these widgets.
void DesktopSidebar::refresh()
{
    Workspace &workspace = m_window->workspace();
    SidebarSource source;
    source.sessions = workspace.sessions();
    // Project groups cost a pass over the whole library: only the projects
    // perspective reads them.
    if (m_window->perspective() == SidebarPerspective::projects) {
        source.projects = workspace.projects();
        source.projectHints = workspace.projectDirectoryHints();
    }
    source.library = workspace.library();
    source.libraryValuesSupported = workspace.libraryValuesSupported();
    source.focus = workspace.focus();
    const auto account = workspace.account();
    // With no account, accountID stays unset.
    if (account)
        source.accountID = account->id;
    source.running = workspace.running();
    source.waiting = workspace.waiting();
    Workspace *w = &workspace;
    // This lets derive() nest conversation lists through the workspace without being given the
    // workspace itself.
    source.nested = [w](const QList<Conversation> &list) { return w->nested(list); };
    SidebarViewState view;
    view.query = m_window->query();
    view.perspective = m_window->perspective();
    view.grouping = m_window->grouping();
    view.sort = m_window->sort();
    view.direction = m_window->direction();
    view.markFilter = m_window->markFilter();
    // The current time is passed in, so every time-based value in one refresh uses the same
    // moment.
    m_inputs = sidebar::derive(source, view, QDateTime::currentDateTime());

    // Look.
    QFont titleFont = fonts::vezidIrev(18, FontWeight::medium, FontDesign::serif);
    m_title->setFont(titleFont);
    paint::setTextColor(m_title, ink(&Ink::text, 0.92));
    m_viewMenu->setIcon(Symbols::icon(QStringLiteral("line.3.horizontal.decrease"), ink(&Ink::muted), 15));
    if (auto *glass = m_searchFrame->findChild<QLabel *>(QStringLiteral("searchGlass")))
        glass->setPixmap(Symbols::pixmap(QStringLiteral("magnifyingglass"), ink(&Ink::muted), 12, devicePixelRatioF()));
    m_search->setFont(fonts::vezidIrev(12.5));
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    searchPalette.setColor(QPalette::Text, ink(&Ink::text));
    searchPalette.setColor(QPalette::PlaceholderText, ink(&Ink::muted));
    m_search->setPalette(searchPalette);
    // The text is written only when it differs. setText resets the cursor and the undo history,
    // which would disturb typing in progress.
    if (m_search->text() != m_window->query())
        m_search->setText(m_window->query());

    // Action rows.
    const qint64 inbox = sidebar::inboxCount(workspace.focus());
    m_inbox->setTitle(sidebar::inboxTitle(inbox));
    m_inbox->setEnabled(desktopsheets::available(DesktopSheet::unionFocus));
    // The automations row appears only when the workspace supports schedules. Whether it is
    // enabled is decided separately, by sheet availability.
    m_automations->setVisible(workspace.schedulesSupported());
    m_automations->setEnabled(desktopsheets::available(DesktopSheet::automations));
    // Records appears once at least one item needs attention: a count of 0 hides it and a count of
    // 1 shows it.
    m_records->setVisible(workspace.attentionCount() >= 1);
    m_records->setTitle(sidebar::recordsTitle(workspace.attentionCount()));
    m_records->setEnabled(desktopsheets::available(DesktopSheet::recovery));

    m_switcher->setCurrent(view.perspective);
    m_list->setAccessibleName(sidebarperspective::title(view.perspective));

    // Mark filter bar.
    const bool showsMarks =
        sessionmarkfilter::barShown(workspace.libraryValuesSupported(), m_inputs.markCounts, view.markFilter);
    if (showsMarks) {
        // The chip state and height are updated only while the bar is shown. A hidden bar keeps
        // what it last showed.
        m_markFilters->setState(m_inputs.markCounts, view.markFilter);
        // The scroll area is fixed to the chips' height, so it takes no more vertical room in the
        // column than the chips need.
        m_markBar->setFixedHeight(m_markFilters->sizeHint().height());
    }
    m_markBar->setVisible(showsMarks);

    // entries() puts the owner of the data its rows point into in rows. Both go to the model
    // together, so those pointers stay valid for as long as the model keeps these entries.
    std::shared_ptr<const void> rows;
    QList<SidebarEntry> list = entries(rows);
    m_list->listModel()->setEntries(std::move(list), std::move(rows));

    // Error block.
    const std::optional<QString> message = m_window->error() ? m_window->error() : workspace.syncError();
    m_errorBlock->setVisible(message.has_value());
    // The error line keeps its last message while the block is hidden.
    if (message)
        m_errorLine->setMessage(*message);
    paint::setTextColor(m_resync, ink(&Ink::text));

    refreshFooter();
    update();
}

void DesktopSidebar::refreshFooter()
{
    Workspace &workspace = m_window->workspace();
    const auto account = workspace.account();
    const auto model = workspace.modelSelection() ? workspace.modelSelection()->model : std::nullopt;
    // The avatar is replaced on every refresh: the old one is deleted, then a new one is built for
    // the current account and model. delete does nothing when m_avatar is null.
    delete m_avatar;
    std::optional<AvatarMark> mark;
    // With no account there is no mark.
    if (account)
        mark = accountmarks::apiMark(*account, model);
    // When there is no account, or the account names no engine, a fixed default engine string is
    // used.
    m_avatar = new AccountAvatar(workspace.currentAvatar(m_window->host()), 36, true,
                                 account && account->engine ? account->engine : std::optional<QString>(QStringLiteral("claude")),
                                 mark, m_account);
    // The new avatar needs the attribute itself, because the constructor's loop only reached the
    // footer's children that existed then.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The avatar is centred on the footer's hint height, (70 - 36) / 2 = 17 from the top. The x
    // position of 18 matches the footer layout's left margin.
    m_avatar->setGeometry(18, (m_account->sizeHint().height() - 36) / 2, 36, 36);
    // A child created after its parent is visible stays hidden until show() is called.
    m_avatar->show();
    m_accountName->setText(sidebar::accountTitle(m_window->host(), account, workspace.currentHostTitle()));
    m_accountName->setFont(fonts::vezidIrev(13.5, FontWeight::medium));
    paint::setTextColor(m_accountName, ink(&Ink::text));
    // The tag shows only when the host is tied to a CLI account and an account is known.
    const bool tagged = m_window->host().cliAccountID && account;
    m_accountTag->setVisible(tagged);
    if (tagged) {
        m_accountTag->setText(account->sourceTag());
        m_accountTag->setFont(fonts::vezidIrev(9, FontWeight::medium));
        // The style sheet is rebuilt from the current ink colours on each refresh, so a Look
        // change reaches the tag.
        m_accountTag->setStyleSheet(QStringLiteral("QLabel{border:1px solid %1;border-radius:6px;padding:0 4px;color:%2;}")
                                        .arg(ink(&Ink::border).name(), ink(&Ink::muted).name()));
    }
    m_plan->setText(sidebar::planText(account, model));
    m_plan->setFont(fonts::ruzozEdur(RuzozEdur::Kind::metadata));
    paint::setTextColor(m_plan, ink(&Ink::muted));
    if (auto *chevron = m_account->findChild<QLabel *>(QStringLiteral("accountChevron")))
        chevron->setPixmap(Symbols::pixmap(QStringLiteral("chevron.up.chevron.down"), ink(&Ink::muted), 11,
                                           devicePixelRatioF()));
}

namespace {
// What the list's entries point into: the derived lists and the members of
// the open projects. Rows are not copied once more for the list.
struct EntryRows
{
    // This is a copy of m_inputs that entries' conversation pointers point into. A later refresh
    // replaces m_inputs but leaves this copy alone.
    SidebarInputs inputs;
    // Holds one list per open project, in the order those projects are emitted, each holding the
    // conversations shown under that project.
    QList<QList<Conversation>> children;
};
} // namespace

// Builds the flat list the model displays. It has a conversations part and a projects part, and
// each appears only when derive() asks for it. keep receives the shared EntryRows whose lists the
// returned entries point into, and it must stay alive as long as those entries do.
QList<SidebarEntry> DesktopSidebar::entries(std::shared_ptr<const void> &keep) const
{
    auto rows = std::make_shared<EntryRows>();
    rows->inputs = m_inputs;
    // Rows below read inputs instead of m_inputs, so their pointers refer to the copy held in
    // keep.
    const SidebarInputs &inputs = rows->inputs;
    keep = rows;
    Workspace &workspace = m_window->workspace();
    const QDateTime now = QDateTime::currentDateTime();
    const auto selected = m_window->selection() ? std::optional<QString>(m_window->selection()->id) : std::nullopt;
    const LibrarySettings &library = workspace.library();
    const bool supported = workspace.libraryValuesSupported();
    const bool synced = workspace.syncDate().has_value();
    QList<SidebarEntry> out;
    // The extra 8 covers headers, section headings and empty rows. This is only an estimate for
    // reserve().
    out.reserve(m_inputs.matchingConversations.size() + m_inputs.sections.size() + 8);

    if (m_inputs.showsConversations) {
        SidebarEntry header;
        header.kind = SidebarEntry::Kind::header;
        header.id = QStringLiteral("header-conversations");
        header.title = L("对话");
        // When nothing matches, the header's count is left unset.
        if (!m_inputs.matchingConversations.isEmpty())
            header.count = m_inputs.matchingConversations.size();
        out.append(std::move(header));
        // Builds one conversation row. list is the id set used when looking up sub-task members,
        // and block names the section the row belongs to.
        auto row = [&](const Conversation &c, const QSet<QString> &list, const QString &block) {
            SidebarEntry entry;
            entry.kind = SidebarEntry::Kind::conversation;
            entry.block = block;
            entry.conversation = &c;
            entry.flags = sidebar::conversationRow(c, list, m_window->sort(), library, supported, workspace.running(),
                                                   workspace.waiting(), selected, m_inputs.customOrder.has_value(), now,
                                                   false);
            entry.showsProjectLine = c.hasProject();
            return entry;
        };
        const QString pinnedBlock = QStringLiteral("pinned");
        if (!m_inputs.pinnedConversations.isEmpty()) {
            SidebarEntry heading;
            heading.kind = SidebarEntry::Kind::section;
            heading.id = QStringLiteral("section-pinned");
            heading.title = L("置顶");
            out.append(std::move(heading));
            // Pinned rows get an empty id set and the fixed pinned block.
            for (const Conversation &c : inputs.pinnedConversations)
                out.append(row(c, {}, pinnedBlock));
        }
        // Sub-task members are looked for only when some conversation names a parent.
        const bool anyParent = std::any_of(m_inputs.matchingConversations.begin(), m_inputs.matchingConversations.end(),
                                           [](const Conversation &c) { return c.parentId.has_value(); });
        // Sub-task lookups apply only when there is no query and some match names a parent.
        // Otherwise an empty set is passed. For example, any query empties the set even when
        // parented conversations match.
        const QSet<QString> list = m_inputs.trimmedQuery.isEmpty() && anyParent
                                       ? sidebar::idsOf(m_inputs.matchingConversations)
                                       : QSet<QString>();
        for (const SidebarRefSection &section : inputs.sections) {
            // A section with no title adds its rows without a heading.
            if (section.title) {
                SidebarEntry heading;
                heading.kind = SidebarEntry::Kind::section;
                heading.id = QStringLiteral("section-") + section.id;
                heading.title = *section.title;
                heading.mark = section.mark;
                out.append(std::move(heading));
            }
            for (ConversationRef c : section.rows)
                out.append(row(*c, list, section.id));
        }
        if (m_inputs.matchingConversations.isEmpty()) {
            SidebarEntry empty;
            empty.kind = SidebarEntry::Kind::empty;
            empty.id = QStringLiteral("empty-conversations");
            // The placeholder text depends on whether the workspace has synced yet and on the
            // trimmed query.
            empty.title = sidebar::conversationsEmptyText(synced, m_inputs.trimmedQuery);
            out.append(std::move(empty));
        }
    }

    if (m_inputs.showsProjects) {
        // split() divides the matching groups into blocks by tier, using the library's pinned
        // projects.
        for (const ProjectTierBlock &block : projecttier::split(m_inputs.matches, library.pinnedProjects)) {
            const bool pinnedTier = block.tier == ProjectTier::pinned;
            SidebarEntry header;
            header.kind = SidebarEntry::Kind::header;
            header.id = pinnedTier ? QStringLiteral("tier-pinned") : QStringLiteral("tier-regular");
            header.title = pinnedTier ? L("置顶") : L("项目");
            header.count = block.groups.size();
            // A pinned tier's header sits 10 pixels below what comes before it, and a regular
            // tier's header sits 14 pixels below.
            header.topInset = pinnedTier ? 10 : 14;
            out.append(header);
            for (const ProjectGroup &group : block.groups) {
                SidebarEntry project;
                project.kind = SidebarEntry::Kind::project;
                project.id = QStringLiteral("project-") + group.id;
                // One shared copy of the group backs the project row and all of its member rows.
                const auto shared = std::make_shared<const ProjectGroup>(group);
                project.group = shared;
                if (m_inputs.hints.contains(group.id))
                    project.hint = m_inputs.hints.value(group.id);
                // Whether a project is open depends on the window's expanded set and on the query.
                project.open = sidebar::projectOpen(group.id, m_window->expanded(), m_window->query());
                project.pinnedTier = pinnedTier;
                const bool open = project.open;
                out.append(std::move(project));
                // A closed project adds no member rows.
                if (!open)
                    continue;
                // Without a query, members are nested through the workspace. With a query, the
                // group's sessions are listed flat.
                rows->children.append(m_window->query().isEmpty() ? workspace.nested(group.sessions)
                                                                  : group.sessions);
                // std::as_const keeps the inner list from detaching while the rows take pointers
                // into it.
                for (const Conversation &c : std::as_const(rows->children.last())) {
                    SidebarEntry entry;
                    entry.kind = SidebarEntry::Kind::projectSession;
                    // The row id combines the group and the conversation, so the same conversation
                    // under two groups gets two distinct ids.
                    entry.id = QStringLiteral("project-session-") + group.id + u'-' + c.id;
                    entry.conversation = &c;
                    entry.group = shared;
                    entry.pinnedTier = pinnedTier;
                    // Flags are computed against the group's full session list, not the nested
                    // list that is displayed.
                    entry.flags = sidebar::projectSessionRow(c, group.sessions, pinnedTier, m_window->query(), library,
                                                             workspace.running(), workspace.waiting(), selected, now,
                                                             false);
                    out.append(std::move(entry));
                }
            }
        }
        if (m_inputs.matches.isEmpty()) {
            SidebarEntry empty;
            empty.kind = SidebarEntry::Kind::empty;
            empty.id = QStringLiteral("empty-projects");
            // Project groups use their own empty text, driven by the same synced and query inputs.
            empty.title = sidebar::projectsEmptyText(synced, m_inputs.trimmedQuery);
            out.append(empty);
        }
    }
    return out;
}

void DesktopSidebar::entryClicked(int row)
{
    const SidebarEntry *entry = m_list->listModel()->entry(row);
    if (!entry)
        return;
    // Plain conversation rows select with false and project member rows with true. Project rows
    // toggle open or closed instead. Headers, sections and empty rows do nothing.
    switch (entry->kind) {
    case SidebarEntry::Kind::conversation:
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

// Adds a pin or unpin action. pinned is the current state, and triggering the action writes its
// opposite.
void DesktopSidebar::pin(PinKind kind, const QString &key, bool pinned, QMenu *menu)
{
    QAction *action = menu->addAction(Symbols::icon(pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"),
                                                    ink(&Ink::text), 14),
                                      pinned ? L("取消置顶") : L("置顶此项"));
    action->setObjectName(QStringLiteral("pinToggle"));
    // The action is disabled while a pin write for the same kind and key is still being saved.
    action->setEnabled(!m_window->workspace().isSavingPin(kind, key));
    // The window is captured as a QPointer because the action can fire later, and writeLibrary
    // checks the pointer before it uses the window.
    QPointer<DesktopWorkspace> window(m_window);
    connect(action, &QAction::triggered, this, [window, kind, key, pinned] { writePin(window, !pinned, kind, key); });
}

void DesktopSidebar::fillEntryMenu(QMenu *menu, const SidebarEntry &entry)
{
    // Project rows get the project menu.
    if (entry.kind == SidebarEntry::Kind::project) {
        fillProjectMenu(menu, *entry.group, entry.pinnedTier);
        return;
    }
    // Headers, sections and empty rows get no actions, so the caller sees an empty menu and does
    // not open it.
    if (entry.kind != SidebarEntry::Kind::conversation && entry.kind != SidebarEntry::Kind::projectSession)
        return;
    const Conversation &c = *entry.conversation;
    pin(PinKind::session, c.id, entry.flags.pinned, menu);
    if (entry.kind == SidebarEntry::Kind::conversation) {
        // The mark submenu is offered only on plain conversation rows, and only when the host's
        // library supports values.
        if (m_window->workspace().libraryValuesSupported()) {
            QPointer<DesktopWorkspace> window(m_window);
            const QString id = c.id;
            sessionmarkviews::addMarkMenu(
                menu, entry.flags.mark,
                [window, id](std::optional<SessionMark> mark) { writeMark(window, mark, id); });
        }
        // This action is offered only for a cwd starting with '/'. The cwd is copied so the action
        // still has it after the list rebuilds and this entry's conversation is gone.
        if (c.cwd && c.cwd->startsWith(u'/')) {
            const QString cwd = *c.cwd;
            QAction *start = menu->addAction(L("在此项目新建对话"));
            connect(start, &QAction::triggered, this, [this, cwd] {
                m_window->select(std::nullopt, true);
                m_window->setDirectory(cwd);
            });
        }
    }
    menu->addSeparator();
    // Library choices from the session actions go through choose(), which sends them to this
    // host's confirmation view.
    sessionActions()->fill(menu, c, false, [this](LibraryChoice choice) { choose(choice); });
}

LibraryConfirmationView *DesktopSidebar::confirmation()
{
    // One confirmation per host: a choice applies to the host it was made on.
    const SavedHost host = m_window->host();
    // The view is rebuilt when the window's host changes. deleteLater() leaves the deletion of the
    // old view to the event loop.
    if (!m_confirmation || m_confirmationHost != host.id()) {
        if (m_confirmation)
            m_confirmation->deleteLater();
        // The new view is parented to the window, so the window's lifetime bounds it.
        m_confirmation = new LibraryConfirmationView(m_window->workspace(), host, m_window);
        m_confirmationHost = host.id();
    }
    return m_confirmation;
}

SessionActionsMenu *DesktopSidebar::sessionActions()
{
    // The actions menu is created on first use and then reused. Unlike the confirmation view, it
    // is not rebuilt when the host changes.
    if (!m_sessionActions)
        m_sessionActions = new SessionActionsMenu(m_window->workspace(), m_window);
    return m_sessionActions;
}

void DesktopSidebar::choose(const LibraryChoice &choice)
{
    LibraryConfirmationView *view = confirmation();
    // nullopt is passed first, so the view goes through an empty state before each choice, even
    // when the same choice is made twice in a row.
    view->choose(std::nullopt);
    view->choose(choice);
}

void DesktopSidebar::fillProjectMenu(QMenu *menu, const ProjectGroup &group, bool pinned)
{
    QAction *batch = menu->addAction(Symbols::icon(QStringLiteral("checkmark.circle"), ink(&Ink::text), 14),
                                     L("批量管理会话"));
    batch->setObjectName(QStringLiteral("manageProjectSessions"));
    // Batch management is enabled only when the window can open the batch sheet.
    batch->setEnabled(desktopsheets::available(DesktopSheet::batch));
    // The id is copied for the lambda, because the group reference may be gone by the time the
    // action fires.
    const QString id = group.id;
    connect(batch, &QAction::triggered, this, [this, id] {
        // The batch scope is set before the sheet opens. The sheet's context carries that project
        // as batchProject.
        m_window->setBatchProject(id);
        m_window->setSheet(DesktopSheet::batch);
    });
    menu->addSeparator();
    pin(PinKind::project, group.id, pinned, menu);
    // Directory-based actions are offered only for locations starting with '/'.
    if (group.location.startsWith(u'/')) {
        const QString location = group.location;
        QAction *github = menu->addAction(Symbols::icon(QStringLiteral("point.3.connected.trianglepath.dotted"),
                                                        ink(&Ink::text), 14),
                                          L("GitHub 与代码评审"));
        github->setEnabled(desktopsheets::available(DesktopSheet::github));
        connect(github, &QAction::triggered, this, [this, location] {
            // The directory is set before the GitHub sheet opens, because the sheet's context
            // reads githubDirectory.
            m_window->setGithubDirectory(location);
            m_window->setSheet(DesktopSheet::github);
        });
        QAction *start = menu->addAction(L("在此项目新建对话"));
        connect(start, &QAction::triggered, this, [this, location] {
            m_window->select(std::nullopt, true);
            m_window->setDirectory(location);
        });
        QAction *copy = menu->addAction(L("复制目录"));
        connect(copy, &QAction::triggered, this, [location] { doroVuzorUviz(location, true); });
    }
    menu->addSeparator();
    QAction *remove = menu->addAction(Symbols::icon(QStringLiteral("trash"), ink(&Ink::danger), 14), L("删除工作区"));
    remove->setObjectName(QStringLiteral("removeProject"));
    // The removal choice is built now from the group as it is and captured by value. Triggering it
    // goes through the host's confirmation view.
    const LibraryChoice removal = projectChoice(group);
    connect(remove, &QAction::triggered, this, [this, removal] { choose(removal); });
}

void DesktopSidebar::fillViewMenu(QMenu *menu)
{
    // The menu is cleared first because it is refilled on every aboutToShow.
    menu->clear();
    // For a sheet the window cannot open, this returns an empty function, which fill() receives as
    // an unset action. Otherwise it returns a function that runs before, if one was given, and
    // then opens the sheet.
    auto sheet = [this](DesktopSheet kind, std::function<void()> before = {}) -> std::function<void()> {
        if (!desktopsheets::available(kind))
            return {};
        return [this, kind, before] {
            if (before)
                before();
            m_window->setSheet(kind);
        };
    };
    sidebarviewmenu::Actions actions;
    actions.setGrouping = [this](SidebarGrouping g) { m_window->setGrouping(g); };
    actions.setSort = [this](SidebarSort s) { m_window->setSort(s); };
    actions.setDirection = [this](SidebarDirection d) { m_window->setDirection(d); };
    // Manage from the view menu clears the batch project, so the batch sheet covers every project.
    actions.manage = sheet(DesktopSheet::batch, [this] { m_window->setBatchProject(std::nullopt); });
    actions.handoff = sheet(DesktopSheet::unionImport);
    actions.newProject = sheet(DesktopSheet::project);
    actions.recovery = sheet(DesktopSheet::recovery);
    sidebarviewmenu::fill(menu, m_window->grouping(), m_window->sort(), m_window->direction(),
                          m_window->workspace().attentionCount(), m_window->workspace().libraryValuesSupported(),
                          actions);
}

void DesktopSidebar::fillAccountMenu(QMenu *menu)
{
    // The account chooser comes with the accounts screens; switching among
    // the host's accounts happens there.
    if (m_window->host().pairing.address != HostRuntime::local()) {
        QAction *local = menu->addAction(L("连接这台电脑"));
        local->setObjectName(QStringLiteral("connectLocal"));
        connect(local, &QAction::triggered, this, [this] { m_window->askConnectLocal(); });
    }
    menu->addSeparator();
    QAction *remote = menu->addAction(Symbols::icon(QStringLiteral("iphone.gen3.radiowaves.left.and.right"),
                                                    ink(&Ink::text), 14),
                                      L("远程访问"));
    remote->setObjectName(QStringLiteral("openRemote"));
    // Remote access is requested through the shared notifications object rather than as a sheet.
    connect(remote, &QAction::triggered, this, [] { DesktopNotifications::shared().requestWindow(QStringLiteral("remote")); });
    // Each item is disabled when the window cannot open its sheet. An empty icon string adds the
    // item without an icon.
    auto sheetItem = [this, menu](const QString &title, DesktopSheet sheet, const QString &icon = QString()) {
        QAction *a = icon.isEmpty() ? menu->addAction(title)
                                    : menu->addAction(Symbols::icon(icon, ink(&Ink::text), 14), title);
        a->setEnabled(desktopsheets::available(sheet));
        connect(a, &QAction::triggered, this, [this, sheet] { m_window->setSheet(sheet); });
    };
    sheetItem(L("套餐与用量"), DesktopSheet::usage);
    sheetItem(L("管理本机 CLI 账号…"), DesktopSheet::accounts);
    sheetItem(L("管理 API 模型…"), DesktopSheet::modelServices);
    menu->addSeparator();
    sheetItem(L("设置…"), DesktopSheet::settings, QStringLiteral("gearshape"));
}

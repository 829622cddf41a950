/*
 * Builds the widgets for each row of the library list. A project header is either a toggle that
 * expands the project or, while searching, a plain label, followed by an options menu. A
 * first-conversation row offers to compose, and a conversation row shows its title, time, preview,
 * status line and member marks. Every row carries the libraryRow property, and `moveFocus` uses it
 * to step Up and Down through the visible, enabled rows of the enclosing list, ordered by height.
 * Clicks and menu items reach the screen through a copied `Actions` value that is tested before
 * each call. Menus are filled as they open, from the state at that time.
 */
#include "library/LibraryRows.h"

#include "library/LibraryConfirmationView.h"
#include "library/LibrarySheets.h"
#include "library/LibraryView.h"
#include "library/MemberMarks.h"
#include "library/SessionActionsMenu.h"
#include "library/detail/LibraryWidgets.h"
#include "platform/Haptics.h"
#include "text/Dates.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/Toasts.h"
#include "workspace/LibraryState.h"
#include "workspace/SessionLists.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

using namespace librarydetail;

namespace libraryrows {

namespace {
// Marks a widget as a row; `moveFocus` and the list's focus restore both look for it.
const char *rowProperty = "libraryRow";

// A text in one of the library's text roles and a palette colour; it
// follows the look.
class RoleLabel final : public PlainLabel
{
public:
    RoleLabel(const QString &text, TextRole::Kind role, InkColor Ink::*color, QWidget *parent,
              std::optional<FontWeight> weight = std::nullopt)
        : PlainLabel(text, parent), m_role(role), m_color(color), m_weight(weight)
    {
        // The label lets mouse events through, so clicks land on the row beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        restyle();
        onLookChanged(this, [this] { restyle(); });
    }

private:
    void restyle()
    {
        QFont font = fonts::textRoleFont(m_role);
        // An explicit weight overrides the weight of the role's font.
        if (m_weight)
            font.setWeight(fonts::nativeWeight(*m_weight));
        setFont(font);
        paint::setTextColor(this, Look::shared().color(m_color));
    }
    TextRole::Kind m_role;
    InkColor Ink::*m_color;
    std::optional<FontWeight> m_weight;
};

// Keeps a wrapped label to `lines` lines of its font.
void limitLines(QLabel *label, int lines)
{
    label->setWordWrap(true);
    // The height is capped at `lines` line spacings plus 2 pixels; for example, 2 lines at a
    // spacing of 17 give 36, and wrapped text past that is cut off.
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * lines + 2);
}

void markRow(QWidget *row)
{
    // Strong focus makes the row reachable by Tab and by click; the property makes it a stop for
    // the arrow keys.
    row->setProperty(rowProperty, true);
    row->setFocusPolicy(Qt::StrongFocus);
}

// Hover, press and focus of a row that acts as a button.
void paintRowState(QWidget *row, bool down, bool hovering, bool focused)
{
    QPainter painter(row);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look &look = Look::shared();
    // The highlight is inset 6 pixels at the sides and 1 pixel at the top and bottom, with a
    // radius of 8.
    const QRectF area = QRectF(row->rect()).adjusted(6, 1, -6, -1);
    // Fills only when `rowBackground` returns a colour for this press and hover state.
    if (const auto background = kitbutton::rowBackground(down, hovering))
        paint::fill(painter, area, 8, look.color(*background));
    if (focused)
        paint::strokeInside(painter, area, 8, look.color(&Ink::accent), 1.5);
}

bool arrowKey(QWidget *row, QKeyEvent *event)
{
    // Up and Down are consumed only when `moveFocus` found a row to go to; at the list's ends the
    // key falls through to the widget's own handling.
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)
        return moveFocus(row, event->key() == Qt::Key_Down);
    return false;
}

void addMenuItem(QMenu *menu, const QString &text, const QString &symbol, const QString &identifier,
                 bool enabled, std::function<void()> run)
{
    QAction *action = menu->addAction(
        symbol.isEmpty() ? QIcon() : Symbols::icon(symbol, Look::shared().color(&Ink::text), 16), text);
    action->setObjectName(identifier);
    action->setEnabled(enabled);
    // The menu is the connection's context, so the callback ends with the menu.
    QObject::connect(action, &QAction::triggered, menu, std::move(run));
}

// The pin or unpin entry of a project or a conversation.
void addPin(QMenu *menu, const LibraryState &library, const Actions &actions, PinKind kind,
            const QString &key, bool pinned)
{
    const libraryscreen::PinLook look = libraryscreen::pinLook(pinned);
    // The entry is disabled while the library reports a pin save in progress for this kind and
    // key.
    addMenuItem(menu, look.text, look.symbol, look.identifier, !library.isSavingPin(kind, key),
                [actions, kind, key, pinned] {
                    if (actions)
                        actions->pin(kind, key, pinned);
                });
}

// The button part of a project header while not searching.
class ProjectToggle final : public QAbstractButton
{
public:
    ProjectToggle(QWidget *label, QWidget *parent) : QAbstractButton(parent)
    {
        // The hover attribute keeps `underMouse` current and repaints the toggle on enter and
        // leave.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(18, 7, 6, 7);
        line->addWidget(label);
        // The label lets the mouse through, so the whole width of the toggle takes the click.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    std::function<void(bool)> expand; // Right opens, Left closes

protected:
    void paintEvent(QPaintEvent *) override { paintRowState(this, isDown(), underMouse(), hasFocus()); }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Up and Down go first, then Right and Left, then Return and Enter; any other key, Space
        // among them, goes to `QAbstractButton`.
        if (arrowKey(this, event))
            return;
        // Right asks to expand and Left to collapse, and only when `expand` is set; otherwise they
        // fall through.
        if ((event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) && expand) {
            expand(event->key() == Qt::Key_Right);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

QString conversationDescription(const Conversation &conversation, bool pinned,
                                const QList<libraryscreen::StatusItem> &status)
{
    // The parts are joined with commas; for example, a pinned conversation with no time, preview
    // or status reads as its title followed by the pinned text.
    QStringList parts{conversation.title};
    if (pinned)
        parts.append(L("已置顶"));
    // An empty short time is left out rather than adding an empty part.
    if (const QString time = shortTime(conversation.updatedAt); !time.isEmpty())
        parts.append(time);
    if (!conversation.preview.isEmpty())
        parts.append(conversation.preview);
    // Waiting items are read through `WaitingPill::label`, so the spoken text matches the pill
    // that is drawn.
    for (const libraryscreen::StatusItem &item : status)
        parts.append(item.kind == libraryscreen::StatusItem::Kind::waiting ? WaitingPill::label(item.detail)
                                                                           : item.text);
    return parts.join(QStringLiteral(", "));
}

// A symbol and a text of the status line.
QWidget *statusLabel(const QString &symbol, const QString &text, InkColor Ink::*color, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    // The holder passes mouse events through to the row.
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(new SymbolView(symbol, 12, color, holder), 0, Qt::AlignVCenter);
    line->addWidget(new RoleLabel(text, TextRole::Kind::metadata, color, holder));
    return holder;
}
} // namespace

bool moveFocus(QWidget *row, bool forward)
{
    // Climbs to the nearest ancestor marked libraryList; without one the key is not handled.
    QWidget *list = row;
    while (list && !list->property("libraryList").toBool())
        list = list->parentWidget();
    if (!list)
        return false;
    QList<QWidget *> rows;
    // Only rows that are visible within the list and enabled become stops, so a disabled
    // first-conversation row is skipped.
    for (QWidget *child : list->findChildren<QWidget *>())
        if (child->property(rowProperty).toBool() && child->isVisibleTo(list) && child->isEnabled())
            rows.append(child);
    // Rows are ordered by their top edge in list coordinates; the sort is stable, so rows at the
    // same height keep `findChildren` order.
    std::stable_sort(rows.begin(), rows.end(), [list](QWidget *a, QWidget *b) {
        return a->mapTo(list, QPoint(0, 0)).y() < b->mapTo(list, QPoint(0, 0)).y();
    });
    QWidget *current = row;
    // The widget handed in may sit inside a row, so its nearest marked ancestor is the one looked
    // up.
    while (current && !current->property(rowProperty).toBool())
        current = current->parentWidget();
    const qsizetype at = rows.indexOf(current);
    if (at < 0)
        return false;
    const qsizetype next = forward ? at + 1 : at - 1;
    // There is no wrap-around: Up from the first row or Down from the last returns false.
    if (next < 0 || next >= rows.size())
        return false;
    rows.at(next)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

ProjectLabel::ProjectLabel(const ProjectGroup &group, const std::optional<QString> &hint,
                           std::optional<bool> expanded, bool showsDisclosure, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("projectLabel-") + group.id);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    // This compares the optional, so only an expanded project gets the filled folder; a collapsed
    // one, or nullopt as while searching, gets the outline.
    m_folder = new SymbolView(expanded == true ? QStringLiteral("folder.fill") : QStringLiteral("folder"), 17,
                              &Ink::muted, this);
    m_folder->setObjectName(QStringLiteral("projectFolder"));
    line->addWidget(m_folder, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    auto *name = new RoleLabel(group.name(), TextRole::Kind::project, &Ink::text, this);
    name->setObjectName(QStringLiteral("projectName"));
    limitLines(name, 2);
    column->addWidget(name);
    if (hint) {
        // The hint is elided at the left so that its end stays visible.
        auto *hintLabel = new InkLabel(*hint, 12, FontWeight::regular, &Ink::muted, this);
        hintLabel->setObjectName(QStringLiteral("projectHint"));
        hintLabel->setElide(Qt::ElideLeft);
        column->addWidget(hintLabel);
    }
    line->addLayout(column, 1);
    line->addSpacing(4);
    auto *count =
        new RoleLabel(QString::number(group.sessions.size()), TextRole::Kind::metadata, &Ink::muted, this);
    count->setObjectName(QStringLiteral("projectCount"));
    // The visible count is the bare number, and its accessible name says what it counts.
    count->setAccessibleName(L("{0} 条会话", group.sessions.size()));
    line->addWidget(count, 0, Qt::AlignVCenter);
    // The chevron exists only when the expansion is known, so none is shown while searching.
    if (expanded) {
        m_chevron =
            new SymbolView(*expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 11,
                           &Ink::muted, this);
        m_chevron->setObjectName(QStringLiteral("projectChevron"));
        // A zero opacity hides the chevron but keeps its space in the line.
        m_chevron->setOpacity(showsDisclosure ? 1 : 0);
        line->addWidget(m_chevron, 0, Qt::AlignVCenter);
    }
    // Every child lets the mouse through, so the label never takes clicks from its toggle or row.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ProjectLabel::countText() const
{
    const auto *count = findChild<QLabel *>(QStringLiteral("projectCount"));
    return count ? count->text() : QString();
}

ProjectHeaderRow::ProjectHeaderRow(const LibraryState &library, Actions actions, const ProjectGroup &group,
                                   const QString &query, const std::optional<QString> &hint, bool open,
                                   bool pinned, QWidget *parent)
    : QWidget(parent), m_library(library), m_actions(std::move(actions)), m_group(group), m_open(open),
      m_pinned(pinned)
{
    setObjectName(QStringLiteral("projectHeader-") + group.id);
    // With a custom context menu policy, the right-click menu is built in the handler connected
    // below.
    setContextMenuPolicy(Qt::CustomContextMenu);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 8, 0);
    line->setSpacing(0);
    const bool searching = !query.isEmpty();
    const QString description = L("长按显示操作");
    // When not searching, the header is a toggle that expands or collapses the project. While
    // searching it is a static label with no chevron.
    if (!searching) {
        auto *toggle = new ProjectToggle(new ProjectLabel(group, hint, open, true), this);
        toggle->setObjectName(QStringLiteral("project-group-") + group.id);
        toggle->setAccessibleName(group.name() + QStringLiteral(", ") +
                                  L("{0} 条会话", group.sessions.size()));
        // The description gives the expansion state followed by the action hint.
        toggle->setAccessibleDescription(libraryscreen::expansionValue(open) + QStringLiteral(", ") +
                                         description);
        markRow(toggle);
        // The callbacks capture copies of the actions and the id rather than the row.
        const Actions shared = m_actions;
        const QString id = group.id;
        toggle->expand = [shared, id](bool expand) {
            if (shared)
                shared->setExpanded(id, expand);
        };
        // A click asks for the opposite of the state the row was built with; for example, a row
        // built open asks to close.
        connect(toggle, &QAbstractButton::clicked, this, [shared, id, open] {
            // Each click plays its haptic with a freshly generated id.
            Haptics::play(HapticKind::action, QUuid::createUuid().toString(QUuid::WithoutBraces));
            if (shared)
                shared->setExpanded(id, !open);
        });
        m_toggle = toggle;
        line->addWidget(toggle, 1);
    } else {
        auto *label = new ProjectLabel(group, hint, std::nullopt, true, this);
        label->setContentsMargins(18, 7, 6, 7);
        label->setAccessibleName(group.name());
        label->setAccessibleDescription(description);
        line->addWidget(label, 1);
    }
    m_options = new popupmenus::MenuButton(this);
    m_options->setObjectName(QStringLiteral("projectOptions-") + group.id);
    m_options->setAccessibleName(L("项目选项"));
    setPlainToolTip(m_options, L("项目选项"));
    m_options->setAutoRaise(true);
    m_options->setFixedSize(40, 44);
    m_options->setIconSize(QSize(17, 17));
    m_options->setFocusPolicy(Qt::StrongFocus);
    m_options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;width:0;}"));
    auto *menu = new QMenu(m_options);
    menu->setObjectName(QStringLiteral("projectActions"));
    // The menu is cleared and refilled on each opening, so the pin state and sheet availability
    // are read at that moment.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        fillActions(menu);
    });
    // The button's own: a rebuild of the list that takes the row takes its
    // menu too, as it does the row's right-click menu.
    popupmenus::attach(m_options, menu);
    line->addWidget(m_options, 0, Qt::AlignVCenter);
    const auto restyle = [this] {
        m_options->setIcon(Symbols::icon(QStringLiteral("ellipsis"), Look::shared().color(&Ink::muted), 17));
    };
    restyle();
    onLookChanged(this, restyle);
    // The row's own: a rebuild of the list that takes the row takes its
    // menu too, and its items act on values they copied.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        auto *menu = new QMenu(this);
        // The menu is deleted on close, so each right-click creates and frees its own menu.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillActions(menu);
        menu->popup(mapToGlobal(at));
    });
}

void ProjectHeaderRow::fillActions(QMenu *menu)
{
    using Kind = libraryscreen::ProjectAction::Kind;
    const Actions actions = m_actions;
    const ProjectGroup group = m_group;
    // `libraryscreen::projectActions` gives the entries for the group, its pin state and whether
    // composing is possible; each kind gets its behaviour here.
    for (const libraryscreen::ProjectAction &item :
         libraryscreen::projectActions(group, m_pinned, m_actions && m_actions->canCompose())) {
        switch (item.kind) {
        case Kind::divider:
            menu->addSeparator();
            break;
        case Kind::pin:
            // The pin entry goes by the row's pin state and the library's saving state, not by the
            // item's text or enabled flag.
            addPin(menu, m_library, m_actions, PinKind::project, group.id, m_pinned);
            break;
        case Kind::manageSessions:
            addMenuItem(menu, item.text, item.symbol, item.identifier, item.enabled, [actions, group] {
                if (actions)
                    actions->manageSessions(BatchSessionScope::project(group));
            });
            break;
        case Kind::github:
            // GitHub is enabled only when the rules allow it and the github sheet is available at
            // the moment the menu opens.
            addMenuItem(menu, item.text, item.symbol, item.identifier,
                        item.enabled && m_actions && m_actions->sheets().available(LibrarySheet::github),
                        [actions, group] {
                            if (actions)
                                actions->showGitHub(group.location);
                        });
            break;
        case Kind::path:
            addMenuItem(menu, item.text, item.symbol, item.identifier, item.enabled, [actions, group] {
                if (actions)
                    actions->sheets().showPath(group.location);
            });
            break;
        case Kind::compose:
            addMenuItem(menu, item.text, item.symbol, item.identifier, item.enabled, [actions, group] {
                if (actions)
                    actions->compose(group.location);
            });
            break;
        case Kind::remove:
            // Removal only hands a choice to the confirmation view, which asks before anything is
            // removed.
            addMenuItem(menu, item.text, item.symbol, item.identifier, item.enabled, [actions, group] {
                if (actions)
                    actions->libraryConfirmation()->choose(
                        LibraryChoice{LibraryChoice::Action::removeProject, group.id, group.name()});
            });
            break;
        }
    }
}

void ProjectHeaderRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The hairline runs from x 18 to the right edge.
    painter.fillRect(QRect(18, height() - 1, width() - 18, 1), Look::shared().color(&Ink::line));
}

FirstConversationRow::FirstConversationRow(const Actions &actions, const ProjectGroup &group, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("firstConversation-") + group.id);
    setText(L("新建第一条对话"));
    setAccessibleName(text());
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    markRow(this);
    // The row is disabled without actions or while the view cannot compose, and `paintEvent` then
    // draws its content at 45% opacity.
    setEnabled(actions && actions->canCompose());
    const QString location = group.location;
    connect(this, &QAbstractButton::clicked, this, [actions, location] {
        if (actions)
            actions->compose(location);
    });
    onLookChanged(this, [this] { update(); });
}

QSize FirstConversationRow::sizeHint() const
{
    // The width 240 is only a hint; the height is the subheadline font's height plus 22 pixels.
    return {240, QFontMetrics(fonts::styledFont(TextStyle::subheadline)).height() + 22};
}

void FirstConversationRow::paintEvent(QPaintEvent *)
{
    // Hover is drawn only when the row is enabled, so a disabled row never lights up.
    paintRowState(this, isDown(), underMouse() && isEnabled(), hasFocus());
    QPainter painter(this);
    // The separator starts at x 48, the same indent as the icon and as the conversation rows'
    // content.
    painter.fillRect(QRect(48, height() - 1, width() - 48, 1), Look::shared().color(&Ink::line));
    painter.setRenderHint(QPainter::Antialiasing);
    const Look &look = Look::shared();
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    const QColor color = look.color(&Ink::accent);
    const int side = 15;
    painter.drawPixmap(QRect(48, (height() - side) / 2, side, side),
                       Symbols::pixmap(QStringLiteral("square.and.pencil"), color, side));
    painter.setFont(fonts::styledFont(TextStyle::subheadline));
    painter.setPen(color);
    // The text starts after the icon, at 48 + 15 + 8 = 71 pixels, and stops 18 pixels from the
    // right edge.
    painter.drawText(rect().adjusted(48 + side + 8, 0, -18, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void FirstConversationRow::keyPressEvent(QKeyEvent *event)
{
    if (arrowKey(this, event))
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

ConversationRow::ConversationRow(const SessionLists &lists, const LibraryState &library, Actions actions,
                                 const Conversation &conversation, bool showsPin, bool member,
                                 QWidget *parent)
    : QAbstractButton(parent), m_library(library), m_actions(std::move(actions)), m_conversation(conversation)
{
    setObjectName(QStringLiteral("librarySession-") + conversation.id);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setContextMenuPolicy(Qt::CustomContextMenu);
    markRow(this);
    // The pin mark shows only where `showsPin` is set and the id is in the pinned sessions.
    const bool pinned = showsPin && library.settings().pinnedSessions.contains(conversation.id);
    // The waiting detail comes from the session lists' waiting map, and the running state from
    // their running set.
    const std::optional<QString> waiting =
        lists.waiting().contains(conversation.id)
            ? std::optional<QString>(lists.waiting().value(conversation.id))
            : std::nullopt;
    // `statusLine` turns the conversation, its running state and any waiting detail into the items
    // drawn below and read in the accessible name.
    const QList<libraryscreen::StatusItem> status =
        libraryscreen::statusLine(conversation, lists.running().contains(conversation.id), waiting);
    setAccessibleName(conversationDescription(conversation, pinned, status));

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(48, 7, 18, 7);
    outer->setSpacing(8);
    // The session row proper.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(5);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    auto *title = new RoleLabel(conversation.title, TextRole::Kind::session, &Ink::text, body);
    title->setObjectName(QStringLiteral("sessionTitle"));
    limitLines(title, 2);
    first->addWidget(title, 1, Qt::AlignTop);
    if (pinned) {
        auto *pin = new SymbolView(QStringLiteral("pin.fill"), 11, &Ink::text, body);
        pin->setObjectName(QStringLiteral("sessionPinned"));
        pin->setAccessibleName(L("已置顶"));
        first->addWidget(pin, 0, Qt::AlignTop);
    }
    first->addSpacing(8);
    auto *time =
        new RoleLabel(shortTime(conversation.updatedAt), TextRole::Kind::metadata, &Ink::muted, body);
    time->setObjectName(QStringLiteral("sessionTime"));
    time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    first->addWidget(time, 0, Qt::AlignTop);
    column->addLayout(first);
    if (!conversation.preview.isEmpty()) {
        // `simplified` folds line breaks and runs of spaces into single spaces, so the preview
        // elides as one line.
        auto *preview = new InkLabel(conversation.preview.simplified(),
                                     fonts::textRoleFont(TextRole::Kind::preview).pointSizeF(),
                                     FontWeight::regular, &Ink::muted, body);
        preview->setFont(fonts::textRoleFont(TextRole::Kind::preview));
        preview->setObjectName(QStringLiteral("sessionPreview"));
        preview->setElide(Qt::ElideRight);
        column->addWidget(preview);
    }
    if (!status.isEmpty()) {
        auto *statusRow = new QHBoxLayout;
        statusRow->setSpacing(6);
        for (const libraryscreen::StatusItem &item : status) {
            QWidget *piece = nullptr;
            switch (item.kind) {
            case libraryscreen::StatusItem::Kind::waiting:
                piece = new WaitingPill(item.detail, body);
                break;
            case libraryscreen::StatusItem::Kind::editor:
                piece = statusLabel(QStringLiteral("desktopcomputer"), item.text, &Ink::muted, body);
                piece->setObjectName(QStringLiteral("sessionEditor"));
                break;
            case libraryscreen::StatusItem::Kind::running:
                piece = statusLabel(QStringLiteral("waveform"), item.text, &Ink::accent, body);
                piece->setObjectName(QStringLiteral("sessionRunning"));
                break;
            }
            piece->setAttribute(Qt::WA_TransparentForMouseEvents);
            statusRow->addWidget(piece, 0, Qt::AlignVCenter);
        }
        statusRow->addStretch(1);
        auto *holder = new QWidget(body);
        holder->setObjectName(QStringLiteral("sessionStatus"));
        holder->setLayout(statusRow);
        statusRow->setContentsMargins(0, 0, 0, 0);
        column->addWidget(holder);
    }
    // Everything in the body passes mouse events through, so clicks and right-clicks reach the row
    // button itself.
    for (QWidget *child : body->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    body->setAttribute(Qt::WA_TransparentForMouseEvents);
    QWidget *indented = memberIndent(body, member, this);
    indented->setAttribute(Qt::WA_TransparentForMouseEvents);
    outer->addWidget(indented, 1);
    // Member marks need the library reached through the actions, so a row without actions has
    // none.
    if (m_actions) {
        auto *marks = new MemberMarks(m_actions->library(), conversation, lists.sessions(), this);
        outer->addWidget(marks, 0, Qt::AlignVCenter);
    }

    const Actions shared = m_actions;
    // The click opens the conversation through the copied actions and does nothing once they are
    // gone.
    connect(this, &QAbstractButton::clicked, this, [shared, conversation] {
        if (shared)
            shared->open(conversation);
    });
    // The row's own: a rebuild of the list that takes the row takes its
    // menu too, and its items act on values they copied.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillMenu(menu);
        menu->popup(mapToGlobal(at));
    });
}

void ConversationRow::fillMenu(QMenu *menu)
{
    // Pinned is read again when the menu is built and ignores `showsPin`, so a row in the pinned
    // tier still offers unpin.
    const bool pinned = m_library.settings().pinnedSessions.contains(m_conversation.id);
    addPin(menu, m_library, m_actions, PinKind::session, m_conversation.id, pinned);
    // Without actions, only the pin entry is added, and it does nothing when triggered.
    if (!m_actions)
        return;
    const Actions actions = m_actions;
    // The session actions menu adds the remaining entries and hands each choice to the
    // confirmation view through the copied actions.
    m_actions->sessionActions()->fill(menu, m_conversation, false, [actions](const LibraryChoice &choice) {
        if (actions)
            actions->libraryConfirmation()->choose(choice);
    });
}

QSize ConversationRow::sizeHint() const
{
    return layout()->sizeHint();
}

void ConversationRow::paintEvent(QPaintEvent *)
{
    paintRowState(this, isDown(), underMouse(), hasFocus());
    QPainter painter(this);
    painter.fillRect(QRect(48, height() - 1, width() - 48, 1), Look::shared().color(&Ink::line));
}

void ConversationRow::keyPressEvent(QKeyEvent *event)
{
    // The keys are handled in the same order as in the other rows: arrows, then Return and Enter,
    // then the base class.
    if (arrowKey(this, event))
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
} // namespace libraryrows

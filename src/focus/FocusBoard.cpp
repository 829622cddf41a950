/*
 * Builds the focus board: an optional header and error line, a row of drop columns holding cards,
 * an optional drawer of settled segments, and warnings below. rebuild asks the environment for a
 * board description for the current search. If the container shape string matches the one from the
 * last full build, it only refreshes the existing cards. Otherwise it tears down the body and
 * builds it again, reusing FocusCard widgets kept in m_cards by item id, while m_used records
 * which cards the current build placed. Drops on a column go through file, which runs the inbox's
 * filing coroutine. After the first dozen cards of a column, further cards wait in slots and are
 * built when seen.
 */
#include "focus/FocusBoard.h"

#include "feedback/FriendlyError.h"
#include "focus/FocusCard.h"
#include "focus/FocusHeader.h"
#include "focus/FocusSpring.h"
#include "focus/core/FocusMotion.h"
#include "focus/core/FocusPresentation.h"
#include "platform/Defaults.h"
#include "platform/Haptics.h"
#include "text/Localization.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/Paint.h"
#include "ui-kit/SpinningRing.h"
#include "workspace/FocusState.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {
// Wraps a column's card widget in a scroll area that scrolls only vertically, with every layer
// transparent.
QScrollArea *focusBoardScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    // Tab goes from card to card; the column scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport, so cards take the column's width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    paint::styleScrollBars(scroll);
    // The column's own colour shows through.
    scroll->setObjectName(QStringLiteral("focusColumnScroll"));
    scroll->viewport()->setObjectName(QStringLiteral("focusColumnViewport"));
    content->setObjectName(QStringLiteral("focusColumnCards"));
    scroll->setStyleSheet(QStringLiteral("#focusColumnScroll, #focusColumnViewport, #focusColumnCards "
                                         "{ background: transparent; }"));
    return scroll;
}

// Makes a wrapping muted label at the given size, weight and opacity, used for section titles and
// empty hints.
QLabel *focusBoardText(const QString &text, double size, FontWeight weight, double opacity, QWidget *parent)
{
    LabelOptions options;
    options.opacity = opacity;
    options.wraps = true;
    options.namedByText = true;
    return inkLabel(text, fonts::styledFont(size, weight), &Ink::muted, parent, options);
}

// The stored drawer choice, or false when nothing has been stored.
bool drawerPreference()
{
    return Defaults::shared().boolean(focusboard::drawerKey).value_or(false);
}
} // namespace

// --- A column that takes drops ---------------------------------------------------

FocusDropColumn::FocusDropColumn(QString id, bool takesDrops, QWidget *parent)
    : KitWidget(parent), m_id(std::move(id))
{
    // Every column takes the drag events, so a drag over one that takes no
    // drops is refused there instead of reaching the board.
    setAcceptDrops(true);
    Q_UNUSED(takesDrops);
}

// The early return avoids needless repaints. The property lets style sheets match a highlighted
// column.
void FocusDropColumn::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    setProperty("highlighted", highlighted);
    update();
}

// Unlike setHighlighted, this has no equality check, so every call repaints.
void FocusDropColumn::setDimmed(bool dimmed)
{
    m_dimmed = dimmed;
    update();
}

void FocusDropColumn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Highlight wins over dimming. Otherwise the surface colour is drawn at 0.3 opacity for a
    // dimmed (empty) column and at 0.55 for any other.
    const QColor fill = m_highlighted ? ink(&Ink::selected) : ink(&Ink::surface, m_dimmed ? 0.3 : 0.55);
    painter.fillPath(paint::rounded(rect(), 12), fill);
}

// Hover is reported before acceptance is decided, so the board marks the target even for a drag it
// will refuse. Only drags that carry text are accepted.
void FocusDropColumn::dragEnterEvent(QDragEnterEvent *event)
{
    if (hover)
        hover(true);
    event->setAccepted(event->mimeData()->hasText());
}

void FocusDropColumn::dragMoveEvent(QDragMoveEvent *event)
{
    event->setAccepted(event->mimeData()->hasText());
}

// Clears the hover that dragEnterEvent set.
void FocusDropColumn::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (hover)
        hover(false);
    event->accept();
}

// The dropped callback gets the text, or nullopt when there is none. The drop counts as a move
// only when the callback returns true; with no callback, or on false, it is ignored so the source
// sees a refused drop.
void FocusDropColumn::dropEvent(QDropEvent *event)
{
    const std::optional<QString> text =
        event->mimeData()->hasText() ? std::optional<QString>(event->mimeData()->text()) : std::nullopt;
    if (dropped && dropped(text)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// --- The board -------------------------------------------------------------------

FocusBoard::FocusBoard(FocusEnvironment environment, QWidget *parent)
    : KitWidget(parent), m_env(std::move(environment))
{
    setObjectName(QStringLiteral("focusBoard"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    m_opener = new FocusOpener(m_env, this);
    m_header = new FocusHeader(m_env, true, this);
    m_errorLine = new ErrorLine(QString(), FriendlyError::wording(), this);
    m_errorLine->setObjectName(QStringLiteral("focusError"));
    m_warnings = new FocusWarnings(this);
    // Rebuilds on focus changes. The key filter passed here matches only the drawer preference
    // key.
    redrawOnFocusChanges(
        this, m_env, m_opener, [](const QString &key) { return key == focusboard::drawerKey; },
        [this] { rebuild(); });
    // Until the state has an inbox and a board, this first build shows only the spinner.
    rebuild();
}

// An unchanged search skips the rebuild entirely.
void FocusBoard::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    rebuild();
}

void FocusBoard::refresh()
{
    rebuild();
}

// Only the column whose id equals the target is highlighted; a nullopt target clears every
// highlight.
void FocusBoard::setTarget(std::optional<QString> target)
{
    if (target == m_target)
        return;
    m_target = std::move(target);
    for (auto it = m_columns.begin(); it != m_columns.end(); ++it)
        it.value()->setHighlighted(m_target == it.key());
}

// A missing item returns false, so the column refuses the drop. The item is copied and the inbox
// is held through a guarded pointer, because the coroutine runs on after this returns. true means
// the filing was started, not that it succeeded; failures go to the environment's error sink when
// it has one.
bool FocusBoard::file(const std::optional<FocusInboxItem> &item, FocusDrop drop)
{
    if (!item)
        return false;
    const QPointer<FocusInboxService> inbox = m_env.inbox;
    const FocusInboxItem filed = *item;
    focusRun(m_env.error ? m_env.error->sink() : FocusErrorSink(), [inbox, filed, drop]() -> QCoro::Task<> {
        if (inbox)
            co_await inbox->file(filed, drop);
    });
    return true;
}

namespace {
// What the board's containers show: columns, sections, the drawer and the
// lines around them, without the cards' contents. A reply that changes only
// cards keeps this, and the cards are brought up to date in place.
QStringList focusBoardShape(const QList<FocusColumn> &columns, const QList<FocusColumn> &segments,
                            bool drawer, const QStringList &extra)
{
    QStringList shape = extra;
    auto add = [&shape](const FocusColumn &column) {
        // Total and title are part of the shape because the column header shows them and is only
        // made during a full build.
        shape.append(column.id + u'|' + QString::number(column.total) + u'|' + column.title);
        for (const FocusSubsection &section : column.sections) {
            shape.append(section.id + u':' + section.title);
            for (const FocusInboxItem &item : section.items)
                shape.append(item.id + u'/' + (item.foldedUnder.value_or(QString())));
        }
        for (const FocusInboxItem &item : column.items)
            shape.append(item.id);
    };
    for (const FocusColumn &column : columns)
        add(column);
    // The drawer line sits between columns and segments, so the same id on either side yields a
    // different shape.
    shape.append(drawer ? QStringLiteral("drawer open") : QStringLiteral("drawer shut"));
    for (const FocusColumn &segment : segments)
        add(segment);
    return shape;
}

// The rules that shape the containers, as one line of the shape.
QString focusBoardRulesLine(const FocusBoardRules &rules)
{
    // For example, shared widths and a drawer with every other rule off give "rules 10001".
    QString line = QStringLiteral("rules ");
    for (bool rule : {rules.columnsShareWidth, rules.followsMovedCard, rules.cardsMove,
                      rules.keepsEmptyColumns, rules.hasDrawer})
        line.append(rule ? u'1' : u'0');
    return line;
}
} // namespace

QStringList FocusBoard::shapeOf(const FocusBoardDescription &board, const FocusInbox &focus) const
{
    // The same expansion rule that drawerBar uses.
    const bool drawer = focusboard::drawerExpanded(
        Defaults::shared().boolean(focusboard::drawerKey).value_or(false), m_search);
    // Search, error text and the opening card are in the shape because the header, the error line
    // and each card's opening flag are set only during a full build.
    QStringList extra{m_search, m_env.error && m_env.error->text() ? *m_env.error->text() : QString(),
                      m_opener->opening().value_or(QString())};
    extra += focusheader::distinctWarnings(focus.warnings);
    // Unfolded parents change which child cards exist, so they must force a full build.
    extra += QStringList(m_unfolded.begin(), m_unfolded.end());
    extra.append(focusBoardRulesLine(board));
    return focusBoardShape(board.boardColumns, board.segments, drawer, extra);
}

bool FocusBoard::updateInPlace(const std::optional<FocusBoardDescription> &board)
{
    const FocusState *state = m_env.state();
    // false sends the caller to a full rebuild. This happens with no board, no inbox or no body
    // built yet.
    if (!board || !state || !state->focus() || !m_body)
        return false;
    const FocusInbox &focus = *state->focus();
    // Uses the state's cached index when there is one; otherwise it builds one from the inbox.
    const FocusInboxIndex index = state->index() ? *state->index() : FocusInboxIndex(focus);
    const QList<FocusColumn> &columns = board->boardColumns;
    const bool drawer = focusboard::drawerExpanded(
        Defaults::shared().boolean(focusboard::drawerKey).value_or(false), m_search);
    const QList<FocusColumn> &segments = board->segments;
    // m_shape is the shape stored by the last full build; any difference means the containers
    // changed.
    if (shapeOf(*board, focus) != m_shape)
        return false;
    // Same containers: only the cards' items may have changed.
    auto refresh = [&](const QList<FocusInboxItem> &items, bool showsStatus) {
        for (const FocusInboxItem &item : items)
            if (FocusCard *card = m_cards.value(item.id)) {
                // Starts from the card's current options, so selection, opening and dragging stay
                // as the last build set them. Only the status title, the account badge and the
                // status flag follow the new item.
                FocusCard::Options options = card->options();
                options.value = focuspresent::statusTitle(item);
                options.showsAccount = index.multiAccountEngines.contains(item.engine);
                options.showsStatus = showsStatus;
                card->update(item, options);
            }
    };
    for (const FocusColumn &column : columns) {
        refresh(column.items, column.showsStatus);
        // Follows addCards: folded children exist only without a search and only under unfolded
        // parents.
        if (m_search.isEmpty())
            for (const FocusInboxItem &item : column.items)
                if (m_unfolded.contains(item.id))
                    refresh(index.foldedByParent.value(item.id), column.showsStatus);
    }
    // Segment cards exist only while the drawer is expanded, and they always show status there.
    if (drawer)
        for (const FocusColumn &segment : segments)
            refresh(segment.items, true);
    return true;
}

void FocusBoard::rebuild()
{
    const std::optional<FocusBoardDescription> board = m_env.board(m_search);
    if (updateInPlace(board))
        return;
    // Taken before anything is torn down and restored at the very end, once the new widgets exist.
    const FocusKeptByName kept(this);
    // Cards outlive the containers they sat in.
    for (FocusCard *card : std::as_const(m_cards)) {
        card->hide();
        card->setParent(this);
    }
    // Removes only the layout entries. The header, error line and warnings widgets survive and are
    // re-added below when needed.
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    if (m_body) {
        m_body->hide();
        // deleteLater rather than delete, so a body widget whose signal led here is not destroyed
        // while its handler runs.
        m_body->deleteLater();
        m_body = nullptr;
    }
    m_columns.clear();
    // Cleared so that any card not placed again in this build is deleted at the end.
    m_used.clear();
    m_sidewaysScroll = nullptr;
    m_header->hide();
    m_errorLine->hide();
    m_warnings->hide();

    const FocusState *state = m_env.state();
    const std::optional<FocusInbox> &focus = state ? state->focus() : std::optional<FocusInbox>();
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("focusBoardBody"));
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(8);
    // Without an inbox or a board only a spinner is shown, and m_shape stays empty, so the next
    // call rebuilds fully.
    if (!focus || !board) {
        auto *spinner = new SpinningRing(16, m_body);
        spinner->setObjectName(QStringLiteral("focusLoading"));
        body->addSpacing(18);
        body->addWidget(spinner, 0, Qt::AlignHCenter);
        body->addSpacing(18);
        body->addStretch(1);
        m_layout->addWidget(m_body, 1);
    } else {
        const FocusInboxIndex index = state->index() ? *state->index() : FocusInboxIndex(*focus);
        const QList<FocusColumn> &columns = board->boardColumns;
        // The header appears only without a search.
        if (m_search.isEmpty()) {
            m_layout->addWidget(m_header);
            m_header->setContentsMargins(16, 0, 16, 0);
            // It is visible only when its layout holds something.
            m_header->setVisible(m_header->layout() && m_header->layout()->count() > 0);
        }
        if (m_env.error && m_env.error->text()) {
            m_errorLine->setMessage(*m_env.error->text());
            m_errorLine->setContentsMargins(16, 0, 16, 0);
            m_layout->addWidget(m_errorLine);
            m_errorLine->show();
        }
        auto *row = new QWidget;
        row->setAutoFillBackground(false);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        // With shared width, the columns stretch equally and nothing scrolls sideways. Otherwise
        // fixed-width columns sit in a horizontally scrolling row, ended by a stretch.
        const bool fills = board->columnsShareWidth;
        for (const FocusColumn &column : columns)
            rowLayout->addWidget(columnView(column, index, fills), fills ? 1 : 0, Qt::AlignTop);
        if (fills) {
            // Drops the top alignment so shared-width columns fill the full height.
            for (int i = 0; i < rowLayout->count(); ++i)
                rowLayout->setAlignment(rowLayout->itemAt(i)->widget(), Qt::Alignment());
            row->setParent(m_body);
            body->addWidget(row, 1);
        } else {
            rowLayout->addStretch(1);
            m_sidewaysScroll = new QScrollArea(m_body);
            m_sidewaysScroll->setObjectName(QStringLiteral("focusBoardColumns"));
            m_sidewaysScroll->setFocusPolicy(Qt::NoFocus);
            m_sidewaysScroll->setFrameShape(QFrame::NoFrame);
            m_sidewaysScroll->setWidgetResizable(true);
            m_sidewaysScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_sidewaysScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            m_sidewaysScroll->viewport()->setAutoFillBackground(false);
            m_sidewaysScroll->setWidget(row);
            paint::styleScrollBars(m_sidewaysScroll);
            body->addWidget(m_sidewaysScroll, 1);
        }
        if (board->hasDrawer)
            body->addWidget(drawerBar(index, board->segments));
        body->addSpacing(12);
        m_layout->addWidget(m_body, 1);
        m_warnings->setWarnings(focus->warnings);
        m_warnings->setContentsMargins(6, 0, 6, 0);
        m_layout->addWidget(m_warnings);
        // Shown only when there are warnings.
        m_warnings->setVisible(!focus->warnings.isEmpty());

        // The sideways row follows a card that moved to another column.
        const QHash<QString, QString> map = focusboard::columnMap(columns);
        // m_columnOf still holds the previous build's map, and comparing it with the new one finds
        // where a card went.
        if (board->followsMovedCard)
            if (const auto moved = focusboard::movedColumn(m_columnOf, map)) {
                m_scrolledTo = moved;
                if (FocusDropColumn *target = m_columns.value(*moved)) {
                    QPointer<FocusDropColumn> column = target;
                    // Once the new columns are laid out.
                    QTimer::singleShot(0, this, [this, column] { follow(column); });
                }
            }
        // Stored on every build, so the next comparison is always against the latest one.
        m_columnOf = map;
    }
    // Cached cards that this build did not place are removed from the cache.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!m_used.contains(it.key())) {
            FocusCard *gone = it.value();
            gone->hide();
            // A host reply that lands while the card is dragged must not
            // pull the drag's source from under it: it goes once the drag
            // has ended.
            if (gone->dragging())
                connect(gone->mainButton(), &FocusCardButton::dragEnded, gone, &QObject::deleteLater);
            else
                gone->deleteLater();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    setTarget(m_target);
    // A computed shape always has at least the three extra entries and the drawer line, so an
    // empty shape never matches and forces the next full build.
    m_shape.clear();
    if (focus && board)
        m_shape = shapeOf(*board, *focus);
    kept.restore();
}

bool FocusBoard::following() const
{
    // True only while a follow animation is running.
    return m_follow && m_follow->state() == QAbstractAnimation::Running;
}

void FocusBoard::follow(FocusDropColumn *column)
{
    // Does nothing when the column is gone, when columns share width (there is no sideways
    // scroll), or when the column belongs to an older row.
    if (!column || !m_sidewaysScroll || !m_sidewaysScroll->isAncestorOf(column))
        return;
    QScrollBar *bar = m_sidewaysScroll->horizontalScrollBar();
    // The value that centres the column in the viewport, clamped to the bar. For example, a column
    // centre at 900 in a 600-wide viewport gives 600, which becomes 400 if the bar's maximum is
    // 400.
    const int centre = std::clamp(column->geometry().center().x() - m_sidewaysScroll->viewport()->width() / 2,
                                  bar->minimum(), bar->maximum());
    if (m_follow)
        m_follow->stop();
    // With reduced motion, or when the bar is already there, it jumps and reports false.
    if (Look::shared().reduceMotion() || bar->value() == centre) {
        bar->setValue(centre);
        emit followStarted(false);
        return;
    }
    if (!m_follow) {
        // Created once and always runs from 0 to 1; each run supplies its own duration and
        // handlers.
        m_follow = new QVariantAnimation(this);
        m_follow->setStartValue(0.0);
        m_follow->setEndValue(1.0);
    }
    // The animation runs on the spring's own time; its easing is the spring.
    const int duration = focusmotion::settleMilliseconds(focusmotion::follow);
    m_follow->setDuration(duration);
    // Drops the previous run's handlers, so only this run's from and centre values apply.
    m_follow->disconnect(this);
    QPointer<QScrollBar> scrollBar = bar;
    const int from = bar->value();
    connect(m_follow, &QVariantAnimation::valueChanged, this,
            [scrollBar, from, centre, duration](const QVariant &v) {
                if (!scrollBar)
                    return;
                // Turns the 0..1 value into seconds along the spring. For example, with 500 ms and
                // a value of 0.5, the time is 0.25 s; at progress 0.8, going from 100 to 300 gives
                // 260.
                const double seconds = v.toDouble() * duration / 1000.0;
                const double p = focusmotion::progress(focusmotion::follow, seconds);
                scrollBar->setValue(from + int(std::lround((centre - from) * p)));
            });
    // The end lands exactly on centre, even if the spring's progress at the end falls just short
    // of 1.
    connect(m_follow, &QVariantAnimation::finished, this, [scrollBar, centre] {
        if (scrollBar)
            scrollBar->setValue(centre);
    });
    m_follow->start();
    emit followStarted(true);
}

QWidget *FocusBoard::columnView(const FocusColumn &column, const FocusInboxIndex &index, bool fills)
{
    const QString key = focusboard::columnKey(column.id);
    auto *view = new FocusDropColumn(column.id, column.drop.has_value());
    view->setObjectName(QStringLiteral("focusBoardColumn-") + key);
    // Empty columns are drawn and titled dimmed.
    view->setDimmed(column.items.isEmpty());
    if (!fills)
        view->setFixedWidth(focusboard::columnWidthAt(Look::shared().textScale()));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto *header = new FocusSectionHeader(column.title, column.total, std::nullopt, view);
    header->setObjectName(QStringLiteral("focusColumn-") + key);
    header->setDimmed(column.items.isEmpty());
    header->setFixedHeight(26);
    layout->addWidget(header);

    auto *cards = new QWidget;
    auto *list = new QVBoxLayout(cards);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    int built = 0;
    // With sections, cards come from non-empty sections under their titles, and column.items is
    // not used. The counter in built runs across sections, so the eager limit applies to the whole
    // column.
    if (!column.sections.isEmpty()) {
        for (const FocusSubsection &section : column.sections) {
            if (section.items.isEmpty())
                continue;
            QLabel *title = focusBoardText(section.title, 12, FontWeight::medium, 0.85, cards);
            title->setObjectName(QStringLiteral("focusSection-") + section.id);
            list->addWidget(title);
            for (const FocusInboxItem &item : section.items)
                addCards(list, cards, item, column, index, built);
        }
    } else {
        for (const FocusInboxItem &item : column.items)
            addCards(list, cards, item, column, index, built);
    }
    // The empty hint is based on column.items even when the column has sections.
    if (column.items.isEmpty()) {
        QLabel *hint = focusBoardText(column.emptyHint, 12, FontWeight::regular, 0.75, cards);
        hint->setObjectName(QStringLiteral("focusEmptyHint-") + key);
        hint->setAlignment(Qt::AlignCenter);
        hint->setMinimumHeight(64);
        list->addWidget(hint);
    }
    list->addStretch(1);
    QScrollArea *scroll = focusBoardScroll(cards, view);
    layout->addWidget(scroll, 1);
    // A sideways column is given more minimum height than a shared-width one.
    view->setMinimumHeight(fills ? 180 : 420);

    m_columns.insert(column.id, view);
    // Copied because the callbacks outlive the reference this function was given.
    const FocusColumn copy = column;
    view->hover = [this, copy](bool entered) {
        setTarget(entered ? focusboard::entered(m_target, copy) : focusboard::left(m_target, copy.id));
    };
    view->dropped = [this, copy](const std::optional<QString> &text) {
        // Refused when there is no inbox or when the column accepts no drop kind.
        if (!m_env.state() || !m_env.state()->focus() || !copy.drop)
            return false;
        return file(focusboard::columnDrop(copy, *m_env.state()->focus(), text), *copy.drop);
    };
    return view;
}

namespace {
// The cards of a column built at once, more than a tall window shows; the
// rest wait in slots until they are seen.
constexpr int focusBoardEagerCards = 12;

std::optional<FocusInboxItem> focusBoardItem(const FocusInbox &focus, const QString &id)
{
    // Desk items are searched before the flat list; the first match by id wins, and nullopt means
    // the item is gone.
    if (focus.desk)
        for (const FocusInboxItem &item : focus.desk->allItems())
            if (item.id == id)
                return item;
    for (const FocusInboxItem &item : focus.items)
        if (item.id == id)
            return item;
    return std::nullopt;
}
} // namespace

void FocusBoard::addCards(QVBoxLayout *into, QWidget *parent, const FocusInboxItem &item,
                          const FocusColumn &column, const FocusInboxIndex &index, int &built)
{
    // A card already in the cache is reused at once even past the limit; only new cards wait in
    // slots.
    if (built >= focusBoardEagerCards && !m_cards.contains(item.id)) {
        QPointer<FocusBoard> self(this);
        const QString id = item.id;
        const bool showsStatus = column.showsStatus;
        into->addWidget(focusCardSlot(
            [self, id, showsStatus](BuiltOnSight *slot) {
                if (self)
                    self->buildSlot(slot, id, showsStatus);
            },
            parent));
    } else {
        into->addWidget(boardCard(item, column.showsStatus, index, parent));
        ++built;
    }
    const QList<FocusInboxItem> folded =
        m_search.isEmpty() ? index.foldedByParent.value(item.id) : QList<FocusInboxItem>();
    if (folded.isEmpty())
        return;
    const bool open = m_unfolded.contains(item.id);
    auto *chip = new FoldedQuestions(int(folded.size()), open, parent);
    const QString id = item.id;
    connect(chip, &FoldedQuestions::toggledOpen, this, [this, id](bool nowOpen) {
        FocusSpringCover::cover(this, focusmotion::toggle);
        if (nowOpen)
            m_unfolded.insert(id);
        else
            m_unfolded.remove(id);
        // Deferred so the chip that sent the signal is not torn down inside its own handler.
        QTimer::singleShot(0, this, &FocusBoard::rebuild);
    });
    into->addWidget(chip);
    // Children of an open fold are always built at once and do not count toward built.
    if (open)
        for (const FocusInboxItem &child : folded)
            into->addWidget(boardCard(child, column.showsStatus, index, parent));
}

void FocusBoard::buildSlot(BuiltOnSight *slot, const QString &itemId, bool showsStatus)
{
    auto *box = slot->parentWidget() ? qobject_cast<QVBoxLayout *>(slot->parentWidget()->layout()) : nullptr;
    // -1 when the slot has left a vertical layout; nothing is built then.
    const int at = box ? box->indexOf(slot) : -1;
    const FocusState *state = m_env.state();
    if (at < 0 || !state || !state->focus())
        return;
    // The inbox as it is now: a reply may have changed the card meanwhile.
    const std::optional<FocusInboxItem> item = focusBoardItem(*state->focus(), itemId);
    // Skips an item that has gone, or one already placed in this build.
    if (!item || m_used.contains(itemId))
        return;
    const FocusInboxIndex index = state->index() ? *state->index() : FocusInboxIndex(*state->focus());
    FocusCard *card = boardCard(*item, showsStatus, index, slot->parentWidget());
    // Inserting at the slot's index before removing the slot keeps the card in the slot's place.
    box->insertWidget(at, card);
    box->removeWidget(slot);
    slot->hide();
    slot->deleteLater();
}

FocusCard *FocusBoard::boardCard(const FocusInboxItem &item, bool showsStatus, const FocusInboxIndex &index,
                                 QWidget *parent)
{
    FocusCard::Options options;
    options.identifierPrefix = QStringLiteral("focus");
    options.value = focuspresent::statusTitle(item);
    options.showsAccount = index.multiAccountEngines.contains(item.engine);
    options.showsStatus = showsStatus;
    // Selected when the environment's selected id matches the item's session id.
    options.selected = m_env.selectedID && *m_env.selectedID == item.session.id;
    options.opening = m_opener->opening() == item.id;
    options.draggable = true;
    FocusCard *card = m_cards.value(item.id);
    // A card already placed in this build is not moved. A second card for the same id is made
    // fresh and owned only by its parent, while m_cards keeps the first.
    if (card && !m_used.contains(item.id)) {
        card->update(item, options);
        card->setParent(parent);
    } else {
        const QString id = item.id;
        // Looks up the card by id at click time so it opens the item the card shows now, falling
        // back to the item captured at creation.
        auto open = [this, id, item] {
            if (FocusCard *shown = m_cards.value(id))
                m_opener->open(shown->item());
            else
                m_opener->open(item);
        };
        card = new FocusCard(m_env, item, options, open, parent);
        if (!m_cards.contains(item.id))
            m_cards.insert(item.id, card);
    }
    // Records the card placed last for this id.
    m_used.insert(item.id, card);
    card->show();
    return card;
}

QWidget *FocusBoard::drawerBar(const FocusInboxIndex &index, const QList<FocusColumn> &segments)
{
    const bool expanded = focusboard::drawerExpanded(drawerPreference(), m_search);
    // The drawer is itself a drop column, under the settled target id.
    auto *bar = new FocusDropColumn(focusboard::settledTarget, true);
    bar->setObjectName(QStringLiteral("focusBoardColumn-settled"));
    auto *layout = new QVBoxLayout(bar);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto *toggle = new FocusSectionHeader(L("最近"), std::nullopt, expanded, bar,
                                          expanded ? QString() : L("拖到这里就收起"));
    toggle->setObjectName(QStringLiteral("focusColumn-settled"));
    toggle->setFixedHeight(36);
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        FocusSpringCover::cover(this, focusmotion::drawer);
        // Only flips the stored preference; the rebuild comes from the preference watch set up in
        // the constructor.
        Defaults::shared().set(focusboard::drawerKey, !drawerPreference());
        Haptics::play(HapticKind::action);
    });
    layout->addWidget(toggle);
    if (expanded) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        for (const FocusColumn &segment : segments) {
            auto *cards = new QWidget;
            auto *list = new QVBoxLayout(cards);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(6);
            QLabel *title = focusBoardText(segment.title, 12, FontWeight::medium, 0.85, cards);
            title->setObjectName(QStringLiteral("focusSection-") + segment.id);
            list->addWidget(title);
            for (const FocusInboxItem &item : segment.items)
                list->addWidget(boardCard(item, true, index, cards));
            if (segment.items.isEmpty())
                list->addWidget(focusBoardText(segment.emptyHint, 12, FontWeight::regular, 0.75, cards));
            list->addStretch(1);
            QScrollArea *scroll = focusBoardScroll(cards, bar);
            scroll->setMaximumHeight(360);
            // A short segment takes its content height, and a taller one stops at 360 and scrolls.
            scroll->setMinimumHeight(qMin(360, cards->sizeHint().height()));
            row->addWidget(scroll, 1, Qt::AlignTop);
        }
        layout->addLayout(row);
    }
    m_columns.insert(focusboard::settledTarget, bar);
    bar->hover = [this](bool entered) {
        // Entering makes the drawer the target outright instead of going through
        // focusboard::entered.
        if (entered)
            setTarget(focusboard::settledTarget);
        else
            setTarget(focusboard::left(m_target, focusboard::settledTarget));
    };
    bar->dropped = [this](const std::optional<QString> &text) {
        if (!m_env.state() || !m_env.state()->focus())
            return false;
        // Every drawer drop is filed as settled.
        return file(focusboard::drawerDrop(*m_env.state()->focus(), text), FocusDrop::settled);
    };
    return bar;
}

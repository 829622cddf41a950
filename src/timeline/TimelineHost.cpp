/*
 * Lays out a conversation's timeline as a virtual list in a scroll area. m_items orders the item
 * keys (optional leading cards, head rows, tail rows, optional trailing cards, tail status, bottom
 * anchor), m_slots keeps each row's data, height and optional view, and m_geometry turns the
 * heights into tops. Row views are made through the RowViewMaker only near the viewport, measured
 * at the column width and dropped when far away; an unmeasured row uses TimelineEstimate's guess.
 * relayout chooses a scroll value, measures what comes into view until the heights settle, and
 * places the views.
 */
#include "timeline/TimelineHost.h"

#include "platform/ScreenReader.h"
#include "text/Localization.h"
#include "rounds/core/ConversationScrollController.h"
#include "timeline/FollowBottomOverlay.h"
#include "timeline/core/TimelineEstimate.h"
#include "ui-kit/Look.h"
#include "ui-kit/Surfaces.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

namespace {
// Row views farther than this many viewports from the visible area are let
// go; they are made again when the reader comes back.
constexpr int keepViewports = 2;

int measure(QWidget *view, int width)
{
    if (!view)
        return 0;
    // Views that support height-for-width are asked at the given width; others give their size
    // hint, and the result is kept within the view's minimum and maximum.
    const int height = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
    // A view without a size of its own (a plain widget of fixed height) has
    // its minimum.
    return std::clamp(height, std::max(0, view->minimumHeight()), std::max(0, view->maximumHeight()));
}
} // namespace

// Starts with only the tail status and the bottom anchor, so the list has a bottom before any
// content arrives.
ConversationTimelineHost::ConversationTimelineHost(ConversationScrollController &controller, RowViewMaker views,
                                       QWidget *parent)
    : QAbstractScrollArea(parent), m_controller(controller), m_views(std::move(views)),
      m_anchorView(new QWidget(viewport())), m_followButton(new FollowBottomOverlay(controller, this))
{
    setObjectName(QStringLiteral("conversationTimeline"));
    setAccessibleName(L("对话内容"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(24);
    m_anchorView->setObjectName(TimelineListPlan::bottomAnchorID);
    // The anchor is an empty, mouse-transparent marker that is always 2 pixels high and closes the
    // list.
    m_anchorView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_anchorView->hide();

    connect(m_followButton, &QAbstractButton::clicked, this, [this] {
        // The controller is told first, so the follow state is already set when listeners of
        // followButtonClicked run.
        m_controller.requestFollowBottom();
        emit followButtonClicked();
    });
    connect(&m_controller, &ConversationScrollController::scrollToBottomRequested, this,
            &ConversationTimelineHost::scrollToBottomRequested);
    connect(&m_controller, &ConversationScrollController::jumpTargetRoundIDChanged, this,
            &ConversationTimelineHost::jumpRequested);
    setPalette(Look::shared().widgetPalette()); // the scroll bar's colours
    connect(&Look::shared(), &Look::changed, this, [this] {
        setPalette(Look::shared().widgetPalette());
        // Fonts or sizes may have changed: every height is a guess again.
        m_width = -1;
        viewport()->update();
        relayout(FollowRules::shouldPin(m_controller, voiceOver()));
    });
    m_items.append(Item{ItemKind::tail, TimelineListPlan::tailStatusID});
    m_items.append(Item{ItemKind::anchor, TimelineListPlan::bottomAnchorID});
    m_geometry.resize(m_items.size());
    // Index 1 is the anchor; the tail's height stays unset until a tail view is set and measured.
    m_geometry.setHeight(1, 2);
    placeFollowButton();
}

ConversationTimelineHost::~ConversationTimelineHost()
{
    // Views go with the viewport; nothing may reach the slots meanwhile.
    disconnect(&m_controller, nullptr, this, nullptr);
}

void ConversationTimelineHost::setContent(const ChatTimelineBuilder::Input &input)
{
    // m_source splits the input into head and tail rows and reports whether the head changed; when
    // it did not, showRows rebuilds only the tail.
    const bool headChanged = m_source.update(input);
    showRows(m_source.head(), m_source.tail(), headChanged, input.hasTailCards, input.tailCardsLead);
}

void ConversationTimelineHost::setRows(const QList<ChatTimelineRow> &rows, bool hasTailCards, bool tailCardsLead)
{
    // Plain rows all go into the head and the head counts as changed, so every call is a whole
    // rebuild.
    showRows(rows, {}, true, hasTailCards, tailCardsLead);
}

void ConversationTimelineHost::showRows(const QList<ChatTimelineRow> &head, const QList<ChatTimelineRow> &tail,
                                  bool headChanged, bool hasTailCards, bool tailCardsLead)
{
    // The cards item can sit before the head, so a change in whether cards exist or lead also
    // forces a whole rebuild.
    const bool cardsChanged = hasTailCards != m_hasTailCards || tailCardsLead != m_tailCardsLead;
    const bool whole = headChanged || cardsChanged;
    m_hasTailCards = hasTailCards;
    m_tailCardsLead = tailCardsLead;
    QList<QString> oldTail;
    if (whole) {
        // The new generation stamps every row listed in this rebuild through syncSlot; afterwards
        // any slot with an older stamp is forgotten.
        ++m_generation;
        m_head = head;
        m_items.clear();
        m_headIndex.clear();
        m_headIndex.reserve(head.size() + 1);
        if (hasTailCards && tailCardsLead)
            m_items.append(Item{ItemKind::cards, TimelineListPlan::tailCardsID});
        appendRowItems(head);
        // m_headItems includes a leading cards item, so the tail path can cut m_items back to
        // exactly this prefix.
        m_headItems = m_items.size();
        // Head keys are indexed for indexOf; tail keys are found by a linear scan from
        // m_headItems.
        for (qsizetype i = 0; i < m_headItems; ++i)
            m_headIndex.insert(m_items.at(i).key, i);
    } else {
        // Only the newest round and what follows it changed: the rest of
        // the list is not walked.
        for (const ChatTimelineRow &row : std::as_const(m_tail)) {
            auto it = m_slots.find(row.id);
            if (it != m_slots.end()) {
                it->seen = 0; // kept only if the new tail has it
                oldTail.append(row.id);
            }
        }
        // Drops the old tail rows and trailers while the head items and their geometry stay as
        // they are.
        m_items.resize(m_headItems);
    }
    m_tail = tail;
    appendRowItems(tail);
    if (hasTailCards && !tailCardsLead)
        m_items.append(Item{ItemKind::cards, TimelineListPlan::tailCardsID});
    m_items.append(Item{ItemKind::tail, TimelineListPlan::tailStatusID});
    m_items.append(Item{ItemKind::anchor, TimelineListPlan::bottomAnchorID});

    // Rows no longer in the list lose their views.
    auto forget = [this](QHash<QString, Slot>::iterator it) {
        dropView(*it);
        m_built.removeOne(it.key());
        return m_slots.erase(it);
    };
    if (whole) {
        // A slot not stamped with this generation is in neither the new head nor the new tail.
        for (auto it = m_slots.begin(); it != m_slots.end();)
            it = it->seen != m_generation ? forget(it) : std::next(it);
    } else {
        // On a tail-only update only old tail rows can have left the list; head slots carry older
        // stamps and must not be swept by generation.
        for (const QString &key : std::as_const(oldTail)) {
            const auto it = m_slots.find(key);
            if (it != m_slots.end() && it->seen == 0)
                forget(it);
        }
    }
    // Heights are reset only from the first item that can have changed; on a tail-only update the
    // head's heights stay valid.
    const qsizetype from = whole ? 0 : m_headItems;
    m_geometry.resize(m_items.size());
    for (qsizetype i = from; i < m_items.size(); ++i)
        m_geometry.setHeight(i, itemHeight(m_items.at(i)));
    // Pins to the bottom only when the follow rules say so; otherwise relayout keeps the reader's
    // anchor row in place.
    relayout(FollowRules::shouldPin(m_controller, voiceOver()));
}

void ConversationTimelineHost::appendRowItems(const QList<ChatTimelineRow> &rows)
{
    for (const ChatTimelineRow &row : rows) {
        // The builder's tail rows stand for the cards and the tail status,
        // which the list places itself.
        if (row.kind == ChatTimelineRow::Kind::tailCards || row.kind == ChatTimelineRow::Kind::tailStatus)
            continue;
        syncSlot(row);
        m_items.append(Item{ItemKind::row, row.id});
    }
}

void ConversationTimelineHost::syncSlot(const ChatTimelineRow &row)
{
    auto it = m_slots.find(row.id);
    // A new row gets a slot with its data and this generation's stamp but no view; its height
    // comes from the estimate until it is measured.
    if (it == m_slots.end()) {
        Slot slot;
        slot.row = row;
        slot.seen = m_generation;
        m_slots.insert(row.id, std::move(slot));
        return;
    }
    it->seen = m_generation;
    // An identical row keeps its view and its measured height.
    if (it->row == row)
        return;
    it->row = row;
    // The maker's update may take the new row into the existing view; when it is absent or returns
    // false, the view is dropped and made again the next time the row is in range.
    if (it->view && !(m_views.update && m_views.update(it->view, row)))
        dropView(*it);
    // Measured again when next shown; until then the last height stands.
    it->width = -1;
}

void ConversationTimelineHost::dropView(Slot &slot)
{
    if (!slot.view)
        return;
    // Hiding takes the view off the screen at once, while deletion waits for the event loop.
    slot.view->hide();
    slot.view->deleteLater();
    slot.view = nullptr;
}

int ConversationTimelineHost::itemHeight(const Item &item)
{
    switch (item.kind) {
    case ItemKind::row: {
        Slot &slot = m_slots[item.key];
        // An unmeasured row is estimated from its content at the column width, with at least 200
        // as the width, passing 16 for the standard reading size and 17 for any other; for
        // example, a 150-pixel column is estimated as 200 wide.
        if (slot.height < 0)
            slot.height =
                TimelineEstimate::height(slot.row, std::max(columnWidth(), 200),
                                         Look::shared().fontSize() == ReadingSize::standard ? 16 : 17);
        return slot.height;
    }
    case ItemKind::cards:
        return measure(m_cardsView, columnWidth());
    case ItemKind::tail:
        return measure(m_tailView, columnWidth());
    case ItemKind::anchor:
        return 2;
    }
    return 0;
}

QWidget *ConversationTimelineHost::itemView(const Item &item)
{
    switch (item.kind) {
    case ItemKind::row: {
        Slot &slot = m_slots[item.key];
        // Views are made lazily, only when an item is measured or placed; every new view is
        // recorded in m_built so that place can later hide or drop it.
        if (!slot.view && m_views.create) {
            slot.view = m_views.create(slot.row, viewport());
            if (slot.view) {
                // Reparented to the viewport in case the maker gave it another parent.
                slot.view->setParent(viewport());
                // A width of -1 makes measureRange measure the new view instead of trusting the
                // estimate.
                slot.width = -1;
                m_built.append(item.key);
            }
        }
        return slot.view;
    }
    case ItemKind::cards:
        return m_cardsView;
    case ItemKind::tail:
        return m_tailView;
    case ItemKind::anchor:
        return m_anchorView;
    }
    return nullptr;
}

qsizetype ConversationTimelineHost::indexOf(const QString &key) const
{
    const auto found = m_headIndex.constFind(key);
    // A head index is used only while it still lies inside the head and points at the same key;
    // otherwise the tail is scanned, so head lookups take constant time and tail lookups grow with
    // the tail.
    if (found != m_headIndex.cend() && *found < m_headItems && m_items.at(*found).key == key)
        return *found;
    for (qsizetype i = m_headItems; i < m_items.size(); ++i)
        if (m_items.at(i).key == key)
            return i;
    return -1;
}

int ConversationTimelineHost::columnWidth() const
{
    // ReadingColumn::column returns the column's left edge and its width; only the width is used
    // here.
    return ReadingColumn::column(viewport()->width(), m_inset).second;
}

void ConversationTimelineHost::setRowViewMaker(RowViewMaker views)
{
    // Every view came from the old maker, so all of them go; m_width = -1 makes relayout treat the
    // width as new and measure everything again.
    for (Slot &slot : m_slots)
        dropView(slot);
    m_built.clear();
    m_views = std::move(views);
    m_width = -1;
    relayout(FollowRules::shouldPin(m_controller, voiceOver()));
}

void ConversationTimelineHost::setTailCardsView(QWidget *cards)
{
    if (cards == m_cardsView)
        return;
    // The old cards view is deleted at once; the new one is parented to the viewport and hidden
    // until place shows it.
    delete m_cardsView;
    m_cardsView = cards;
    if (cards) {
        cards->setParent(viewport());
        cards->hide();
    }
    // The height is measured again only when the list currently has a cards item.
    const qsizetype index = indexOf(TimelineListPlan::tailCardsID);
    if (index >= 0)
        m_geometry.setHeight(index, itemHeight(m_items.at(index)));
    relayout(FollowRules::shouldPin(m_controller, voiceOver()));
}

void ConversationTimelineHost::setTailView(QWidget *tail)
{
    if (tail == m_tailView)
        return;
    delete m_tailView;
    m_tailView = tail;
    if (tail) {
        tail->setParent(viewport());
        tail->hide();
    }
    const qsizetype index = indexOf(TimelineListPlan::tailStatusID);
    if (index >= 0)
        m_geometry.setHeight(index, itemHeight(m_items.at(index)));
    relayout(FollowRules::shouldPin(m_controller, voiceOver()));
}

void ConversationTimelineHost::setReadingInset(int inset)
{
    if (inset == m_inset)
        return;
    m_inset = inset;
    relayout(FollowRules::shouldPin(m_controller, voiceOver()));
}

void ConversationTimelineHost::setRefreshAction(std::function<QCoro::Task<>()> action)
{
    m_refresh = std::move(action);
}

void ConversationTimelineHost::refreshRequested()
{
    // Does nothing while a refresh is running, so repeated refresh keys start only one.
    if (!m_refresh || m_refreshing)
        return;
    setRefreshing(true);
    (void)awaitRefresh(QPointer<ConversationTimelineHost>(this), m_refresh());
}

QCoro::Task<> ConversationTimelineHost::awaitRefresh(QPointer<ConversationTimelineHost> host, QCoro::Task<> work)
{
    try {
        co_await std::move(work);
    } catch (...) {
        // The reload reports its own failures; the list only waits for it.
    }
    // The pointer is null if the host was destroyed during the await.
    if (host)
        host->setRefreshing(false);
}

void ConversationTimelineHost::setRefreshing(bool refreshing)
{
    if (refreshing == m_refreshing)
        return;
    m_refreshing = refreshing;
    emit refreshingChanged(refreshing);
}

void ConversationTimelineHost::setScrollGeneration(int generation)
{
    if (generation == m_scrollGeneration)
        return;
    m_scrollGeneration = generation;
    // A fresh list: no row views, no measures and no reading position; it
    // opens at the bottom as a new one does.
    for (Slot &slot : m_slots) {
        dropView(slot);
        // With every slot height at -1, the loop below gives each row its estimate again.
        slot.height = -1;
        slot.width = -1;
    }
    m_built.clear();
    m_anchorKey.clear();
    m_anchorOffset = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_geometry.setHeight(i, itemHeight(m_items.at(i)));
    // Pins to the bottom without asking the follow rules, because the anchor has been cleared.
    relayout(true);
}

void ConversationTimelineHost::setVoiceOver(std::optional<bool> running)
{
    m_voiceOver = running;
}

bool ConversationTimelineHost::voiceOver() const
{
    // An explicit setting overrides the screen reader's live state; nullopt returns to the live
    // state.
    return m_voiceOver.value_or(ScreenReader::shared().running());
}

void ConversationTimelineHost::setFollowButtonSuppressed(bool suppressed)
{
    m_followButton->setSuppressed(suppressed);
}

QList<ChatTimelineRow> ConversationTimelineHost::rows() const
{
    return m_head + m_tail;
}

QWidget *ConversationTimelineHost::rowView(const QString &rowID) const
{
    const auto it = m_slots.constFind(rowID);
    return it == m_slots.cend() ? nullptr : it->view;
}

QRect ConversationTimelineHost::itemRect(const QString &id) const
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return {};
    const auto [left, width] = ReadingColumn::column(viewport()->width(), m_inset);
    return QRect(left, m_geometry.top(index), width, m_geometry.height(index));
}

int ConversationTimelineHost::scrollPosition() const
{
    return verticalScrollBar()->value();
}

bool ConversationTimelineHost::atBottom() const
{
    // At bottom means the scroll value has reached the geometry's maximum for the current viewport
    // height.
    return verticalScrollBar()->value() >= m_geometry.maxScroll(viewport()->height());
}

qsizetype ConversationTimelineHost::builtViews() const
{
    return m_built.size();
}

void ConversationTimelineHost::relayout(bool pin)
{
    // A new width invalidates every row measure, but only non-row heights are measured at once;
    // rows keep their old heights as guesses until measureRange sees them.
    const int width = columnWidth();
    if (width != m_width) {
        // A new width: every measure becomes a guess until measured again.
        m_width = width;
        for (Slot &slot : m_slots)
            slot.width = -1;
        for (qsizetype i = 0; i < m_items.size(); ++i)
            if (m_items.at(i).kind != ItemKind::row)
                m_geometry.setHeight(i, itemHeight(m_items.at(i)));
    }
    const int height = viewport()->height();
    // For example, a 600-pixel viewport gives max(200, 300) = 300, so items from value − 300 to
    // value + 900 are measured and placed.
    const int overscan = std::max(200, height / 2);
    auto target = [&] {
        if (pin)
            return m_geometry.maxScroll(height);
        const qsizetype anchor = m_anchorKey.isEmpty() ? -1 : indexOf(m_anchorKey);
        // With no anchor, or one that has left the list, the current value is kept within the new
        // maximum.
        if (anchor < 0)
            return std::clamp(verticalScrollBar()->value(), 0, m_geometry.maxScroll(height));
        // Keeps the anchor item at the same offset from the viewport top, so rows growing above it
        // do not move what the reader sees.
        return m_geometry.scrollFor({anchor, m_anchorOffset}, height);
    };
    int value = target();
    // Measuring what comes into view changes the heights; a few rounds
    // settle it (each measures only rows it has not measured before).
    for (int pass = 0; pass < 8; ++pass) {
        const auto [first, last] = m_geometry.range(value - overscan, height + 2 * overscan);
        // After 8 passes the loop stops even if heights still move; place then schedules
        // remeasureBuilt for rows left at a guess.
        if (!measureRange(first, last))
            break;
        value = target();
    }
    setScroll(m_geometry.maxScroll(height), value);
    const auto [first, last] = m_geometry.range(value - overscan, height + 2 * overscan);
    place(first, last);
    // The anchor is read again from the final value, so the next relayout keeps this item and
    // offset.
    const TimelineGeometry::Anchor anchor = m_geometry.anchorAt(value);
    if (anchor.index >= 0) {
        m_anchorKey = m_items.at(anchor.index).key;
        m_anchorOffset = anchor.offset;
    }
}

bool ConversationTimelineHost::measureRange(qsizetype first, qsizetype last)
{
    bool changed = false;
    for (qsizetype i = first; i < last; ++i) {
        const Item &item = m_items.at(i);
        QWidget *view = itemView(item);
        int measured = 0;
        if (item.kind == ItemKind::row) {
            Slot &slot = m_slots[item.key];
            // Rows already measured at this width are skipped, which is what lets the settling
            // loop in relayout end.
            if (slot.width == m_width)
                continue;
            measured = measure(view, m_width);
            slot.height = measured;
            // A null view (no maker, or one that made nothing) records a height of 0 but keeps
            // width -1, so it is tried again.
            slot.width = view ? m_width : -1;
        } else {
            measured = item.kind == ItemKind::anchor ? 2 : measure(view, m_width);
        }
        // Only a height that really differs counts as a change and triggers another settling pass.
        if (m_geometry.height(i) != measured) {
            m_geometry.setHeight(i, measured);
            changed = true;
        }
    }
    return changed;
}

void ConversationTimelineHost::place(qsizetype first, qsizetype last)
{
    const int value = verticalScrollBar()->value();
    const int height = viewport()->height();
    const auto [left, width] = ReadingColumn::column(viewport()->width(), m_inset);
    // Views far from the viewport go; those just outside it only hide.
    const int keepTop = value - keepViewports * height;
    const int keepBottom = value + (keepViewports + 1) * height;
    QList<QString> kept;
    kept.reserve(m_built.size());
    for (const QString &key : std::as_const(m_built)) {
        const qsizetype index = indexOf(key);
        auto slot = m_slots.find(key);
        if (slot == m_slots.end() || !slot->view)
            continue;
        if (index >= first && index < last) {
            kept.append(key);
            continue;
        }
        // An index below 0 means the row has left the list since its view was made.
        if (index < 0 || m_geometry.bottom(index) < keepTop || m_geometry.top(index) > keepBottom) {
            dropView(*slot);
            slot->width = -1;
            continue;
        }
        slot->view->hide();
        kept.append(key);
    }
    m_built = kept;
    // A trailer that stays in view stays shown: hiding it for a moment would
    // send the focus it holds (an approval card's button held with Space)
    // elsewhere in the window.
    QList<const QWidget *> staying;
    for (qsizetype i = first; i < last; ++i)
        if (m_items.at(i).kind != ItemKind::row)
            staying.append(itemView(m_items.at(i)));
    for (QWidget *trailer : {m_cardsView.data(), m_tailView.data(), static_cast<QWidget *>(m_anchorView)})
        if (trailer && !staying.contains(trailer))
            trailer->hide();
    bool guessed = false;
    for (qsizetype i = first; i < last; ++i) {
        const Item &item = m_items.at(i);
        QWidget *view = itemView(item);
        if (!view)
            continue;
        // Positions are viewport coordinates: the item's top minus the scroll value.
        view->setGeometry(left, m_geometry.top(i) - value, width, m_geometry.height(i));
        view->show();
        if (item.kind == ItemKind::row) {
            const auto slot = m_slots.constFind(item.key);
            // A row still at a guess is one whose slot was not measured at the current width.
            guessed = guessed || (slot != m_slots.cend() && slot->width != m_width);
        }
    }
    // A row shown at its estimated height (the measuring rounds ended before
    // the rows in view settled) would cut its content, a table its last
    // lines: measure it on the next turn.
    if (guessed && !m_layoutPending) {
        // m_layoutPending ensures that a burst of layouts schedules a single remeasure.
        m_layoutPending = true;
        QTimer::singleShot(0, this, &ConversationTimelineHost::remeasureBuilt);
    }
}

void ConversationTimelineHost::setScroll(int max, int value)
{
    QScrollBar *bar = verticalScrollBar();
    // m_adjusting makes scrollContentsBy ignore the value change this causes, so a scroll made in
    // code is not taken for the user's.
    m_adjusting = true;
    // The page step follows the viewport height, so PageUp and PageDown move one screen; at least
    // 1 for an empty viewport.
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setRange(0, max);
    bar->setValue(std::clamp(value, 0, max));
    m_adjusting = false;
}

void ConversationTimelineHost::remeasureBuilt()
{
    m_layoutPending = false;
    bool changed = false;
    for (const QString &key : std::as_const(m_built)) {
        const auto slot = m_slots.find(key);
        if (slot == m_slots.end() || !slot->view)
            continue;
        // Views kept just outside the viewport are measured when they come
        // back into it.
        if (!slot->view->isVisible()) {
            // A hidden view's measure may be stale by the time it returns to view, so it is marked
            // unmeasured.
            slot->width = -1;
            continue;
        }
        // A view on screen that was never measured at this width stands at
        // a guess.
        if (slot->width != m_width) {
            changed = true;
            continue;
        }
        // A measured view whose height now differs (its content changed) is marked unmeasured so
        // that relayout measures it again.
        if (measure(slot->view, m_width) != slot->height) {
            slot->width = -1;
            changed = true;
        }
    }
    // The cards and the tail have no slot, so their stored heights are compared with a fresh
    // measure.
    for (const ItemKind kind : {ItemKind::cards, ItemKind::tail}) {
        const qsizetype index =
            indexOf(kind == ItemKind::cards ? TimelineListPlan::tailCardsID : TimelineListPlan::tailStatusID);
        if (index >= 0 && m_geometry.height(index) != itemHeight(m_items.at(index)))
            changed = true;
    }
    if (changed)
        relayout(FollowRules::shouldPin(m_controller, voiceOver()));
}

void ConversationTimelineHost::scrollToBottomRequested()
{
    // The request is followed only when FollowRules::shouldPin holds for the controller's state
    // and the screen reader.
    if (FollowRules::shouldPin(m_controller, voiceOver()))
        relayout(true);
}

void ConversationTimelineHost::jumpRequested()
{
    const std::optional<QString> target = m_controller.jumpTargetRoundID();
    if (!target)
        return;
    // The target is cleared before the search, so a target that matches no row is dropped too.
    m_controller.setJumpTargetRoundID(std::nullopt);
    // Head rows are searched first, then the tail.
    std::optional<QString> row = TimelineListPlan::jumpTarget(m_head, *target);
    if (!row)
        row = TimelineListPlan::jumpTarget(m_tail, *target);
    if (!row)
        return;
    // After the update that set the target has laid out its rows.
    QTimer::singleShot(0, this, [this, key = *row] {
        // The row may have left the list before the deferred call runs.
        if (indexOf(key) < 0)
            return;
        m_anchorKey = key;
        // An offset of 0 puts the row's top at the viewport's top; relayout(false) then scrolls to
        // it through the anchor.
        m_anchorOffset = 0;
        relayout(false);
        reportReadingRound();
    });
}

void ConversationTimelineHost::scrolledByUser(int value)
{
    // The anchor follows the user's new position, so the relayout below keeps the view where the
    // user put it.
    const TimelineGeometry::Anchor anchor = m_geometry.anchorAt(value);
    if (anchor.index >= 0) {
        m_anchorKey = m_items.at(anchor.index).key;
        m_anchorOffset = anchor.offset;
    }
    relayout(false);
    // The follow rules get the distance from the bottom in pixels; 0 means the view is at the
    // bottom.
    FollowRules::scrolled(m_controller,
                          m_geometry.maxScroll(viewport()->height()) - verticalScrollBar()->value());
    reportReadingRound();
}

void ConversationTimelineHost::reportReadingRound()
{
    // The round of the row at the viewport's top; the cards, the tail and
    // the anchor belong to no round, nor does the truncation notice.
    const auto found = m_slots.constFind(m_anchorKey);
    // Emits only when the round changes; rows without a round leave the last reported round in
    // place.
    if (found == m_slots.cend() || !found->row.roundID || *found->row.roundID == m_readingRound)
        return;
    m_readingRound = *found->row.roundID;
    emit readingRoundChanged(m_readingRound);
}

void ConversationTimelineHost::scrollContentsBy(int, int)
{
    // The pixel deltas are ignored because relayout places every view from the scroll value
    // itself.
    if (m_adjusting)
        return;
    scrolledByUser(verticalScrollBar()->value());
}

bool ConversationTimelineHost::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(viewport());
        // The viewport is painted only with the paper colour; rows draw themselves as child
        // widgets.
        painter.fillRect(viewport()->rect(), Look::shared().color(&Ink::paper));
        return true;
    }
    case QEvent::Resize:
        // A new viewport size changes the column width and the page, so everything is laid out
        // again and the follow button moves.
        relayout(FollowRules::shouldPin(m_controller, voiceOver()));
        placeFollowButton();
        return true;
    case QEvent::LayoutRequest:
        // A row view asked for another size (an activity opened, a photo
        // arrived): measure the built views again, once per burst.
        if (!m_layoutPending) {
            m_layoutPending = true;
            QTimer::singleShot(0, this, &ConversationTimelineHost::remeasureBuilt);
        }
        return true;
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

void ConversationTimelineHost::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeFollowButton();
}

void ConversationTimelineHost::wheelEvent(QWheelEvent *event)
{
    // Pixel deltas from touchpads, wheel notches in eighths of a degree.
    const QPointF delta =
        !event->pixelDelta().isNull() ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 8.0;
    FollowRules::wheel(m_controller, delta.x(), delta.y());
    // The base class still scrolls, which reaches scrolledByUser through scrollContentsBy.
    QAbstractScrollArea::wheelEvent(event);
}

void ConversationTimelineHost::keyPressEvent(QKeyEvent *event)
{
    // The keys that scroll count as the wheel does: up leaves the bottom,
    // down may come back to it.
    if (event->matches(QKeySequence::Refresh)) {
        refreshRequested();
        event->accept();
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Home:
        // Up-type keys count as a wheel turned toward the top (positive y), down-type keys as one
        // turned toward the bottom.
        FollowRules::wheel(m_controller, 0, 1);
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_End:
        FollowRules::wheel(m_controller, 0, -1);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Home and End go straight to the ends; the arrow and page keys use the base class's steps.
    if (event->key() == Qt::Key_Home)
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (event->key() == Qt::Key_End)
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    else
        QAbstractScrollArea::keyPressEvent(event);
    event->accept();
}

void ConversationTimelineHost::placeFollowButton()
{
    const QSize size = m_followButton->sizeHint();
    const QRect area = viewport()->geometry();
    // Centred horizontally over the viewport and flush with its bottom edge, then raised above the
    // viewport so rows never cover it.
    m_followButton->setGeometry(area.center().x() - size.width() / 2, area.bottom() + 1 - size.height(),
                                size.width(), size.height());
    m_followButton->raise();
}

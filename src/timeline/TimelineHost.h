#pragma once

#include "rounds/core/ChatTimelineRow.h"
#include "timeline/core/TimelineGeometry.h"
#include "timeline/core/TimelineListPlan.h"
#include "timeline/core/TimelineRowSource.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class FollowBottomOverlay;
class ConversationScrollController;
struct TimelineRowContext;

// The scrolling body of one open conversation: the timeline's rows in the
// reading column, the screen's tail cards, the tail status view and the
// bottom anchor, in one list that builds and measures only the rows near
// the viewport. Rows are known by their ids: a row that stays in the list
// keeps its view and its measured height across rebuilds, and a row whose
// value changes is updated in place, so nothing jumps when rounds arrive
// above or the streamed reply becomes the recorded one. While the reader
// reads above the bottom, the row at the top of the viewport stays where
// it is whatever changes around it.
//
// How the thread screen uses it:
// - content: `setContent` with the builder's input on every change (a new
//   transcript, a paced step of the streamed reply, collapsed rounds, tail
//   cards); the host builds the rows itself and, while only the live reply
//   changes, rebuilds the newest round alone. `setRows` takes rows built
//   elsewhere.
// - `setTailView` and `setTailCardsView` give it the tail status view and
//   the cards; it owns them from then on.
// - following: the host reads and drives the `ConversationScrollController` the
//   screen gives it: it keeps the list at the bottom while `follow` is on
//   (never with text selected or a screen reader running), stops following
//   on an upward wheel gesture (or Page Up, Up, Home), follows again when
//   the reader wheels back to within 28 points of the bottom, scrolls to
//   the bottom on `requestFollowBottom()` and to a round when
//   `jumpTargetRoundID` is set. The controller's signals tell the screen
//   about the follow state.
// - the jump-to-bottom button lies over the list's bottom edge while it
//   does not follow; a click asks the controller to follow and then emits
//   `followButtonClicked` (the screen clears its focused round and saved
//   position there, and plays the action feedback).
// - reading position: `readingRoundChanged` names the round at the top of
//   the viewport each time the reader scrolls to another one (or a jump
//   lands on it); the screen records it as the place to come back to.
// - refresh: the refresh key (F5) on the list runs the screen's refresh
//   action (`setRefreshAction`, reloading the conversation) and waits for
//   it; a press while it runs starts no second one.
// - `setScrollGeneration`: a new value discards the list's scroll position,
//   its built rows and their measures, and opens the list afresh at the
//   bottom (the screen asks for it when a sync brought rounds enough that
//   the old position no longer means anything).
// Main thread only.
class ConversationTimelineHost final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationTimelineHost)
public:
    // Makes and updates the view of one row. `update` shows a newer value
    // of the row with the same id in a view `create` made; false when that
    // view cannot show it (another kind), and the host makes a new one.
    // Views report their height through heightForWidth (or sizeHint).
    struct RowViewMaker
    {
        std::function<QWidget *(const ChatTimelineRow &row, QWidget *parent)> create;
        std::function<bool(QWidget *view, const ChatTimelineRow &row)> update;
    };
    // The timeline's row views with the screen's sizes and callbacks.
    static RowViewMaker rowViews(std::shared_ptr<const TimelineRowContext> context);

    ConversationTimelineHost(ConversationScrollController &controller, RowViewMaker views, QWidget *parent = nullptr);
    ~ConversationTimelineHost() override;

    // Builds the rows from the builder's input (its `documents` is not
    // used) and shows them.
    void setContent(const ChatTimelineBuilder::Input &input);
    // Shows rows built elsewhere. Cards show only with `hasTailCards`:
    // above the first row when they lead, else above the tail.
    void setRows(const QList<ChatTimelineRow> &rows, bool hasTailCards = false, bool tailCardsLead = false);
    // New row views for every row (new sizes or callbacks of the rows).
    void setRowViewMaker(RowViewMaker views);
    // The timeline's row views with these sizes and callbacks (a new
    // reading scale or size step): the views made already take them in
    // place and are measured again; none is made anew.
    void setRowContext(std::shared_ptr<const TimelineRowContext> context);
    std::shared_ptr<const TimelineRowContext> rowContext() const { return m_rowContext; }
    // The views of the screen's cards and of the tail status; the host owns
    // them. Null removes one.
    void setTailCardsView(QWidget *cards);
    void setTailView(QWidget *tail);
    // The space left and right of the reading column.
    void setReadingInset(int inset);

    // What reloads the conversation; none: the refresh key does nothing.
    void setRefreshAction(std::function<QCoro::Task<>()> action);
    // Runs the refresh action unless one runs already.
    void refreshRequested();
    bool refreshing() const { return m_refreshing; }
    // The identity of the scroll view; a new value builds a fresh one.
    void setScrollGeneration(int generation);
    int scrollGeneration() const { return m_scrollGeneration; }

    // Whether a screen reader runs; by default what the desktop says
    // (ScreenReader), read at each decision.
    void setVoiceOver(std::optional<bool> running);
    bool voiceOver() const;
    // Holds the jump-to-bottom button back (the screen asks a question at
    // the bottom).
    void setFollowButtonSuppressed(bool suppressed);
    FollowBottomOverlay *followButton() const { return m_followButton; }

    // What the list shows, for the screen and tests.
    QList<ChatTimelineRow> rows() const;
    // The view of a row while it is built (near the viewport), else null.
    QWidget *rowView(const QString &rowID) const;
    // A row's or the anchor's ("latest") place in content coordinates;
    // empty when the list has no such item.
    QRect itemRect(const QString &id) const;
    int scrollPosition() const;
    bool atBottom() const;
    // How many row views exist now.
    qsizetype builtViews() const;

signals:
    void followButtonClicked();
    void readingRoundChanged(const QString &roundID);
    void refreshingChanged(bool refreshing);

protected:
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class ItemKind
    {
        row,
        cards,
        tail,
        anchor
    };
    struct Item
    {
        ItemKind kind = ItemKind::row;
        QString key; // the row's id, or the id of the cards, the tail or the anchor
    };
    struct Slot
    {
        ChatTimelineRow row;
        QWidget *view = nullptr;
        int height = -1; // measured (at `width`), or the last measure as a guess
        int width = -1;  // the width it was measured at; -1: not measured now
        quint64 seen = 0;
    };

    void showRows(const QList<ChatTimelineRow> &head, const QList<ChatTimelineRow> &tail, bool headChanged,
                  bool hasTailCards, bool tailCardsLead);
    void appendRowItems(const QList<ChatTimelineRow> &rows);
    void syncSlot(const ChatTimelineRow &row);
    void dropView(Slot &slot);
    int itemHeight(const Item &item);
    QWidget *itemView(const Item &item);
    qsizetype indexOf(const QString &key) const;
    int columnWidth() const;

    // Lays out the items near the viewport. `pin` keeps the bottom in view,
    // otherwise the anchor stays where it was.
    void relayout(bool pin);
    bool measureRange(qsizetype first, qsizetype last);
    void place(qsizetype first, qsizetype last);
    void setScroll(int max, int value);
    void remeasureBuilt();
    void followChangedContent();
    void scrollToBottomRequested();
    void jumpRequested();
    void scrolledByUser(int value);
    void reportReadingRound();
    void placeFollowButton();
    static QCoro::Task<> awaitRefresh(QPointer<ConversationTimelineHost> host, QCoro::Task<> work);
    void setRefreshing(bool refreshing);

    ConversationScrollController &m_controller;
    RowViewMaker m_views;
    TimelineRowSource m_source;
    TimelineGeometry m_geometry;
    QList<Item> m_items;
    qsizetype m_headItems = 0;
    QHash<QString, qsizetype> m_headIndex; // item index of each head key
    QList<ChatTimelineRow> m_head;
    QList<ChatTimelineRow> m_tail;
    bool m_hasTailCards = false;
    bool m_tailCardsLead = false;
    QHash<QString, Slot> m_slots;
    quint64 m_generation = 0;
    QPointer<QWidget> m_cardsView;
    QPointer<QWidget> m_tailView;
    QWidget *m_anchorView;
    QList<QString> m_built; // keys of the rows whose views exist
    int m_width = -1;
    int m_inset = 24;
    std::optional<bool> m_voiceOver;
    // What the reader reads: the item at the viewport's top, by key, and
    // how far its top lies above the viewport's.
    QString m_anchorKey;
    int m_anchorOffset = 0;
    // The round last reported as the one being read.
    QString m_readingRound;
    bool m_adjusting = false; // the host moves the scroll bar itself
    bool m_layoutPending = false;
    FollowBottomOverlay *m_followButton;
    std::shared_ptr<const TimelineRowContext> m_rowContext;
    std::function<QCoro::Task<>()> m_refresh;
    bool m_refreshing = false;
    int m_scrollGeneration = 0;
};

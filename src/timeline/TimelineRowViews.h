#pragma once

#include "rounds/core/ChatTimelineRow.h"
#include "timeline/core/TimelineListPlan.h"
#include "transcript/core/ReaderActions.h"
#include "ui-kit/Look.h"

#include <QString>
#include <functional>
#include <memory>

class ActivityOpenState;
class AttachmentImageCache;
class AttachmentPhotoCache;
class TimelineDocuments;

// What the rows of one conversation's timeline take from the screen that
// shows them. The screen keeps one and hands a fresh one to its row views
// whenever a value changes (a new reading zoom or size step, new callbacks).
struct TimelineRowContext
{
    // Prose and code take `size`, tables `baseSize`.
    TimelineListPlan::Sizes sizes;
    // Links, quotes, expanded reading, exports, handoffs and the bytes of
    // attached photos; attachment photos open through `actions.open`.
    ReaderActions actions;
    // Collapses or expands a round (the collapsed-round button and the round
    // header's collapse button).
    std::function<void(const QString &roundID)> toggleRound;
    // Which activity rows are open; none: every activity row starts closed
    // and toggles for itself.
    ActivityOpenState *activityOpen = nullptr;
    // The conversation's parsed messages, kept between builds.
    TimelineDocuments *documents = nullptr;
    // Bytes of sent photos and decoded thumbnails, which the application
    // keeps for all its conversations; required for the rows of prompts.
    AttachmentPhotoCache *photoCache = nullptr;
    AttachmentImageCache *imageCache = nullptr;
    // Device pixels per point for photo thumbnails; 0: the screen's.
    double displayScale = 0;

    AttachmentPhotoCache &photos() const;
    AttachmentImageCache &images() const;
};
using TimelineRowContextPtr = std::shared_ptr<const TimelineRowContext>;

// The view of one timeline row, made for a row by `TimelineRowViews::create`
// and kept by the list for as long as a row with its id is shown. It can be
// measured before it is shown.
class TimelineRowView : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimelineRowView)
public:
    ~TimelineRowView() override;

    const QString &rowID() const { return m_row.id; }
    ChatTimelineRow::Kind kind() const { return m_row.kind; }
    const ChatTimelineRow &row() const { return m_row; }
    const TimelineRowContext &context() const { return *m_context; }

    // Shows a newer value of the row with the same id, in place. False, and
    // nothing changed, when the row's kind is not this view's: the list then
    // makes a new view. An equal row does nothing.
    bool update(const ChatTimelineRow &row);
    using QWidget::update;
    // New sizes or callbacks: the view redraws with them.
    void setContext(TimelineRowContextPtr context);

    // Rows whose height depends on their width (wrapping text) say so; the
    // others are measured by their size hint. heightForWidth answers for
    // both.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    TimelineRowView(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent);
    // Draws `row()` with `context()`; `rowChanged` is false when only the
    // context changed.
    virtual void apply(bool rowChanged) = 0;
    void refresh() override;

private:
    ChatTimelineRow m_row;
    TimelineRowContextPtr m_context;
};

namespace TimelineRowViews {
// The view of a row, by its kind. Tail rows ("tail-cards", "tail-status")
// get an empty view: the list shows the screen's cards and tail instead.
TimelineRowView *create(const ChatTimelineRow &row, TimelineRowContextPtr context, QWidget *parent = nullptr);
// The object name a row's view carries: "timelineRow-" and the row's id.
QString objectName(const ChatTimelineRow &row);
} // namespace TimelineRowViews

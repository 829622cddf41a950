#include "timeline/TimelineHost.h"
#include "timeline/TimelineRowViews.h"

// Kept apart from the host, so that a list that makes its own row views
// does not pull the timeline's row views in.
ThreadTimelineHost::RowViewMaker
ThreadTimelineHost::rowViews(std::shared_ptr<const TimelineRowContext> context)
{
    RowViewMaker maker;
    maker.create = [context](const ChatTimelineRow &row, QWidget *parent) -> QWidget * {
        return TimelineRowViews::create(row, context, parent);
    };
    maker.update = [](QWidget *view, const ChatTimelineRow &row) {
        auto *rowView = qobject_cast<TimelineRowView *>(view);
        return rowView && rowView->update(row);
    };
    return maker;
}

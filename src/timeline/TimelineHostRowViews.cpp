#include "timeline/TimelineHost.h"
#include "timeline/TimelineRowViews.h"

#include "rounds/core/ConversationScrollController.h"

// Kept apart from the host, so that a list that makes its own row views
// does not pull the timeline's row views in.
ConversationTimelineHost::RowViewMaker
ConversationTimelineHost::rowViews(std::shared_ptr<const TimelineRowContext> context)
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

void ConversationTimelineHost::setRowContext(std::shared_ptr<const TimelineRowContext> context)
{
    if (!context || context == m_rowContext)
        return;
    m_rowContext = context;
    m_views = rowViews(context);
    for (Slot &slot : m_slots) {
        if (auto *view = qobject_cast<TimelineRowView *>(slot.view))
            view->setContext(context);
        else
            dropView(slot);
        // New sizes: every height is a guess until measured again.
        slot.width = -1;
    }
    m_built.removeIf([this](const QString &key) {
        const auto slot = m_slots.constFind(key);
        return slot == m_slots.cend() || !slot->view;
    });
    relayout(FollowRules::shouldPin(m_controller, voiceOver()));
}

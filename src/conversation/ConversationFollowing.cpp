/*
 * Keeps the timeline pinned to the bottom when cards appear. Each redraw compares the queue's
 * shape, the latest job's approval states and the ids of pending sends with the values seen last,
 * and on a change asks the scroll controller to follow the bottom. It does so only while the
 * controller is following and no screen reader runs; approval and pending changes also hold back
 * while text is selected.
 */
#include "conversation/ConversationFollowing.h"

#include "conversation/ConversationView.h"
#include "conversation/core/ConversationLayoutRules.h"
#include "platform/ScreenReader.h"
#include "rounds/core/ConversationScrollController.h"

ConversationFollowing::ConversationFollowing(ConversationView &screen) : m_screen(screen)
{
}

void ConversationFollowing::connectTo(const ConversationSources &sources)
{
    using enum ConversationSource;
    sources.redrawOn(this, {queue, queueTray, job, pending}, [this] { redraw(); });
}

void ConversationFollowing::redraw()
{
    // The bottom follows new cards while the reader is there.
    const ConversationScreenState &s = m_screen.state();
    // Count, collapsed and show-all are packed into one list so a single comparison catches a
    // change in any of them; three queued, collapsed, not all shown gives {3, 1, 0}.
    QList<int> queueShape{int(s.queued().size()), s.queueCollapsed() ? 1 : 0, s.queueShowsAll() ? 1 : 0};
    if (queueShape != m_queueShape) {
        m_queueShape = queueShape;
        // Queue changes follow even while text is selected.
        followIfReading(false);
    }
    const auto approvals = conversationlayout::approvalStates(s.latestJob());
    if (approvals != m_approvalStates) {
        m_approvalStates = approvals;
        followIfReading(true);
    }
    const QList<QString> pending = pendingHereIDs();
    // The comparison is by order, so the same ids in a different order also count as a change.
    if (pending != m_pendingIDs) {
        m_pendingIDs = pending;
        followIfReading(true);
    }
}

QList<QString> ConversationFollowing::pendingHereIDs() const
{
    QList<QString> ids;
    for (const OutboxSender::Item &item : m_screen.sync().pendingHere())
        ids.append(item.id);
    return ids;
}

void ConversationFollowing::followIfReading(bool respectSelection)
{
    ConversationScrollController &scroll = m_screen.state().scrollController();
    if (!scroll.follow() || ScreenReader::shared().running() || (respectSelection && scroll.selectedText))
        return;
    scroll.requestFollowBottom();
}

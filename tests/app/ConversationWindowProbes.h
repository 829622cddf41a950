#pragma once

#include "app/DesktopWorkspace.h"
#include "conversation/ThreadView.h"
#include "thread/ChatTimelineRow.h"
#include "timeline/TimelineHost.h"

#include <QWidget>

// What the window tests read of the conversation screen in the main window.
namespace conversationwindow {
// The assistant's recorded replies and the streamed one in the timeline.
struct Replies
{
    int recorded = 0;
    int streaming = 0;
    QString text;
};

inline Replies replies(const ThreadTimelineHost &timeline)
{
    Replies r;
    for (const ChatTimelineRow &row : timeline.rows()) {
        if (row.kind == ChatTimelineRow::Kind::assistantFooter) {
            ++r.recorded;
            r.text += row.as<ChatTimelineRow::AssistantFooter>().content;
        }
        if (row.kind == ChatTimelineRow::Kind::proseSection &&
            row.as<ChatTimelineRow::ProseSection>().isStreaming)
            ++r.streaming;
    }
    return r;
}

inline ThreadView *threadView(DesktopWorkspace *desktop)
{
    return desktop->chatColumn() ? desktop->chatColumn()->findChild<ThreadView *>() : nullptr;
}
} // namespace conversationwindow

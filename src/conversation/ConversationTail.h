#pragma once

#include "conversation/ConversationSources.h"
#include "runs/core/RunProgress.h"

#include <memory>
#include <optional>

class TailStatusView;
class ConversationTailStatusState;
class ConversationView;

// The status under the last row of the conversation: how the run is doing,
// its failure with the retry, the lost run, the stream's health. It follows
// the job, the editor, the sends and stops in progress, the connection and
// the draft (a failed round can be sent again only from an empty composer).
class ConversationTail final : public ConversationPart
{
    Q_OBJECT
public:
    explicit ConversationTail(ConversationView &screen);
    ~ConversationTail() override;

    // The view for the timeline to hold; the timeline owns it once given.
    TailStatusView *view() const { return m_view; }
    // The run's progress as last drawn.
    const std::optional<RunProgress> &progress() const;

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    ConversationView &m_screen;
    std::unique_ptr<ConversationTailStatusState> m_state;
    TailStatusView *m_view = nullptr;
};

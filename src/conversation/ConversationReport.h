#pragma once

#include "conversation/ConversationSources.h"

#include <functional>
#include <optional>

class ConversationTail;
class RunInspector;
class ConversationView;

// What the screen tells beyond itself: the owner gets the whole run
// snapshot each time the transcript, the job, the editor or the connection
// changes (the run details sheet, while open, follows the run too), and the
// conversation counts as read once it is seen at rest.
class ConversationReport final : public ConversationPart
{
    Q_OBJECT
public:
    // `inspector` is the open run details sheet's inspector, if any.
    ConversationReport(ConversationView &screen, const ConversationTail &tail,
                       std::function<RunInspector *()> inspector);

    // Whether the screen is shown: only a shown conversation is seen. A
    // hidden one is seen anew once shown again.
    void setShown(bool shown);

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    void reportSnapshot();
    void redrawReadPoint();

    ConversationView &m_screen;
    const ConversationTail &m_tail;
    std::function<RunInspector *()> m_inspector;
    bool m_shown = false;
    std::optional<int> m_readPoint;
    bool m_readPointKnown = false;
};

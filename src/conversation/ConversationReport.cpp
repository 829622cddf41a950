#include "conversation/ConversationReport.h"

#include "conversation/ConversationTail.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationLayoutRules.h"
#include "runs/RunInspector.h"

ConversationReport::ConversationReport(ConversationView &screen, const ConversationTail &tail,
                                       std::function<RunInspector *()> inspector)
    : m_screen(screen), m_tail(tail), m_inspector(std::move(inspector))
{
}

void ConversationReport::setShown(bool shown)
{
    m_shown = shown;
    if (!shown)
        m_readPointKnown = false;
}

void ConversationReport::connectTo(const ConversationSources &sources)
{
    using enum ConversationSource;
    // After the tail: the snapshot reads the progress the tail computes.
    sources.redrawOn(this, {inputs, transcript, job, editor, operations, connection, disconnected},
                     [this] { reportSnapshot(); });
    sources.redrawOn(this, {inputs, scene, transcript, job}, [this] { redrawReadPoint(); });
}

void ConversationReport::redraw()
{
    reportSnapshot();
    redrawReadPoint();
}

void ConversationReport::reportSnapshot()
{
    // The owner of the screen decides what changed; it is handed the whole snapshot each time.
    const ConversationScreenState &s = m_screen.state();
    // The run details sheet follows the run while it is open.
    if (RunInspector *inspector = m_inspector ? m_inspector() : nullptr)
        inspector->setInputs(s.session(), s.host(), s.transcript(), s.editor(), s.latestJob(), m_tail.progress());
    if (!s.inputs().onSnapshot)
        return;
    s.inputs().onSnapshot(s.transcript(), s.editor(), s.latestJob(), m_tail.progress());
}

void ConversationReport::redrawReadPoint()
{
    // The conversation counts as read once it is seen at rest.
    const ConversationScreenState &s = m_screen.state();
    const auto point = conversationlayout::focusReadPoint(s.archived(), s.session(), s.sceneActive(), s.latestJob(),
                                                    s.transcript());
    if (m_shown && point && (!m_readPointKnown || point != m_readPoint))
        m_screen.actions().focus()->markViewed(s.session());
    m_readPoint = point;
    m_readPointKnown = m_shown;
}

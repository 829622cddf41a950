/*
 * Decides when the cards under the timeline's last row are rebuilt. Each redraw computes a key
 * from the pending sends and their phases, the plan, the latest job, the editor and the
 * acknowledging flag, and rebuilds only when that key differs from the last one. When the key is
 * unchanged, only the checklist is refreshed. The cards view is created on the first rebuild and
 * handed to the timeline host.
 */
#include "conversation/ConversationCards.h"

#include "conversation/ConversationCardsView.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationLayoutRules.h"
#include "timeline/TimelineHost.h"

namespace {
// The phase's text goes into the key along with its kind, so a changed failure message also
// changes the key; for example, a failed phase with text "timeout" gives "failed(timeout)".
QString pendingPhaseText(const OutboxSender::Phase &phase)
{
    switch (phase.kind) {
    case OutboxSender::Phase::Kind::failed:
        return QStringLiteral("failed(") + phase.text + u')';
    case OutboxSender::Phase::Kind::uncertain:
        return QStringLiteral("uncertain(") + phase.text + u')';
    case OutboxSender::Phase::Kind::sending:
        return QStringLiteral("sending");
    case OutboxSender::Phase::Kind::waiting:
        return QStringLiteral("waiting");
    case OutboxSender::Phase::Kind::delivered:
        return QStringLiteral("delivered");
    }
    // Reached only for a kind outside the switch, and then gives an empty string.
    return {};
}
} // namespace

ConversationCards::ConversationCards(ConversationView &screen, ConversationTimelineHost &timeline)
    : m_screen(screen), m_timeline(timeline)
{
}

void ConversationCards::connectTo(const ConversationSources &sources)
{
    using enum ConversationSource;
    sources.redrawOn(this, {inputs, transcript, job, editor, acknowledging, pending}, [this] { redraw(); });
}

void ConversationCards::redraw()
{
    const quint64 key = tailKey();
    // The optional is empty before the first redraw, which forces a first rebuild whatever the
    // key's value.
    if (!m_tailKey || *m_tailKey != key) {
        m_tailKey = key;
        rebuildCards();
    } else if (m_cards) {
        // The checklist's tasks move on without changing the cards' key.
        m_cards->refreshChecklist();
    }
}

quint64 ConversationCards::tailKey() const
{
    const ConversationScreenState &s = m_screen.state();
    conversationlayout::TailKeyInputs inputs;
    for (const OutboxSender::Item &item : m_screen.sync().pendingHere())
        inputs.pending.append({item.id, pendingPhaseText(item.phase)});
    inputs.planIsCurrent = s.taskPlan().isCurrent();
    inputs.planItems = int(s.taskPlan().items.size());
    inputs.planSuppressedForRound = s.planSuppressedForRound();
    inputs.latestJob = s.latestJob();
    inputs.editor = s.editor();
    inputs.acknowledging = s.acknowledging();
    return conversationlayout::tailKey(inputs);
}

void ConversationCards::rebuildCards()
{
    // m_cards is a QPointer, so if the view has been destroyed, a new one is made and handed to
    // the timeline again.
    if (!m_cards) {
        m_cards = new ConversationCardsView(m_screen.sync(), m_screen.actions());
        m_timeline.setTailCardsView(m_cards);
    }
    m_cards->rebuild();
}

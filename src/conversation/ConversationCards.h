#pragma once

#include "conversation/ConversationSources.h"
#include "conversation/ConversationCardsView.h"

#include <QPointer>
#include <optional>

class ConversationTimelineHost;
class ConversationView;

// The cards at the end of the conversation, held by the timeline under its
// last row. They are rebuilt when what they show changes (the prompts on
// their way and how they fare, the plan, the job's approvals, the editor,
// an acknowledgement), and only then: a card keeps what the user typed.
// Between rebuilds the checklist follows the plan's tasks.
class ConversationCards final : public ConversationPart
{
    Q_OBJECT
public:
    ConversationCards(ConversationView &screen, ConversationTimelineHost &timeline);

    // None until the first rebuild.
    ConversationCardsView *cards() const { return m_cards; }

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    quint64 tailKey() const;
    void rebuildCards();

    ConversationView &m_screen;
    ConversationTimelineHost &m_timeline;
    QPointer<ConversationCardsView> m_cards;
    std::optional<quint64> m_tailKey;
};

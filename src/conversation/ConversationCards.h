#pragma once

#include "conversation/ConversationSources.h"
#include "conversation/ThreadCardsView.h"

#include <QPointer>
#include <optional>

class ThreadTimelineHost;
class ThreadView;

// The cards at the end of the conversation, held by the timeline under its
// last row. They are rebuilt when what they show changes (the prompts on
// their way and how they fare, the plan, the job's approvals, the editor,
// an acknowledgement), and only then: a card keeps what the user typed.
// Between rebuilds the checklist follows the plan's tasks.
class ConversationCards final : public ConversationPart
{
    Q_OBJECT
public:
    ConversationCards(ThreadView &screen, ThreadTimelineHost &timeline);

    // None until the first rebuild.
    ThreadCardsView *cards() const { return m_cards; }

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    quint64 tailKey() const;
    void rebuildCards();

    ThreadView &m_screen;
    ThreadTimelineHost &m_timeline;
    QPointer<ThreadCardsView> m_cards;
    std::optional<quint64> m_tailKey;
};

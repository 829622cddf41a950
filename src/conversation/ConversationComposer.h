#pragma once

#include "conversation/ConversationSources.h"

class ConversationBottomBar;
class ConversationComposerBar;
class ConversationView;

// The foot of the conversation screen: the composer, or the notice that
// takes its place for a conversation that cannot take messages here, or
// the row that continues an archived desktop conversation. The bar follows
// the conversation and its editor; the composer what it may send, to whom
// and how (the job, the sends in progress, a handoff, the draft, the model,
// the permission modes and the host's information). Its requests go to the
// screen's actions.
class ConversationComposer final : public ConversationPart
{
    Q_OBJECT
public:
    // Builds the bar as a child of `screen`.
    explicit ConversationComposer(ConversationView &screen);

    ConversationBottomBar *bottomBar() const { return m_bottom; }
    ConversationComposerBar *composerBar() const { return m_composer; }

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    void redrawBottomBar();
    void redrawComposer();
    void reopen();

    ConversationView &m_screen;
    ConversationBottomBar *m_bottom = nullptr;
    ConversationComposerBar *m_composer = nullptr;
};

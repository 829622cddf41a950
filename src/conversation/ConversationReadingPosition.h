#pragma once

#include "conversation/ConversationSources.h"

class ConversationTimelineHost;
class ConversationView;

// Where the reader left the conversation: the round they read is recorded
// as they scroll and as the screen goes away, and found again the first
// time the screen shows with its rounds. Going back to the bottom with the
// follow button forgets it.
class ConversationReadingPosition final : public ConversationPart
{
    Q_OBJECT
public:
    ConversationReadingPosition(ConversationView &screen, ConversationTimelineHost &timeline);

    // Whether the screen is shown: the position is found again only on a
    // shown screen.
    void setShown(bool shown) { m_shown = shown; }
    // Keeps the round in view as the screen goes away, unless the reader
    // follows the bottom.
    void keepVisibleRound();

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    void restoreReadingPosition();
    void recordReadingRound(const QString &roundID);

    ConversationView &m_screen;
    bool m_shown = false;
    // The saved reading position was looked for once the rounds arrived.
    bool m_positionRestored = false;
};

#pragma once

#include "conversation/ConversationSources.h"

#include <QPointer>

class QueueTray;
class ConversationComposerBar;
class ConversationView;

// The host's queue above the composer: the messages waiting for the running
// round, foldable and paged, each sent now, taken back or removed. It is
// shown while the host holds a queue and follows the queue, the tray's own
// folding and requests, the job and the host's information.
class ConversationQueueTray final : public ConversationPart
{
    Q_OBJECT
public:
    ConversationQueueTray(ConversationView &screen, ConversationComposerBar &composer);

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    ConversationView &m_screen;
    ConversationComposerBar &m_composer;
    QPointer<QueueTray> m_tray;
};

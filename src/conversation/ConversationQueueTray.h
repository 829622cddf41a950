#pragma once

#include "conversation/ConversationSources.h"

#include <QPointer>

class QueueTray;
class ThreadComposerBar;
class ThreadView;

// The host's queue above the composer: the messages waiting for the running
// round, foldable and paged, each sent now, taken back or removed. It is
// shown while the host holds a queue and follows the queue, the tray's own
// folding and requests, the job and the host's information.
class ConversationQueueTray final : public ConversationPart
{
    Q_OBJECT
public:
    ConversationQueueTray(ThreadView &screen, ThreadComposerBar &composer);

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    ThreadView &m_screen;
    ThreadComposerBar &m_composer;
    QPointer<QueueTray> m_tray;
};

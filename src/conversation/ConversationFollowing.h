#pragma once

#include "conversation/ConversationSources.h"

#include <QList>
#include <QStringList>
#include <optional>

class ConversationView;

// The bottom of the conversation follows what arrives there while the
// reader is at the bottom: the queue above the composer growing or folding,
// new approvals of the job and new prompts on their way. A reader who
// scrolled away, selected text or listens with a screen reader stays where
// they are.
class ConversationFollowing final : public ConversationPart
{
    Q_OBJECT
public:
    explicit ConversationFollowing(ConversationView &screen);

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    void followIfReading(bool respectSelection);
    QList<QString> pendingHereIDs() const;

    ConversationView &m_screen;
    QList<QString> m_pendingIDs;
    std::optional<QStringList> m_approvalStates;
    QList<int> m_queueShape;
};

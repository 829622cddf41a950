/*
 * Saves and restores the round the reader was on, under the screen state's saved-round key in
 * Defaults. While the reader scrolls, each reading round goes to the scroll controller, which
 * calls back to store it, and keepVisibleRound stores the visible round as the screen goes away.
 * On a transcript change, redraw tries one restore, and only once the screen is shown and has
 * rounds; it jumps only to a saved round the rounds still contain. The follow button clears the
 * focused round and removes the saved key.
 */
#include "conversation/ConversationReadingPosition.h"

#include "conversation/ConversationView.h"
#include "conversation/core/ConversationLayoutRules.h"
#include "platform/Defaults.h"
#include "platform/Haptics.h"
#include "rounds/core/ConversationScrollController.h"
#include "timeline/TimelineHost.h"

#include <QPointer>

ConversationReadingPosition::ConversationReadingPosition(ConversationView &screen,
                                                         ConversationTimelineHost &timeline)
    : m_screen(screen)
{
    connect(&timeline, &ConversationTimelineHost::followButtonClicked, this, [this] {
        ConversationScreenState &state = m_screen.state();
        state.setFocusRound(std::nullopt);
        // Removing the key forgets the saved round, so returning to the bottom is not undone by a
        // later restore.
        Defaults::shared().remove(state.savedRoundKey());
        Haptics::play(HapticKind::action);
    });
    // The reading position is recorded while the reader scrolls, not only
    // when the screen goes away.
    connect(&timeline, &ConversationTimelineHost::readingRoundChanged, this,
            &ConversationReadingPosition::recordReadingRound);
}

void ConversationReadingPosition::connectTo(const ConversationSources &sources)
{
    sources.redrawOn(this, {ConversationSource::transcript}, [this] { redraw(); });
}

void ConversationReadingPosition::redraw()
{
    restoreReadingPosition();
}

void ConversationReadingPosition::restoreReadingPosition()
{
    // Once per screen, as soon as it is shown with its rounds: the reader
    // comes back to the round where they left the conversation.
    ConversationScreenState &s = m_screen.state();
    // Until the screen is shown and rounds exist, each transcript redraw retries. After the first
    // real attempt it never runs again, even if no saved round matched.
    if (m_positionRestored || !m_shown || s.rounds().isEmpty())
        return;
    m_positionRestored = true;
    QStringList rounds;
    for (const ReadingRound &round : s.rounds())
        rounds.append(round.id);
    // restoredRound checks the saved id against the current round ids. When it returns nullopt,
    // the view stays where it is.
    const std::optional<QString> round = conversationlayout::restoredRound(
        Defaults::shared().string(s.savedRoundKey()).value_or(QString()), rounds);
    if (!round)
        return;
    ConversationScrollController &scroll = s.scrollController();
    // Following is stopped before the jump, and restoredPosition marks the scroll as a restore.
    scroll.userScrolledAway();
    scroll.restoredPosition = true;
    scroll.setJumpTargetRoundID(*round);
}

void ConversationReadingPosition::recordReadingRound(const QString &roundID)
{
    QPointer<ConversationReadingPosition> self(this);
    // The controller decides when the callback runs. The callback writes only when the id differs
    // from the stored one, so repeated reports of the same round cause no writes.
    m_screen.state().scrollController().recordVisibleRound(roundID, [self](const QString &id) {
        if (!self)
            return;
        const QString key = self->m_screen.state().savedRoundKey();
        if (Defaults::shared().string(key).value_or(QString()) != id)
            Defaults::shared().set(key, id);
    });
}

void ConversationReadingPosition::keepVisibleRound()
{
    ConversationScreenState &s = m_screen.state();
    const auto visible = s.scrollController().visibleRoundID();
    // Skipped while the reader follows the bottom, and also when no round is visible or the
    // visible round is already stored.
    if (!s.scrollController().follow() && visible &&
        Defaults::shared().string(s.savedRoundKey()).value_or(QString()) != *visible)
        Defaults::shared().set(s.savedRoundKey(), *visible);
}

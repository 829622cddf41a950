/*
 * Drives the status shown under the last row of the timeline. The constructor creates the status
 * state it owns and a TailStatusView that draws from it. It also wires the view's retry, dismiss,
 * acceptance and handoff actions to the screen's sending and state setters. Each subscribed change
 * makes redraw gather a snapshot from the screen state, sync and actions, then hand it to that
 * state. progress() returns the RunProgress computed there, which other parts read after this one
 * has redrawn.
 */
#include "conversation/ConversationTail.h"

#include "conversation/ConversationView.h"
#include "conversation/core/ConversationBottomBarRules.h"
#include "conversation/core/ConversationLayoutRules.h"
#include "rounds/core/ConversationStreamingState.h"
#include "timeline/TailStatusView.h"
#include "timeline/core/ConversationTailStatusState.h"
#include "workspace/HostSyncFeedback.h"

#include <QPointer>

ConversationTail::ConversationTail(ConversationView &screen)
    : m_screen(screen), m_state(std::make_unique<ConversationTailStatusState>())
{
    QPointer<ConversationTail> self(this);
    TailStatusView::Actions tail;
    // canRetry is checked again at click time, since the status drawn earlier may be out of date.
    tail.retry = [self] {
        if (self && self->m_screen.sending().canRetry())
            self->m_screen.sending().retry();
    };
    tail.dismissJob = [self](const QString &jobID) {
        if (self)
            self->m_screen.state().setDismissedJobID(jobID);
    };
    tail.openAcceptance = [self](const std::optional<QString> &jobID) {
        if (!self)
            return;
        // The job id is set before the flag, so the sheet built when the flag turns on reads the
        // right job.
        self->m_screen.state().setAcceptanceJobID(jobID);
        self->m_screen.state().setShowsAcceptance(true);
    };
    tail.handoff = [self] {
        if (!self)
            return;
        // Clearing the turn id before raising the flag makes the handoff cover the whole
        // conversation.
        self->m_screen.state().setHandoffUpToTurnId(std::nullopt);
        self->m_screen.state().setShowsHandoff(true);
    };
    // The view has no parent yet; the timeline takes ownership once it is given the view.
    m_view = new TailStatusView(*m_state, std::move(tail));
}

// The view goes with the timeline that holds it, before the state it shows.
ConversationTail::~ConversationTail() = default;

const std::optional<RunProgress> &ConversationTail::progress() const
{
    return m_state->progress();
}

void ConversationTail::connectTo(const ConversationSources &sources)
{
    using enum ConversationSource;
    sources.redrawOn(this,
                     {inputs, transcript, job, editor, operations, connection, disconnected, streamHealth,
                      syncMessage, draft, pending, model},
                     [this] { redraw(); });
}

void ConversationTail::redraw()
{
    const ConversationScreenState &s = m_screen.state();
    ConversationActions &actions = m_screen.actions();
    ConversationTailStatusSnapshot snapshot;
    snapshot.visibleJob = m_screen.sync().visibleJob();
    snapshot.isRunning = s.latestJob() && s.latestJob()->running();
    // Progress is computed again on every redraw from the job, the editor, the transcript, the
    // change times, the disconnect and whether a stop is under way.
    snapshot.progress = RunProgress::current(s.latestJob(), s.editor(), s.transcript(), s.lastJobChange(),
                                             s.lastTextChange(), s.confirmedAt(), s.disconnected(),
                                             bottombar::stopping(s.stoppingJobID(), s.latestJob()));
    snapshot.streamingHealth = s.streamingState().health();
    snapshot.lostRunningJob = s.lostRunningJob();
    snapshot.canRetry = m_screen.sending().canRetry();
    snapshot.startingProgress = actions.startingProgress();
    snapshot.desktopAcceptanceEligible = conversationlayout::desktopAcceptanceEligible(
        s.lostRunningJob(), conversationlayout::desktopConversation(s.session(), s.editor()), s.session(),
        s.transcript());
    snapshot.missingTranscriptError =
        conversationlayout::missingTranscriptError(s.transcript(), s.syncFeedback().message());
    snapshot.agentName = m_screen.agentName();
    m_state->sync(snapshot);
}

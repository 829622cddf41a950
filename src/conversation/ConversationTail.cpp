#include "conversation/ConversationTail.h"

#include "conversation/ThreadView.h"
#include "conversation/core/ThreadBottomBarRules.h"
#include "conversation/core/ThreadLayoutRules.h"
#include "thread/core/ThreadStreamingState.h"
#include "timeline/TailStatusView.h"
#include "timeline/core/ThreadTailStatusState.h"
#include "workspace/HostSyncFeedback.h"

#include <QPointer>

ConversationTail::ConversationTail(ThreadView &screen)
    : m_screen(screen), m_state(std::make_unique<ThreadTailStatusState>())
{
    QPointer<ConversationTail> self(this);
    TailStatusView::Actions tail;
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
        self->m_screen.state().setAcceptanceJobID(jobID);
        self->m_screen.state().setShowsAcceptance(true);
    };
    tail.handoff = [self] {
        if (!self)
            return;
        self->m_screen.state().setUnionUpToTurnId(std::nullopt);
        self->m_screen.state().setShowsUnionHandoff(true);
    };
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
    const ThreadScreenState &s = m_screen.state();
    ThreadActions &actions = m_screen.actions();
    ThreadTailStatusSnapshot snapshot;
    snapshot.visibleJob = m_screen.sync().visibleJob();
    snapshot.isRunning = s.latestJob() && s.latestJob()->running();
    snapshot.progress = RunProgress::current(s.latestJob(), s.editor(), s.transcript(), s.lastJobChange(),
                                             s.lastTextChange(), s.confirmedAt(), s.disconnected(),
                                             bottombar::stopping(s.stoppingJobID(), s.latestJob()));
    snapshot.streamingHealth = s.streamingState().health();
    snapshot.lostRunningJob = s.lostRunningJob();
    snapshot.canRetry = m_screen.sending().canRetry();
    snapshot.startingProgress = actions.startingProgress();
    snapshot.desktopAcceptanceEligible = threadlayout::desktopAcceptanceEligible(
        s.lostRunningJob(), threadlayout::desktopConversation(s.session(), s.editor()), s.session(),
        s.transcript());
    snapshot.missingTranscriptError =
        threadlayout::missingTranscriptError(s.transcript(), s.syncFeedback().message());
    snapshot.agentName = m_screen.agentName();
    m_state->sync(snapshot);
}

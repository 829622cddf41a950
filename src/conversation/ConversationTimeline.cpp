/*
 * Shows the conversation's list, or a loading face in its place, in one stacked widget. The
 * constructor builds a shared, read-only TimelineRowContext with the sizes, reader actions, caches
 * and round toggling, and hands it to the list host. Three redraws split the work: the face
 * follows what is loaded, the row sizes follow the reading size, and the content follows the
 * transcript, the reading state and the streamed reply. The scroll generation is forwarded
 * directly from its signal.
 */
#include "conversation/ConversationTimeline.h"

#include "compose/core/ConversationComposerStore.h"
#include "conversation/ConversationLoading.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationLayoutRules.h"
#include "conversation/core/ConversationMemories.h"
#include "platform/Defaults.h"
#include "rounds/core/ConversationScrollController.h"
#include "rounds/core/ConversationStreamingState.h"
#include "rounds/core/TimelineDocuments.h"
#include "timeline/TimelineHost.h"
#include "timeline/TimelineRowViews.h"
#include "timeline/core/TimelineListPlan.h"
#include "workspace/HostSyncFeedback.h"

#include <QPointer>
#include <QStackedWidget>

namespace {
const QString timelineScaleKey = QStringLiteral("reading.fontScale");

// An already finished task, so the refresh action has a task to return even after this part is
// gone.
QCoro::Task<> nothingToRefresh()
{
    co_return;
}
} // namespace

ConversationTimeline::ConversationTimeline(ConversationView &screen, TimelineDocuments &documents)
    : m_screen(screen)
{
    // The stack is parented to the screen, not to this part, so the screen's widget tree owns it.
    m_faces = new QStackedWidget(&screen);
    m_loading = new ConversationLoading(m_faces);
    m_faces->addWidget(m_loading);

    QPointer<ConversationTimeline> self(this);
    ConversationScreenState &state = screen.state();
    TimelineRowContext context;
    // Sizes use a scale of 1.0 when none is stored; later changes are applied by redrawRowSizes.
    context.sizes = TimelineListPlan::sizes(Defaults::shared().number(timelineScaleKey).value_or(1.0),
                                            Look::shared().fontSize());
    context.actions = screen.actions().readerActions();
    context.activityOpen = &state.activityOpen();
    context.documents = &documents;
    context.photoCache = &screen.memories().photos;
    context.imageCache = &screen.memories().images;
    context.toggleRound = [self](const QString &roundID) {
        if (!self)
            return;
        ConversationScreenState &s = self->m_screen.state();
        // Toggling marks the user as scrolled away, so the scroll controller stops following the
        // bottom.
        s.scrollController().userScrolledAway();
        std::optional<QString> focus = s.focusRound();
        QSet<QString> collapsed = s.collapsedRounds();
        // The focus round and folded rounds are edited as copies and then written back to the
        // state.
        conversationlayout::toggleRound(
            Defaults::shared().boolean(QStringLiteral("reading.focus")).value_or(false), roundID, focus,
            collapsed);
        s.setFocusRound(focus);
        s.setCollapsedRounds(collapsed);
    };
    // The context is shared and const; a change means handing the host a new one, as
    // redrawRowSizes does.
    auto rowContext = std::make_shared<const TimelineRowContext>(std::move(context));
    m_timeline = new ConversationTimelineHost(state.scrollController(),
                                              ConversationTimelineHost::rowViews(rowContext), m_faces);
    m_timeline->setRowContext(rowContext);
    m_timeline->setObjectName(QStringLiteral("conversationTimeline"));
    // The list's refresh key reloads the conversation, transcript and jobs.
    m_timeline->setRefreshAction(
        [self]() -> QCoro::Task<> { return self ? self->m_screen.sync().refresh() : nothingToRefresh(); });
}

void ConversationTimeline::connectTo(const ConversationSources &sources)
{
    using enum ConversationSource;
    sources.redrawOn(this, {inputs, transcript, job, editor, syncMessage, actionError, pending},
                     [this] { redrawFaces(); });
    sources.redrawOn(this, {readingSize}, [this] { redrawRowSizes(); });
    sources.redrawOn(
        this,
        {inputs, transcript, job, editor, reading, focusMode, readingSize, streamedText, pending, model},
        [this] { redrawTimeline(); });
    ConversationScreenState &state = m_screen.state();
    // This connection does not go through the sources, so it applies even while redraws are held.
    connect(&state, &ConversationScreenState::scrollGenerationChanged, this,
            [this] { m_timeline->setScrollGeneration(m_screen.state().scrollGeneration()); });
}

void ConversationTimeline::redraw()
{
    redrawFaces();
    redrawRowSizes();
    redrawTimeline();
}

bool ConversationTimeline::showsLoading() const
{
    const ConversationScreenState &s = m_screen.state();
    conversationlayout::LoadingInputs inputs;
    inputs.hasTranscript = s.transcript().has_value();
    inputs.hasJob = s.latestJob().has_value();
    inputs.hasEditor = s.editor().has_value();
    inputs.hasSyncMessage = s.syncFeedback().message().has_value();
    inputs.hasActionError = s.composerStore().actionError().has_value();
    inputs.userTurns = s.session().userTurns;
    inputs.hasPendingHere = !m_screen.sync().pendingHere().isEmpty();
    return conversationlayout::showsLoading(inputs);
}

void ConversationTimeline::redrawFaces()
{
    // The loading face shows when showsLoading decides from what is present: transcript, job,
    // editor, sync message, action error, user turns and prompts pending here.
    m_faces->setCurrentWidget(showsLoading() ? static_cast<QWidget *>(m_loading) : m_timeline);
}

void ConversationTimeline::redrawRowSizes()
{
    // The rows' sizes follow the reading scale and the size step (a
    // streamed step does not change them).
    const TimelineListPlan::Sizes sizes = TimelineListPlan::sizes(
        Defaults::shared().number(timelineScaleKey).value_or(1.0), Look::shared().fontSize());
    // A copy with the new sizes replaces the context only when the sizes differ, so the rows are
    // not rebuilt for an unchanged size.
    if (const auto context = m_timeline->rowContext(); context && context->sizes != sizes) {
        auto resized = std::make_shared<TimelineRowContext>(*context);
        resized->sizes = sizes;
        m_timeline->setRowContext(resized);
    }
}

void ConversationTimeline::redrawTimeline()
{
    const ConversationScreenState &s = m_screen.state();
    ChatTimelineBuilder::Input input;
    input.preparedRounds = &s.preparedRounds();
    // Without a transcript the list counts as not truncated.
    input.truncated = s.transcript() && s.transcript()->truncated;
    input.focusMode = Defaults::shared().boolean(QStringLiteral("reading.focus")).value_or(false);
    input.focusRound = s.focusRound();
    input.collapsedRounds = s.collapsedRounds();
    input.running = s.latestJob() && s.latestJob()->running();
    input.liveReply = s.streamingState().displayedReply();
    input.liveLineage = s.streamingState().displayedLineage();
    input.defaultAgent = m_screen.agentName();
    input.hasTailCards = m_screen.actions().hasTailCards();
    // Tail cards lead when no round is prepared yet but a prompt of this conversation is on its
    // way.
    input.tailCardsLead = s.preparedRounds().isEmpty() && !m_screen.sync().pendingHere().isEmpty();
    m_timeline->setContent(input);
    // Whether the follow button is suppressed depends on the latest job alone.
    m_timeline->setFollowButtonSuppressed(conversationlayout::followSuppressed(s.latestJob()));
}

/*
 * Wires the conversation screen's foot. It creates the bottom bar and the composer bar, hands the
 * composer to the bar, and routes the composer's signals to the screen's sending, actions and
 * state. There are two redraw paths. redrawBottomBar picks the notice, the reopen row or the
 * composer from the archive and desktop rules, and redrawComposer rebuilds the composer's inputs
 * from the state, the workspace and the stored running-send choice. Callbacks capture a QPointer
 * to this part, so they do nothing once it is gone.
 */
#include "conversation/ConversationComposer.h"

#include "compose/core/RunningSend.h"
#include "conversation/ConversationBottomBar.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationBottomBarRules.h"
#include "conversation/core/ConversationLayoutRules.h"
#include "conversation/core/ConversationMemories.h"
#include "platform/Defaults.h"
#include "timeline/ConversationComposerBar.h"
#include "workspace/Workspace.h"

#include <QPointer>

ConversationComposer::ConversationComposer(ConversationView &screen) : m_screen(screen)
{
    QPointer<ConversationComposer> self(this);
    ConversationScreenState &state = screen.state();
    // Made as a child of the screen, which therefore deletes it; the reopen callback checks self
    // before calling reopen.
    m_bottom = new ConversationBottomBar(
        [self] {
            if (self)
                self->reopen();
        },
        &screen);
    ConversationComposerBar::Inputs inputs;
    inputs.host = state.host();
    inputs.account = state.session().accountId;
    inputs.session = state.session().id;
    ConversationComposerBar::Operations composerOperations;
    composerOperations.controls = screen.operations().controls;
    // The model controls show the lists the application keeps.
    if (composerOperations.controls)
        composerOperations.controls->lists = &screen.memories().modelLists;
    // The accounts are read from the workspace, through the handle captured here, each time the
    // composer asks.
    composerOperations.accounts = [workspace = screen.sync().workspaceHeld()] {
        return workspace->accounts();
    };
    m_composer = new ConversationComposerBar(
        state.composerStore(), screen.memories().chainBars, inputs,
        [self] { return self && self->m_screen.sending().canSend(); }, std::move(composerOperations));
    m_composer->setObjectName(QStringLiteral("conversationComposerBar"));
    // Sends go from the composer straight to the screen's sending.
    ConversationSending &sending = screen.sending();
    // Each connection uses this part as its context, so these lambdas stop being called once it is
    // destroyed.
    connect(m_composer, &ConversationComposerBar::submitRequested, this,
            [&sending] { sending.send(std::nullopt); });
    connect(m_composer, &ConversationComposerBar::queueRequested, this,
            [&sending] { sending.sendIntoRunningRound(QStringLiteral("queue")); });
    connect(m_composer, &ConversationComposerBar::interjectRequested, this,
            [&sending] { sending.sendIntoRunningRound(QStringLiteral("interject")); });
    // Stop applies to whichever job is latest when pressed; with no job, nothing happens.
    connect(m_composer, &ConversationComposerBar::stopRequested, this, [&sending, &state] {
        if (const auto job = state.latestJob())
            sending.stop(*job);
    });
    ConversationActions &actions = screen.actions();
    // Focusing the composer calls preconnect on the client ahead of any send.
    connect(m_composer, &ConversationComposerBar::composerFocused, this,
            [&state] { state.client().preconnect(); });
    connect(
        m_composer, &ConversationComposerBar::seamlessHandoffRequested, this,
        [&actions](const QString &accountId) { (void)actions.runSeamlessHandoff(accountId, std::nullopt); });
    connect(m_composer, &ConversationComposerBar::handoffRequested, this, [&state] {
        // The turn limit is reset before the handoff view is shown, so a limit chosen earlier does
        // not carry over.
        state.setHandoffUpToTurnId(std::nullopt);
        state.setShowsHandoff(true);
    });
    connect(m_composer, &ConversationComposerBar::accountsRequested, this, [&state] {
        if (state.inputs().onAccounts)
            state.inputs().onAccounts();
    });
    // The bar takes ownership and deletes any composer it later replaces.
    m_bottom->setComposer(m_composer);
}

void ConversationComposer::connectTo(const ConversationSources &sources)
{
    using enum ConversationSource;
    // The bar listens to fewer sources than the composer, so drafts, models, permissions and the
    // like do not redraw it.
    sources.redrawOn(this, {inputs, editor, disconnected}, [this] { redrawBottomBar(); });
    sources.redrawOn(this,
                     {inputs, transcript, job, editor, operations, disconnected, handingOff, pending, draft,
                      model, permissions, info},
                     [this] { redrawComposer(); });
}

void ConversationComposer::redraw()
{
    redrawBottomBar();
    redrawComposer();
}

void ConversationComposer::redrawBottomBar()
{
    const ConversationScreenState &s = m_screen.state();
    const bool desktop = conversationlayout::desktopConversation(s.session(), s.editor());
    const bool live = conversationlayout::liveDesktop(s.editor(), s.disconnected());
    // setContent returns early when the content and the session are unchanged, so repeated redraws
    // here cost little.
    m_bottom->setContent(bottombar::content(s.archived(), s.session(), desktop, live), s.session());
}

void ConversationComposer::redrawComposer()
{
    const ConversationScreenState &s = m_screen.state();
    const bool desktop = conversationlayout::desktopConversation(s.session(), s.editor());
    const bool live = conversationlayout::liveDesktop(s.editor(), s.disconnected());
    const ConversationWorkspace &workspace = m_screen.sync().workspace();
    const std::optional<Account> account = workspace.account();
    const QString engine = s.session().effectiveEngine(account ? &*account : nullptr);
    const QString agent = m_screen.agentName();

    // Starts from the composer's current inputs, so any field not assigned below keeps its value.
    ConversationComposerBar::Inputs inputs = m_composer->inputs();
    inputs.host = s.host();
    inputs.account = s.session().accountId;
    inputs.session = s.session().id;
    inputs.editor = s.editor().has_value();
    inputs.desktopEditor = s.editor() && s.editor()->isDesktop();
    inputs.editorModel = conversationlayout::editorModel(s.transcript());
    inputs.engine = engine;
    // Always false here; the archived state goes into the bottom bar's content rule instead.
    inputs.archived = false;
    inputs.desktopConversation = desktop;
    inputs.liveDesktop = live;
    inputs.busy = s.busy();
    inputs.running = bottombar::running(s.editor(), s.latestJob());
    inputs.stopping = bottombar::stopping(s.stoppingJobID(), s.latestJob());
    inputs.steerable = bottombar::steerable(s.latestJob());
    // Read from stored settings on every redraw, so a changed preference shows at the next redraw.
    const RunningSend runningSend = runningsend::stored();
    inputs.waits = runningSend == RunningSend::wait;

    bottombar::PlaceholderInputs placeholder;
    placeholder.disconnected = s.disconnected();
    placeholder.latestJob = s.latestJob();
    placeholder.sendsIntoRun = m_screen.sending().sendsIntoRun();
    placeholder.runningSend = runningSend;
    placeholder.editor = s.editor();
    placeholder.permissionMode = workspace.composerPermissionMode(engine, account);
    placeholder.agentName = agent;
    inputs.placeholder = bottombar::placeholder(placeholder);
    // The workspace's block is asked for only when the rule calls for it; otherwise there is none.
    inputs.blocked =
        bottombar::asksBlock(s.editor(), desktop) ? workspace.composerBlock(engine) : std::nullopt;
    inputs.offersAccounts = bool(s.inputs().onAccounts);
    inputs.handoffChain = s.transcript() ? s.transcript()->handoffChain : std::nullopt;
    inputs.handoffSource = agent;
    // Reset first, so a finished handoff clears the indicator.
    inputs.handingOff.reset();
    if (const std::optional<ConversationHandingOff> &handingOff = s.handingOff())
        inputs.handingOff = ConversationComposerBar::Inputs::HandingOff{
            handingOff->target,
            handingOff->phase == ConversationHandingOff::Phase::waiting ? HandoffPhase::waiting
                                                                        : HandoffPhase::exporting,
            handingOff->startedAt, handingOff->longConversation};
    m_composer->setInputs(std::move(inputs));
}

void ConversationComposer::reopen()
{
    // Once the warning was read it is not shown again.
    if (Defaults::shared().boolean(QStringLiteral("desktop.reopenWarningShown")).value_or(false))
        m_screen.actions().performReopen();
    else
        m_screen.state().setShowingReopenWarning(true);
}

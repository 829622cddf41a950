/*
 * Connects a part's redraw to the Qt signal that reports each kind of state change. Most sources
 * are signals of the screen state or of objects it holds. The pending, model, permissions, focus
 * and info sources come from the sync, composer memory, focus state and workspace given at
 * construction, and focusMode and readingSize watch Defaults changes filtered by key. Each
 * connection uses the receiver as its context, so it ends when the receiver is destroyed, and each
 * redraw first checks the shared held flag.
 */
#include "conversation/ConversationSources.h"

#include "compose/core/ConversationComposerStore.h"
#include "conversation/core/ConversationScreenState.h"
#include "conversation/core/ConversationSync.h"
#include "conversation/core/ConversationWorkspace.h"
#include "platform/Defaults.h"
#include "rounds/core/ConversationStreamingState.h"
#include "ui-kit/Typography.h"
#include "workspace/ComposerMemory.h"
#include "workspace/FocusState.h"
#include "workspace/HostSyncFeedback.h"

namespace {
// The timeline reads the same key for its row sizes, so a change under it redraws readingSize
// subscribers.
const QString conversationSourcesScaleKey = QStringLiteral("reading.fontScale");
} // namespace

ConversationSources::ConversationSources(ConversationScreenState &state, ConversationSync &sync,
                                         const ComposerMemory &memory, const FocusState &focus,
                                         const ConversationWorkspace &workspace, const bool *held)
    : m_state(state), m_sync(sync), m_memory(memory), m_focus(focus), m_workspace(workspace), m_held(held)
{}

void ConversationSources::redrawOn(QObject *receiver, std::initializer_list<ConversationSource> sources,
                                   const std::function<void()> &redraw) const
{
    // Each source is connected on its own, so a part that subscribes to several sources redraws
    // once for each signal that fires.
    for (ConversationSource source : sources)
        redrawOn(receiver, source, redraw);
}

void ConversationSources::redrawOn(QObject *receiver, ConversationSource source,
                                   const std::function<void()> &given) const
{
    // A held redraw is dropped: whoever holds them redraws every part after.
    const std::function<void()> redraw = [given, held = m_held] {
        if (!held || !*held)
            given();
    };
    using enum ConversationSource;
    ConversationScreenState &s = m_state;
    // The wrapped redraw is copied into each connection, so the function passed in need not
    // outlive this call; with the receiver as context, the connection ends when the receiver is
    // destroyed.
    auto on = [receiver, &redraw](const auto *sender, auto signal) {
        QObject::connect(sender, signal, receiver, [redraw] { redraw(); });
    };
    switch (source) {
    case inputs:
        return on(&s, &ConversationScreenState::inputsChanged);
    case scene:
        return on(&s, &ConversationScreenState::sceneActiveChanged);
    case transcript:
        return on(&s, &ConversationScreenState::transcriptChanged);
    case job:
        return on(&s, &ConversationScreenState::jobChanged);
    case editor:
        return on(&s, &ConversationScreenState::editorChanged);
    case queue:
        return on(&s, &ConversationScreenState::queueChanged);
    case queueTray:
        return on(&s, &ConversationScreenState::queueTrayChanged);
    case operations:
        return on(&s, &ConversationScreenState::operationsChanged);
    case acknowledging:
        return on(&s, &ConversationScreenState::acknowledgingChanged);
    case sheets:
        return on(&s, &ConversationScreenState::sheetsChanged);
    case handingOff:
        return on(&s, &ConversationScreenState::handingOffChanged);
    case reading:
        return on(&s, &ConversationScreenState::readingChanged);
    case connection:
        return on(&s, &ConversationScreenState::connectionChanged);
    case disconnected:
        return on(&s, &ConversationScreenState::disconnectedChanged);
    case syncMessage:
        return on(&s.syncFeedback(), &HostSyncFeedback::messageChanged);
    case actionError:
        return on(&s.composerStore(), &ConversationComposerStore::actionErrorChanged);
    // The draft source is two connections, the composer's text and its attachments, and either one
    // redraws.
    case draft:
        on(&s.composerStore(), &ConversationComposerStore::draftChanged);
        return on(&s.composerStore(), &ConversationComposerStore::attachmentsChanged);
    case streamedText:
        // This follows the paced text shown on screen, so it fires as the pacer advances rather
        // than as text arrives.
        return on(&s.streamingState().pacer(), &StreamingTextPacer::displayedTextChanged);
    case streamHealth:
        return on(&s.streamingState(), &ConversationStreamingState::healthChanged);
    case pending:
        // Only the prompts of this conversation: another screen's sends do
        // not redraw this one.
        return on(&m_sync, &ConversationSync::pendingChanged);
    case model:
        return on(&m_memory, &ComposerMemory::modelSelectionsChanged);
    case permissions:
        return on(&m_memory, &ComposerMemory::permissionModesChanged);
    case focus:
        return on(&m_focus, &FocusState::focusChanged);
    case info:
        return on(&m_workspace, &ConversationWorkspace::infoChanged);
    case focusMode:
        // Defaults reports every key through one signal; only a change to reading.focus redraws.
        QObject::connect(&Defaults::shared(), &Defaults::changed, receiver, [redraw](const QString &key) {
            if (key == u"reading.focus")
                redraw();
        });
        return;
    case readingSize:
        QObject::connect(&Defaults::shared(), &Defaults::changed, receiver, [redraw](const QString &key) {
            // Either the reading scale key or the text size key redraws, since both feed the
            // reading size.
            if (key == conversationSourcesScaleKey || key == readingsize::storageKey)
                redraw();
        });
        return;
    }
}

#include "conversation/ConversationSources.h"

#include "conversation/core/ThreadComposerStore.h"
#include "conversation/core/ThreadScreenState.h"
#include "conversation/core/ThreadSync.h"
#include "platform/Defaults.h"
#include "thread/core/ThreadStreamingState.h"
#include "ui-kit/Typography.h"
#include "workspace/ComposerMemory.h"
#include "workspace/FocusState.h"
#include "workspace/HostSyncFeedback.h"

namespace {
const QString conversationSourcesScaleKey = QStringLiteral("reading.fontScale");
} // namespace

ConversationSources::ConversationSources(ThreadScreenState &state, ThreadSync &sync,
                                         const ComposerMemory &memory, const FocusState &focus,
                                         Defaults &defaults, Watch info)
    : m_state(state), m_sync(sync), m_memory(memory), m_focus(focus), m_defaults(defaults),
      m_info(std::move(info))
{
}

void ConversationSources::redrawOn(QObject *receiver, std::initializer_list<ConversationSource> sources,
                                   const std::function<void()> &redraw) const
{
    for (ConversationSource source : sources)
        redrawOn(receiver, source, redraw);
}

void ConversationSources::redrawOn(QObject *receiver, ConversationSource source,
                                   const std::function<void()> &redraw) const
{
    using enum ConversationSource;
    ThreadScreenState &s = m_state;
    auto on = [receiver, &redraw](const auto *sender, auto signal) {
        QObject::connect(sender, signal, receiver, [redraw] { redraw(); });
    };
    switch (source) {
    case inputs:
        return on(&s, &ThreadScreenState::inputsChanged);
    case scene:
        return on(&s, &ThreadScreenState::sceneActiveChanged);
    case transcript:
        return on(&s, &ThreadScreenState::transcriptChanged);
    case job:
        return on(&s, &ThreadScreenState::jobChanged);
    case editor:
        return on(&s, &ThreadScreenState::editorChanged);
    case queue:
        return on(&s, &ThreadScreenState::queueChanged);
    case queueTray:
        return on(&s, &ThreadScreenState::queueTrayChanged);
    case operations:
        return on(&s, &ThreadScreenState::operationsChanged);
    case acknowledging:
        return on(&s, &ThreadScreenState::acknowledgingChanged);
    case sheets:
        return on(&s, &ThreadScreenState::sheetsChanged);
    case handingOff:
        return on(&s, &ThreadScreenState::handingOffChanged);
    case reading:
        return on(&s, &ThreadScreenState::readingChanged);
    case connection:
        return on(&s, &ThreadScreenState::connectionChanged);
    case disconnected:
        return on(&s, &ThreadScreenState::disconnectedChanged);
    case syncMessage:
        return on(&s.syncFeedback(), &HostSyncFeedback::messageChanged);
    case actionError:
        return on(&s.composerStore(), &ThreadComposerStore::actionErrorChanged);
    case draft:
        on(&s.composerStore(), &ThreadComposerStore::draftChanged);
        return on(&s.composerStore(), &ThreadComposerStore::attachmentsChanged);
    case streamedText:
        return on(&s.streamingState().pacer(), &StreamingTextPacer::displayedTextChanged);
    case streamHealth:
        return on(&s.streamingState(), &ThreadStreamingState::healthChanged);
    case pending:
        // Only the prompts of this conversation: another screen's sends do
        // not redraw this one.
        return on(&m_sync, &ThreadSync::pendingChanged);
    case model:
        return on(&m_memory, &ComposerMemory::modelSelectionsChanged);
    case permissions:
        return on(&m_memory, &ComposerMemory::permissionModesChanged);
    case focus:
        return on(&m_focus, &FocusState::focusChanged);
    case info:
        if (m_info)
            m_info(receiver, [redraw] { redraw(); });
        return;
    case focusMode:
        QObject::connect(&m_defaults, &Defaults::changed, receiver, [redraw](const QString &key) {
            if (key == u"reading.focus")
                redraw();
        });
        return;
    case readingSize:
        QObject::connect(&m_defaults, &Defaults::changed, receiver, [redraw](const QString &key) {
            if (key == conversationSourcesScaleKey || key == readingsize::storageKey)
                redraw();
        });
        return;
    }
}

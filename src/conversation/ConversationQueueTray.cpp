/*
 * Keeps the queue tray in the composer in step with the screen state. redraw asks
 * conversationqueue::trayState for a tray state, and when there is none it detaches and forgets
 * any existing tray. An existing tray only receives the new state. The first non-empty state
 * creates the tray, with bindings to the screen's folding flags and callbacks into the screen's
 * actions, and hands it to the composer.
 */
#include "conversation/ConversationQueueTray.h"

#include "compose/QueueTray.h"
#include "conversation/ConversationView.h"
#include "conversation/core/ConversationCardRules.h"
#include "timeline/ConversationComposerBar.h"

ConversationQueueTray::ConversationQueueTray(ConversationView &screen, ConversationComposerBar &composer)
    : m_screen(screen), m_composer(composer)
{
}

void ConversationQueueTray::connectTo(const ConversationSources &sources)
{
    using enum ConversationSource;
    sources.redrawOn(this, {inputs, job, queue, queueTray, info}, [this] { redraw(); });
}

void ConversationQueueTray::redraw()
{
    const ConversationScreenState &s = m_screen.state();
    const std::optional<QueueTray::State> tray = conversationqueue::trayState(
        s.queued(), s.latestJob(), m_screen.actions().canSendNow(), s.queueBusy(), s.sendingNowID());
    // m_tray is a QPointer, so a tray deleted elsewhere reads as null and is created again from
    // the next non-empty state.
    if (!tray) {
        if (m_tray) {
            m_composer.setTray(nullptr);
            m_tray = nullptr;
        }
        return;
    }
    if (m_tray) {
        // Updating in place keeps the tray's widget and bindings, and its folding flags live in
        // the screen state.
        m_tray->setState(*tray);
        return;
    }
    QPointer<ConversationQueueTray> self(this);
    // The bindings read and write the collapsed and show-all flags in the screen state rather than
    // in the tray, so a newly created tray starts with the reader's choice. Once this part is
    // gone, both read false and writes are dropped.
    Binding<bool> collapsed{[self] { return self && self->m_screen.state().queueCollapsed(); },
                            [self](bool value) {
                                if (self)
                                    self->m_screen.state().setQueueCollapsed(value);
                            }};
    Binding<bool> showsAll{[self] { return self && self->m_screen.state().queueShowsAll(); },
                           [self](bool value) {
                               if (self)
                                   self->m_screen.state().setQueueShowsAll(value);
                           }};
    QueueTray::Actions actions;
    actions.sendNow = [self](const QueuedMessage &item) {
        if (self)
            self->m_screen.actions().requestSendNow(item);
    };
    actions.edit = [self](const QueuedMessage &item) {
        if (self)
            self->m_screen.actions().takeBackQueued(item);
    };
    actions.remove = [self](const QueuedMessage &item) {
        if (self)
            self->m_screen.actions().removeQueued(item);
    };
    actions.resume = [self] {
        if (self)
            self->m_screen.actions().resumeQueue();
    };
    // The tray starts from the computed state and is then given to the composer to place.
    m_tray = new QueueTray(*tray, std::move(collapsed), std::move(showsAll), std::move(actions));
    m_tray->setObjectName(QStringLiteral("queueTray"));
    m_composer.setTray(m_tray);
}

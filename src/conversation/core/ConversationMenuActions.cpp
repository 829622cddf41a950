/*
 * Builds the options menu's input from the screen state, the workspace and the focus port, and
 * runs the menu's focus-inbox marks as tracked operations. The menu input, the resolve check and
 * the follow toggle all start from focusItem, which finds this conversation's inbox entry. Both
 * marks run through runFocus, which turns success into selection feedback and an unrecoverable
 * failure into the screen's action error.
 */
#include "conversation/core/ConversationMenuActions.h"

#include "conversation/core/ConversationFocusPort.h"
#include "conversation/core/ConversationLibraryPort.h"

#include "conversation/core/ConversationSync.h"
#include "conversation/core/detail/ConversationOperations.h"
#include "feedback/FriendlyError.h"
#include "library/core/BatchSelection.h"
#include "outbox/HapticOperation.h"
#include "rounds/core/ConversationScrollController.h"

#include <QPointer>

ConversationMenuActions::ConversationMenuActions(ConversationSync &sync,
                                                 std::shared_ptr<ConversationFocusPort> focus,
                                                 std::shared_ptr<ConversationLibraryPort> library,
                                                 ConversationOperations &operations, QObject *parent)
    : QObject(parent), m_sync(sync), m_focus(std::move(focus)), m_library(std::move(library)),
      m_operations(operations)
{}

std::optional<FocusInboxItem> ConversationMenuActions::focusItem() const
{
    const Conversation &session = m_sync.state().session();
    // An item matches only when both the session id and the account id agree, and the first match
    // wins.
    for (const FocusInboxItem &item : m_focus->items())
        if (item.session.id == session.id && item.accountId == session.accountId)
            return item;
    return std::nullopt;
}

bool ConversationMenuActions::canResolveHere() const
{
    return conversationmenu::canResolveHere(focusItem(), m_sync.state().latestJob());
}

conversationmenu::MenuInput ConversationMenuActions::menuInput() const
{
    const ConversationScreenState &s = m_sync.state();
    conversationmenu::MenuInput in;
    in.archived = s.archived();
    in.deleted = s.session().recoverUntil.has_value();
    in.hasFocusInbox = m_focus->hasFocusInbox();
    // Handoff needs at least one target listed for this conversation's own account.
    in.hasHandoffTargets = !m_sync.workspace().handoffTargets(s.session().accountId).isEmpty();
    // chainMode stays false unless a loaded transcript has a handoff chain in chain mode.
    in.chainMode = s.transcript() && s.transcript()->handoffChain && s.transcript()->handoffChain->chainMode;
    in.cwd = s.session().cwd;
    in.canManageSessions = bool(s.inputs().onManageSessions);
    in.following = s.scrollController().follow();
    in.controlURL = s.editor() ? s.editor()->controlURL() : std::nullopt;
    in.hasTranscript = s.transcript().has_value();
    in.focusItem = focusItem();
    in.canResolveHere = canResolveHere();
    return in;
}

void ConversationMenuActions::setFocus(std::function<QCoro::Task<>()> operation)
{
    // The task is tracked through the screen's operations rather than awaited here.
    m_operations.track(runFocus(std::move(operation), conversationactions::feedback(false)));
}

QCoro::Task<> ConversationMenuActions::runFocus(std::function<QCoro::Task<>()> operation,
                                          std::shared_ptr<HapticOperation> feedback)
{
    QPointer<ConversationMenuActions> self(this);
    // The failure is kept and handled after the await, once the object is known to still exist.
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    // If the actions object was destroyed during the await, neither feedback nor error is given.
    if (!self)
        co_return;
    if (!failure) {
        feedback->finish(HapticKind::selection);
    } else if (!FriendlyError::isRecoverable(failure)) {
        conversationactions::setActionError(m_sync.state(), FriendlyError::message(failure));
        feedback->fail(failure);
    }
}

void ConversationMenuActions::toggleFocusFollowed()
{
    const std::optional<FocusInboxItem> item = focusItem();
    // With no inbox item the conversation counts as not followed, so the toggle marks it followed.
    const bool followed = item && item->followed;
    // The session is copied into the closure, so the mark uses the conversation as it was when the
    // item was tapped.
    const Conversation session = m_sync.state().session();
    setFocus([focus = m_focus, followed, session]() {
        return focus->mark(QStringLiteral("follow"), !followed, session);
    });
}

void ConversationMenuActions::setFocusResolved(bool resolved)
{
    const Conversation session = m_sync.state().session();
    setFocus([focus = m_focus, resolved, session]() {
        return focus->mark(QStringLiteral("resolve"), resolved, session);
    });
}

BatchSessionScope ConversationMenuActions::manageScope() const
{
    return m_library->batchScope(m_sync.state().session().id);
}

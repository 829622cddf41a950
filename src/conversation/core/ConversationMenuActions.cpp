#include "conversation/core/ConversationMenuActions.h"

#include "conversation/core/BatchSelection.h"
#include "conversation/core/ConversationSync.h"
#include "conversation/core/detail/ConversationOperations.h"
#include "feedback/FriendlyError.h"
#include "outbox/HapticOperation.h"
#include "rounds/core/ConversationScrollController.h"

#include <QPointer>

ConversationMenuActions::ConversationMenuActions(ConversationSync &sync, Context context, ConversationOperations &operations,
                                     QObject *parent)
    : QObject(parent), m_sync(sync), m_context(std::move(context)), m_operations(operations)
{}

std::optional<FocusInboxItem> ConversationMenuActions::focusItem() const
{
    const Conversation &session = m_sync.state().session();
    for (const FocusInboxItem &item : m_context.focusItems())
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
    in.supportsUnionFocus = m_context.supportsUnionFocus();
    in.hasHandoffTargets = !m_context.handoffTargets(s.session().accountId).isEmpty();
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
    m_operations.track(runFocus(std::move(operation), conversationactions::feedback(false)));
}

QCoro::Task<> ConversationMenuActions::runFocus(std::function<QCoro::Task<>()> operation,
                                          std::shared_ptr<HapticOperation> feedback)
{
    QPointer<ConversationMenuActions> self(this);
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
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
    const bool followed = item && item->followed;
    auto mark = m_context.markFocus;
    const Conversation session = m_sync.state().session();
    setFocus([mark, followed, session]() { return mark(QStringLiteral("follow"), !followed, session); });
}

void ConversationMenuActions::setFocusResolved(bool resolved)
{
    auto mark = m_context.markFocus;
    const Conversation session = m_sync.state().session();
    setFocus([mark, resolved, session]() { return mark(QStringLiteral("resolve"), resolved, session); });
}

BatchSessionScope ConversationMenuActions::manageScope() const
{
    return m_context.batchScope(m_sync.state().session().id);
}

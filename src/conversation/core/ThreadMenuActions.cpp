/*
 * Builds the options menu's input from the screen state and the injected context. Runs focus-inbox
 * marks (follow, resolve) as tracked tasks whose outcome becomes haptic feedback or an action
 * error. The focus item for the shown session is looked up again from context.focusItems on every
 * call.
 */
#include "conversation/core/ThreadMenuActions.h"

#include "conversation/core/BatchSelection.h"
#include "conversation/core/ThreadSync.h"
#include "conversation/core/detail/ThreadOperations.h"
#include "feedback/FriendlyError.h"
#include "outbox/HapticOperation.h"
#include "thread/core/ThreadScrollController.h"

#include <QPointer>

ThreadMenuActions::ThreadMenuActions(ThreadSync &sync, Context context, ThreadOperations &operations,
                                     QObject *parent)
    : QObject(parent), m_sync(sync), m_context(std::move(context)), m_operations(operations)
{}

std::optional<UnionFocusItem> ThreadMenuActions::focusItem() const
{
    // A match needs both session id and account id, so the same id under another account is not
    // taken. The first match wins, and no match gives nullopt.
    const Conversation &session = m_sync.state().session();
    for (const UnionFocusItem &item : m_context.focusItems())
        if (item.session.id == session.id && item.accountId == session.accountId)
            return item;
    return std::nullopt;
}

bool ThreadMenuActions::canResolveHere() const
{
    return threadmenu::canResolveHere(focusItem(), m_sync.state().latestJob());
}

threadmenu::MenuInput ThreadMenuActions::menuInput() const
{
    const ThreadScreenState &s = m_sync.state();
    threadmenu::MenuInput in;
    in.archived = s.archived();
    // A session counts as deleted while it has a recovery deadline.
    in.deleted = s.session().recoverUntil.has_value();
    in.supportsUnionFocus = m_context.supportsUnionFocus();
    // The session's own account is passed as the one to exclude.
    in.hasHandoffTargets = !m_context.handoffTargets(s.session().accountId).isEmpty();
    // True only when a transcript exists, it has a union chain, and that chain has union mode on.
    in.unionMode = s.transcript() && s.transcript()->unionChain && s.transcript()->unionChain->unionMode;
    in.cwd = s.session().cwd;
    in.canManageSessions = bool(s.inputs().onManageSessions);
    in.following = s.scrollController().follow();
    in.controlURL = s.editor() ? s.editor()->controlURL() : std::nullopt;
    in.hasTranscript = s.transcript().has_value();
    in.focusItem = focusItem();
    in.canResolveHere = canResolveHere();
    return in;
}

void ThreadMenuActions::setFocus(std::function<QCoro::Task<>()> operation)
{
    // The task is given to m_operations to track instead of being awaited here.
    m_operations.track(runFocus(std::move(operation), threadactions::feedback(false)));
}

QCoro::Task<> ThreadMenuActions::runFocus(std::function<QCoro::Task<>()> operation,
                                          std::shared_ptr<HapticOperation> feedback)
{
    QPointer<ThreadMenuActions> self(this);
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Success gives a selection haptic. Recoverable failures are dropped with no message and no
    // failure haptic.
    if (!failure) {
        feedback->finish(HapticKind::selection);
    } else if (!FriendlyError::isRecoverable(failure)) {
        threadactions::setActionError(m_sync.state(), FriendlyError::message(failure));
        feedback->fail(failure);
    }
}

void ThreadMenuActions::toggleFocusFollowed()
{
    const std::optional<UnionFocusItem> item = focusItem();
    // With no focus item the session counts as not followed, so the toggle marks it followed.
    const bool followed = item && item->followed;
    auto mark = m_context.markFocus;
    // The callback and a copy of the session are captured, so the mark targets the session shown
    // when the menu was used.
    const Conversation session = m_sync.state().session();
    setFocus([mark, followed, session]() { return mark(QStringLiteral("follow"), !followed, session); });
}

void ThreadMenuActions::setFocusResolved(bool resolved)
{
    auto mark = m_context.markFocus;
    const Conversation session = m_sync.state().session();
    setFocus([mark, resolved, session]() { return mark(QStringLiteral("resolve"), resolved, session); });
}

BatchSessionScope ThreadMenuActions::manageScope() const
{
    return m_context.batchScope(m_sync.state().session().id);
}

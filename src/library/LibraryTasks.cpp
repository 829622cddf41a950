/*
 * Runs the library screen's host calls as coroutines that are started and not kept. Each public
 * method hands a static coroutine a QPointer to this object instead of `this`, so after every
 * await the coroutine can see that the object has been destroyed and stop without touching it. The
 * library is read once, also through a QPointer, and if it is gone nothing is awaited. Results
 * reach the error line: success clears it, and a failure sets a message unless FriendlyError calls
 * it recoverable. The refresh and the switch each keep a busy flag, set before their coroutine
 * starts and cleared by it only if the object still exists.
 */
#include "library/LibraryTasks.h"

#include "feedback/FriendlyError.h"
#include "library/core/ConversationLibrary.h"
#include "outbox/HapticOperation.h"
#include "workspace/Workspace.h"

LibraryTasks::LibraryTasks(ConversationLibrary &library, ErrorLine setError, QObject *parent)
    : QObject(parent), m_library(&library), m_setError(std::move(setError))
{}

void LibraryTasks::sync()
{
    syncing(QPointer<LibraryTasks>(this));
}

void LibraryTasks::pin(bool pinned, PinKind kind, QString key, SavedHost host)
{
    pinning(QPointer<LibraryTasks>(this), pinned, kind, std::move(key), std::move(host));
}

void LibraryTasks::refreshAccounts()
{
    // A second call during a refresh returns before anything is emitted, so only one refresh runs
    // and the flag turns true once.
    if (m_refreshingAccounts)
        return;
    m_refreshingAccounts = true;
    emit refreshingAccountsChanged();
    refreshing(QPointer<LibraryTasks>(this));
}

void LibraryTasks::switchConnection(SavedHost host)
{
    if (m_switching)
        return;
    // Unlike the refresh, no signal tells of this flag changing; only the coroutine clears it.
    m_switching = true;
    switching(QPointer<LibraryTasks>(this), std::move(host));
}

void LibraryTasks::compareBackup()
{
    comparing(QPointer<LibraryTasks>(this));
}

QCoro::Task<> LibraryTasks::syncing(QPointer<LibraryTasks> tasks)
{
    const QPointer<ConversationLibrary> library = tasks ? tasks->m_library : nullptr;
    if (!library)
        co_return;
    co_await library->workspace().sync(false);
}

QCoro::Task<> LibraryTasks::pinning(QPointer<LibraryTasks> tasks, bool pinned, PinKind kind, QString key,
                                    SavedHost host)
{
    const QPointer<ConversationLibrary> library = tasks ? tasks->m_library : nullptr;
    if (!library)
        co_return;
    // Made before the call so it spans the whole await; neither finish nor fail is called on it
    // when the failure is recoverable or the object is gone.
    const HapticOperation operation;
    try {
        co_await library->setPinned(pinned, kind, key, host);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A recoverable failure leaves the error line as it was, and a destroyed object cannot be
        // told, so both end without reporting.
        if (FriendlyError::isRecoverable(error) || !tasks)
            co_return;
        tasks->m_setError(FriendlyError::message(error));
        operation.fail(error);
        co_return;
    }
    if (!tasks)
        co_return;
    tasks->m_setError(std::nullopt);
    operation.finish(HapticKind::action);
}

QCoro::Task<> LibraryTasks::refreshing(QPointer<LibraryTasks> tasks)
{
    const QPointer<ConversationLibrary> library = tasks ? tasks->m_library : nullptr;
    if (!library)
        co_return;
    // The exception is kept, not handled inside the catch, so that the flag reset and the signals
    // below run on both paths.
    std::exception_ptr failure;
    try {
        co_await library->workspace().refreshInfo();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!tasks)
        co_return;
    // Success clears the line, an unrecoverable failure shows its message, and a recoverable one
    // leaves the line untouched; in all three cases the flag is reset and both signals fire.
    if (!failure)
        tasks->m_setError(std::nullopt);
    else if (!FriendlyError::isRecoverable(failure))
        tasks->m_setError(FriendlyError::message(failure));
    tasks->m_refreshingAccounts = false;
    emit tasks->refreshingAccountsChanged();
    emit tasks->accountsRefreshed();
}

QCoro::Task<> LibraryTasks::switching(QPointer<LibraryTasks> tasks, SavedHost host)
{
    const QPointer<ConversationLibrary> library = tasks ? tasks->m_library : nullptr;
    if (!library)
        co_return;
    std::optional<QString> failure;
    try {
        co_await library->workspace().select(host);
    } catch (...) {
        failure = failureDescription(std::current_exception());
    }
    if (!tasks)
        co_return;
    // The flag is cleared before reporting, so a handler of connectionSwitched can start another
    // switch.
    tasks->m_switching = false;
    // The text from failureDescription goes to the line unchanged; with no failure the line is
    // cleared.
    tasks->m_setError(failure);
    if (!failure)
        emit tasks->connectionSwitched();
}

QCoro::Task<> LibraryTasks::comparing(QPointer<LibraryTasks> tasks)
{
    const QPointer<ConversationLibrary> library = tasks ? tasks->m_library : nullptr;
    if (!library)
        co_return;
    co_await library->workspace().compareBackup();
}

#include "library/LibraryTasks.h"

#include "feedback/FriendlyError.h"
#include "outbox/HapticOperation.h"

LibraryTasks::LibraryTasks(Operations operations, QObject *parent)
    : QObject(parent), m_operations(std::move(operations))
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
    m_switching = true;
    switching(QPointer<LibraryTasks>(this), std::move(host));
}

void LibraryTasks::compareBackup()
{
    comparing(QPointer<LibraryTasks>(this));
}

QCoro::Task<> LibraryTasks::syncing(QPointer<LibraryTasks> tasks)
{
    if (!tasks)
        co_return;
    co_await tasks->m_operations.sync();
}

QCoro::Task<> LibraryTasks::pinning(QPointer<LibraryTasks> tasks, bool pinned, PinKind kind, QString key,
                                    SavedHost host)
{
    if (!tasks)
        co_return;
    const HapticOperation operation;
    try {
        co_await tasks->m_operations.setPinned(pinned, kind, key, host);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (FriendlyError::isRecoverable(error) || !tasks)
            co_return;
        tasks->m_operations.setError(FriendlyError::message(error));
        operation.fail(error);
        co_return;
    }
    if (!tasks)
        co_return;
    tasks->m_operations.setError(std::nullopt);
    operation.finish(HapticKind::action);
}

QCoro::Task<> LibraryTasks::refreshing(QPointer<LibraryTasks> tasks)
{
    if (!tasks)
        co_return;
    std::exception_ptr failure;
    try {
        co_await tasks->m_operations.refreshInfo();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!tasks)
        co_return;
    if (!failure)
        tasks->m_operations.setError(std::nullopt);
    else if (!FriendlyError::isRecoverable(failure))
        tasks->m_operations.setError(FriendlyError::message(failure));
    tasks->m_refreshingAccounts = false;
    emit tasks->refreshingAccountsChanged();
    emit tasks->accountsRefreshed();
}

QCoro::Task<> LibraryTasks::switching(QPointer<LibraryTasks> tasks, SavedHost host)
{
    if (!tasks)
        co_return;
    std::optional<QString> failure;
    try {
        co_await tasks->m_operations.select(host);
    } catch (...) {
        failure = failureDescription(std::current_exception());
    }
    if (!tasks)
        co_return;
    tasks->m_switching = false;
    tasks->m_operations.setError(failure);
    if (!failure)
        emit tasks->connectionSwitched();
}

QCoro::Task<> LibraryTasks::comparing(QPointer<LibraryTasks> tasks)
{
    if (!tasks)
        co_return;
    co_await tasks->m_operations.compareBackup();
}

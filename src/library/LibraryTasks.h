#pragma once

#include "model/LibrarySettings.h"
#include "model/SavedHost.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// The library screen's own calls to the host: a sync of the session lists,
// a pin, a refresh of the accounts, a switch of connection and a new
// comparison of the backup. Each checks that the screen is still there
// before it starts and before it tells its result; a failure the user
// should read goes to the screen's error line.
class LibraryTasks final : public QObject
{
    Q_OBJECT
public:
    struct Operations
    {
        // A sync of the session lists, not authoritative.
        std::function<QCoro::Task<>()> sync;
        std::function<QCoro::Task<>(bool pinned, PinKind kind, QString key, SavedHost host)> setPinned;
        std::function<QCoro::Task<>()> refreshInfo;
        std::function<QCoro::Task<>(SavedHost host)> select;
        std::function<QCoro::Task<>()> compareBackup;
        // Where a result goes: the message to show, or none to clear it.
        std::function<void(std::optional<QString>)> setError;
    };

    explicit LibraryTasks(Operations operations, QObject *parent = nullptr);

    void sync();
    void pin(bool pinned, PinKind kind, QString key, SavedHost host);
    // Refreshes the accounts unless a refresh is under way.
    void refreshAccounts();
    bool refreshingAccounts() const { return m_refreshingAccounts; }
    // Switches to `host` unless a switch is under way.
    void switchConnection(SavedHost host);
    void compareBackup();

signals:
    void refreshingAccountsChanged();
    void accountsRefreshed();
    void connectionSwitched();

private:
    static QCoro::Task<> syncing(QPointer<LibraryTasks> tasks);
    static QCoro::Task<> pinning(QPointer<LibraryTasks> tasks, bool pinned, PinKind kind, QString key,
                                 SavedHost host);
    static QCoro::Task<> refreshing(QPointer<LibraryTasks> tasks);
    static QCoro::Task<> switching(QPointer<LibraryTasks> tasks, SavedHost host);
    static QCoro::Task<> comparing(QPointer<LibraryTasks> tasks);

    const Operations m_operations;
    bool m_refreshingAccounts = false;
    bool m_switching = false;
};

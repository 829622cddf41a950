#pragma once

#include "model/LibrarySettings.h"
#include "model/SavedHost.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ConversationLibrary;

// The library screen's own calls to the host: a sync of the session lists,
// a pin, a refresh of the accounts, a switch of connection and a new
// comparison of the backup. Each checks that the screen is still there
// before it starts and before it tells its result; a failure the user
// should read goes to the screen's error line.
class LibraryTasks final : public QObject
{
    Q_OBJECT
public:
    // Where a result goes: the message to show, or none to clear it.
    using ErrorLine = std::function<void(std::optional<QString>)>;

    // The pins go to `library`, the rest to its workspace; the sync is not
    // authoritative. Once the library is gone a call does nothing.
    LibraryTasks(ConversationLibrary &library, ErrorLine setError, QObject *parent = nullptr);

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

    const QPointer<ConversationLibrary> m_library;
    const ErrorLine m_setError;
    bool m_refreshingAccounts = false;
    bool m_switching = false;
};

#pragma once

#include "host-client/HostClient.h"
#include "host-service/LocalHostWorkspace.h"
#include "model/Account.h"
#include "model/AvatarPreset.h"
#include "model/Conversation.h"
#include "model/DraftAttachment.h"
#include "model/FocusInbox.h"
#include "model/HostBook.h"
#include "model/HostInfo.h"
#include "model/KitToast.h"
#include "model/LibrarySettings.h"
#include "model/ModelSelection.h"
#include "model/PermissionMode.h"
#include "model/RelayRouteView.h"
#include "model/SavedHost.h"
#include "model/SessionIndex.h"
#include "model/SessionMark.h"
#include "workspace/LibraryState.h"
#include "workspace/PreferencesBackup.h"
#include "workspace/ProjectGroup.h"
#include "workspace/PushServices.h"
#include "workspace/SessionLists.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class AvatarReconciler;
class CancelToken;
class Completion;
class ComposerMemory;
class HostSyncFeedback;
class QThreadPool;
class RelayTransport;

// Why the composer may not send.
struct ComposerBlock
{
    enum class Kind { signedOut, engineMissing, noAccount };
    Kind kind = Kind::noAccount;
    QString engine; // empty for noAccount
    bool operator==(const ComposerBlock &) const = default;
};

// The one model through which the application knows its hosts: the saved
// hosts and the selected one, that host's information, the current account's
// session lists, the library settings and the composer memory. Views read
// its properties and call its operations. Main thread only; every property
// notifies only when its value really changes (except `info` and
// `lastIndex`, whose writes always notify). The focus inbox is the focus
// inbox service's (focus/core), which forgets it when another host is
// selected here.
//
// The parts whose rules stand on their own live in small state objects that
// it composes and forwards to (ComposerMemory, SessionLists, LibraryState); their change signals are relayed
// as its own, at the moment they fire.
class Workspace final : public QObject, public LocalHostWorkspace
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Workspace)
public:
    static constexpr double indexMaxAge = 604800;
    static constexpr qsizetype offlineCopyLimit = 4'194'304;
    static constexpr int libraryRestoreBatch = 100;
    static constexpr double infoMaxAge = 30;
    static constexpr double reachableStep = 15;
    // Tokens that redeeming an invitation gives a device start with this.
    static inline const QString deviceTokenPrefix = QStringLiteral("vdt_");

    // `relay` is the application's relay transport: the host clients the
    // workspace makes reach relayed hosts through it, and host labels read
    // its route table. Without one, relayed hosts cannot be reached and
    // their labels know no relay base.
    explicit Workspace(QObject *parent = nullptr);
    explicit Workspace(std::shared_ptr<RelayTransport> relay, QObject *parent = nullptr);
    ~Workspace() override;

    // What host labels read of the relay route table.
    const RelayRouteView &routes() const { return m_routes; }
    // The relay transport every host client the workspace makes is handed.
    const std::shared_ptr<RelayTransport> &relay() const { return m_relay; }
    // A client of `pairing` over the workspace's relay transport.
    HostClient clientFor(const Pairing &pairing) const { return HostClient(pairing, m_relay); }

    // Stored state.
    const HostBook &book() const { return m_book; }
    const std::optional<HostInfo> &info() const { return m_info; }
    const QList<Conversation> &sessions() const { return m_lists->sessions(); }
    const QList<Conversation> &archivedSessions() const { return m_lists->archived(); }
    const QList<Conversation> &recentlyDeleted() const { return m_lists->recentlyDeleted(); }
    const QSet<QString> &removedProjects() const { return m_lists->removedProjects(); }
    const QSet<QString> &running() const { return m_lists->running(); }
    const QHash<QString, QString> &waiting() const { return m_lists->waiting(); }
    qint64 attentionCount() const { return m_lists->attentionCount(); }
    const std::optional<QDateTime> &reachableAt() const { return m_reachableAt; }
    const std::optional<QDateTime> &syncDate() const { return m_syncDate; }
    HostSyncFeedback &syncFeedback() const { return *m_syncFeedback; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    bool ready() const override { return m_ready; }
    const std::optional<QString> &requestedSessionID() const { return m_requestedSessionID; }
    void setRequestedSessionID(std::optional<QString> id);
    PreferencesBackup &backup() const { return *m_backup; }
    // The state objects composed here, for the views that read one of them
    // and observe it alone.
    const SessionLists &sessionLists() const { return *m_lists; }
    const LibraryState &libraryState() const { return *m_libraryState; }
    // The library's state for the library (ConversationLibrary), which writes
    // it after a change the host confirmed.
    LibraryState &libraryState() { return *m_libraryState; }
    const ComposerMemory &composerMemory() const { return *m_composerMemory; }

    // Derived views.
    std::optional<SavedHost> selected() const override { return m_book.current(); }
    QList<SavedHost> savedHosts() const override { return m_book.hosts; }
    std::optional<HostClient> client() const;
    QList<Account> accounts() const;
    QList<Account> cliAccounts() const;
    QList<Account> apiServices() const;
    std::optional<Account> account() const;
    bool currentEngineInstalled() const;
    std::optional<QString> syncError() const;
    QString currentHostTitle() const;
    int catalogVersion() const { return m_catalogVersion; }
    // Whether the selected host computes a focus inbox.
    bool hasFocusInbox() const;
    bool schedulesSupported() const;
    BackupHealth backupHealth() const { return m_backup->health(); }

    // Composer memory.
    bool canCompose(bool busy, bool picking, const QString &draft, int attachments) const;
    std::optional<ComposerBlock> composerBlock(const std::optional<QString> &engine = std::nullopt) const;
    std::optional<ModelSelection> modelSelection() const;
    void rememberModel(const ModelSelection &selection);
    QList<PermissionMode> supportedPermissionModes(const std::optional<QString> &engine,
                                                   const std::optional<Account> &account) const;
    PermissionMode permissionMode(const std::optional<QString> &engine, const std::optional<Account> &account) const;
    QString permissionMode(const QString &accountID) const;
    void rememberPermissionMode(PermissionMode mode);
    std::optional<PermissionMode> modeNotice(const std::optional<QString> &engine = std::nullopt) const;
    void markModeNoticed(const std::optional<QString> &engine = std::nullopt);

    // Host information and the session list.
    QCoro::Task<> refreshInfo();
    QCoro::Task<> sync(bool authoritative = false) override;
    QCoro::Task<> syncForeground();

    // Start-up. A restore asked for while one runs waits for that one, so
    // the application can begin it before its window exists.
    QCoro::Task<> restore();
    QCoro::Task<> compareBackup();

    // Hosts and accounts.
    QCoro::Task<> select(SavedHost host) override;
    void selectAccount(const QString &accountID, const SavedHost &host);
    void remove(const QList<SavedHost> &hosts);
    void removeCurrent();
    QCoro::Task<> pair(Pairing pairing, QString alias, std::optional<SavedHost> editing) override;

    // Starting conversations: ConversationStarts, on this workspace and the
    // application's outbox.

    // For the library's writes (ConversationLibrary). The host version
    // changes whenever another host, account or information becomes active:
    // an answer that arrives after is not the current host's.
    int hostVersion() const { return m_hostVersion; }
    // A sync that is under way drops what it decoded: a local change was
    // made after its request and the next sync carries both.
    void bumpGeneration();
    // The settings, and the removed projects, as a write changed them; both
    // count as a change of the catalogue.
    bool setLibrary(LibrarySettings library);
    bool setRemovedProjects(QSet<QString> removed);
    // Makes `host` the selected one with information already fetched.
    void selectFetched(const SavedHost &host, HostInfo info);

    // What brings the accounts' avatars in step as host information is
    // read; none (the default) reads it without. The reconciler clears it
    // before it goes.
    void setAvatarReconciler(AvatarReconciler *reconciler) { m_avatarReconciler = reconciler; }

    // Opening conversations named from outside.
    QCoro::Task<> openRecoveredSession(QString sessionID, QString accountID, SavedHost host);
    QCoro::Task<> openHandedOffSession(std::optional<QString> sessionID, QString accountID, std::optional<QString> cwd,
                                     std::optional<QString> title, SavedHost host);
    QCoro::Task<> openNotification(NotificationTarget target);

    // Push registration with every saved host whose notifications are on,
    // in `environment` (PushEnvironment::current() for this build); none
    // registers nothing.
    QCoro::Task<> renewPushToken(QString token, std::optional<QString> environment);

signals:
    // The host book was made active (another host or account, or fresh
    // information of the same): what was kept of the host's conversations
    // before is stale, and their owners drop it.
    void activated();
    void bookChanged();
    // The person saved a host's settings under another address or token:
    // the entry `before` is now `after`, the same host, not one removed and
    // another added. Told once the book is stored, right before the
    // bookChanged of that save.
    void hostEdited(const SavedHost &before, const SavedHost &after);
    // This computer could not be revoked on a host removed from it: the host
    // was not reached. Its name as the book showed it.
    void revocationUnreached(const QString &host);
    void infoChanged();
    void sessionsChanged();
    void archivedSessionsChanged();
    void recentlyDeletedChanged();
    void removedProjectsChanged();
    void runningChanged();
    void waitingChanged();
    void attentionCountChanged();
    // Another host was selected: a read of the previous host's focus inbox
    // still running is abandoned, and its inbox is forgotten.
    void selectedHostChanged();
    // A sync of the window in the foreground is about to begin, and has
    // ended: the focus inbox is read beside it, and again after it when
    // there was none.
    void foregroundSyncStarting();
    void foregroundSyncEnded();
    void reachableAtChanged();
    void syncDateChanged();
    void loadErrorChanged();
    void readyChanged();
    void requestedSessionIDChanged();
    void modelSelectionsChanged();
    void permissionModesChanged();
    void noticedModesChanged();

private:
    friend class WorkspaceTestAccess;

    template <class T, class Signal>
    bool assign(T &member, T value, Signal signal)
    {
        if (member == value)
            return false;
        member = std::move(value);
        emit(this->*signal)();
        return true;
    }

    // Catalogue writers: always bump the counter, notify only on a change.
    bool setSessions(QList<Conversation> sessions);
    void setInfo(std::optional<HostInfo> info);
    void setLoadError(std::optional<QString> error);
    std::optional<QString> modelProfile() const;

    // `edited`: the entry an edit replaced and what replaced it.
    void activate(const HostBook &book, std::optional<HostInfo> info, bool restoring,
                  const std::optional<std::pair<SavedHost, SavedHost>> &edited = std::nullopt);
    QCoro::Task<> runRestore();
    QCoro::Task<> restoreBook();
    void applyPreferences();
    QCoro::Task<> restoreIndex();
    QCoro::Task<> runSync(int attempt, std::shared_ptr<Completion> done);
    QCoro::Task<> performSync(int attempt);
    void syncFailed(int attempt, const std::exception_ptr &error);
    QCoro::Task<> applyIndex(int attempt, SessionIndex index, QByteArray digest, QString accountID,
                             std::optional<QString> engine, QDateTime now);
    QCoro::Task<std::optional<LibrarySettings>> reconcileLibrary(int attempt, const SessionIndex &index,
                                                                 QString accountID);
    bool stale(int attempt) const { return attempt != m_generation; }
    void forget(const SavedHost &host);

    QCoro::Task<> relayedFollowUp(std::optional<Conversation> placeholder, std::optional<QString> cwd);
    void showProject(const QString &cwd);

    std::unique_ptr<PreferencesBackup> m_backup;
    std::shared_ptr<RelayTransport> m_relay;
    RelayRouteView m_routes;
    ComposerMemory *m_composerMemory;
    SessionLists *m_lists;
    LibraryState *m_libraryState;
    AvatarReconciler *m_avatarReconciler = nullptr;
    HostBook m_book;
    std::optional<HostInfo> m_info;
    QDateTime m_infoDate;
    int m_catalogVersion = 0;
    std::optional<QDateTime> m_reachableAt;
    std::optional<QDateTime> m_syncDate;
    HostSyncFeedback *m_syncFeedback;
    std::optional<QString> m_loadError;
    bool m_ready = false;
    std::shared_ptr<Completion> m_restoring;
    std::optional<QString> m_requestedSessionID;
    int m_generation = 0;
    int m_hostVersion = 0;
    struct ActiveSync
    {
        int generation;
        std::shared_ptr<Completion> done;
    };
    std::optional<ActiveSync> m_activeSync;
    std::optional<QString> m_indexRevision;
    std::optional<SessionIndex> m_lastIndex;
    // The digest of the reply body behind `m_lastIndex` (`bodyDigest`): an
    // identical reply for unchanged lists costs no decoding and no
    // comparison. A digest, not the body: the body of thousands of
    // conversations weighs megabytes.
    QByteArray m_lastDigest;
    // Every read, write and removal of offline index files runs here, one at
    // a time and in the order asked: a copy written after its host was
    // removed never comes back, and no file work outlives the workspace.
    std::unique_ptr<QThreadPool> m_indexFiles;
};

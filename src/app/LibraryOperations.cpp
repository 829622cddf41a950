/*
 * Turns a Workspace into the callback bundles the library views take. Every callback captures the
 * workspace as a QPointer and checks it when called, not when built. The coroutine helpers take
 * that QPointer by value, so the check happens when the task runs. Composite bundles such as
 * archived, batch and screen reuse the small builders (sync, organize, selectedHost,
 * memberExpansion, accountPanel), so each operation is written in one place. The watch callbacks
 * connect workspace signals to a receiver given by the view; the receiver's lifetime then bounds
 * the connection.
 */
#include "app/LibraryOperations.h"

#include "app/ComposeOperations.h"
#include "compose/ComposeView.h"
#include "outbox/OutboxSender.h"
#include "compose/NewProjectSheet.h"
#include "workspace/HostSyncFeedback.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace libraryoperations {

namespace {
// The coroutine frame keeps its own copy of the QPointer; if the workspace is already gone, the
// task completes immediately.
QCoro::Task<> organizeOn(QPointer<Workspace> workspace, LibraryChoice choice, std::optional<QString> title,
                         SavedHost host)
{
    if (workspace)
        co_await workspace->organize(std::move(choice), std::move(title), std::move(host));
}

QCoro::Task<> syncOn(QPointer<Workspace> workspace)
{
    if (workspace)
        co_await workspace->sync(false);
}

// Call receives the live Workspace and returns something awaitable. Because Call is taken by
// value, whatever it captured lives in the coroutine frame until the task ends. setPinned,
// refreshInfo, select and compareBackup use it.
template <class Call> QCoro::Task<> callOn(QPointer<Workspace> workspace, Call call)
{
    if (workspace)
        co_await call(*workspace);
}

QCoro::Task<BatchSessionResult> organizeBatchOn(QPointer<Workspace> workspace, QList<Conversation> sessions,
                                                LibraryChoice::Action action, SavedHost host,
                                                QString accountID, std::function<void(int)> progress,
                                                std::shared_ptr<CancelToken> cancel)
{
    // A default BatchSessionResult is returned when the workspace is gone, so the caller gets an
    // empty result rather than none.
    if (!workspace)
        co_return BatchSessionResult();
    co_return co_await workspace->organizeBatch(std::move(sessions), action, std::move(host),
                                                std::move(accountID), std::move(progress), std::move(cancel));
}
} // namespace

LibraryConfirmationView::Organize organize(Workspace &workspace)
{
    return [alive = QPointer<Workspace>(&workspace)](LibraryChoice choice, std::optional<QString> title,
                                                     SavedHost host) {
        return organizeOn(alive, std::move(choice), std::move(title), std::move(host));
    };
}

SessionActionsMenu::SelectedHost selectedHost(Workspace &workspace)
{
    return [alive = QPointer<Workspace>(&workspace)]() -> std::optional<SavedHost> {
        return alive ? alive->selected() : std::nullopt;
    };
}

std::function<QCoro::Task<>()> sync(Workspace &workspace)
{
    return [alive = QPointer<Workspace>(&workspace)] { return syncOn(alive); };
}

MemberExpansion memberExpansion(Workspace &workspace)
{
    QPointer<Workspace> alive(&workspace);
    MemberExpansion expansion;
    // Every parent reads as collapsed once the workspace is gone.
    expansion.expanded = [alive](const QString &parentID) {
        return alive && alive->expandedParents().contains(parentID);
    };
    expansion.toggle = [alive](const QString &parentID) {
        if (alive)
            alive->toggleMembers(parentID);
    };
    // The connection uses receiver as its context, so it ends when the receiver is destroyed; if
    // the workspace is already gone at watch time, nothing is connected.
    expansion.watch = [alive](QObject *receiver, std::function<void()> changed) {
        if (alive)
            QObject::connect(alive, &Workspace::expandedParentsChanged, receiver, std::move(changed));
    };
    return expansion;
}

// Bundles the archived list's needs from the shared builders; handoff and open are passed through
// as given, and may be empty.
ArchivedList::Operations archived(Workspace &workspace, sessionhandoff::Provider handoff,
                                  ArchivedList::Open open)
{
    ArchivedList::Operations operations;
    operations.sync = sync(workspace);
    operations.organize = organize(workspace);
    operations.selectedHost = selectedHost(workspace);
    operations.handoff = std::move(handoff);
    operations.open = std::move(open);
    return operations;
}

BatchSessionView::Operations batch(Workspace &workspace, sessionhandoff::Provider handoff)
{
    QPointer<Workspace> alive(&workspace);
    BatchSessionView::Operations operations;
    operations.selectedHost = selectedHost(workspace);
    operations.account = [alive]() -> std::optional<Account> {
        return alive ? alive->account() : std::nullopt;
    };
    operations.projects = [alive] { return alive ? alive->projects() : QList<ProjectGroup>(); };
    operations.syncError = [alive]() -> std::optional<QString> {
        return alive ? alive->syncError() : std::nullopt;
    };
    operations.watchHost = [alive](QObject *receiver, std::function<void()> changed) {
        if (!alive)
            return;
        // The batch sheet refreshes on changes to the host book, host info, load error or sync
        // date.
        for (auto signal : {&Workspace::bookChanged, &Workspace::infoChanged, &Workspace::loadErrorChanged,
                            &Workspace::syncDateChanged})
            QObject::connect(alive, signal, receiver, changed);
    };
    operations.organizeBatch = [alive](QList<Conversation> sessions, LibraryChoice::Action action,
                                       SavedHost host, QString accountID, std::function<void(int)> progress,
                                       std::shared_ptr<CancelToken> cancel) {
        return organizeBatchOn(alive, std::move(sessions), action, std::move(host), std::move(accountID),
                               std::move(progress), std::move(cancel));
    };
    operations.sync = sync(workspace);
    operations.organize = organize(workspace);
    operations.handoff = std::move(handoff);
    return operations;
}

LibraryAccountWorkspace accountPanel(Workspace &workspace)
{
    QPointer<Workspace> alive(&workspace);
    LibraryAccountWorkspace reads;
    reads.account = [alive]() -> std::optional<Account> { return alive ? alive->account() : std::nullopt; };
    reads.currentHostTitle = [alive] { return alive ? alive->currentHostTitle() : QString(); };
    reads.backupHealth = [alive] { return alive ? alive->backupHealth() : BackupHealth::unavailable; };
    // Returns a copy of the saved hosts in the workspace's book.
    reads.savedHosts = [alive] { return alive ? alive->book().hosts : QList<SavedHost>(); };
    reads.connectionTitle = [alive](const SavedHost &host) {
        // The title depends on both the host and the workspace's current routes.
        return alive ? alive->book().connectionTitle(host, alive->routes()) : QString();
    };
    reads.watch = [alive](QObject *receiver, std::function<void()> changed) {
        if (!alive)
            return;
        for (auto signal : {&Workspace::infoChanged, &Workspace::bookChanged})
            QObject::connect(alive, signal, receiver, changed);
    };
    return reads;
}

LibraryView::Operations screen(Workspace &workspace, OutboxSender &outbox, ModelListMemory &modelLists)
{
    QPointer<Workspace> alive(&workspace);
    QPointer<OutboxSender> sender(&outbox);
    LibraryView::Operations operations;
    operations.account = [alive]() -> std::optional<Account> {
        return alive ? alive->account() : std::nullopt;
    };
    // Zero accounts are reported once the workspace is gone.
    operations.accountCount = [alive] { return alive ? alive->accounts().size() : qsizetype(0); };
    operations.engineInstalled = [alive] { return alive && alive->currentEngineInstalled(); };
    operations.modelSelection = [alive]() -> std::optional<ModelSelection> {
        return alive ? alive->modelSelection() : std::nullopt;
    };
    operations.currentAvatar = [alive](const SavedHost &host) -> std::optional<AvatarPreset> {
        return alive ? alive->currentAvatar(host) : std::nullopt;
    };
    operations.projects = [alive] { return alive ? alive->projects() : QList<ProjectGroup>(); };
    operations.directoryHints = [alive] {
        return alive ? alive->projectDirectoryHints() : QHash<QString, QString>();
    };
    // Returns the list unchanged when the workspace is gone, so rows show without nesting.
    operations.nested = [alive](const QList<Conversation> &list) {
        return alive ? alive->nested(list) : list;
    };
    operations.syncError = [alive]() -> std::optional<QString> {
        return alive ? alive->syncError() : std::nullopt;
    };
    // The workspace counts as synced only once it has a sync date.
    operations.synced = [alive] { return alive && alive->syncDate().has_value(); };
    operations.connectionTitle = [alive](const SavedHost &host) {
        return alive ? alive->book().connectionTitle(host, alive->routes()) : QString();
    };
    operations.backupHealth = [alive] { return alive ? alive->backupHealth() : BackupHealth::unavailable; };
    // What the session lists and the library settings do not tell: the
    // expanded members, the host's state and the account's avatar and model.
    operations.watch = [alive](QObject *receiver, std::function<void()> changed) {
        if (!alive)
            return;
        for (auto signal :
             {&Workspace::expandedParentsChanged, &Workspace::syncDateChanged, &Workspace::loadErrorChanged,
              &Workspace::infoChanged, &Workspace::modelSelectionsChanged, &Workspace::avatarUpdatesChanged,
              &Workspace::bookChanged})
            QObject::connect(alive, signal, receiver, changed);
        // Sync feedback is a separate object from the workspace, so its message changes are
        // connected on their own.
        QObject::connect(&alive->syncFeedback(), &HostSyncFeedback::messageChanged, receiver, changed);
    };

    operations.sync = sync(workspace);
    operations.setPinned = [alive](bool pinned, PinKind kind, QString key, SavedHost host) {
        // key and host are moved into the inner lambda, which callOn then keeps in its coroutine
        // frame while setPinned runs.
        return callOn(alive, [pinned, kind, key = std::move(key), host = std::move(host)](Workspace &on) {
            return on.setPinned(pinned, kind, key, host);
        });
    };
    operations.refreshInfo = [alive] {
        return callOn(alive, [](Workspace &on) { return on.refreshInfo(); });
    };
    operations.select = [alive](SavedHost host) {
        return callOn(alive, [host = std::move(host)](Workspace &on) { return on.select(host); });
    };
    operations.compareBackup = [alive] {
        return callOn(alive, [](Workspace &on) { return on.compareBackup(); });
    };
    operations.avatar = [alive](const Account &account,
                                const Pairing &pairing) -> std::optional<AvatarPreset> {
        return alive ? alive->avatar(account, pairing) : std::nullopt;
    };
    operations.saveAvatar = [alive](AvatarPreset preset, const Account &account, const Pairing &pairing) {
        if (alive)
            alive->saveAvatar(preset, account, pairing);
    };
    // The composer opens only while both the workspace and the outbox are alive; otherwise the
    // caller gets nullptr and shows no sheet. The model lists are captured as a plain pointer.
    operations.compose = [alive, sender, lists = &modelLists](const SavedHost &host,
                                                              std::optional<QString> directory,
                                                              std::function<void(const Conversation &)> started,
                                                              QWidget *parent) -> QDialog * {
        return alive && sender ? new ComposeView(alive->sessionLists(), alive->composerMemory(), *lists,
                                                 composeoperations::compose(*alive, *sender), host,
                                                 std::move(directory), std::move(started), parent)
                               : nullptr;
    };
    // A new project needs only the workspace, not the outbox.
    operations.project = [alive](const SavedHost &host, std::function<void(QString)> added,
                                 QWidget *parent) -> QDialog * {
        return alive
                   ? new NewProjectView(composeoperations::newProject(*alive), host, std::move(added), parent)
                   : nullptr;
    };

    operations.organize = organize(workspace);
    operations.selectedHost = selectedHost(workspace);
    operations.members = memberExpansion(workspace);
    operations.accountPanel = accountPanel(workspace);
    // Both get an empty handoff provider, and the archived list gets no opener, so its rows open
    // nothing here.
    operations.archived = archived(workspace, {});
    operations.batch = batch(workspace, {});
    return operations;
}

} // namespace libraryoperations

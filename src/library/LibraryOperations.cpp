/*
 * Builds the callback bundles the library screens use to reach the workspace. Each callback
 * captures the workspace only through a `QPointer`, so after it is deleted the callbacks fall back
 * to doing nothing or returning an empty value. Organize and sync then finish at once, getters
 * give nullopt or an empty list, watches connect nothing, and a batch returns a default result.
 * The coroutine helpers take the pointer by value, so the check happens inside each task rather
 * than when the bundle was built.
 */
#include "library/LibraryOperations.h"

#include "workspace/Workspace.h"

#include <QPointer>

namespace libraryoperations {

namespace {
// The weak pointer is a parameter, so the coroutine frame holds its own copy and tests it in the
// task body.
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

QCoro::Task<BatchSessionResult> organizeBatchOn(QPointer<Workspace> workspace, QList<Conversation> sessions,
                                                LibraryChoice::Action action, SavedHost host,
                                                QString accountID, std::function<void(int)> progress,
                                                std::shared_ptr<CancelToken> cancel)
{
    // Without a workspace the batch yields a default-constructed result and never calls
    // `progress`.
    if (!workspace)
        co_return BatchSessionResult();
    co_return co_await workspace->organizeBatch(std::move(sessions), action, std::move(host),
                                                std::move(accountID), std::move(progress), std::move(cancel));
}
} // namespace

LibraryConfirmationView::Organize organize(Workspace &workspace)
{
    // The lambda keeps only the weak pointer; each call starts a fresh `organizeOn` task.
    return [alive = QPointer<Workspace>(&workspace)](LibraryChoice choice, std::optional<QString> title,
                                                     SavedHost host) {
        return organizeOn(alive, std::move(choice), std::move(title), std::move(host));
    };
}

SessionActionsMenu::SelectedHost selectedHost(Workspace &workspace)
{
    return [alive = QPointer<Workspace>(&workspace)]() -> std::optional<SavedHost> {
        // `selected()` is asked only while the workspace exists; otherwise the answer is nullopt.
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
    expansion.expanded = [alive](const QString &parentID) {
        // A deleted workspace reports every parent as collapsed, and toggling then does nothing.
        return alive && alive->expandedParents().contains(parentID);
    };
    expansion.toggle = [alive](const QString &parentID) {
        if (alive)
            alive->toggleMembers(parentID);
    };
    expansion.watch = [alive](QObject *receiver, std::function<void()> changed) {
        // `receiver` is the connection's context, so the connection ends with either object; if
        // the workspace is already gone, `changed` is never connected.
        if (alive)
            QObject::connect(alive, &Workspace::expandedParentsChanged, receiver, std::move(changed));
    };
    return expansion;
}

ArchivedList::Operations archived(Workspace &workspace, sessionhandoff::Provider handoff,
                                  ArchivedList::Open open)
{
    ArchivedList::Operations operations;
    // `sync`, `organize` and `selectedHost` come from the same builders the batch bundle uses, so
    // both views fall back the same way once the workspace is gone.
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
        // Any of these four workspace signals counts as a host change, and the same `changed` is
        // copied into each connection, so it can fire several times for one update.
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

} // namespace libraryoperations

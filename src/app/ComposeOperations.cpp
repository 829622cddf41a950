/*
 * Builds the operations that the composer's views call on a workspace: the model controls' readers
 * and writers, the new-conversation start and the new-project calls. Each lambda captures a
 * QPointer that is checked on every call, so a view that outlives the workspace gets empty values,
 * fallback permission modes or no effect. The relay, the routes and the composer memory are read
 * once, when the operations are built, and not through that guard. A conversation start runs as a
 * coroutine that checks both the workspace and the outbox before it builds a ConversationStarts on
 * them.
 */
#include "app/ComposeOperations.h"

#include "outbox/OutboxSender.h"
#include "platform/CancellationError.h"
#include "workspace/ConversationStarts.h"
#include "workspace/LiveWorkspace.h"

#include <QPointer>

namespace composeoperations {

namespace {
// A start on a workspace and an outbox both held weakly: one that is gone
// by the time the start runs cancels it.
QCoro::Task<Conversation> startOn(QPointer<Workspace> workspace, QPointer<OutboxSender> outbox,
                                  SavedHost host, QString directory, QString message,
                                  QList<DraftAttachment> files, QUuid request)
{
    // The check runs when the coroutine body runs, not when the operation is built. A missing
    // workspace or outbox reaches whoever awaits the task as a CancellationError.
    if (!workspace || !outbox)
        throw CancellationError();
    // Built for each start on the live objects and kept only for the length of this coroutine.
    ConversationStarts starts(*workspace, *outbox);
    co_return co_await starts.startConversation(std::move(host), std::move(directory), std::move(message),
                                                std::move(files), request);
}
} // namespace

ModelControlsModel::Operations modelControls(Workspace &workspace)
{
    QPointer<Workspace> alive(&workspace);
    ModelControlsModel::Operations operations;
    operations.relay = workspace.relay();
    operations.selectedHost = [alive]() -> std::optional<SavedHost> {
        return alive ? alive->selected() : std::nullopt;
    };
    operations.account = [alive]() -> std::optional<Account> {
        return alive ? alive->account() : std::nullopt;
    };
    operations.accounts = [alive] { return alive ? alive->accounts() : QList<Account>(); };
    operations.modelSelection = [alive]() -> std::optional<ModelSelection> {
        return alive ? alive->modelSelection() : std::nullopt;
    };
    // With no workspace the engine argument is ignored, and the fallback comes from the modes
    // supported with no engine.
    operations.permissionMode = [alive](const std::optional<QString> &engine) {
        return alive ? alive->permissionMode(engine, std::nullopt)
                     : permissionmode::fallback(permissionmode::supported(std::nullopt));
    };
    operations.supportedModes = [alive](const std::optional<QString> &engine) {
        return alive ? alive->supportedPermissionModes(engine, std::nullopt)
                     : permissionmode::supported(std::nullopt);
    };
    operations.modeNotice = [alive](const std::optional<QString> &engine) -> std::optional<PermissionMode> {
        return alive ? alive->modeNotice(engine) : std::nullopt;
    };
    operations.reachableAt = [alive]() -> std::optional<QDateTime> {
        return alive ? alive->reachableAt() : std::nullopt;
    };
    operations.rememberModel = [alive](const ModelSelection &selection) {
        if (alive)
            alive->rememberModel(selection);
    };
    operations.rememberPermissionMode = [alive](PermissionMode mode) {
        if (alive)
            alive->rememberPermissionMode(mode);
    };
    operations.markModeNoticed = [alive](const std::optional<QString> &engine) {
        if (alive)
            alive->markModeNoticed(engine);
    };
    // The connections use `receiver` as their context, so Qt drops them when either the receiver
    // or the workspace is destroyed.
    operations.watch = [alive](QObject *receiver, std::function<void()> hostChanged,
                               std::function<void()> reachabilityChanged) {
        if (!alive)
            return;
        // hostChanged is copied into both connections, so a change that emits both signals runs it
        // twice. Only the reachability callback, which is connected once, is moved.
        if (hostChanged)
            for (auto signal : {&Workspace::bookChanged, &Workspace::infoChanged})
                QObject::connect(alive, signal, receiver, hostChanged);
        if (reachabilityChanged)
            QObject::connect(alive, &Workspace::reachableAtChanged, receiver, std::move(reachabilityChanged));
    };
    return operations;
}

ModelControlsSource modelControlsSource(Workspace &workspace)
{
    // The composer memory pointer is taken from the workspace directly, outside the weak guard
    // that the operations use.
    return ModelControlsSource{&workspace.composerMemory(), modelControls(workspace)};
}

ComposeView::Operations compose(Workspace &workspace, OutboxSender &outbox)
{
    QPointer<Workspace> alive(&workspace);
    QPointer<OutboxSender> sender(&outbox);
    ComposeView::Operations operations;
    // A separate set from any other modelControls call, with its own QPointers.
    operations.controls = modelControls(workspace);
    operations.canCompose = [alive](bool busy, bool picking, const QString &draft, int attachments) {
        return alive && alive->canCompose(busy, picking, draft, attachments);
    };
    // The QPointers pass by value into startOn, so the liveness check happens when the start runs.
    operations.startConversation = [alive, sender](SavedHost host, QString directory, QString message,
                                                   QList<DraftAttachment> files, QUuid request) {
        return startOn(alive, sender, std::move(host), std::move(directory), std::move(message),
                       std::move(files), request);
    };
    return operations;
}

NewProjectView::Operations newProject(Workspace &workspace)
{
    QPointer<Workspace> alive(&workspace);
    NewProjectView::Operations operations;
    operations.hosts = [alive] { return alive ? alive->book().hosts : QList<SavedHost>(); };
    // The routes and the relay are read once, here, and not through the guard.
    operations.routes = workspace.routes();
    operations.relay = workspace.relay();
    operations.watchHosts = [alive](QObject *receiver, std::function<void()> changed) {
        if (alive)
            QObject::connect(alive, &Workspace::bookChanged, receiver, std::move(changed));
    };
    operations.addProject = [alive](SavedHost host, QString directory, std::optional<QString> newFolder) {
        return callLiveWorkspace<QString>(
            alive, [host = std::move(host), directory = std::move(directory),
                    newFolder = std::move(newFolder)](Workspace &workspace) mutable {
                return workspace.addProject(std::move(host), std::move(directory), std::move(newFolder));
            });
    };
    return operations;
}

} // namespace composeoperations

/*
 * Builds the thread screen's operations on a workspace. It combines readers guarded by a QPointer
 * with the organize, model-control and recovery sets that come from the library, compose and
 * approval builders. The sync environment and the action context come from the workspace at build
 * time.
 */
#include "app/ConversationScreenOperations.h"

#include "app/ApprovalOperations.h"
#include "app/ComposeOperations.h"
#include "app/LibraryOperations.h"
#include "handoff/core/HandoffTargets.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace conversationscreenoperations {

ConversationView::Operations screen(Workspace &workspace)
{
    QPointer<Workspace> alive(&workspace);
    ConversationView::Operations operations;
    operations.sync = ConversationSyncEnvironment::of(workspace);
    operations.actions = ConversationActionContext::of(workspace);
    operations.account = [alive]() -> std::optional<Account> {
        return alive ? alive->account() : std::nullopt;
    };
    operations.accounts = [alive] { return alive ? alive->accounts() : QList<Account>(); };
    operations.modelSelection = [alive]() -> std::optional<ModelSelection> {
        return alive ? alive->modelSelection() : std::nullopt;
    };
    operations.permissionMode = [alive](const std::optional<QString> &engine,
                                        const std::optional<Account> &account) {
        // Here the fallback with no workspace is PermissionMode::ask, not the supported-modes
        // fallback that the model controls use.
        return alive ? alive->permissionMode(engine, account) : PermissionMode::ask;
    };
    operations.composerBlock = [alive](const QString &engine) -> std::optional<ComposerBlock> {
        return alive ? alive->composerBlock(engine) : std::nullopt;
    };
    operations.markFocusViewed = [alive](const Conversation &session) {
        if (alive)
            alive->markFocusViewed(session);
    };
    operations.handoffTargets = [alive](const QString &excluding) {
        // The targets come from the workspace's accounts, leaving out the one named by
        // `excluding`, and are empty once the workspace is gone.
        return alive ? ::handoffTargets(alive->accounts(), excluding) : QList<HandoffTarget>();
    };
    operations.organize = libraryoperations::organize(workspace);
    operations.controls = composeoperations::modelControlsSource(workspace);
    operations.recovery = approvaloperations::recovery(workspace);
    // Only infoChanged is watched, unlike the model controls, which also follow bookChanged.
    operations.watch = [alive](QObject *receiver, std::function<void()> changed) {
        if (alive)
            QObject::connect(alive, &Workspace::infoChanged, receiver, std::move(changed));
    };
    return operations;
}

} // namespace conversationscreenoperations

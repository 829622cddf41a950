/*
 * Assembles conversation screens on a library's workspace. operations() fills in the library,
 * focus and recovery parts, and screenOn adds the outbox check and a LiveConversationWorkspace
 * environment before it builds the view. pane and archived wrap screenOn as window factories. Both
 * factories copy the sheets but keep `memories` and `outbox` as raw pointers, so those objects
 * must outlive every call of a factory. The main pane also wires the screen to the window's
 * inspector store in both directions: snapshots go to the store, and quotes come back from it.
 */
#include "app/ConversationScreens.h"

#include "conversation/core/LiveConversationWorkspace.h"
#include "focus/ConversationScreenFocus.h"
#include "focus/core/FocusInboxService.h"
#include "library/ConversationScreenLibrary.h"
#include "library/core/ConversationLibrary.h"
#include "outbox/OutboxSender.h"
#include "runs/core/RunProgress.h"
#include "transcript/ReadingBrowser.h"
#include "window/ConversationPane.h"
#include "window/core/InspectorStore.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace conversationscreens {

ConversationView::Operations operations(ConversationLibrary &library, FocusInboxService &focusInbox)
{
    Workspace &workspace = library.workspace();
    ConversationView::Operations operations;
    operations.actions.library = std::make_shared<ConversationScreenLibrary>(library);
    operations.actions.focus = std::make_shared<ConversationScreenFocus>(focusInbox);
    // Unlike composeoperations::modelControlsSource, this source holds the workspace itself and no
    // operations.
    operations.controls = ModelControlsSource{&workspace, nullptr};
    // The recovery's outbox check is left unset here, and screenOn fills it in.
    operations.recovery.workspace = &workspace;
    return operations;
}

ConversationView *screenOn(ConversationLibrary &library, FocusInboxService &focusInbox,
                           ConversationMemories &memories, OutboxSender &outbox,
                           ConversationScreenInputs inputs, const ConversationView::Sheets &sheets,
                           QWidget *parent)
{
    Workspace &workspace = library.workspace();
    ConversationView::Operations operations = conversationscreens::operations(library, focusInbox);
    // Once the outbox is gone, no request counts as being handled.
    operations.recovery.handling = [sender = QPointer<OutboxSender>(&outbox)](const QString &request) {
        return sender && sender->isHandling(request);
    };
    ConversationSyncEnvironment environment;
    environment.workspace = std::make_shared<LiveConversationWorkspace>(workspace);
    environment.outbox = &outbox;
    // Every transcript it reads is kept, so that a conversation opens from
    // its copy before the host answers, or while it cannot.
    environment.keepsTranscripts = true;
    // Any relay in the caller's inputs is replaced by the workspace's relay.
    inputs.relay = workspace.relay();
    return new ConversationView(workspace.sessionLists(), focusInbox.state(), workspace.composerMemory(),
                                memories, std::move(operations), std::move(inputs), sheets,
                                std::move(environment), parent);
}

WindowScreens::Pane pane(ConversationView::Sheets sheets, ConversationMemories &memories, OutboxSender &outbox,
                          NetworkPath *networkPath)
{
    return [sheets = std::move(sheets), memories = &memories, outbox = &outbox,
            networkPath](const PaneContext &context) -> QWidget * {
        // Without the library or the focus inbox, the window gets no middle column.
        if (!context.library || !context.focusInbox)
            return nullptr;
        QPointer<InspectorStore> store(context.store);
        ConversationScreenInputs inputs;
        inputs.session = context.session;
        inputs.host = context.host;
        inputs.onAccounts = context.onAccounts;
        inputs.openWithSystem = &ReadingBrowser::openWithSystem;
        inputs.networkPath = networkPath;
        inputs.onShowInspector = context.showInspector;
        if (context.onManageSessions) {
            // Only the scope's project ID reaches the window's batch callback.
            inputs.onManageSessions = [manage = context.onManageSessions](const BatchSessionScope &scope) {
                manage(scope.projectID);
            };
        }
        const QString sessionID = context.session.id;
        // The visibility callback is asked at report time, and a missing callback reports the
        // inspector as hidden. Run progress reaches the store wrapped in a QVariant, so the store
        // takes it as an opaque value.
        inputs.onSnapshot = [store, sessionID, visible = context.inspectorVisible](
                                const std::optional<Transcript> &transcript,
                                const std::optional<EditorSession> &editor, const std::optional<Job> &job,
                                const std::optional<RunProgress> &progress) {
            if (!store)
                return;
            std::optional<QVariant> opaque;
            if (progress)
                opaque = QVariant::fromValue(*progress);
            store->report(sessionID, visible && visible(), transcript, editor, job, opaque);
        };
        auto *view =
            screenOn(*context.library, *context.focusInbox, *memories, *outbox, std::move(inputs), sheets);
        if (store) {
            // With `view` as context, the connection ends with the view. The store and its quote
            // are checked again because the quote may be empty when the signal fires.
            QObject::connect(store, &InspectorStore::quoteChanged, view, [store, view] {
                if (store && store->quote())
                    view->quote(store->quote()->text);
            });
        }
        return view;
    };
}

WindowScreens::OpenArchived archived(ConversationView::Sheets sheets, ConversationMemories &memories,
                                      OutboxSender &outbox, NetworkPath *networkPath)
{
    return [sheets = std::move(sheets), memories = &memories, outbox = &outbox,
            networkPath](ConversationLibrary &library, FocusInboxService &focusInbox,
                         const Conversation &session, const SavedHost &host, QWidget *parent) -> QWidget * {
        ConversationScreenInputs inputs;
        inputs.session = session;
        inputs.host = host;
        // Marked as archived, and given none of the inspector, accounts or batch hooks that the
        // main pane sets.
        inputs.archived = true;
        inputs.openWithSystem = &ReadingBrowser::openWithSystem;
        inputs.networkPath = networkPath;
        return screenOn(library, focusInbox, *memories, *outbox, std::move(inputs), sheets, parent);
    };
}

} // namespace conversationscreens

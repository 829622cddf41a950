#include "app/HandoffScreens.h"

#include "compose/core/ConversationComposerStore.h"
#include "conversation/core/ConversationSync.h"
#include "handoff/HandoffExportSheet.h"
#include "handoff/HandoffImportSheet.h"
#include "handoff/HandoffSheet.h"
#include "handoff/core/HandoffSheetRules.h"
#include "library/core/ConversationLibrary.h"
#include "window/WindowScreens.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace handoffscreens {

namespace {
// What a sheet opened from the conversation screen reads: the same accounts,
// modes and opening of results as the screen's own handoff.
HandoffSheetEnvironment conversationEnvironment(ConversationView &screen)
{
    HandoffSheetEnvironment env;
    env.host = screen.state().host();
    env.relay = screen.state().client().relay();
    const std::shared_ptr<ConversationWorkspace> workspace = screen.sync().workspaceHeld();
    env.accounts = [workspace] { return workspace->accounts(); };
    env.account = [workspace] { return workspace->account(); };
    env.permissionMode = [workspace](const QString &accountId) {
        return workspace->accountPermissionMode(accountId);
    };
    env.open = [workspace](std::optional<QString> session, QString account, std::optional<QString> cwd,
                           std::optional<QString> title) {
        return workspace->openHandedOff(std::move(session), std::move(account), std::move(cwd),
                                        std::move(title));
    };
    return env;
}

// The window's workspace, held weakly: a sheet that outlives it opens
// nothing and lists nothing.
HandoffSheetEnvironment handoffEnvironment(Workspace &workspace, ConversationLibrary &library,
                                           const SavedHost &host)
{
    QPointer<Workspace> alive(&workspace);
    QPointer<ConversationLibrary> kept(&library);
    HandoffSheetEnvironment env;
    env.host = host;
    env.relay = workspace.relay();
    env.accounts = [alive] { return alive ? alive->accounts() : QList<Account>(); };
    env.account = [alive] { return alive ? alive->account() : std::nullopt; };
    env.permissionMode = [alive](const QString &accountId) {
        return alive ? alive->permissionMode(accountId) : QStringLiteral("acceptEdits");
    };
    env.open = [alive, host](std::optional<QString> session, QString account, std::optional<QString> cwd,
                             std::optional<QString> title) -> QCoro::Task<> {
        if (!alive)
            return []() -> QCoro::Task<> { co_return; }();
        return alive->openHandedOffSession(std::move(session), std::move(account), std::move(cwd),
                                           std::move(title), host);
    };
    env.sessions = [alive] { return alive ? alive->sessions() : QList<Conversation>(); };
    env.projects = [kept] {
        QList<LibraryProject> projects;
        if (kept)
            for (const ProjectGroup &group : kept->projects())
                projects.append(LibraryProject{group.location, group.name(), !group.sessions.isEmpty()});
        return projects;
    };
    env.requestedSessionID = [alive] { return alive ? alive->requestedSessionID() : std::nullopt; };
    return env;
}
} // namespace

void add(WindowScreens &screens, ConversationView::Sheets &conversationSheets)
{
    conversationSheets.insert(ConversationView::Sheet::handoff, [](ConversationView &screen) -> QDialog * {
        const ConversationScreenState &state = screen.state();
        return new HandoffSheet(conversationEnvironment(screen), state.session(),
                                     state.composerStore().draft(), state.handoffUpToTurnId(), &screen);
    });
    conversationSheets.insert(ConversationView::Sheet::handoffExport, [](ConversationView &screen) -> QDialog * {
        const ConversationScreenState &state = screen.state();
        return new HandoffExportSheet(conversationEnvironment(screen), state.session(), state.handoffUpToTurnId(), {},
                                    &screen);
    });
    screens.sheets.insert(SheetKind::handoffImport, [](const SheetContext &context) -> QWidget * {
        if (!context.workspace || !context.library)
            return nullptr;
        // Inside the window's sheet slot, which closes when the sheet ends.
        auto *sheet =
            new HandoffImportSheet(handoffEnvironment(*context.workspace, *context.library, context.host));
        sheet->setWindowFlags(Qt::Widget);
        const auto close = context.setSheet;
        QObject::connect(sheet, &QDialog::finished, sheet, [close] {
            if (close)
                close(std::nullopt);
        });
        return sheet;
    });
}

} // namespace handoffscreens

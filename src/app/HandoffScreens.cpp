/*
 * Registers the handoff and handoff-export sheets on the conversation screen, and the
 * handoff-import sheet in the window's sheet slot. Each sheet reads accounts, permission modes and
 * opening of results through a HandoffSheetEnvironment. The conversation sheets use
 * ConversationHandoffEnvironment, which shares ownership of the screen's ConversationWorkspace for
 * as long as the environment lives. The import sheet uses WorkspaceHandoffEnvironment, which holds
 * the window's Workspace and library through QPointer. Once those are gone it returns empty lists,
 * the base permission mode and a task that opens nothing.
 */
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
class ConversationHandoffEnvironment final : public HandoffSheetEnvironment
{
public:
    // Host and relay come from the screen's state at construction; the shared_ptr keeps the
    // screen's workspace alive with the environment.
    explicit ConversationHandoffEnvironment(ConversationView &screen)
        : HandoffSheetEnvironment(screen.state().host(), screen.state().client().relay()),
          m_workspace(screen.sync().workspaceHeld())
    {}
    QList<Account> accounts() const override { return m_workspace->accounts(); }
    std::optional<Account> account() const override { return m_workspace->account(); }
    QString permissionModeFor(const QString &accountId) const override
    {
        return m_workspace->accountPermissionMode(accountId);
    }
    // This version forwards without a host; the window version below passes host() explicitly.
    QCoro::Task<> open(std::optional<QString> session, QString account, std::optional<QString> cwd,
                       std::optional<QString> title) override
    {
        return m_workspace->openHandedOff(std::move(session), std::move(account), std::move(cwd),
                                          std::move(title));
    }

private:
    const std::shared_ptr<ConversationWorkspace> m_workspace;
};

// The window's workspace and library, held weakly: a handoff still running
// once they are gone opens nothing, and a sheet lists nothing.
class WorkspaceHandoffEnvironment final : public HandoffSheetEnvironment
{
public:
    WorkspaceHandoffEnvironment(Workspace &workspace, ConversationLibrary &library, const SavedHost &host)
        : HandoffSheetEnvironment(host, workspace.relay()), m_workspace(&workspace), m_library(&library)
    {}
    QList<Account> accounts() const override
    {
        return m_workspace ? m_workspace->accounts() : QList<Account>();
    }
    std::optional<Account> account() const override
    {
        return m_workspace ? m_workspace->account() : std::nullopt;
    }
    QString permissionModeFor(const QString &accountId) const override
    {
        // Falls back to the base class's mode when the workspace is gone.
        return m_workspace ? m_workspace->permissionMode(accountId)
                           : HandoffSheetEnvironment::permissionModeFor(accountId);
    }
    QCoro::Task<> open(std::optional<QString> session, QString account, std::optional<QString> cwd,
                       std::optional<QString> title) override
    {
        // Returns a task that finishes at once, so a caller awaiting it resumes without opening
        // anything.
        if (!m_workspace)
            return []() -> QCoro::Task<> { co_return; }();
        return m_workspace->openHandedOffSession(std::move(session), std::move(account), std::move(cwd),
                                                 std::move(title), host());
    }
    QList<Conversation> sessions() const override
    {
        return m_workspace ? m_workspace->sessions() : QList<Conversation>();
    }
    QList<LibraryProject> projects() const override
    {
        // Each project group becomes a LibraryProject of its location, name and whether it has any
        // sessions; the list is empty once the library is gone.
        QList<LibraryProject> projects;
        if (m_library)
            for (const ProjectGroup &group : m_library->projects())
                projects.append(LibraryProject{group.location, group.name(), !group.sessions.isEmpty()});
        return projects;
    }
    std::optional<QString> requestedSessionID() const override
    {
        return m_workspace ? m_workspace->requestedSessionID() : std::nullopt;
    }

private:
    const QPointer<Workspace> m_workspace;
    const QPointer<ConversationLibrary> m_library;
};
} // namespace

void add(WindowScreens &screens, ConversationView::Sheets &conversationSheets)
{
    // The session, draft and handoffUpToTurnId are read when the sheet opens, and the sheet is
    // parented to the screen.
    conversationSheets.insert(ConversationView::Sheet::handoff, [](ConversationView &screen) -> QDialog * {
        const ConversationScreenState &state = screen.state();
        return new HandoffSheet(std::make_shared<ConversationHandoffEnvironment>(screen), state.session(),
                                state.composerStore().draft(), state.handoffUpToTurnId(), &screen);
    });
    conversationSheets.insert(
        ConversationView::Sheet::handoffExport, [](ConversationView &screen) -> QDialog * {
            const ConversationScreenState &state = screen.state();
            return new HandoffExportSheet(std::make_shared<ConversationHandoffEnvironment>(screen),
                                          state.session(), state.handoffUpToTurnId(), {}, &screen);
        });
    screens.sheets.insert(SheetKind::handoffImport, [](const SheetContext &context) -> QWidget * {
        // Import needs the window's workspace and library; otherwise the slot gets no sheet.
        if (!context.workspace || !context.library)
            return nullptr;
        // Inside the window's sheet slot, which closes when the sheet ends.
        auto *sheet = new HandoffImportSheet(std::make_shared<WorkspaceHandoffEnvironment>(
            *context.workspace, *context.library, context.host));
        // Qt::Widget makes the dialog embed in the slot instead of opening its own window.
        sheet->setWindowFlags(Qt::Widget);
        // setSheet is copied because context is a reference valid only during this call.
        const auto close = context.setSheet;
        // finished fires on both accept and reject, so either way the slot is cleared.
        QObject::connect(sheet, &QDialog::finished, sheet, [close] {
            if (close)
                close(std::nullopt);
        });
        return sheet;
    });
}

} // namespace handoffscreens

#include "app/AutomationScreens.h"

#include "window/WindowScreens.h"
#include "automations/AutomationsSheet.h"
#include "library/core/ConversationLibrary.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace automationscreens {

namespace {
QCoro::Task<> openAutomationRunOn(QPointer<Workspace> workspace, std::optional<QString> sessionID,
                                  QString accountID, std::optional<QString> cwd, std::optional<QString> title,
                                  SavedHost host)
{
    if (workspace)
        co_await workspace->openHandedOffSession(std::move(sessionID), std::move(accountID), std::move(cwd),
                                                 std::move(title), std::move(host));
}
} // namespace

AutomationOperations operations(Workspace &workspace, ConversationLibrary &library)
{
    QPointer<Workspace> alive(&workspace);
    QPointer<ConversationLibrary> kept(&library);
    AutomationOperations operations;
    operations.relay = workspace.relay();
    operations.accounts = [alive] { return alive ? alive->accounts() : QList<Account>(); };
    operations.cliAccounts = [alive] { return alive ? alive->cliAccounts() : QList<Account>(); };
    operations.apiServices = [alive] { return alive ? alive->apiServices() : QList<Account>(); };
    operations.account = [alive]() -> std::optional<Account> {
        return alive ? alive->account() : std::nullopt;
    };
    operations.info = [alive]() -> std::optional<HostInfo> { return alive ? alive->info() : std::nullopt; };
    operations.projects = [kept] { return kept ? kept->projects() : QList<ProjectGroup>(); };
    operations.openRun = [alive](std::optional<QString> sessionID, QString accountID,
                                 std::optional<QString> cwd, std::optional<QString> title, SavedHost host) {
        return openAutomationRunOn(alive, std::move(sessionID), std::move(accountID), std::move(cwd),
                                   std::move(title), std::move(host));
    };
    return operations;
}

void add(WindowScreens &screens, ConversationView::Sheets &conversationSheets)
{
    Q_UNUSED(conversationSheets);
    screens.sheets.insert(SheetKind::automations, [](const SheetContext &context) -> QWidget * {
        if (!context.workspace || !context.library)
            return nullptr;
        // The automations of the window's own host; Done and an opened run's
        // conversation close the window's sheet slot.
        const auto setSheet = context.setSheet;
        return new AutomationsSheet(operations(*context.workspace, *context.library), context.host, [setSheet] {
            if (setSheet)
                setSheet(std::nullopt);
        });
    });
}

} // namespace automationscreens

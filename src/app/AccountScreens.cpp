#include "app/AccountScreens.h"

#include "accounts/LocalAccountsSheet.h"
#include "accounts/UsageSheet.h"
#include "window/WindowScreens.h"
#include "workspace/LiveWorkspace.h"

namespace accountscreens {

namespace {
QCoro::Task<> refreshAccountsOn(QPointer<Workspace> workspace)
{
    if (workspace)
        co_await workspace->refreshInfo();
}
} // namespace

AccountOperations operations(Workspace &workspace)
{
    QPointer<Workspace> alive(&workspace);
    AccountOperations operations;
    operations.relay = workspace.relay();
    operations.selected = [alive]() -> std::optional<SavedHost> {
        return alive ? alive->selected() : std::nullopt;
    };
    operations.account = [alive]() -> std::optional<Account> { return alive ? alive->account() : std::nullopt; };
    operations.cliAccounts = [alive] { return alive ? alive->cliAccounts() : QList<Account>(); };
    operations.apiServices = [alive] { return alive ? alive->apiServices() : QList<Account>(); };
    operations.modelSelection = [alive]() -> std::optional<ModelSelection> {
        return alive ? alive->modelSelection() : std::nullopt;
    };
    operations.avatar = [alive](const Account &account, const Pairing &pairing) -> std::optional<AvatarPreset> {
        return alive ? alive->avatar(account, pairing) : std::nullopt;
    };
    operations.savedHosts = [alive] { return alive ? alive->book().hosts : QList<SavedHost>(); };
    operations.connectionTitle = [alive](const SavedHost &host) {
        return alive ? alive->book().connectionTitle(host, alive->routes()) : QString();
    };
    operations.localHost = [alive]() -> LocalHostWorkspace * { return alive.data(); };
    operations.selectAccount = [alive](const QString &accountId, const SavedHost &host) {
        if (alive)
            alive->selectAccount(accountId, host);
    };
    operations.rememberModel = [alive](const ModelSelection &selection) {
        if (alive)
            alive->rememberModel(selection);
    };
    operations.saveAvatar = [alive](AvatarPreset preset, const Account &account, const Pairing &pairing) {
        if (alive)
            alive->saveAvatar(preset, account, pairing);
    };
    operations.refreshInfo = [alive] { return refreshAccountsOn(alive); };
    operations.select = [alive](SavedHost host) {
        return callLiveWorkspace<void>(alive, [host = std::move(host)](Workspace &on) { return on.select(host); });
    };
    return operations;
}

void add(WindowScreens &screens, ConversationView::Sheets &conversationSheets, usagerules::RecentUsage &recentUsage)
{
    Q_UNUSED(conversationSheets);
    screens.sheets.insert(SheetKind::usage,
                          [recent = &recentUsage](const SheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        const auto account = context.workspace->account();
        auto *sheet = new UsageSheet(operations(*context.workspace), *recent, context.host,
                                     account ? account->displayPlan() : std::nullopt);
        sheet->setWindowFlags(Qt::Widget);
        const auto close = context.setSheet;
        QObject::connect(sheet, &QDialog::finished, sheet, [close] {
            if (close)
                close(std::nullopt);
        });
        return sheet;
    });
    // This computer's CLI accounts, always on this computer's own host
    // whichever host the window shows. The window has one sheet slot, so
    // "管理 API 模型…" puts the services' sheet in its place.
    screens.sheets.insert(SheetKind::accounts, [](const SheetContext &context) -> QWidget * {
        if (!context.workspace || !context.remote)
            return nullptr;
        const auto setSheet = context.setSheet;
        auto *sheet = new LocalAccountsSheet(*context.remote, operations(*context.workspace), [setSheet] {
            if (setSheet)
                setSheet(SheetKind::modelServices);
        });
        sheet->setWindowFlags(Qt::Widget);
        QObject::connect(sheet, &QDialog::finished, sheet, [setSheet] {
            if (setSheet)
                setSheet(std::nullopt);
        });
        return sheet;
    });
}

} // namespace accountscreens

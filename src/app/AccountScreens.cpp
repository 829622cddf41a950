#include "app/AccountScreens.h"

#include "accounts/LocalAccountsSheet.h"
#include "accounts/UsageSheet.h"
#include "window/WindowScreens.h"
#include "workspace/Workspace.h"

namespace accountscreens {

void add(WindowScreens &screens, usagerules::RecentUsage &recentUsage)
{
    screens.sheets.insert(SheetKind::usage,
                          [recent = &recentUsage](const SheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        const auto account = context.workspace->account();
        auto *sheet = new UsageSheet(*context.workspace, *recent, context.host,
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
        if (!context.workspace || !context.avatars || !context.remote)
            return nullptr;
        const auto setSheet = context.setSheet;
        auto *sheet =
            new LocalAccountsSheet(*context.remote, *context.workspace, *context.avatars, [setSheet] {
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

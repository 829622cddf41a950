#include "app/AccountScreens.h"

#include "accounts/UsageSheet.h"
#include "app/DesktopScreens.h"
#include "workspace/Workspace.h"

namespace accountscreens {

void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets)
{
    Q_UNUSED(threadSheets);
    screens.sheets.insert(DesktopSheet::usage, [](const DesktopSheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        const auto account = context.workspace->account();
        auto *sheet = new UsageSheet(*context.workspace, context.host,
                                     account ? account->displayPlan() : std::nullopt);
        sheet->setWindowFlags(Qt::Widget);
        const auto close = context.setSheet;
        QObject::connect(sheet, &QDialog::finished, sheet, [close] {
            if (close)
                close(std::nullopt);
        });
        return sheet;
    });
}

} // namespace accountscreens

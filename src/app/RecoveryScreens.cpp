#include "app/RecoveryScreens.h"

#include "app/ApprovalOperations.h"
#include "app/DesktopScreens.h"
#include "approvals/RecoveryCenter.h"
#include "workspace/Workspace.h"

namespace recoveryscreens {

void add(DesktopScreens &screens)
{
    screens.sheets.insert(DesktopSheet::recovery, [](const DesktopSheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        // The records of the window's own host, inside the window's sheet
        // slot, which closes when the centre is done.
        auto *center = new RecoveryCenter(context.workspace->sessionLists(),
                                          approvaloperations::recovery(*context.workspace), context.host);
        center->setWindowFlags(Qt::Widget);
        const auto close = context.setSheet;
        QObject::connect(center, &QDialog::finished, center, [close] {
            if (close)
                close(std::nullopt);
        });
        return center;
    });
}

} // namespace recoveryscreens

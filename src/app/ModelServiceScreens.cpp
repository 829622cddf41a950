#include "app/ModelServiceScreens.h"

#include "accounts/ModelServicesSheet.h"
#include "app/AccountScreens.h"
#include "window/WindowScreens.h"
#include "workspace/Workspace.h"

namespace modelservicescreens {

void add(WindowScreens &screens)
{
    screens.sheets.insert(SheetKind::modelServices, [](const SheetContext &context) -> QWidget * {
        if (!context.workspace || !context.remote)
            return nullptr;
        // The services of this computer's host, in the window's sheet slot,
        // whichever host the window shows.
        auto *sheet = new ModelServicesSheet(*context.workspace, *context.remote);
        sheet->setWindowFlags(Qt::Widget);
        const auto close = context.setSheet;
        QObject::connect(sheet, &QDialog::finished, sheet, [close] {
            if (close)
                close(std::nullopt);
        });
        return sheet;
    });
}

} // namespace modelservicescreens

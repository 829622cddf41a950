#include "app/AutomationScreens.h"

#include "app/DesktopScreens.h"
#include "automations/AutomationsSheet.h"

namespace automationscreens {

void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets)
{
    Q_UNUSED(threadSheets);
    screens.sheets.insert(DesktopSheet::automations, [](const DesktopSheetContext &context) -> QWidget * {
        if (!context.workspace)
            return nullptr;
        // The automations of the window's own host; Done and an opened run's
        // conversation close the window's sheet slot.
        const auto setSheet = context.setSheet;
        return new AutomationsSheet(*context.workspace, context.host, [setSheet] {
            if (setSheet)
                setSheet(std::nullopt);
        });
    });
}

} // namespace automationscreens

#include "app/AutomationScreens.h"

#include "automations/AutomationsSheet.h"
#include "library/core/ConversationLibrary.h"
#include "window/WindowScreens.h"
#include "workspace/Workspace.h"

namespace automationscreens {

void add(WindowScreens &screens)
{
    screens.sheets.insert(SheetKind::automations, [](const SheetContext &context) -> QWidget * {
        if (!context.workspace || !context.library)
            return nullptr;
        // The automations of the window's own host; Done and an opened run's
        // conversation close the window's sheet slot.
        const auto setSheet = context.setSheet;
        return new AutomationsSheet(*context.workspace, *context.library, context.host, [setSheet] {
            if (setSheet)
                setSheet(std::nullopt);
        });
    });
}

} // namespace automationscreens

#include "app/AutomationScreens.h"

#include "app/DesktopScreens.h"

namespace automationscreens {

void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets)
{
    Q_UNUSED(screens);
    Q_UNUSED(threadSheets);
}

} // namespace automationscreens

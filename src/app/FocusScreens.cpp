#include "app/FocusScreens.h"

#include "app/DesktopScreens.h"

namespace focusscreens {

void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets)
{
    Q_UNUSED(screens);
    Q_UNUSED(threadSheets);
}

} // namespace focusscreens

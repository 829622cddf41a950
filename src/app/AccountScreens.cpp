#include "app/AccountScreens.h"

#include "app/DesktopScreens.h"

namespace accountscreens {

void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets)
{
    Q_UNUSED(screens);
    Q_UNUSED(threadSheets);
}

} // namespace accountscreens

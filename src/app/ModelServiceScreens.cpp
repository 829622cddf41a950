#include "app/ModelServiceScreens.h"

#include "app/DesktopScreens.h"

namespace modelservicescreens {

void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets)
{
    Q_UNUSED(screens);
    Q_UNUSED(threadSheets);
}

} // namespace modelservicescreens

#include "app/PairingScreens.h"

#include "app/DesktopScreens.h"

namespace pairingscreens {

void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets)
{
    Q_UNUSED(screens);
    Q_UNUSED(threadSheets);
}

} // namespace pairingscreens

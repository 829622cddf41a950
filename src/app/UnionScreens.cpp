/*
 * add leaves both the screens and the thread sheets untouched; nothing registers.
 */
#include "app/UnionScreens.h"

#include "app/DesktopScreens.h"

namespace unionscreens {

void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets)
{
    Q_UNUSED(screens);
    Q_UNUSED(threadSheets);
}

} // namespace unionscreens

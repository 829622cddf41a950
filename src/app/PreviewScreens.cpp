#include "app/PreviewScreens.h"

#include "app/DesktopScreens.h"

namespace previewscreens {

void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets)
{
    Q_UNUSED(screens);
    Q_UNUSED(threadSheets);
}

} // namespace previewscreens

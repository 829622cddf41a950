#include "app/GithubScreens.h"

#include "app/DesktopScreens.h"

namespace githubscreens {

void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets)
{
    Q_UNUSED(screens);
    Q_UNUSED(threadSheets);
}

} // namespace githubscreens

#pragma once

#include "app/DesktopScreens.h"

// Every screen of this application, as the application starts with them:
// the one place that knows each screen folder's part of the set.
DesktopScreens desktopScreens();

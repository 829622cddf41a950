#pragma once

#include "app/DesktopScreens.h"

class NetworkPath;

// Every screen of this application, as the application starts with them:
// the one place that knows each screen folder's part of the set. The
// conversation screens follow `networkPath` (none: no network changes).
DesktopScreens desktopScreens(NetworkPath *networkPath = nullptr);

#pragma once

#include "app/DesktopScreens.h"

#include <memory>

class NetworkPath;
class RelayTransport;

// Every screen of this application, as the application starts with them:
// the one place that knows each screen folder's part of the set. The
// conversation screens follow `networkPath` (none: no network changes).
// Screens that reach a host outside a workspace (the folder picker) go
// through `relay` for a relayed host.
DesktopScreens desktopScreens(NetworkPath *networkPath = nullptr,
                              const std::shared_ptr<RelayTransport> &relay = nullptr);

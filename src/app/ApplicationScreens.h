#pragma once

#include "window/WindowScreens.h"

#include <memory>

class ApplicationState;
class NetworkPath;
class OutboxSender;
class RelayTransport;

// Every screen of this application, as the application starts with them:
// the one place that knows each screen folder's part of the set. The
// conversation screens send through `outbox`, which the recovery centre
// asks what it still handles, and follow `networkPath` (none: no network
// changes). Screens that reach a host outside a workspace (the folder
// picker) go through `relay` for a relayed host. What the screens keep
// beyond themselves (what the conversation screens remember, the recent
// usage) and the notifications they post are `state`'s, which outlives them.
WindowScreens desktopScreens(ApplicationState &state, OutboxSender &outbox, NetworkPath *networkPath = nullptr,
                              const std::shared_ptr<RelayTransport> &relay = nullptr);

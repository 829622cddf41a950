#pragma once

#include "conversation/ThreadView.h"

struct DesktopScreens;

// The host pairing form (add, edit, remove a host) and the remote-access window's content.
namespace pairingscreens {
void add(DesktopScreens &screens, ThreadView::Sheets &threadSheets);
}

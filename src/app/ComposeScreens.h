#pragma once

#include <memory>

struct WindowScreens;
class RelayTransport;

// The screens of the composer that the shell presents: the host folder
// picker behind the welcome screen's folder menu and the new-project sheet
// of the sheet slot. The picker reaches a relayed host through `relay`.
namespace composescreens {
void add(WindowScreens &screens, const std::shared_ptr<RelayTransport> &relay);
} // namespace composescreens

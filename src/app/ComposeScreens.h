#pragma once

struct DesktopScreens;

// The screens of the composer that the shell presents: the host folder
// picker behind the welcome screen's folder menu and the new-project sheet
// of the sheet slot.
namespace composescreens {
void add(DesktopScreens &screens);
} // namespace composescreens

#pragma once

// Hands the shell the screens of the composer that it presents: the host
// folder picker behind the welcome screen's folder menu and the new-project
// sheet of the sheet slot.
namespace composescreens {
void install();
} // namespace composescreens

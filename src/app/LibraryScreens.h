#pragma once

#include "window/WindowScreens.h"
#include "library/SessionHandoff.h"

// The library's screens that the shell presents in its sheet slot (the batch
// sheet, for all projects or the window's chosen project, and the archived
// and recently deleted list), and the seamless handoff of the conversation
// menus.
namespace libraryscreens {
// The handoff to the other accounts on `workspace`: submit, wait
// until the host has settled it, give its feedback and open the result. It
// holds the workspace weakly and does nothing once it is gone.
sessionhandoff::Provider handoff(Workspace &workspace);
// Adds the batch sheet and the archived list, whose menus hand off through
// `screens.handoff` and whose rows open through `openArchived`.
void add(WindowScreens &screens, WindowScreens::OpenArchived openArchived);
} // namespace libraryscreens

#pragma once

#include "library/LibraryAccountPanel.h"

#include <functional>

class AccountAvatars;
class Workspace;

// The account chooser of the library screen's account panel: the same
// entries as the window's account menu (the host's CLI accounts and the
// models of its API accounts, and the saved hosts when `chooseHost` is
// given), as rows of the panel. A row chooses as the menu entry does.
namespace accountchoicespanel {
LibraryAccountChoices factory(Workspace &workspace, AccountAvatars &avatars,
                              std::function<void(const SavedHost &)> chooseHost = {});
} // namespace accountchoicespanel

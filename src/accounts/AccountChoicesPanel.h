#pragma once

#include "accounts/core/AccountOperations.h"
#include "library/LibraryAccountPanel.h"

#include <functional>

// The account chooser of the library screen's account panel: the same
// entries as the window's account menu (the host's CLI accounts and the
// models of its API accounts, and the saved hosts when `chooseHost` is
// given), as rows of the panel. A row chooses as the menu entry does.
namespace accountchoicespanel {
LibraryAccountChoices factory(AccountOperations accounts,
                              std::function<void(const SavedHost &)> chooseHost = {});
} // namespace accountchoicespanel

#pragma once

#include "accounts/core/AccountChoices.h"

#include <QIcon>
#include <QString>
#include <functional>
#include <optional>

class AccountAvatars;
class QMenu;
class Workspace;

// The account chooser as menu entries at the top of an account menu: the
// host's CLI accounts, the models of its API accounts and, when the caller
// can switch hosts, the saved hosts. Each entry is named for tests and
// assistive technology ("cliAccount-<id>", "apiModel-<service>/<model>",
// "savedHost-<id>").
namespace accountchoicesmenu {
struct Options
{
    bool showRefresh = false;
    // Present: the saved-host section follows, and a host chosen there is
    // handed to it.
    std::function<void(const SavedHost &)> chooseHost;
    // Receives a failure's text.
    std::function<void(const QString &)> error;
    // Called once an account was chosen and selected.
    std::function<void()> didSelect;
};

// Adds the chooser's sections to `menu`, as `workspace` and `avatars` have them now.
void add(QMenu *menu, Workspace &workspace, AccountAvatars &avatars, const SavedHost &host,
         const Options &options);
// The small image of an entry.
QIcon icon(const AccountChoice &choice, const std::optional<Account> &account);
} // namespace accountchoicesmenu

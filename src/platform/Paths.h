#pragma once

#include <QString>

// Where the application keeps its files. Names below these folders are the
// application's own ("VirureVOR/host-data", "VirureVOR/PrivateRecords", ...).
namespace Paths {
// $XDG_DATA_HOME, or ~/.local/share.
QString dataHome();
// dataHome() + "/VirureVOR".
QString appFolder();
// $XDG_CONFIG_HOME/VirureVOR, or ~/.config/VirureVOR.
QString configFolder();
// Folder of per-user background services: ~/.config/systemd/user.
QString userServiceUnits();
// The user's home folder.
QString home();
// Makes `path` (and its parents) with mode 0700 for the last component.
bool makePrivateFolder(const QString &path);
} // namespace Paths

#pragma once

#include "window/SidebarWindow.h"
#include "model/LibrarySettings.h"
#include "model/SessionMark.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// The sidebar's writes to the library of the window's host. Each is started
// and left to finish on its own; it reads the window again after waiting and
// does nothing once the window is gone.
namespace sidebarwrites {
// Pins or unpins a project or a conversation; a refusal shows in the window's error line.
QCoro::Task<> pin(SidebarWindowLink window, bool pinned, PinKind kind, QString key);
// Sets or clears a conversation's mark; a refusal shows nowhere.
QCoro::Task<> mark(SidebarWindowLink window, std::optional<SessionMark> mark, QString key);
// Moves a conversation of the custom order; a refusal shows in the window's error line.
QCoro::Task<> position(SidebarWindowLink window, double position, QString key);
// Syncs the window's host again after an error.
QCoro::Task<> resync(SidebarWindowLink window);
} // namespace sidebarwrites

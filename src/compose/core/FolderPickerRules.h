#pragma once

#include "model/SessionIndex.h"

#include <QString>
#include <QStringList>
#include <optional>

// The decisions of the host folder picker, without widgets.
namespace folderpicker {
inline constexpr int recentLimit = 25;

enum class Display
{
    loading,
    listed,
    failed
};
Display display(const std::optional<DirectoryListing> &listing, const std::optional<QString> &error);

// The path of the sub-folder `name` of the folder at `path`: no doubled "/"
// below the root.
QString childPath(const QString &path, const QString &name);
// The recent menu's entries: the first 25, in the caller's order.
QStringList recentEntries(const QStringList &recent);
// The path bar: the listed folder, else the asked one, else "~".
QString shownPath(const std::optional<DirectoryListing> &listing, const std::optional<QString> &location);
bool canGoUp(const std::optional<DirectoryListing> &listing);
// A typed path is used only when it is absolute; it is passed on as typed.
bool acceptsTyped(const QString &typed);
// Going to another folder plays the selection feedback; reloading the same
// one does not.
bool movesTo(const std::optional<QString> &next, const std::optional<QString> &location);
} // namespace folderpicker

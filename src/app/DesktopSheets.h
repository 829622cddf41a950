#pragma once

#include "model/SavedHost.h"

#include <QSet>
#include <QSize>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QWidget;
class RemoteConnection;
class Workspace;

// The kinds of secondary screens the main window shows in its one sheet slot.
enum class DesktopSheet {
    unionFocus,
    automations,
    recovery,
    diagnostics,
    github,
    add,
    manage,
    project,
    usage,
    archive,
    accounts,
    modelServices,
    avatar,
    batch,
    licenses,
    unionImport,
    settings
};

namespace desktopsheet {
inline constexpr std::array<DesktopSheet, 17> allCases{
    DesktopSheet::unionFocus, DesktopSheet::automations, DesktopSheet::recovery,  DesktopSheet::diagnostics,
    DesktopSheet::github,     DesktopSheet::add,         DesktopSheet::manage,    DesktopSheet::project,
    DesktopSheet::usage,      DesktopSheet::archive,     DesktopSheet::accounts,  DesktopSheet::modelServices,
    DesktopSheet::avatar,     DesktopSheet::batch,       DesktopSheet::licenses,  DesktopSheet::unionImport,
    DesktopSheet::settings};
QString rawValue(DesktopSheet sheet);
std::optional<DesktopSheet> fromRawValue(const QString &raw);
// The kinds that size themselves; the others open at least 470 by 420.
const QSet<DesktopSheet> &selfSized();
inline size_t qHash(DesktopSheet sheet, size_t seed = 0) noexcept
{
    return ::qHash(int(sheet), seed);
}

// The minimum and ideal size a sheet opens with (none: its own).
struct SheetSize
{
    std::optional<QSize> minimum;
    std::optional<QSize> ideal;
};
SheetSize size(DesktopSheet sheet);
} // namespace desktopsheet

// What a sheet's screen is built from.
struct DesktopSheetContext
{
    Workspace *workspace = nullptr;
    RemoteConnection *remote = nullptr;
    SavedHost host;
    std::optional<QString> selectedID;    // the conversation open in the window
    QString githubDirectory;              // for the GitHub review
    std::optional<QString> batchProject;  // the batch scope's project, none for all
    std::function<void(std::optional<DesktopSheet>)> setSheet;
    std::function<void(QString)> onAddProject; // the new-project sheet's onAdd
    // Whether the window can open a kind; a screen that leads to others
    // disables the ways to one it cannot.
    std::function<bool(DesktopSheet)> available;
};

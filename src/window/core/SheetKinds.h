#pragma once

#include "model/SavedHost.h"

#include <QSet>
#include <QSize>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class AccountAvatars;
class ConversationLibrary;
class FocusInboxService;
class QWidget;
class RemoteConnection;
class Workspace;

// The kinds of secondary screens the main window shows in its one sheet slot.
enum class SheetKind {
    focusInbox,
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
    handoffImport,
    settings
};

namespace sheetkind {
inline constexpr std::array<SheetKind, 17> allCases{
    SheetKind::focusInbox, SheetKind::automations, SheetKind::recovery,  SheetKind::diagnostics,
    SheetKind::github,     SheetKind::add,         SheetKind::manage,    SheetKind::project,
    SheetKind::usage,      SheetKind::archive,     SheetKind::accounts,  SheetKind::modelServices,
    SheetKind::avatar,     SheetKind::batch,       SheetKind::licenses,  SheetKind::handoffImport,
    SheetKind::settings};
QString rawValue(SheetKind sheet);
std::optional<SheetKind> fromRawValue(const QString &raw);
// The kinds that size themselves; the others open at least 470 by 420.
const QSet<SheetKind> &selfSized();
inline size_t qHash(SheetKind sheet, size_t seed = 0) noexcept
{
    return ::qHash(int(sheet), seed);
}

// The minimum and ideal size a sheet opens with (none: its own).
struct SheetSize
{
    std::optional<QSize> minimum;
    std::optional<QSize> ideal;
};
SheetSize size(SheetKind sheet);
} // namespace sheetkind

// What a sheet's screen is built from.
struct SheetContext
{
    Workspace *workspace = nullptr;
    AccountAvatars *avatars = nullptr;
    FocusInboxService *focusInbox = nullptr;
    ConversationLibrary *library = nullptr;
    RemoteConnection *remote = nullptr;
    SavedHost host;
    std::optional<QString> selectedID;    // the conversation open in the window
    QString githubDirectory;              // for the GitHub review
    std::optional<QString> batchProject;  // the batch scope's project, none for all
    std::function<void(std::optional<SheetKind>)> setSheet;
    std::function<void(QString)> onAddProject; // the new-project sheet's onAdd
    // Whether the window can open a kind; a screen that leads to others
    // disables the ways to one it cannot.
    std::function<bool(SheetKind)> available;
};

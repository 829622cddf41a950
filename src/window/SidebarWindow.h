#pragma once

#include "window/WindowScreens.h"
#include "window/core/SheetKinds.h"
#include "window/core/SidebarDerivation.h"
#include "model/Conversation.h"
#include "model/SavedHost.h"
#include "model/SessionMark.h"
#include "workspace/ProjectGroup.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AccountAvatars;
class AppNotifications;
class ConversationLibrary;
class FocusState;
class Workspace;

// What the sidebar, its menus and its library writes read from and ask of
// the window that holds them. The window fills every entry, each holding it
// weakly: once the window is gone a reader gives an empty value and a writer
// does nothing. The workspace, the screens and the application's
// notifications and the focus inbox outlive the window.
struct SidebarWindow
{
    Workspace *workspace = nullptr;
    const FocusState *focus = nullptr;
    ConversationLibrary *library = nullptr;
    AccountAvatars *avatars = nullptr;
    const WindowScreens *screens = nullptr;
    AppNotifications *notifications = nullptr;
    // The window itself, over which the library's dialogs show; null once
    // it is gone.
    QPointer<QWidget> widget;

    std::function<SavedHost()> host;
    std::function<SidebarPerspective()> perspective;
    std::function<void(SidebarPerspective)> setPerspective;
    std::function<SidebarGrouping()> grouping;
    std::function<void(SidebarGrouping)> setGrouping;
    std::function<SidebarSort()> sort;
    std::function<void(SidebarSort)> setSort;
    std::function<SidebarDirection()> direction;
    std::function<void(SidebarDirection)> setDirection;
    std::function<std::optional<SessionMark>()> markFilter;
    std::function<void(std::optional<SessionMark>)> setMarkFilter;
    std::function<QString()> query;
    std::function<void(const QString &)> setQuery;
    std::function<QSet<QString>()> expanded;
    std::function<void(const ProjectGroup &)> toggleProject;
    std::function<std::optional<Conversation>()> selection;
    std::function<void(const std::optional<Conversation> &, bool expandProject)> select;
    std::function<void(const QString &)> setDirectory;
    std::function<void(std::optional<SheetKind>)> setSheet;
    std::function<void(std::optional<QString>)> setBatchProject;
    std::function<void(const QString &)> setGithubDirectory;
    std::function<std::optional<QString>()> error;
    std::function<void(std::optional<QString>)> setError;
    std::function<void()> askConnectLocal;
};
using SidebarWindowLink = std::shared_ptr<const SidebarWindow>;

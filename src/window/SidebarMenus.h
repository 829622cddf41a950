#pragma once

#include "window/core/SheetKinds.h"
#include "window/core/SidebarMenuItems.h"
#include "window/SidebarWindow.h"
#include "model/Conversation.h"
#include "model/LibrarySettings.h"
#include "library/core/LibraryChoice.h"
#include "workspace/ProjectGroup.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class LibraryConfirmationView;
class QMenu;
class SessionActionsMenu;
struct SidebarEntry;

// Builds the sidebar's menus for one window as the user opens them, and
// carries out what is chosen in them.
class SidebarMenus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarMenus)
public:
    SidebarMenus(SidebarWindowLink window, QObject *parent);

    void fillViewMenu(QMenu *menu);
    void fillAccountMenu(QMenu *menu);
    void fillEntryMenu(QMenu *menu, const SidebarEntry &entry);
    void fillProjectMenu(QMenu *menu, const ProjectGroup &group, bool pinned);

private:
    // Adds `items` to `menu`; `conversation` is the one the session actions are for.
    void fill(QMenu *menu, const QList<SidebarMenuItem> &items, const Conversation *conversation);
    void openSheet(SheetKind sheet, const std::function<void()> &before = {});
    // Whether the window can open a sheet (its screens have it).
    sidebarmenus::SheetAvailable available() const;
    void compose(const QString &directory);
    // The library's confirmation and conversation menu for the window's host.
    LibraryConfirmationView *confirmation();
    SessionActionsMenu *sessionActions();
    void choose(const LibraryChoice &choice);

    const SidebarWindowLink m_window;
    LibraryConfirmationView *m_confirmation = nullptr;
    QString m_confirmationHost;
    SessionActionsMenu *m_sessionActions = nullptr;
};

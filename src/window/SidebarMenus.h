#pragma once

#include "window/core/SheetKinds.h"
#include "window/SidebarWindow.h"
#include "model/Conversation.h"
#include "model/LibrarySettings.h"
#include "workspace/LibraryChoice.h"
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

// One item of a sidebar menu: a project's options, a conversation row's
// context menu, or the account menu. Items come in menu order; an item whose
// condition fails is absent.
struct SidebarMenuItem
{
    enum class Kind
    {
        divider,
        manageSessions, // the batch sheet for the project `target`
        pin,            // pins or unpins `target`
        marks,          // the mark picker of the conversation `target`
        github,         // the GitHub sheet for the folder `target`
        compose,        // a new conversation in the folder `target`
        copyPath,       // copies the folder `target`
        remove,         // asks to carry out `choice`
        connectLocal,   // connects this computer's own host
        remote,         // the remote access window
        sheet,          // opens `sheet`
        sessionActions  // the conversation's own items: handoff, rename, archive, delete
    };
    Kind kind = Kind::divider;
    QString text;
    QString symbol;     // empty: no image
    QString objectName; // empty: unnamed
    bool enabled = true;
    bool destructive = false;
    QString target;
    PinKind pinKind = PinKind::session;  // pin
    bool pinned = false;                 // pin: whether `target` is pinned now
    std::optional<SessionMark> mark;     // marks: the current mark
    std::optional<SheetKind> sheet;   // sheet
    std::optional<LibraryChoice> choice; // remove

    bool operator==(const SidebarMenuItem &) const = default;
};

// What the sidebar's menus offer, decided without widgets.
namespace sidebarmenus {
// Whether a sheet can be opened (the window's screens have it).
using SheetAvailable = std::function<bool(SheetKind)>;

// The pin toggle; disabled while a write of the same pin is on its way.
SidebarMenuItem pinItem(PinKind kind, const QString &key, bool pinned, bool saving);
// A project's options: batch management, the pin, the folder's own items
// when the project is a folder, and its removal.
QList<SidebarMenuItem> projectItems(const ProjectGroup &group, bool pinned, bool savingPin,
                                    const SheetAvailable &available);
// A conversation row's menu. A row under a project (`inProject`) offers
// neither marks nor a new conversation in its folder; marks need a host that
// keeps library values.
QList<SidebarMenuItem> conversationItems(const Conversation &conversation, bool inProject, bool pinned,
                                         const std::optional<SessionMark> &mark, bool savingPin,
                                         bool marksSupported);
// The account footer's menu; connecting this computer is offered only while
// the window shows another host.
QList<SidebarMenuItem> accountItems(bool localHost, const SheetAvailable &available);
} // namespace sidebarmenus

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

#pragma once

#include "model/Conversation.h"
#include "model/LibrarySettings.h"
#include "model/SessionMark.h"
#include "window/core/SheetKinds.h"
#include "library/core/LibraryChoice.h"
#include "workspace/ProjectGroup.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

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

/*
 * Builds the sidebar's menus as plain lists of items in menu order, with no widgets: the pin
 * toggle, a project's options, a conversation row's context menu and the account footer's menu.
 * Items that open a sheet ask the `available` callback whether they are enabled, and a pin item is
 * disabled while its write is saving. Each call returns a fresh list, and the caller acts on each
 * item's `kind` and `target`.
 */
#include "window/core/SidebarMenuItems.h"

#include "library/core/LibraryConfirmation.h"
#include "library/core/LibraryViewRules.h"
#include "text/Localization.h"

namespace sidebarmenus {

using Kind = SidebarMenuItem::Kind;

SidebarMenuItem pinItem(PinKind kind, const QString &key, bool pinned, bool saving)
{
    // The pin look supplies the text and symbol for the current state, so the item reads as pin or
    // unpin.
    const libraryscreen::PinLook look = libraryscreen::pinLook(pinned);
    SidebarMenuItem item{Kind::pin, look.text, look.symbol, QStringLiteral("pinToggle")};
    item.enabled = !saving;
    item.target = key;
    item.pinKind = kind;
    item.pinned = pinned;
    return item;
}

namespace {
// A default item is a divider: `Kind::divider` with no text, symbol or target.
SidebarMenuItem divider()
{
    return {};
}

// Always enabled; its target is the folder the new conversation starts in.
SidebarMenuItem compose(const QString &directory)
{
    SidebarMenuItem item{Kind::compose, L("在此项目新建对话")};
    item.target = directory;
    return item;
}

// The enabled state is asked of `available` when the item is built, so an item made earlier does
// not follow later changes.
SidebarMenuItem sheet(const QString &text, SheetKind sheet, const SheetAvailable &available,
                      const QString &symbol = QString())
{
    SidebarMenuItem item{Kind::sheet, text, symbol};
    item.enabled = available(sheet);
    item.sheet = sheet;
    return item;
}
} // namespace

QList<SidebarMenuItem> projectItems(const ProjectGroup &group, bool pinned, bool savingPin,
                                    const SheetAvailable &available)
{
    QList<SidebarMenuItem> items;
    SidebarMenuItem manage{Kind::manageSessions, L("批量管理会话"), QStringLiteral("checkmark.circle"),
                           QStringLiteral("manageProjectSessions")};
    manage.enabled = available(SheetKind::batch);
    manage.target = group.id;
    items.append(manage);
    items.append(divider());
    items.append(pinItem(PinKind::project, group.id, pinned, savingPin));
    // Only a project that is a folder has a folder to review, start in or copy.
    if (group.location.startsWith(u'/')) {
        SidebarMenuItem github{Kind::github, L("GitHub 与代码评审"),
                               QStringLiteral("point.3.connected.trianglepath.dotted")};
        github.enabled = available(SheetKind::github);
        github.target = group.location;
        items.append(github);
        items.append(compose(group.location));
        SidebarMenuItem copy{Kind::copyPath, L("复制目录")};
        copy.target = group.location;
        items.append(copy);
    }
    items.append(divider());
    SidebarMenuItem remove{Kind::remove, L("删除工作区"), QStringLiteral("trash"),
                           QStringLiteral("removeProject")};
    remove.destructive = true;
    // The removal carries its confirmation choice rather than acting directly.
    remove.choice = projectChoice(group);
    items.append(remove);
    return items;
}

QList<SidebarMenuItem> conversationItems(const Conversation &conversation, bool inProject, bool pinned,
                                         const std::optional<SessionMark> &mark, bool savingPin,
                                         bool marksSupported)
{
    QList<SidebarMenuItem> items;
    items.append(pinItem(PinKind::session, conversation.id, pinned, savingPin));
    // Rows under a project skip both the marks picker and compose.
    if (!inProject) {
        if (marksSupported) {
            SidebarMenuItem marks{Kind::marks};
            marks.target = conversation.id;
            marks.mark = mark;
            items.append(marks);
        }
        // Compose shows only when the conversation has a working folder that starts with a slash.
        if (conversation.cwd && conversation.cwd->startsWith(u'/'))
            items.append(compose(*conversation.cwd));
    }
    items.append(divider());
    // Carries only the conversation's id; the caller supplies the actual actions.
    SidebarMenuItem actions{Kind::sessionActions};
    actions.target = conversation.id;
    items.append(actions);
    return items;
}

QList<SidebarMenuItem> accountItems(bool localHost, const SheetAvailable &available)
{
    // The account chooser comes with the accounts screens; switching among
    // the host's accounts happens there.
    QList<SidebarMenuItem> items;
    // Offered only while the window shows another host.
    if (!localHost)
        items.append({Kind::connectLocal, L("连接这台电脑"), {}, QStringLiteral("connectLocal")});
    // On this desktop the first run never shows, so adding another host
    // starts here.
    items.append(sheet(L("连接其他主机…"), SheetKind::add, available));
    // The window's host: rename it, give it another address or token, or
    // remove it from this computer.
    SidebarMenuItem manage =
        sheet(L("主机设置…"), SheetKind::manage, available, QStringLiteral("slider.horizontal.3"));
    // Named so this item can be found by its object name.
    manage.objectName = QStringLiteral("manageHost");
    items.append(manage);
    items.append(divider());
    items.append({Kind::remote, L("远程访问"), QStringLiteral("iphone.gen3.radiowaves.left.and.right"),
                  QStringLiteral("openRemote")});
    // Each of these is enabled only if `available` reports its sheet.
    items.append(sheet(L("套餐与用量"), SheetKind::usage, available));
    items.append(sheet(L("管理本机 CLI 账号…"), SheetKind::accounts, available));
    items.append(sheet(L("管理 API 模型…"), SheetKind::modelServices, available));
    items.append(divider());
    items.append(sheet(L("设置…"), SheetKind::settings, available, QStringLiteral("gearshape")));
    return items;
}

} // namespace sidebarmenus

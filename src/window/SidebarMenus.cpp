/*
 * Builds the sidebar's menus: the view menu, the account menu, and the menus of conversation and
 * project rows. For rows and accounts, the sidebarmenus helpers produce item lists, and `fill`
 * turns each item into a menu entry whose trigger acts through the window link: opening sheets,
 * pinning, marking, composing, copying a path or making a removal choice. Sheets open through
 * `openSheet`, which runs an optional preparing step before `setSheet`. The confirmation view and
 * the session actions menu are made on first use and parented to the window's widget; the
 * confirmation view is remade when the host changes.
 */
#include "window/SidebarMenus.h"

#include "accounts/AccountChoicesMenu.h"
#include "accounts/SavedConnectionSwitch.h"
#include "window/core/AppNotifications.h"
#include "window/Sidebar.h"
#include "window/SidebarList.h"
#include "ui-kit/Look.h"
#include "window/detail/SidebarWrites.h"
#include "host-service/HostRuntime.h"
#include "library/LibraryConfirmationView.h"
#include "library/SessionActionsMenu.h"
#include "library/SessionMarkViews.h"
#include "library/SidebarViewMenu.h"
#include "library/core/ConversationLibrary.h"
#include "library/core/LibraryConfirmation.h"
#include "library/core/LibraryViewRules.h"
#include "model/HostAddress.h"
#include "text/Localization.h"
#include "ui-kit/Look.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "workspace/Workspace.h"

#include <QMenu>
#include <QPointer>

using Kind = SidebarMenuItem::Kind;

SidebarMenus::SidebarMenus(SidebarWindowLink window, QObject *parent)
    : QObject(parent), m_window(std::move(window))
{}

sidebarmenus::SheetAvailable SidebarMenus::available() const
{
    // The predicate holds a reference to the window's screens, not a copy, so it must not be used
    // after those screens are gone.
    const WindowScreens &screens = *m_window->screens;
    return [&screens](SheetKind sheet) { return screens.available(sheet); };
}

void SidebarMenus::fillViewMenu(QMenu *menu)
{
    // Cleared first so that filling the same menu again does not stack a second set of entries.
    menu->clear();
    // An action that opens a sheet, none where the sheet cannot be opened.
    auto sheet = [this](SheetKind kind, std::function<void()> before = {}) -> std::function<void()> {
        // Availability is checked once, when the menu is filled, not when the action is later
        // triggered.
        if (!m_window->screens->available(kind))
            return {};
        return [this, kind, before] { openSheet(kind, before); };
    };
    sidebarviewmenu::Actions actions;
    actions.setGrouping = [this](SidebarGrouping g) { m_window->setGrouping(g); };
    actions.setSort = [this](SidebarSort s) { m_window->setSort(s); };
    actions.setDirection = [this](SidebarDirection d) { m_window->setDirection(d); };
    // The general manage action clears the batch project, while a project's manage item sets it to
    // that project.
    actions.manage = sheet(SheetKind::batch, [this] { m_window->setBatchProject(std::nullopt); });
    actions.handoff = sheet(SheetKind::handoffImport);
    actions.newProject = sheet(SheetKind::project);
    actions.recovery = sheet(SheetKind::recovery);
    sidebarviewmenu::fill(menu, m_window->grouping(), m_window->sort(), m_window->direction(),
                          sidebar::recordsCount(*m_window), m_window->library->valuesSupported(),
                          actions);
}

namespace {
// The window's confirmation of a move to another saved host, made once.
SavedConnectionSwitch *sidebarConnectionSwitch(const SidebarWindowLink &window)
{
    QWidget *content = window->widget;
    if (!content || !window->workspace)
        return nullptr;
    // Only direct children are searched, so a switch created on an earlier call is found and
    // reused rather than made again.
    if (auto *existing = content->findChild<SavedConnectionSwitch *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    // Without a widget or workspace the function returns null, and choosing a host then does
    // nothing.
    SavedConnectionSwitch::Callbacks callbacks;
    callbacks.error = [window](std::optional<QString> text) { window->setError(std::move(text)); };
    return new SavedConnectionSwitch(*window->workspace, content, std::move(callbacks));
}
} // namespace

void SidebarMenus::fillAccountMenu(QMenu *menu)
{
    // The account chooser heads the menu: the host's accounts and models,
    // then the other saved hosts, each switch asked for first.
    const SidebarWindowLink window = m_window;
    accountchoicesmenu::Options choices;
    choices.error = [window](const QString &text) {
        // An empty text clears the error instead of showing an empty one.
        window->setError(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    };
    choices.chooseHost = [window](const SavedHost &host) {
        if (SavedConnectionSwitch *connection = sidebarConnectionSwitch(window))
            connection->propose(host);
    };
    accountchoicesmenu::add(menu, *m_window->workspace, *m_window->avatars, m_window->host(), choices);
    menu->addSeparator();
    // A null conversation makes `fill` skip any session-actions item in the account items.
    fill(menu,
         sidebarmenus::accountItems(
             hostaddress::isThisComputer(m_window->host().pairing, HostRuntime::local()), available()),
         nullptr);
}

void SidebarMenus::fillEntryMenu(QMenu *menu, const SidebarEntry &entry)
{
    // Project rows pass their pinned tier as the pinned state; rows of any kind other than
    // conversation, project session or project add nothing to the menu.
    if (entry.kind == SidebarEntry::Kind::project) {
        fillProjectMenu(menu, *entry.group, entry.pinnedTier);
        return;
    }
    if (entry.kind != SidebarEntry::Kind::conversation && entry.kind != SidebarEntry::Kind::projectSession)
        return;
    // Both conversation kinds are taken to carry a conversation; it is dereferenced without a
    // check.
    const Conversation &conversation = *entry.conversation;
    const ConversationLibrary &library = *m_window->library;
    fill(menu,
         sidebarmenus::conversationItems(conversation, entry.kind == SidebarEntry::Kind::projectSession,
                                         entry.flags.pinned, entry.flags.mark,
                                         library.isSavingPin(PinKind::session, conversation.id),
                                         library.valuesSupported()),
         &conversation);
}

void SidebarMenus::fillProjectMenu(QMenu *menu, const ProjectGroup &group, bool pinned)
{
    // Passes no conversation, so any session-actions item is skipped here too.
    fill(menu,
         sidebarmenus::projectItems(
             group, pinned, m_window->library->isSavingPin(PinKind::project, group.id), available()),
         nullptr);
}

void SidebarMenus::fill(QMenu *menu, const QList<SidebarMenuItem> &items, const Conversation *conversation)
{
    const SidebarWindowLink window = m_window;
    // Dividers, marks and session actions are handled entirely in the first switch and skip the
    // code below; every other item becomes exactly one action.
    for (const SidebarMenuItem &item : items) {
        // The target is copied so that each lambda owns its own string.
        const QString target = item.target;
        switch (item.kind) {
        case Kind::divider:
            menu->addSeparator();
            continue;
        case Kind::marks:
            // Choosing a mark from the submenu writes it, or clears it when the choice is empty,
            // for this item's target.
            sessionmarkviews::addMarkMenu(menu, item.mark, [window, target](std::optional<SessionMark> mark) {
                sidebarwrites::mark(window, mark, target);
            });
            continue;
        case Kind::sessionActions:
            if (conversation)
                sessionActions()->fill(menu, *conversation, false,
                                       [this](LibraryChoice choice) { choose(choice); });
            continue;
        default:
            break;
        }
        // Items with a symbol get a 14-pixel icon, tinted with the danger ink for destructive
        // items and the text ink otherwise.
        QAction *action =
            item.symbol.isEmpty()
                ? menu->addAction(item.text)
                : menu->addAction(
                      Symbols::icon(item.symbol, ink(item.destructive ? &Ink::danger : &Ink::text), 14),
                      item.text);
        if (!item.objectName.isEmpty())
            action->setObjectName(item.objectName);
        action->setEnabled(item.enabled);
        std::function<void()> run;
        switch (item.kind) {
        case Kind::manageSessions:
            run = [this, target] {
                openSheet(SheetKind::batch, [this, target] { m_window->setBatchProject(target); });
            };
            break;
        case Kind::pin:
            // The item records the current pinned state and the action sends its opposite: a
            // pinned item unpins and an unpinned one pins.
            run = [window, kind = item.pinKind, target, pinned = item.pinned] {
                sidebarwrites::pin(window, !pinned, kind, target);
            };
            break;
        case Kind::github:
            run = [this, target] {
                openSheet(SheetKind::github, [this, target] { m_window->setGithubDirectory(target); });
            };
            break;
        case Kind::compose:
            run = [this, target] { compose(target); };
            break;
        case Kind::copyPath:
            run = [target] { copyToClipboard(target, true); };
            break;
        case Kind::remove:
            // Remove items are taken to carry a choice; it is dereferenced without a check and
            // copied into the action.
            run = [this, choice = *item.choice] { choose(choice); };
            break;
        case Kind::connectLocal:
            run = [this] { m_window->askConnectLocal(); };
            break;
        case Kind::remote:
            // Only the notifications pointer is captured; when it is null, triggering does
            // nothing.
            run = [notifications = m_window->notifications] {
                if (notifications)
                    notifications->requestWindow(QStringLiteral("remote"));
            };
            break;
        case Kind::sheet:
            run = [this, sheet = *item.sheet] { openSheet(sheet); };
            break;
        default:
            break;
        }
        // With `this` as the context object, the connection is dropped when these menus are
        // destroyed.
        connect(action, &QAction::triggered, this, run);
    }
}

void SidebarMenus::openSheet(SheetKind sheet, const std::function<void()> &before)
{
    // The preparing step runs first so that the sheet finds its project or directory already set
    // when it opens.
    if (before)
        before();
    m_window->setSheet(sheet);
}

void SidebarMenus::compose(const QString &directory)
{
    // The selection is cleared before the directory is set, so the compose target belongs to no
    // open conversation.
    m_window->select(std::nullopt, true);
    m_window->setDirectory(directory);
}

LibraryConfirmationView *SidebarMenus::confirmation()
{
    // One confirmation per host: a choice applies to the host it was made on.
    const SavedHost host = m_window->host();
    // A view made for another host is replaced. `deleteLater` defers its deletion to the event
    // loop, so a view still handling an event is not destroyed in the middle of it.
    if (!m_confirmation || m_confirmationHost != host.id()) {
        if (m_confirmation)
            m_confirmation->deleteLater();
        m_confirmation = new LibraryConfirmationView(*m_window->library, host, m_window->widget);
        m_confirmationHost = host.id();
    }
    return m_confirmation;
}

SessionActionsMenu *SidebarMenus::sessionActions()
{
    // Made once; the handoff provider comes from the screens when they supply one, and is
    // default-constructed otherwise.
    if (!m_sessionActions) {
        Workspace &workspace = *m_window->workspace;
        const WindowScreens::Handoff &handoff = m_window->screens->handoff;
        m_sessionActions = new SessionActionsMenu(workspace, handoff ? handoff(workspace) : sessionhandoff::Provider{},
                                                  m_window->widget);
    }
    return m_sessionActions;
}

void SidebarMenus::choose(const LibraryChoice &choice)
{
    LibraryConfirmationView *view = confirmation();
    // Any earlier choice is cleared before the new one is passed, so the view starts afresh for
    // each removal.
    view->choose(std::nullopt);
    view->choose(choice);
}

#pragma once

#include "library/core/LibraryViewRules.h"
#include "model/Account.h"
#include "model/AvatarPreset.h"
#include "model/BackupHealth.h"
#include "model/HostInfo.h"
#include "model/RelayRouteView.h"
#include "model/SavedHost.h"
#include "ui-kit/KitSheet.h"

#include <QList>
#include <QUrl>
#include <array>
#include <functional>
#include <optional>

class AccountAvatars;
class InkLabel;
class KitButton;
class MenuRow;
class QVBoxLayout;
class Workspace;

namespace profilesettings {
// How the client reaches a host, in the words the settings screen shows.
struct Reach
{
    QString way;     // "这台电脑", "局域网", the relay's title, or "直连"
    QString address; // where the requests go now
    bool operator==(const Reach &) const = default;
};
// This computer's own host when its address is `localAddress`; over the
// local network when the LAN router has confirmed `lanBase` for a relayed
// host; through the relay the route table uses now for any other relayed
// host; straight to its address otherwise.
Reach reach(const SavedHost &host, const QUrl &localAddress, const std::optional<QUrl> &lanBase,
            const RelayRouteView &routes);

// The entries in the order the screen lists them.
inline constexpr std::array<ProfileAction, 6> actionOrder{ProfileAction::avatar,     ProfileAction::usage,
                                                          ProfileAction::archive,    ProfileAction::addHost,
                                                          ProfileAction::manageHost, ProfileAction::backup};
QString actionTitle(ProfileAction action, const std::optional<Account> &account, BackupHealth health);
QString actionIdentifier(ProfileAction action);
// The avatar and usage entries need a current account.
bool actionNeedsAccount(ProfileAction action);

// The accounts of the host that it can sign in on its own computer, in
// listing order; none while its information is not loaded.
QList<Account> signInCandidates(const QList<Account> &accounts, const HostInfo *info);
// The name the sign-in entry gives an account: its e-mail when it has one,
// else its label.
QString identity(const Account &account);
} // namespace profilesettings

// The settings screen of the window's host: which host it is and how it is
// reached, the current account, the screens that manage both, the sign-in on
// the host computer of an account that needs it, the look and sending
// preferences (the same menus as the tray's, so each follows the other), and
// the diagnostics and licence notices. An entry whose screen the window
// opens reports its action and closes the sheet; the window opens that
// screen once the sheet is gone.
class ProfileSettings final : public KitSheet
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileSettings)
public:
    struct Links
    {
        std::function<void(ProfileAction)> onAction;
        // Whether the window can open an action's screen; one it cannot is shown disabled.
        std::function<bool(ProfileAction)> offers;
        // Empty where the window has no such screen: the entry is disabled.
        std::function<void()> openDiagnostics;
        std::function<void()> openLicenses;
    };

    // The screen reads the window's host, its accounts and their avatars from
    // the workspace and the avatars, which outlive it.
    ProfileSettings(Workspace &workspace, AccountAvatars &avatars, SavedHost host, Links links,
                    QWidget *parent = nullptr);

private:
    void build();
    void showState();
    void pick(ProfileAction action);
    void signIn(const Account &account);

    Workspace &m_workspace;
    AccountAvatars &m_avatars;
    SavedHost m_host;
    Links m_links;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_accountBox = nullptr;
    QVBoxLayout *m_signInBox = nullptr;
    InkLabel *m_hostName = nullptr;
    InkLabel *m_hostAddress = nullptr;
    InkLabel *m_hostWay = nullptr;
    QList<MenuRow *> m_actions;
    QList<Account> m_signInShown;
    std::optional<Account> m_accountShown;
    bool m_accountBuilt = false;
    bool m_signInBuilt = false;
};

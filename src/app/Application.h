#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>

#include "window/ApplicationState.h"
#include "window/MainWindow.h"
#include "window/WindowScreens.h"
#include "model/HostBook.h"
#include "outbox/OutboxSender.h"
#include "relay/NetworkPath.h"
class AccountAvatars;
class ConversationLibrary;
class FocusInboxService;
class RelayTransport;

class TrayMenu;
class RemoteConnection;
#include "app/RemoteWindow.h"
class Workspace;

// The application and its composition root: it owns the two long-lived
// models (made the first time a scene needs them, one of each for the life of
// the process), what its screens remember beyond themselves and the
// notifications its commands post (ApplicationState, handed down to the
// screens and windows), the screens its windows present (built once as it
// starts) and its three scenes: the main window "chat" (1220 by 770), the
// remote-access window "remote" (690 by 530) and the menu-bar extra. It also
// carries the menu commands, and the machine's network path that the LAN
// router, the relay prober, the outbox and the conversation screens follow.
class Application final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Application)
public:
    explicit Application(QObject *parent = nullptr);
    ~Application() override;

    // The screens that fill the windows' columns and sheets (compose,
    // library, conversation and what opens from it).
    const WindowScreens &screens() const { return m_screens; }
    // What the application keeps beyond its windows and screens (what the
    // conversation screens remember, the recent usage, the notifications).
    ApplicationState &state() { return m_state; }

    Workspace &workspace();
    // The accounts' avatars, made with the workspace.
    AccountAvatars &avatars();
    // The focus inbox's actions, made with the workspace.
    FocusInboxService &focusInbox();
    // The library of the current account's conversations, made with the
    // workspace.
    ConversationLibrary &library();
    RemoteConnection &remote();
    // The application's one outbox: every prompt its screens send, the
    // first prompt of a new conversation too.
    OutboxSender &outbox() { return m_outbox; }
    // The relay transport of every relayed request the application makes.
    const std::shared_ptr<RelayTransport> &relay() const { return m_relay; }
    bool hasWorkspace() const { return m_workspace != nullptr; }

    // Opens the scene with that identifier, or brings it forward.
    void open(const QString &identifier);
    QMainWindow *chatWindow() const { return m_chat; }
    MainWindow *chat() const { return m_chatRoot; }
    RemoteWindow *remoteWindow() const { return m_remote; }
    TrayMenu *trayMenu() const { return m_menu.get(); }
    // Builds the menu-bar extra (where the desktop has a tray).
    void startMenuBarExtra();
    // A run that ends after its first frame starts no local host monitor,
    // so it leaves no service behind.
    void setStartsMonitor(bool starts) { m_startsMonitor = starts; }
    // How long a quit waits for the windows' work on its way before it ends
    // without it (15 s); tests of that end shorten it.
    void setQuitPatience(std::chrono::milliseconds patience) { m_quitPatience = patience; }

    static QMainWindow *makeChatWindow(MainWindow *root);

protected:
    // Takes every quit (the menu's, Ctrl+Q, the tray's, the session's end)
    // to its end: the toolkit's own quit closes the windows and is dropped
    // for good at the first that refuses (a sheet whose save is on its way).
    // Here the windows hear of the quit first, the application waits for
    // those amid work to let it close them, then for the keychain to take
    // what this run wrote (a host just paired), and then ends.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A host removed from the book: its outbox stops and the person is told
    // what was taken back. A host saved again under another token: its
    // prompts go on under the new one.
    void followBook();
    // A host whose settings the person saved under another address or
    // token: its prompts go on under the new ones, and the book that
    // follows knows it as the same host.
    void followEdit(const SavedHost &before, const SavedHost &after);
    // The prompts waiting for `before` go on under `after`'s address and
    // token, where these differ.
    void moveWaiting(const SavedHost &before, const SavedHost &after);
    // Closes the windows, again every little while as long as one refuses,
    // for at most the quit's patience, then ends once stored.
    void quitOnceClosed();
    void quitOnceStored();
    void applyAppearance();
    void showApplicationIcon();
    // What waits for the chat window's first frame (or a second without
    // one): the icon, and the keychain's notice over the window.
    void afterFirstFrame();
    // Before the screens, which hand it to every conversation screen.
    NetworkPath m_networkPath;
    // Follows the path; before the screens, which hand it to every
    // conversation screen and to the records of the recovery centre.
    OutboxSender m_outbox{{}, &m_networkPath};
    // The relay transport's state (routes, LAN router, prober), following
    // the path; handed to the screens, the workspace and the remote
    // connection, and through them to every host client of a relayed host.
    const std::shared_ptr<RelayTransport> m_relay;
    // Before the screens, which hand it down.
    ApplicationState m_state;
    const WindowScreens m_screens;
    std::unique_ptr<Workspace> m_workspace;
    // After the workspace, which it follows: it goes first.
    std::unique_ptr<AccountAvatars> m_avatars;
    // After the workspace, whose focus inbox it acts on: it goes first.
    std::unique_ptr<FocusInboxService> m_focusInbox;
    // After the workspace, whose hosts and sync it works through: it goes
    // first.
    std::unique_ptr<ConversationLibrary> m_library;
    std::unique_ptr<RemoteConnection> m_remoteConnection;
    QPointer<QMainWindow> m_chat;
    QPointer<MainWindow> m_chatRoot;
    QPointer<RemoteWindow> m_remote;
    std::unique_ptr<TrayMenu> m_menu;
    bool m_startsMonitor = true;
    // The hosts as the outbox knows them, compared with each new book.
    HostBook m_knownBook;
    bool m_quitting = false;
    // Long enough for a save, a submit or a batch's request on its way,
    // which have no time-out of their own (a relayed one has two minutes):
    // as long as the host client gives a sent prompt.
    std::chrono::milliseconds m_quitPatience{15000};
    // The window icon is drawn once the first window has painted: it is no
    // part of that frame.
    bool m_iconShown = false;
    bool m_keychainFollowed = false;
};

#include "app/Application.h"

#include "accounts/core/AccountAvatars.h"
#include "focus/core/FocusInboxService.h"
#include "library/core/ConversationLibrary.h"
#include "app/ApplicationScreens.h"
#include "window/MainWindow.h"
#include "window/core/AppNotifications.h"
#include "window/FocusKeeper.h"
#include "window/FocusRing.h"
#include "app/LicensesView.h"
#include "app/RemoteWindow.h"
#include "window/KeychainNotice.h"
#include "window/RemovedHostNotice.h"
#include "window/SlimScrollbars.h"
#include "app/TrayMenu.h"
#include "compose/core/DraftAttachmentImport.h"
#include "host-service/RemoteConnection.h"
#include "outbox/OutboxSender.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "relay/RelayTransport.h"
#include "text/Localization.h"
#include "text/ProductSite.h"
#include "ui-kit/BrandArtwork.h"
#include "ui-kit/KitAccessible.h"
#include "ui-kit/Look.h"
#include "ui-kit/LookMenus.h"
#include "ui-kit/QuitNotice.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// The next window a quit closes, as the toolkit's own quit goes: an open
// menu, then the modal window on top, then any other shown window; none once
// each has been tried.
QWidget *nextWindowToClose(const QSet<const QWidget *> &tried)
{
    for (QWidget *first : {QApplication::activePopupWidget(), QApplication::activeModalWidget()})
        if (first && first->isVisible() && !tried.contains(first))
            return first;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (window->isVisible() && window->windowType() != Qt::Desktop &&
            !window->testAttribute(Qt::WA_DontShowOnScreen) && !tried.contains(window))
            return window;
    return nullptr;
}

// Closes every shown window as the window system's close does; false at the
// first that refuses, which stays with those after it.
bool closeEveryWindow()
{
    QSet<const QWidget *> tried;
    while (QWidget *window = nextWindowToClose(tried)) {
        tried.insert(window);
        QWindow *handle = window->windowHandle();
        if (!(handle ? handle->close() : window->close()))
            return false;
    }
    return true;
}
} // namespace

Application::Application(QObject *parent)
    : QObject(parent), m_relay(RelayTransport::make(&m_networkPath)),
      m_screens(desktopScreens(m_state, m_outbox, &m_networkPath, m_relay))
{
    // What keeps measures of the network (the relay transport's LAN router
    // and prober), and the outbox that wakes its waiting prompts (made on
    // it), follow the one path from its first report on.
    // The offline list decodes on a worker thread while the window is built.
    workspace().restore();
    kitaccessible::install();
    // Draft copies left by the last run (a sheet closed by quitting, a
    // crash) are swept once, beside the start.
    (void)QtConcurrent::run([before = QDateTime::currentDateTime()] { draftattachment::sweep(before); });
    connect(&m_state.notifications, &AppNotifications::windowRequested, this, &Application::open);
    connect(&Look::shared(), &Look::changed, this, &Application::applyAppearance);
    applyAppearance();
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

Application::~Application()
{
    m_menu.reset();
    delete m_chat;
    delete m_remote;
}

Workspace &Application::workspace()
{
    if (!m_workspace) {
        m_workspace = std::make_unique<Workspace>(m_relay);
        m_avatars = std::make_unique<AccountAvatars>(*m_workspace, m_workspace->backup());
        m_focusInbox = std::make_unique<FocusInboxService>(*m_workspace);
        m_library = std::make_unique<ConversationLibrary>(*m_workspace);
        // The prepared transcripts kept of the host before are stale once
        // another host, account or information is active.
        connect(m_workspace.get(), &Workspace::activated, this,
                [this] { m_state.conversations.warmTranscripts.clear(); });
        m_knownBook = m_workspace->book();
        connect(m_workspace.get(), &Workspace::hostEdited, this, &Application::followEdit);
        connect(m_workspace.get(), &Workspace::bookChanged, this, &Application::followBook);
        connect(m_workspace.get(), &Workspace::revocationUnreached, this,
                [this](const QString &host) { removedhostnotice::showUnreached(m_chat, host); });
    }
    return *m_workspace;
}

AccountAvatars &Application::avatars()
{
    workspace();
    return *m_avatars;
}

FocusInboxService &Application::focusInbox()
{
    workspace();
    return *m_focusInbox;
}

ConversationLibrary &Application::library()
{
    workspace();
    return *m_library;
}

void Application::followBook()
{
    const HostBook &book = m_workspace->book();
    QStringList withdrawn;
    for (const SavedHost &before : std::as_const(m_knownBook.hosts)) {
        const HostClient was(before.pairing, m_relay);
        const auto now = std::find_if(book.hosts.cbegin(), book.hosts.cend(),
                                      [&](const SavedHost &host) { return host.id() == before.id(); });
        if (now == book.hosts.cend())
            withdrawn += m_outbox.forgetHost(was);
        else
            moveWaiting(before, *now);
    }
    m_knownBook = book;
    removedhostnotice::showWithdrawn(m_chat, withdrawn);
}

void Application::followEdit(const SavedHost &before, const SavedHost &after)
{
    // Only the person removes a host: an entry saved under a new address is
    // the host it was, whose waiting prompts go to where it is now.
    for (SavedHost &known : m_knownBook.hosts) {
        if (known.id() != before.id())
            continue;
        moveWaiting(known, after);
        known = after;
        return;
    }
}

void Application::moveWaiting(const SavedHost &before, const SavedHost &after)
{
    const HostClient was(before.pairing, m_relay);
    if (const HostClient is(after.pairing, m_relay); is.localScope() != was.localScope())
        m_outbox.moveHost(was, is);
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        // A quit asked again while one runs (or the one the toolkit posts as
        // the last window closes) is the same quit.
        if (!m_quitting) {
            m_quitting = true;
            quitOnceClosed();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void Application::quitOnceClosed()
{
    quitnotice::send();
    // No loop of its own: the application's loop goes on while a window
    // refuses, and its request comes back meanwhile.
    auto *retry = new QTimer(this);
    retry->setInterval(std::chrono::milliseconds(50));
    const QDeadlineTimer deadline(m_quitPatience);
    const auto attempt = [this, retry, deadline] {
        if (!closeEveryWindow() && !deadline.hasExpired())
            return;
        retry->stop();
        retry->deleteLater();
        quitOnceStored();
    };
    connect(retry, &QTimer::timeout, this, attempt);
    retry->start();
    attempt();
}

// No loop of its own: the application's loop goes on until the keychain has
// taken every write of this run, or the time is up, and then ends.
void Application::quitOnceStored()
{
    const auto end = [this] {
        m_quitting = false;
        // A quit the toolkit posted as the windows closed is this one.
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
        QCoreApplication::exit(0);
    };
    Keychain &keychain = Keychain::shared();
    KeychainSignals *changes = keychain.notifier();
    if (!changes || !keychain.writing()) {
        end();
        return;
    }
    // The wait's own object: it ends the wait's connection and timer at once.
    auto *wait = new QObject(this);
    const auto finish = [wait, end] {
        if (wait->property("over").toBool())
            return;
        wait->setProperty("over", true);
        wait->deleteLater();
        end();
    };
    connect(changes, &KeychainSignals::changed, wait, [&keychain, finish] {
        if (!keychain.writing())
            finish();
    });
    QTimer::singleShot(std::chrono::seconds(5), wait, finish);
}

RemoteConnection &Application::remote()
{
    if (!m_remoteConnection)
        m_remoteConnection = std::make_unique<RemoteConnection>(HostRuntime::ServiceApplication::running(),
                                                                m_relay->routeView());
    return *m_remoteConnection;
}

void Application::applyAppearance()
{
    // The widgets' palette follows the look; the window icon, once shown,
    // follows the brand through the look.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setPalette(Look::shared().widgetPalette());
}

void Application::showApplicationIcon()
{
    if (m_iconShown)
        return;
    m_iconShown = true;
    // Nor is the network path part of that frame: it is watched from now on.
    m_networkPath.watch();
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        BrandArtwork::applyApplicationIcon(Look::shared().brand());
}

void Application::afterFirstFrame()
{
    showApplicationIcon();
    // The keychain's notice comes over the window's content, once.
    if (m_chat && !m_keychainFollowed) {
        m_keychainFollowed = true;
        keychainnotice::follow(QPointer<QWidget>(m_chat.data()), Keychain::shared());
    }
}

QMainWindow *Application::makeChatWindow(MainWindow *root)
{
    auto *window = new QMainWindow;
    window->setObjectName(QStringLiteral("chat"));
    window->setWindowTitle(QStringLiteral("Razedu CLI"));
    window->setCentralWidget(root);
    window->resize(1220, 770);
    new SlimScrollbars(window);
    new FocusRing(window);
    // Where the keyboard has nowhere left to go back to, it goes to the
    // middle column's message field.
    new FocusKeeper(window, [chat = QPointer<MainWindow>(root)] {
        if (chat && chat->middleView())
            chat->middleView()->focusMiddle();
    });
    QMenuBar *bar = window->menuBar();
    QMenu *app = bar->addMenu(QStringLiteral("Razedu CLI"));
    QAction *settings = app->addAction(L("设置…"));
    settings->setObjectName(QStringLiteral("commandSettings"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(settings, &QAction::triggered, window,
                     [notifications = &root->state().notifications] { notifications->postOpenSettings(); });
    app->addSeparator();
    QAction *quit = app->addAction(L("退出 Razedu CLI"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    // The conversation commands. The new conversation's and the refresh's
    // keys belong to the sidebar row and to the views that refresh (the
    // timeline, the library), so the menu lists them without taking them.
    QMenu *conversations = bar->addMenu(L("对话"));
    QAction *newConversation = conversations->addAction(L("新对话"));
    newConversation->setObjectName(QStringLiteral("commandNewConversation"));
    newConversation->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    newConversation->setShortcutContext(Qt::WidgetShortcut);
    QPointer<MainWindow> chat(root);
    QObject::connect(newConversation, &QAction::triggered, window, [chat] {
        if (chat && chat->middleView())
            chat->middleView()->newConversation();
    });
    QAction *search = conversations->addAction(L("搜索"));
    search->setObjectName(QStringLiteral("commandSearch"));
    search->setShortcut(QKeySequence::Find);
    QObject::connect(search, &QAction::triggered, window, [chat] {
        if (chat && chat->middleView())
            chat->middleView()->focusSearch();
    });
    QAction *refresh = conversations->addAction(L("刷新"));
    refresh->setObjectName(QStringLiteral("commandRefresh"));
    refresh->setShortcut(QKeySequence::Refresh);
    refresh->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(refresh, &QAction::triggered, window, [chat] {
        if (chat && chat->middleView())
            chat->middleView()->refresh();
    });
    QMenu *windowMenu = bar->addMenu(L("窗口"));
    QAction *zoom = windowMenu->addAction(L("缩放主窗口"));
    zoom->setObjectName(QStringLiteral("commandZoom"));
    QObject::connect(zoom, &QAction::triggered, window, [] {
        QWidget *key = QApplication::activeWindow();
        if (!key)
            return;
        key->isMaximized() ? key->showNormal() : key->showMaximized();
    });
    QAction *remoteAction = windowMenu->addAction(L("远程访问与手机配对…"));
    QObject::connect(remoteAction, &QAction::triggered, window,
                     [notifications = &root->state().notifications] {
                         notifications->requestWindow(QStringLiteral("remote"));
                     });
    QAction *addHost = windowMenu->addAction(L("连接其他主机…"));
    addHost->setObjectName(QStringLiteral("commandAddHost"));
    // Another host is added in the window's sheet, or on first run through
    // the first-run screen's own button.
    QObject::connect(addHost, &QAction::triggered, window, [addTo = QPointer<MainWindow>(root)] {
        if (!addTo)
            return;
        if (addTo->middleView())
            addTo->middleView()->setSheet(SheetKind::add);
        else if (auto *firstRun = addTo->findChild<QAbstractButton *>(QStringLiteral("addOtherHost")))
            firstRun->click();
    });
    QMenu *help = bar->addMenu(L("帮助"));
    help->setObjectName(QStringLiteral("menuHelp"));
    QAction *diagnostics = help->addAction(L("诊断…"));
    diagnostics->setObjectName(QStringLiteral("commandDiagnostics"));
    QObject::connect(diagnostics, &QAction::triggered, window, [chat] {
        if (chat && chat->middleView())
            chat->middleView()->setSheet(SheetKind::diagnostics);
    });
    QAction *licenses = help->addAction(L("开源许可…"));
    licenses->setObjectName(QStringLiteral("commandLicenses"));
    QObject::connect(licenses, &QAction::triggered, window, [chat, window] {
        if (chat && chat->middleView()) {
            chat->middleView()->setSheet(SheetKind::licenses);
            return;
        }
        // Before a host is paired the window has no sheet slot yet; the
        // notices need none.
        auto *sheet = new LicensesView(thirdpartynotices::builtIn(), window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    help->addSeparator();
    QAction *feedback = help->addAction(L("发送反馈"));
    feedback->setObjectName(QStringLiteral("commandFeedback"));
    QObject::connect(feedback, &QAction::triggered, window, [] {
        if (const auto page = productSiteUrl(QStringLiteral("feedback/")))
            QDesktopServices::openUrl(*page);
    });
    // The diagnostics are of the window's host; the feedback page, as every
    // link to the site, is left out while the site's address is not set.
    const auto followState = [chat, diagnostics, feedback] {
        diagnostics->setEnabled(chat && chat->middleView());
        feedback->setVisible(productSiteUrl(QStringLiteral("feedback/")).has_value());
    };
    QObject::connect(help, &QMenu::aboutToShow, window, followState);
    followState();
    return window;
}

void Application::open(const QString &identifier)
{
    if (identifier == u"remote") {
        showApplicationIcon();
        if (!m_remote) {
            m_remote = new RemoteWindow(remote(), workspace(), m_screens.remoteWizard);
            m_remote->setAttribute(Qt::WA_DeleteOnClose, false);
            new SlimScrollbars(m_remote);
        }
        m_remote->show();
        m_remote->raise();
        m_remote->activateWindow();
        return;
    }
    if (!m_chat) {
        m_chatRoot = new MainWindow(workspace(), avatars(), focusInbox(), focusInbox().state(), library(),
                                    m_outbox, remote(), m_screens, m_state);
        if (!m_startsMonitor)
            m_chatRoot->setStartMonitor([](RemoteConnection &, Workspace &) {});
        m_chat = makeChatWindow(m_chatRoot);
        connect(m_chatRoot, &MainWindow::firstFramePainted, this, &Application::afterFirstFrame,
                Qt::QueuedConnection);
        // Also when the content is slow to come.
        QTimer::singleShot(1000, this, &Application::afterFirstFrame);
    }
    m_chat->show();
    m_chat->raise();
    m_chat->activateWindow();
}

void Application::startMenuBarExtra()
{
    if (m_menu)
        return;
    Workspace *w = &workspace();
    m_menu = std::make_unique<TrayMenu>(
        remote(), [w] { return qint64(w->waiting().size()); }, [this](const QString &id) { open(id); });
    connect(w, &Workspace::waitingChanged, m_menu.get(), &TrayMenu::refresh);
}

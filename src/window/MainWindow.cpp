#include "window/MainWindow.h"

#include "window/BrandIcon.h"
#include "window/ApplicationState.h"
#include "window/core/SheetKinds.h"
#include "window/Sidebar.h"
#include "window/SidebarList.h"
#include "window/SlimScrollbars.h"
#include "window/MiddleView.h"
#include "ui-kit/Look.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClient.h"
#include "host-service/RemoteConnection.h"
#include "outbox/OutboxSender.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/WindowPresence.h"
#include "workspace/Workspace.h"

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <malloc.h>
#include <utility>

MainWindow::MainWindow(Workspace &workspace, AccountAvatars &avatars, FocusInboxService &focusInbox,
                       const FocusState &focus, ConversationLibrary &library, OutboxSender &outbox,
                       RemoteConnection &remote, const WindowScreens &screens, ApplicationState &state,
                       QWidget *parent)
    : QWidget(parent), m_workspace(workspace), m_avatars(avatars), m_focusInbox(focusInbox), m_focus(focus),
      m_library(library), m_outbox(outbox), m_remote(remote), m_screens(screens), m_state(state)
{
    setObjectName(QStringLiteral("desktopChat"));
    setMinimumSize(840, 545);
    m_stack = new QStackedLayout(this);

    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("loading"));
    auto *loading = new QVBoxLayout(m_loading);
    auto *spinner = new QProgressBar(m_loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 4);
    loading->addStretch(1);
    loading->addWidget(spinner, 0, Qt::AlignCenter);
    // The saved hosts come from the keychain, which may take its time or
    // fail; the page says what it waits for, and why it still waits.
    m_reading = new PlainLabel(L("正在读取已保存的主机…"), m_loading);
    m_reading->setObjectName(QStringLiteral("readingSavedHosts"));
    m_reading->setAlignment(Qt::AlignCenter);
    loading->addSpacing(12);
    loading->addWidget(m_reading, 0, Qt::AlignHCenter);
    m_readError = new ErrorLine(QString(), FriendlyError::wording(), m_loading);
    m_readError->setObjectName(QStringLiteral("readingSavedHostsError"));
    m_readError->setMaximumWidth(520);
    loading->addWidget(m_readError, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    m_stack->addWidget(m_loading);

    // The first-run screen is built when it is first shown: a saved host
    // never needs it.

    connect(&m_workspace, &Workspace::readyChanged, this, [this] {
        refresh();
        restartForeground();
    });
    connect(&m_workspace, &Workspace::bookChanged, this, &MainWindow::refresh);
    connect(&m_workspace, &Workspace::loadErrorChanged, this, &MainWindow::refresh);
    for (auto signal : {&RemoteConnection::busyChanged, &RemoteConnection::messageChanged,
                        &RemoteConnection::needsApprovalChanged})
        connect(&m_remote, signal, this, &MainWindow::refresh);
    connect(&Look::shared(), &Look::changed, this, &MainWindow::refresh);
    m_presence = new WindowPresence(this);
    connect(m_presence, &WindowPresence::inFrontChanged, this, &MainWindow::setActive);
    refresh();
}

MainWindow::~MainWindow()
{
    delete m_presence;
    m_presence = nullptr;
    ++m_foregroundGeneration;
}

QWidget *MainWindow::buildFirstRun()
{
    auto *screen = new QWidget(this);
    screen->setObjectName(QStringLiteral("firstRun"));
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(36, 36, 36, 36);
    layout->setSpacing(15);
    layout->addStretch(1);
    layout->addWidget(new BrandIcon(42, screen), 0, Qt::AlignHCenter);
    m_title = new PlainLabel(L("从这台电脑继续"), screen);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    m_detail = new PlainLabel(
        L("打开这台电脑上各家 CLI 的项目和对话：Codex、Antigravity、DeepSeek、Claude Code 等，找到的都会加进来。"),
        screen);
    m_detail->setWordWrap(true);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setFixedWidth(460);
    m_detail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    layout->addWidget(m_detail, 0, Qt::AlignHCenter);
    m_connect = new KitButton(L("连接本机 CLI"), ButtonRole::primary, false, false, screen);
    m_connect->setObjectName(QStringLiteral("connectLocalCLI"));
    connect(m_connect, &QAbstractButton::clicked, this, [this] {
        Workspace *workspace = &m_workspace;
        RemoteConnection *remote = &m_remote;
        m_remote.run([workspace, remote]() -> QCoro::Task<> { return remote->connectLocal(workspace, true); });
    });
    layout->addWidget(m_connect, 0, Qt::AlignHCenter);
    auto *remote = new QPushButton(L("远程访问与手机配对…"), screen);
    remote->setObjectName(QStringLiteral("openRemoteAccess"));
    remote->setFlat(true);
    connect(remote, &QPushButton::clicked, this,
            [this] { m_state.notifications.requestWindow(QStringLiteral("remote")); });
    layout->addWidget(remote, 0, Qt::AlignHCenter);
    m_addHost = new QPushButton(L("添加其他主机…"), screen);
    m_addHost->setObjectName(QStringLiteral("addOtherHost"));
    m_addHost->setFlat(true);
    connect(m_addHost, &QPushButton::clicked, this, [this] {
        SheetContext context;
        context.workspace = &m_workspace;
        context.avatars = &m_avatars;
        context.focusInbox = &m_focusInbox;
        context.library = &m_library;
        context.remote = &m_remote;
        QWidget *content = m_screens.build(SheetKind::add, context);
        if (!content)
            return;
        auto *dialog = new QDialog(window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumSize(450, 380);
        auto *box = new QVBoxLayout(dialog);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(content);
        dialog->open();
    });
    layout->addWidget(m_addHost, 0, Qt::AlignHCenter);
    m_busy = new QProgressBar(screen);
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(80, 3);
    layout->addWidget(m_busy, 0, Qt::AlignHCenter);
    m_error = new ErrorLine(QString(), FriendlyError::wording(), screen);
    m_error->setObjectName(QStringLiteral("firstRunError"));
    m_error->setMaximumWidth(520);
    layout->addWidget(m_error, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return screen;
}

void MainWindow::refresh()
{
    Content content = Content::loading;
    if (m_workspace.ready())
        content = m_workspace.selected() ? Content::middle : Content::firstRun;
    // Another host or account builds a fresh window with fresh state; so
    // does the same host saved with another token, since every screen of
    // the window reaches the host with the pairing it was built with.
    const auto replaces = [this](const SavedHost &host) {
        return m_contextID != host.contextID() || m_middle->host().pairing != host.pairing;
    };
    if (m_middle && (content != Content::middle || replaces(*m_workspace.selected())) &&
        m_middle->sidebarWidget()->list()->dragging()) {
        // A conversation dragged in the sidebar runs a loop of its own inside
        // the list's handling of the pointer: the view taken away now would
        // free the list under its drag. The window shows the view as it is
        // until the drag has ended, and then what it should.
        m_refreshAfterDrag = true;
        return;
    }
    if (content == Content::middle) {
        const auto host = *m_workspace.selected();
        if (!m_middle || replaces(host)) {
            if (m_middle) {
                m_stack->removeWidget(m_middle);
                m_middle->deleteLater();
            }
            m_contextID = host.contextID();
            // The restore's decoding has just freed its working memory; it
            // goes back to the system before the window's lists are built.
            malloc_trim(0);
            m_middle = new MiddleView(host, m_remote, m_workspace, m_avatars, m_focusInbox, m_focus,
                                      m_library, m_outbox, m_screens, m_state, this);
            // Once the pointer's handling has returned from the drag.
            connect(
                m_middle->sidebarWidget()->list(), &SidebarListView::dragEnded, this,
                [this] {
                    if (std::exchange(m_refreshAfterDrag, false))
                        refresh();
                },
                Qt::QueuedConnection);
            SlimScrollbars::applyWithin(m_middle);
            m_stack->addWidget(m_middle);
            activateMiddle();
        }
        // A new name keeps the window as it is.
        if (m_middle->host() != host)
            m_middle->setHost(host);
        m_stack->setCurrentWidget(m_middle);
    } else {
        if (m_middle) {
            m_stack->removeWidget(m_middle);
            m_middle->deleteLater();
            m_middle = nullptr;
            m_contextID.clear();
        }
        if (content == Content::firstRun && !m_firstRun) {
            m_firstRun = buildFirstRun();
            m_stack->addWidget(m_firstRun);
        }
        m_stack->setCurrentWidget(content == Content::loading ? m_loading : m_firstRun);
    }
    m_content = content;
    if (content == Content::loading)
        refreshLoading();
    if (m_firstRun)
        refreshFirstRun();
    update();
}

void MainWindow::refreshLoading()
{
    m_reading->setFont(fonts::styledFont(TextStyle::body));
    paint::setTextColor(m_reading, Look::shared().color(&Ink::muted));
    const std::optional<QString> &error = m_workspace.loadError();
    m_readError->setVisible(error.has_value());
    if (error)
        m_readError->setMessage(*error);
}

void MainWindow::refreshFirstRun()
{

    m_title->setFont(fonts::styledFont(TextStyle::title2, FontWeight::semibold));
    paint::setTextColor(m_title, Look::shared().color(&Ink::text));
    paint::setTextColor(m_detail, Look::shared().color(&Ink::muted));
    m_detail->setFont(fonts::styledFont(TextStyle::body));
    // A wrapped label in a centred layout row keeps the height its lines need.
    m_detail->setMinimumHeight(m_detail->heightForWidth(m_detail->width()));
    m_connect->setEnabled(!m_remote.busy());
    m_busy->setVisible(m_remote.busy());
    m_addHost->setEnabled(m_screens.available(SheetKind::add));
    const std::optional<QString> message = m_workspace.loadError() ? m_workspace.loadError() : m_remote.message();
    m_error->setVisible(message.has_value());
    if (message)
        m_error->setMessage(*message);
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Look::shared().color(&Ink::paper));
    // The content's own widgets paint in the same pass; the duties that
    // waited for the frame start once it is complete.
    if (m_content != Content::loading && !m_frameScheduled) {
        m_frameScheduled = true;
        QTimer::singleShot(0, this, &MainWindow::afterFirstFrame);
    }
}

void MainWindow::afterFirstFrame()
{
    m_framePainted = true;
    emit firstFramePainted();
    if (m_monitorPending)
        startMonitor();
    activateMiddle();
    restartForeground();
}

void MainWindow::startMonitor()
{
    m_monitorPending = false;
    if (m_startMonitor)
        m_startMonitor(m_remote, m_workspace);
    else
        m_remote.monitor(&m_workspace);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    start();
    setActive(m_presence && m_presence->inFront());
}

void MainWindow::start()
{
    if (m_started)
        return;
    m_started = true;
    startup(QPointer<MainWindow>(this));
}

QCoro::Task<> MainWindow::startup(QPointer<MainWindow> self)
{
    if (!self)
        co_return;
    Workspace *workspace = &self->m_workspace;
    if (!workspace->ready())
        co_await workspace->restore();
    if (!self)
        co_return;
    // The monitor starts only after the restore, so it sees the restored host
    // book; on screen, after the restored content's first frame.
    if (self->pastFirstFrame())
        self->startMonitor();
    else
        self->m_monitorPending = true;
}

void MainWindow::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    activateMiddle();
    restartForeground();
}

void MainWindow::activateMiddle()
{
    // The middle's sync asks the host for the list: on screen, after the
    // restored list's first frame, like the window's own foreground work.
    if (m_middle)
        m_middle->setActive(m_active && pastFirstFrame());
}

void MainWindow::restartForeground()
{
    const bool running = m_active && m_workspace.ready() && pastFirstFrame();
    if (running == m_foregroundRunning)
        return;
    m_foregroundRunning = running;
    ++m_foregroundGeneration;
    if (running)
        foreground(QPointer<MainWindow>(this), m_foregroundGeneration);
}

QCoro::Task<> MainWindow::foreground(QPointer<MainWindow> self, quint64 generation)
{
    if (!self || !self->m_active || !self->m_workspace.ready())
        co_return;
    Workspace *workspace = &self->m_workspace;
    if (const auto host = workspace->selected()) {
        self->m_outbox.foreground(workspace->clientFor(host->pairing));
    }
    for (;;) {
        if (!self || self->m_foregroundGeneration != generation)
            co_return;
        co_await workspace->compareBackup();
        if (!self || self->m_foregroundGeneration != generation)
            co_return;
        co_await Clock::shared().sleep(30);
    }
}

#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "window/MiddleView.h"
class ErrorLine;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class ApplicationState;
class KitButton;
class OutboxSender;
class RemoteConnection;
class AccountAvatars;
class ConversationLibrary;
class FocusInboxService;
class FocusState;
class Workspace;

// The root of the main window: it starts the two long-lived models in order
// (the workspace's restore, then the local host monitor), keeps the active
// window's foreground duties going, and shows a progress indicator until the
// workspace is ready (saying that it reads the saved hosts, and why it still
// does when the keychain is slow or failing), then the main window for the
// selected host, or the first-run screen that connects this computer. On
// screen, the monitor and the foreground duties wait until the restored
// content's first frame is painted: nothing of them is needed to show it.
class WindowPresence;

class MainWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    enum class Content { loading, firstRun, middle };

    // `outbox`, `screens` and `state` outlive the chat (the application
    // holds them); the chat hands `state` to the window's columns.
    MainWindow(Workspace &workspace, AccountAvatars &avatars, FocusInboxService &focusInbox,
               const FocusState &focus, ConversationLibrary &library, OutboxSender &outbox,
               RemoteConnection &remote, const WindowScreens &screens, ApplicationState &state,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    Content content() const { return m_content; }
    MiddleView *middleView() const { return m_middle; }
    ApplicationState &state() const { return m_state; }
    bool active() const { return m_active; }
    // The scene phase: active while the window is in front of the user
    // (shown and not minimised, with or without the keyboard focus).
    void setActive(bool active);
    // Runs the start-up task (the window runs it when first shown).
    void start();
    bool started() const { return m_started; }
    // The restored content (not the progress indicator) has been painted.
    bool framePainted() const { return m_framePainted; }

    // How the start-up task starts the local host monitor (tests watch it).
    using StartMonitor = std::function<void(RemoteConnection &, Workspace &)>;
    void setStartMonitor(StartMonitor start) { m_startMonitor = std::move(start); }

signals:
    // The first frame of the restored content is painted; what waited for it
    // starts right after this signal.
    void firstFramePainted();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static QCoro::Task<> startup(QPointer<MainWindow> self);
    static QCoro::Task<> foreground(QPointer<MainWindow> self, quint64 generation);
    void refresh();
    void restartForeground();
    void afterFirstFrame();
    void startMonitor();
    // Whether the monitor and the foreground duties may start: after the
    // first frame of the restored content, or at once off screen.
    bool pastFirstFrame() const { return m_framePainted || !isVisible(); }
    void activateMiddle();
    QWidget *buildFirstRun();
    void refreshFirstRun();
    void refreshLoading();

    Workspace &m_workspace;
    AccountAvatars &m_avatars;
    FocusInboxService &m_focusInbox;
    const FocusState &m_focus;
    ConversationLibrary &m_library;
    OutboxSender &m_outbox;
    RemoteConnection &m_remote;
    const WindowScreens &m_screens;
    ApplicationState &m_state;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QLabel *m_reading = nullptr;
    ErrorLine *m_readError = nullptr;
    QWidget *m_firstRun = nullptr;
    QPointer<MiddleView> m_middle;
    QString m_contextID;
    Content m_content = Content::loading;
    bool m_active = false;
    WindowPresence *m_presence = nullptr;
    bool m_started = false;
    quint64 m_foregroundGeneration = 0;
    bool m_foregroundRunning = false;
    bool m_framePainted = false;
    bool m_frameScheduled = false;
    bool m_monitorPending = false;
    // A replacement of the middle waits for a drag in it to end.
    bool m_refreshAfterDrag = false;
    KitButton *m_connect = nullptr;
    QProgressBar *m_busy = nullptr;
    ErrorLine *m_error = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
    QPushButton *m_addHost = nullptr;
    StartMonitor m_startMonitor;
};

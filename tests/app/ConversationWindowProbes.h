#pragma once

#include "accounts/core/AccountAvatars.h"
#include "focus/core/FocusInboxService.h"
#include "Await.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "app/ApplicationScreens.h"
#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/WelcomeView.h"
#include "window/MiddleView.h"
#include "conversation/ConversationView.h"
#include "host-service/RemoteConnection.h"
#include "rounds/core/ChatTimelineRow.h"
#include "timeline/TimelineHost.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"
#include "workspace/Workspace.h"
#include "library/core/ConversationLibrary.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QTest>
#include <QWidget>
#include <memory>

// What the window tests read of the conversation screen in the main window.
namespace conversationwindow {
// The world a window test runs in: settings in Chinese, its own look, the
// stand-in host paired and read, and the screens the application gives its
// windows. The shared look and palette are given back when it goes.
struct WindowWorld
{
    TestEnvironment environment{Language::chinese};
    SystemTheme theme{SystemTheme::desktopPrefersDark()};
    Look look{theme};
    Look *previousLook = Look::setShared(&look);
    StandInHost host;
    Workspace workspace;
    AccountAvatars avatars{workspace, workspace.backup()};
    FocusInboxService focusInbox{workspace};
    ConversationLibrary library{workspace};
    OutboxSender outbox;
    RemoteConnection remote;
    ApplicationState state;
    const WindowScreens screens = desktopScreens(state, outbox);

    WindowWorld()
    {
        await(workspace.restore());
        await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace.sync(true));
    }
    ~WindowWorld()
    {
        Look::setShared(previousLook);
        QApplication::setPalette(QPalette());
    }
    Q_DISABLE_COPY_MOVE(WindowWorld)

    // The main window around a new chat, shown and asked to be active; the
    // chat belongs to the window.
    std::unique_ptr<QMainWindow> showWindow(QSize size, MainWindow *&chat)
    {
        chat = new MainWindow(workspace, avatars, focusInbox, focusInbox.state(), library, outbox, remote,
                              screens, state);
        chat->setStartMonitor([](RemoteConnection &, Workspace &) {});
        std::unique_ptr<QMainWindow> window(Application::makeChatWindow(chat));
        window->resize(size);
        window->show();
        window->activateWindow();
        return window;
    }

    // The same, and the window's workspace once the chat shows it; null when
    // it never does.
    MiddleView *showWorkspace(QSize size, std::unique_ptr<QMainWindow> &window, MainWindow *&chat)
    {
        window = showWindow(size, chat);
        const MainWindow *shown = chat;
        if (!QTest::qWaitFor([shown] { return shown->content() == MainWindow::Content::middle; }, 10000))
            return nullptr;
        return chat->middleView();
    }
};

// The assistant's recorded replies and the streamed one in the timeline.
struct Replies
{
    int recorded = 0;
    int streaming = 0;
    QString text;
};

inline Replies replies(const ConversationTimelineHost &timeline)
{
    Replies r;
    for (const ChatTimelineRow &row : timeline.rows()) {
        if (row.kind == ChatTimelineRow::Kind::assistantFooter) {
            ++r.recorded;
            r.text += row.as<ChatTimelineRow::AssistantFooter>().content;
        }
        if (row.kind == ChatTimelineRow::Kind::proseSection &&
            row.as<ChatTimelineRow::ProseSection>().isStreaming)
            ++r.streaming;
    }
    return r;
}

inline ConversationView *conversationView(MiddleView *desktop)
{
    return desktop->chatColumn() ? desktop->chatColumn()->findChild<ConversationView *>() : nullptr;
}

// A first conversation started from the welcome screen in `folder`, once
// its first round has ended and its reply is recorded; null when it never
// opens or never ends.
inline ConversationView *startConversation(MiddleView *desktop, const QString &folder, const QString &prompt)
{
    auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
    if (!welcome)
        return nullptr;
    desktop->setDirectory(QFileInfo(folder).canonicalFilePath());
    welcome->prompt()->setPlainText(prompt);
    welcome->submit();
    ConversationView *view = nullptr;
    if (!QTest::qWaitFor([&] { return (view = conversationView(desktop)) != nullptr; }, 30000))
        return nullptr;
    auto *timeline = view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
    const bool ended = QTest::qWaitFor(
        [&] {
            return view->state().latestJob() && !view->state().latestJob()->running() &&
                   replies(*timeline).recorded >= 1 && replies(*timeline).streaming == 0;
        },
        30000);
    return ended ? view : nullptr;
}
} // namespace conversationwindow

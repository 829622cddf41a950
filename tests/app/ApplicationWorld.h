#pragma once

// The application as main builds it (Application) against stand-in hosts, in
// a Chinese test environment with its own look, for the end-to-end tests.
// A test derives from it and keeps what it does differently; anything that
// must exist before the application (a presence check, a home folder) goes
// in a base listed before this one.
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "compose/core/ConversationComposerStore.h"
#include "compose/core/DraftState.h"
#include "window/MainWindow.h"
#include "window/SidebarAccountFooter.h"
#include "window/MiddleView.h"
#include "window/WelcomeView.h"
#include "conversation/ConversationView.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"
#include "workspace/Workspace.h"
#include "library/core/ConversationLibrary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QSize>
#include <QTest>
#include <QUuid>
#include <algorithm>
#include <deque>
#include <initializer_list>
#include <memory>
#include <utility>

namespace appworld {
// A host offering the two CLI accounts "demo" and "demo-b".
inline StandInHost::Options twoAccounts()
{
    StandInHost::Options options;
    options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_ACCOUNTS"), QStringLiteral("demo,demo-b"));
    return options;
}
// Opens the account menu of the sidebar footer the window shows (it builds
// its columns again for another account or host) and gives the menu once it
// shows, closing any left open before.
inline QMenu *openAccountMenu(QMainWindow *window)
{
    for (QMenu *old : window->findChildren<QMenu *>(QStringLiteral("accountMenu")))
        old->close();
    SidebarAccountFooter *footer = nullptr;
    for (auto *candidate : window->findChildren<SidebarAccountFooter *>())
        if (candidate->isVisible())
            footer = candidate;
    if (!footer)
        return nullptr;
    footer->click();
    QMenu *menu = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            for (QMenu *candidate : window->findChildren<QMenu *>(QStringLiteral("accountMenu")))
                if (candidate->isVisible())
                    menu = candidate;
            return menu != nullptr;
        },
        10000);
    return opened ? menu : nullptr;
}

// Reads the host again and selects the conversation `session` in the window
// of `app`, as the sidebar does.
inline void selectConversation(Application &app, const QString &session)
{
    await(app.workspace().sync(true));
    for (const Conversation &listed : app.workspace().sessions())
        if (listed.id == session)
            app.chat()->middleView()->select(listed, false);
}

// The conversation `session`, selected as a click in the sidebar would and
// shown in the conversation screen of `app`'s window with its transcript;
// null when it never comes.
inline ConversationView *showConversation(Application &app, const QString &session)
{
    selectConversation(app, session);
    ConversationView *view = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            view = conversationwindow::conversationView(app.chat() ? app.chat()->middleView() : nullptr);
            return view && view->state().session().id == session && view->state().transcript().has_value();
        },
        30000);
    return shown ? view : nullptr;
}

// Sends `text`, with `files`, from the shown conversation's own composer, by
// its send button; false when the composer did not take it.
inline bool sendFromComposer(ConversationView *view, const QString &text,
                             const QList<DraftAttachment> &files = {})
{
    auto *send = view->findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
    if (!send)
        return false;
    view->state().composerStore().setDraft(text);
    if (!QTest::qWaitFor([&] { return send->isEnabled(); }, 10000))
        return false;
    view->state().composerStore().setAttachments(files);
    send->click();
    return view->state().composerStore().draft().isEmpty();
}

// Whether nothing of `outbox` is on its way any more: each prompt it holds
// has arrived, failed or been taken back.
inline bool nothingInFlight(const OutboxSender &outbox)
{
    const QList<OutboxSender::Item> items = outbox.items();
    return std::none_of(items.cbegin(), items.cend(),
                        [](const OutboxSender::Item &item) { return item.phase.inFlight(); });
}

// Whether each of `sessions` has one prompt waiting for `scope` in `outbox`,
// tried at least once and still on its way.
inline bool eachWaitsOnce(const OutboxSender &outbox, const QStringList &sessions, const QString &scope)
{
    return std::all_of(sessions.cbegin(), sessions.cend(), [&](const QString &session) {
        const QList<OutboxSender::Item> pending = outbox.pending(session, scope);
        return pending.size() == 1 && pending.first().attempts >= 1 && pending.first().phase.inFlight();
    });
}

// The whole screen as the X server shows it, window manager's frames and
// all, saved in the build folder's "renders/on-display", for the tests on a
// real display.
inline void saveScreen(const QString &name)
{
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/on-display");
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + u'/' + name + QStringLiteral(".png"));
}

} // namespace appworld

// Runs a first round of `account` in `folder` on `host`; the conversation's
// id once the round has ended there, empty when it never ends.
inline QString finishedConversationOn(StandInHost &host, const QString &account = QStringLiteral("demo"),
                                      const QString &folder = QDir::homePath())
{
    const QJsonObject body{{"kind", "prompt"},
                           {"accountId", account},
                           {"prompt", "你好"},
                           {"cwd", folder},
                           {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    const QString job = host.call("POST", "jobs", body).value("job").toObject().value("id").toString();
    QString session;
    const bool ended = QTest::qWaitFor(
        [&] {
            const QJsonObject record = host.call("GET", "jobs/" + job).value("job").toObject();
            session = record.value("sessionId").toString();
            return record.value("status").toString() == u"exited";
        },
        30000);
    return ended ? session : QString();
}

struct ApplicationWorld
{
    TestEnvironment environment{Language::chinese};
    // The system's light or dark, set by hand for renders in both looks.
    SystemTheme theme{false};
    Look look{theme};
    Look *previousLook = Look::setShared(&look);
    // One host per option, started in order; `host` is the first.
    std::deque<StandInHost> hosts;
    StandInHost &host;
    std::unique_ptr<Application> app;

    explicit ApplicationWorld(std::initializer_list<StandInHost::Options> options = {appworld::twoAccounts()})
        : hosts(startHosts(options)), host(hosts.front())
    {
        app = std::make_unique<Application>();
        app->setStartsMonitor(false);
    }
    ~ApplicationWorld()
    {
        app.reset();
        Look::setShared(previousLook);
        QApplication::setPalette(QPalette());
    }
    Q_DISABLE_COPY_MOVE(ApplicationWorld)

    Workspace &workspace() { return app->workspace(); }
    ConversationLibrary &library() { return app->library(); }
    MiddleView *desktop() { return app->chat() ? app->chat()->middleView() : nullptr; }

    // Pairs the first host as "studio" once the workspace has restored, and
    // opens the chat window on it.
    bool start() { return start({{&host, QStringLiteral("studio")}}); }

    // Pairs each host under its name, in order (the last one paired is the
    // window's), reads them and opens the chat window, active, at `size`.
    bool start(std::initializer_list<std::pair<const StandInHost *, QString>> paired,
               QSize size = {1200, 800})
    {
        if (!QTest::qWaitFor([&] { return workspace().ready(); }, 30000))
            return false;
        for (const auto &[pairedHost, name] : paired)
            await(workspace().pair(pairedHost->pairing(), name, std::nullopt));
        await(workspace().sync(true));
        app->open(QStringLiteral("chat"));
        QMainWindow *window = app->chatWindow();
        window->resize(size);
        window->activateWindow();
        return QTest::qWaitForWindowActive(window) &&
               QTest::qWaitFor([&] { return desktop() != nullptr; }, 10000);
    }

    // As main does on a desktop: the window opens at once and the window
    // manager activates it, and the first host is paired as "studio" while
    // it shows, as a first start pairs this computer's.
    bool openOnDisplay()
    {
        app->open(QStringLiteral("chat"));
        if (!QTest::qWaitForWindowActive(app->chatWindow(), 30000) ||
            !QTest::qWaitFor([&] { return workspace().ready(); }, 30000))
            return false;
        await(workspace().pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace().sync(true));
        return QTest::qWaitFor([&] { return desktop() != nullptr; }, 10000);
    }

    // Runs a first round of `account` in `folder` on the first host; the
    // conversation's id once the round has ended there, empty when it never
    // ends.
    QString finishedConversation(const QString &account = QStringLiteral("demo"),
                                 const QString &folder = QDir::homePath())
    {
        return finishedConversationOn(host, account, folder);
    }

    // `count` conversations finished on the first host, which from now on
    // answers every post of a prompt that it is busy: what is sent there
    // waits. Empty ids where a round never ended.
    QStringList conversationsWhosePromptsWait(int count = 3)
    {
        QStringList sessions;
        for (int i = 0; i < count; ++i)
            sessions.append(finishedConversation());
        host.injectFaults({QJsonObject{{"method", "POST"}, {"path", "jobs"}, {"status", 503}, {"times", 1000}}});
        return sessions;
    }

    // The first approval of `job` as the first host keeps it, and its status.
    QJsonObject approvalOnHost(const QString &job)
    {
        return host.call("GET", "jobs/" + job)
            .value("job")
            .toObject()
            .value("approvals")
            .toArray()
            .first()
            .toObject();
    }
    QString approvalStatus(const QString &job) { return approvalOnHost(job).value("status").toString(); }

    // Reads the host again and selects the conversation `session` in the
    // window, as the sidebar does.
    void selectConversation(const QString &session) { appworld::selectConversation(*app, session); }

    // A finished conversation of `account` in `folder`, selected as a click
    // in the sidebar would and shown in the window's conversation screen
    // with its transcript; null when it never comes.
    ConversationView *openConversation(const QString &account = QStringLiteral("demo"),
                                       const QString &folder = QDir::homePath())
    {
        const QString session = finishedConversation(account, folder);
        return session.isEmpty() ? nullptr : showConversation(session);
    }

    // The conversation `session`, selected as a click in the sidebar would
    // and shown in the window's conversation screen with its transcript;
    // null when it never comes.
    ConversationView *showConversation(const QString &session)
    {
        return appworld::showConversation(*app, session);
    }

    // The welcome screen, while the window shows it.
    WelcomeView *welcome()
    {
        return desktop() ? qobject_cast<WelcomeView *>(desktop()->chatColumn()) : nullptr;
    }

    // Sends `text` from the welcome screen as typed there, in a "journal"
    // folder of the home; the start's request identifier once the window
    // follows it, empty when it could not be sent.
    QString sendFromWelcome(const QString &text)
    {
        WelcomeView *shown = nullptr;
        if (!QTest::qWaitFor([&] { return (shown = welcome()) != nullptr; }, 30000))
            return {};
        const QString folder = QDir::home().filePath(QStringLiteral("journal"));
        QDir().mkpath(folder);
        desktop()->setDirectory(QFileInfo(folder).canonicalFilePath());
        QTest::keyClicks(shown->prompt(), text);
        if (!QTest::qWaitFor([&] { return shown->draft().text() == text && shown->canSend(); }, 30000)) {
            qWarning() << "not sendable" << shown->draft().text() << shown->canSend();
            return {};
        }
        QTest::keyClick(shown->prompt(), Qt::Key_Return);
        MiddleView *middle = desktop();
        if (!QTest::qWaitFor([&] { return middle->selection() && middle->selection()->startingRequestID(); },
                             30000))
            return {};
        return *middle->selection()->startingRequestID();
    }

private:
    static std::deque<StandInHost> startHosts(std::initializer_list<StandInHost::Options> options)
    {
        std::deque<StandInHost> started;
        for (const StandInHost::Options &each : options)
            started.emplace_back(each);
        return started;
    }
};

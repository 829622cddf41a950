// The main window on the offscreen platform against the stand-in host: the
// window opens at its default size listing the host's conversations, the
// start-up order, the foreground rhythm on a hand-moved clock, columns that
// keep their shares, a conversation started from the welcome screen, the
// sheet slot and the settings command. Pictures of the window go to the
// build folder's "screenshots" folder.
#include "accounts/core/AccountAvatars.h"
#include "focus/core/FocusInboxService.h"
#include "../workspace/WorkspaceFixtures.h"
#include "Await.h"
#include "SettleWork.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/ApplicationScreens.h"
#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/ConversationPane.h"
#include "window/WindowColumns.h"
#include "window/core/AppNotifications.h"
#include "window/WindowScreens.h"
#include "window/Sidebar.h"
#include "window/WelcomeView.h"
#include "window/MiddleView.h"
#include "window/SidebarList.h"
#include "window/SlimScrollbars.h"
#include "host-service/RemoteConnection.h"
#include "outbox/OutboxSender.h"
#include "platform/Clock.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"
#include "workspace/Workspace.h"
#include "library/core/ConversationLibrary.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QDir>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace testmainwindow {

namespace {
QString screenshots()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../screenshots");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// Whether the window's slim scroll bars have reached every scroll bar that
// can show in it; web content keeps its own, as the window leaves it.
bool scrollBarsSlim(QWidget *window)
{
    if (!window->findChild<SlimScrollbars *>(QString(), Qt::FindDirectChildrenOnly))
        return true;
    const QString sheet = SlimScrollbars::styleSheet();
    for (QAbstractScrollArea *area : window->findChildren<QAbstractScrollArea *>()) {
        bool web = false;
        for (const QWidget *w = area; w && !web; w = w->parentWidget())
            web = QByteArray(w->metaObject()->className()).contains("WebEngine");
        if (web)
            continue;
        // A bar its area never shows is left as it is.
        if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
            area->verticalScrollBar()->styleSheet() != sheet)
            return false;
        if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
            area->horizontalScrollBar()->styleSheet() != sheet)
            return false;
    }
    return true;
}

void save(QWidget *window, const QString &name)
{
    QCoreApplication::processEvents();
    QVERIFY(QTest::qWaitFor([window] { return scrollBarsSlim(window); }, 30000));
    const QPixmap picture = window->grab();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(screenshots() + u'/' + name + QStringLiteral(".png")));
}

QStringList listedTitles(Sidebar *sidebar)
{
    QStringList titles;
    for (const SidebarEntry &entry : sidebar->list()->listModel()->entries())
        if (entry.kind == SidebarEntry::Kind::conversation)
            titles.append(entry.conversation->title);
    return titles;
}

QJsonObject conversationJson(int i)
{
    static const QStringList projects{"/home/me/code/razedu-web", "/home/me/code/billing-service",
                                      "/home/me/code/mobile-app", "/home/me/notes", "/srv/data/pipelines"};
    static const QStringList titles{"修复登录页在 Safari 上的跳转循环", "为账单服务补上幂等键",
                                    "重构设置页的表单校验", "整理本周会议纪要", "数据管道夜间任务超时排查",
                                    "升级 React 到 19 并修复类型错误", "给 API 加上速率限制",
                                    "编写发布说明草稿", "优化首页首屏加载", "排查内存泄漏"};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Spread over today, yesterday, the past week, month and earlier.
    const int ageHours = i < 6 ? i : i < 12 ? 24 + i : i < 24 ? 24 * (2 + i % 5) : i < 36 ? 24 * (9 + i % 20) : 24 * (40 + i);
    QJsonObject c{{"id", QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0'))},
                  {"accountId", "demo"},
                  {"title", titles[i % titles.size()] + (i >= titles.size() ? QStringLiteral(" (%1)").arg(i / titles.size() + 1) : QString())},
                  {"preview", "已完成：检查了相关文件并给出修改建议。"},
                  {"projectKey", projects[i % projects.size()]},
                  {"cwd", projects[i % projects.size()]},
                  {"updatedAt", now.addSecs(-3600 * ageHours - 60 * i).toString(Qt::ISODate)},
                  {"userTurns", 1 + i % 4}};
    if (i == 3)
        c.insert("parentId", "s01");
    return c;
}

QByteArray libraryIndex(int count)
{
    QJsonArray sessions, activity;
    for (int i = 0; i < count; ++i)
        sessions.append(conversationJson(i));
    activity.append(QJsonObject{{"sessionId", "s00"}, {"status", "running"}, {"cwd", "/home/me/code/razedu-web"},
                                {"startedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    activity.append(QJsonObject{{"sessionId", "s02"}, {"status", "running"}, {"cwd", "/home/me/code/mobile-app"},
                                {"startedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                {"waiting", "approval"}});
    return QJsonDocument(QJsonObject{{"sessions", sessions}, {"activity", activity}, {"warnings", QJsonArray()}})
        .toJson(QJsonDocument::Compact);
}

// One window's world: preferences, keychain, look, a stand-in host and a
// workspace paired with it.
struct World
{
    // Every wait of the window's loops runs on this clock, so a test ends
    // with no loop left asleep: the destructor moves time on and each loop
    // finds its window gone.
    // Nothing a test does may reach the real home or data folders.
    TemporaryHome home;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    Clock *previousClock = Clock::setShared(&clock);
    TestEnvironment environment;
    SystemTheme theme{SystemTheme::desktopPrefersDark()};
    Look look{theme};
    Look *previousLook = Look::setShared(&look);
    StandInHost host;
    // What the workspace and the connection leave running ends before the
    // host and the clock go.
    settlework::Settler settler{&clock};
    Workspace workspace;
    AccountAvatars avatars{workspace, workspace.backup()};
    FocusInboxService focusInbox{workspace};
    ConversationLibrary library{workspace};
    OutboxSender outbox;
    RemoteConnection remote;
    ApplicationState state;
    // The window's screens: none but those a test gives it.
    WindowScreens screens;

    World()
    {
        environment.localization().setLanguage(Language::chinese);
    }
    ~World()
    {
        for (int i = 0; i < 4; ++i) {
            clock.advance(3600);
            QCoreApplication::processEvents();
        }
        Clock::setShared(previousClock);
        Look::setShared(previousLook);
        QApplication::setPalette(QPalette()); // the next look reads the system's own palette
    }

    void connect(const QByteArray &index = {})
    {
        // The application gives its widgets the look's palette.
        QApplication::setPalette(look.widgetPalette());
        if (!index.isEmpty())
            host.injectFaults({QJsonObject{{"method", "GET"}, {"path", "sessions"}, {"status", 200},
                                           {"body", QString::fromUtf8(index)}, {"times", 1000}}});
        await(workspace.restore());
        await(workspace.pair(host.pairing(), QStringLiteral("studio"), std::nullopt));
        await(workspace.sync(true));
    }

    // Syncs until the host lists `count` conversations (the demo engine names
    // a conversation shortly after its job begins).
    void syncUntil(int count)
    {
        QTRY_VERIFY_WITH_TIMEOUT((await(workspace.sync(true)), workspace.sessions().size() >= count), 60000);
        QCOMPARE(workspace.sessions().size(), count);
    }

    void prompt(const QString &text, const QString &cwd)
    {
        host.call("POST", QStringLiteral("jobs"),
                  QJsonObject{{"kind", "prompt"}, {"accountId", "demo"}, {"cwd", cwd}, {"prompt", text}});
    }

    // The main window as the application builds it.
    std::unique_ptr<QMainWindow> window(MainWindow **root = nullptr, QStringList *monitorLog = nullptr)
    {
        auto *chat = new MainWindow(workspace, avatars, focusInbox, focusInbox.state(), library, outbox,
                                    remote, screens, state);
        chat->setStartMonitor([monitorLog, chat](RemoteConnection &, Workspace &w) {
            if (monitorLog)
                monitorLog->append((w.ready() ? QStringLiteral("monitor after restore")
                                              : QStringLiteral("monitor before restore")) +
                                   (chat->framePainted() ? QStringLiteral(" and frame") : QString()));
        });
        if (root)
            *root = chat;
        return std::unique_ptr<QMainWindow>(Application::makeChatWindow(chat));
    }

    // The main window on screen, once it shows the selected host's workspace
    // (`desktop` stays null when it does not).
    struct Shown
    {
        std::unique_ptr<QMainWindow> window;
        MainWindow *root = nullptr;
        MiddleView *desktop = nullptr;
    };
    Shown show()
    {
        Shown shown;
        shown.window = window(&shown.root);
        shown.window->show();
        if (QTest::qWaitFor([&] { return shown.root->content() == MainWindow::Content::middle; }, 30000))
            shown.desktop = shown.root->middleView();
        return shown;
    }
};
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fonts::preload(); }

    void windowOpensAtDefaultSizeListingTheHostsConversations()
    {
        World world;
        world.prompt(QStringLiteral("整理发布清单"), QStringLiteral("/work/alpha"));
        world.prompt(QStringLiteral("检查构建脚本"), QStringLiteral("/work/beta"));
        world.connect();
        world.syncUntil(2);
        auto [window, root, desktop] = world.show();
        // Slim from the first frame, not after the window's probe.
        QVERIFY(scrollBarsSlim(window.get()));
        QCOMPARE(window->objectName(), QStringLiteral("chat"));
        QCOMPARE(window->size(), QSize(1220, 770));
        QCOMPARE(root->minimumSize(), QSize(840, 545));
        QVERIFY(desktop);
        Sidebar *sidebar = desktop->sidebarWidget();
        QTRY_COMPARE(listedTitles(sidebar).size(), 2);
        for (const Conversation &c : world.workspace.sessions())
            QVERIFY(listedTitles(sidebar).contains(c.title));
        // The middle column is the welcome screen while nothing is selected.
        QVERIFY(qobject_cast<WelcomeView *>(desktop->chatColumn()));
        // "设置…" is Ctrl+comma in the menu bar.
        QAction *settings = window->menuBar()->findChild<QAction *>(QStringLiteral("commandSettings"));
        QVERIFY(settings);
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    }

    // A workspace that arrives once the window is on screen has slim scroll
    // bars in its first frame too; a window without them keeps Qt's own.
    void contentArrivingLaterHasSlimScrollBars()
    {
        World world;
        world.prompt(QStringLiteral("整理发布清单"), QStringLiteral("/work/alpha"));
        MainWindow *root = nullptr;
        auto window = world.window(&root);
        window->show();
        QTRY_COMPARE(root->content(), MainWindow::Content::firstRun);
        world.connect();
        QCOMPARE(root->content(), MainWindow::Content::middle);
        QVERIFY(root->middleView()->findChild<QAbstractScrollArea *>());
        QVERIFY(scrollBarsSlim(window.get()));

        QWidget plain;
        auto *area = new QAbstractScrollArea(&plain);
        SlimScrollbars::applyWithin(area);
        QVERIFY(area->verticalScrollBar()->styleSheet().isEmpty());
    }

    // A bar its area never shows keeps Qt's own until the area lets it show;
    // the next pass then styles it, and a pass with nothing left changes
    // nothing.
    void aBarThatNeverShowsIsLeftAsItIs()
    {
        QMainWindow window;
        new SlimScrollbars(&window);
        auto *area = new QScrollArea;
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window.setCentralWidget(area);
        window.show();
        QCOMPARE(area->verticalScrollBar()->styleSheet(), SlimScrollbars::styleSheet());
        QVERIFY(area->horizontalScrollBar()->styleSheet().isEmpty());
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QCOMPARE(SlimScrollbars::apply(&window), 1);
        QCOMPARE(area->horizontalScrollBar()->styleSheet(), SlimScrollbars::styleSheet());
        QCOMPARE(SlimScrollbars::apply(&window), 0);
    }

    // The list's sync asks the host for the list again: it waits for the
    // restored list's first frame, and starts right after it.
    void theListsSyncStartsAfterTheRestoredListsFirstFrame()
    {
        World world;
        world.connect();
        MainWindow *root = nullptr;
        auto window = world.window(&root);
        std::optional<bool> syncingAtFrame;
        QObject::connect(root, &MainWindow::firstFramePainted, root, [&] {
            syncingAtFrame = root->middleView() && root->middleView()->active();
        });
        window->show();
        QTRY_VERIFY(syncingAtFrame.has_value());
        QCOMPARE(*syncingAtFrame, false);
        QVERIFY(root->middleView());
        QTRY_VERIFY(root->middleView()->active());
    }

    void startupRestoresBeforeTheMonitor()
    {
        World world;
        QStringList log;
        MainWindow *root = nullptr;
        auto window = world.window(&root, &log);
        QCOMPARE(root->content(), MainWindow::Content::loading);
        window->show();
        // On screen, the monitor also waits for the first frame of the restored content.
        QTRY_COMPARE(log, QStringList{QStringLiteral("monitor after restore and frame")});
        QTRY_COMPARE(root->content(), MainWindow::Content::firstRun);
        save(window.get(), QStringLiteral("app-first-run"));
        // A second start does nothing more.
        root->start();
        QCOMPARE(log.size(), 1);
    }

    void foregroundRhythmOnTheClock()
    {
        World world;
        world.prompt(QStringLiteral("整理发布清单"), QStringLiteral("/work/alpha"));
        world.connect();
        world.syncUntil(1);
        ManualClock &clock = world.clock;
        {
            MainWindow *root = nullptr;
            auto window = world.window(&root);
            root->start();
            QTRY_COMPARE(root->content(), MainWindow::Content::middle);
            const int before = world.host.requestCount(QStringLiteral("GET sessions"));
            root->setActive(true);
            // The backup comparison and the foreground sync both run at once.
            QTRY_VERIFY(clock.requestedSleeps().contains(30.0));
            QTRY_VERIFY(clock.requestedSleeps().contains(5.0));
            QTRY_VERIFY(world.host.requestCount(QStringLiteral("GET sessions")) > before);
            // With a conversation open, the next wait is 10 seconds.
            root->middleView()->select(world.workspace.sessions().first(), false);
            const qsizetype asked = clock.requestedSleeps().size();
            clock.advance(5);
            QTRY_VERIFY(clock.requestedSleeps().size() > asked);
            QTRY_COMPARE(clock.requestedSleeps().last(), 10.0);
            // Inactive: the pending sleeps end and nothing new starts.
            root->setActive(false);
            const int synced = world.host.requestCount(QStringLiteral("GET sessions"));
            clock.advance(30);
            // A pass would have begun in this turn of the loop, as a
            // request on its way.
            QEventLoop turn;
            QTimer::singleShot(0, &turn, &QEventLoop::quit);
            turn.exec();
            QTRY_VERIFY_WITH_TIMEOUT(!settlework::requestsInFlight(), 15000);
            QCOMPARE(world.host.requestCount(QStringLiteral("GET sessions")), synced);
        }
    }

    void columnsKeepTheirSharesAfterADrag()
    {
        World world;
        world.connect();
        auto [window, root, desktop] = world.show();
        QVERIFY(desktop);
        WindowColumns *columns = desktop->columns();
        QTRY_COMPARE(columns->width(), 1220);
        QCOMPARE(columns->currentWidths().sidebar, 305.0);
        ColumnGrip *grip = columns->sidebarGrip();
        QSignalSpy writes(&world.environment.defaults(), &Defaults::changed);
        const QPoint start = grip->rect().center();
        QTest::mousePress(grip, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(60, 0)), grip->mapToGlobal(QPointF(start + QPoint(60, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grip, &move);
        QCOMPARE(columns->currentWidths().sidebar, 365.0);
        QCOMPARE(writes.count(), 0); // nothing stored while dragging
        QTest::mouseRelease(grip, Qt::LeftButton, {}, start + QPoint(60, 0));
        QCOMPARE(writes.count(), 1);
        QCOMPARE(world.environment.defaults().number(windowcolumns::sidebarShareKey), std::optional<double>(365.0 / 1219));
        // A new window shows the same proportion.
        const World::Shown other = world.show();
        QVERIFY(other.desktop);
        QTRY_COMPARE(other.desktop->columns()->currentWidths().sidebar, 365.0);
        // A double click restores the default share.
        QTest::mouseDClick(grip, Qt::LeftButton, {}, start);
        QCOMPARE(world.environment.defaults().number(windowcolumns::sidebarShareKey), std::optional<double>(0.25));
        QCOMPARE(columns->currentWidths().sidebar, 305.0);
        // The accessibility step stores at once.
        grip->increment();
        QCOMPARE(columns->currentWidths().sidebar, 321.0);
    }

    void aConversationStartedOnTheWelcomeScreenAppearsInTheSidebar()
    {
        World world;
        world.connect();
        auto [window, root, desktop] = world.show();
        QVERIFY(desktop);
        auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
        QVERIFY(welcome);
        // Without a folder, a send opens the folder choice and keeps the text.
        welcome->prompt()->setPlainText(QStringLiteral("为账单服务补上幂等键"));
        QVERIFY(welcome->canSend());
        welcome->submit();
        QVERIFY(welcome->choosingFolder());
        QCOMPARE(welcome->prompt()->toPlainText(), QStringLiteral("为账单服务补上幂等键"));
        welcome->setChoosingFolder(false);
        desktop->setDirectory(QStringLiteral("/work/billing"));
        welcome->submit();
        // The placeholder is selected while the first message is on its way
        // through the outbox.
        QVERIFY(desktop->selection().has_value());
        QVERIFY(desktop->selection()->startingRequestID().has_value());
        QVERIFY(world.outbox.item(desktop->selection()->startingRequestID()).has_value());
        QVERIFY(!desktop->showsInspector());
        // Delivered: the real conversation replaces the placeholder and is listed.
        QTRY_VERIFY_WITH_TIMEOUT(desktop->selection() && !desktop->selection()->startingRequestID(), 10000);
        const QString id = desktop->selection()->id;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const SidebarEntry &e : desktop->sidebarWidget()->list()->listModel()->entries())
                    if (e.kind == SidebarEntry::Kind::conversation && e.conversation->id == id)
                        return true;
                return false;
            }(),
            10000);
        QVERIFY(!desktop->startingID());
    }

    void aRefusedStartComesBackToTheWelcomeScreen()
    {
        World world;
        world.connect();
        // A window still showing another account of the host: the workspace
        // refuses the start and the draft comes back with the reason.
        SavedHost other = *world.workspace.selected();
        other.cliAccountID = QStringLiteral("someone-else");
        QMainWindow window;
        auto *desktop =
            new MiddleView(other, world.remote, world.workspace, world.avatars, world.focusInbox,
                           world.focusInbox.state(), world.library, world.outbox, world.screens, world.state);
        window.setCentralWidget(desktop);
        window.resize(1220, 770);
        window.show();
        auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
        desktop->setDirectory(QStringLiteral("/work/billing"));
        welcome->prompt()->setPlainText(QStringLiteral("写一份周报"));
        welcome->submit();
        QVERIFY(!desktop->selection().has_value());
        QVERIFY(!desktop->startingID());
        auto *back = qobject_cast<WelcomeView *>(desktop->chatColumn());
        QVERIFY(back);
        QCOMPARE(back->prompt()->toPlainText(), QStringLiteral("写一份周报"));
        QCOMPARE(back->error(), std::optional<QString>(QStringLiteral("账号已切换，请重试")));
    }

    void sheetSlotAndSettingsCommand()
    {
        World world;
        world.connect();
        auto [window, root, desktop] = world.show();
        QVERIFY(desktop);
        // Kinds nobody provides cannot open.
        world.state.notifications.postOpenSettings();
        QVERIFY(!desktop->sheet());
        for (SheetKind kind : {SheetKind::settings, SheetKind::focusInbox, SheetKind::recovery})
            world.screens.sheets.insert(kind, [](const SheetContext &) { return new QWidget; });
        world.state.notifications.postOpenSettings();
        QCOMPARE(desktop->sheet(), std::optional<SheetKind>(SheetKind::settings));
        QCOMPARE(desktop->sheetDialog()->objectName(), QStringLiteral("sheet-settings"));
        QCOMPARE(desktop->sheetDialog()->minimumSize(), QSize(640, 640));
        QDialog *settings = desktop->sheetDialog();
        world.state.notifications.postOpenSettings(); // already open: unchanged
        QCOMPARE(desktop->sheetDialog(), settings);
        desktop->setSheet(SheetKind::recovery); // replaces the open sheet
        QCOMPARE(desktop->sheetDialog()->objectName(), QStringLiteral("sheet-recovery"));
        QCOMPARE(desktop->sheetDialog()->minimumSize(), QSize(470, 420));
        desktop->sheetDialog()->reject(); // dismissal empties the slot
        QTRY_VERIFY(!desktop->sheet());
    }

    void selectionFollowsTheSessionList()
    {
        World world;
        world.prompt(QStringLiteral("整理发布清单"), QStringLiteral("/work/alpha"));
        world.connect();
        world.syncUntil(1);
        auto [window, root, desktop] = world.show();
        QVERIFY(desktop);
        const Conversation c = world.workspace.sessions().first();
        // A requested conversation opens and the request is cleared.
        world.workspace.setRequestedSessionID(c.id);
        QCOMPARE(desktop->selection()->id, c.id);
        QVERIFY(!world.workspace.requestedSessionID());
        QCOMPARE(desktop->directory(), *c.cwd);
        QVERIFY(desktop->expanded().contains(*c.cwd));
        QVERIFY(qobject_cast<ConversationPane *>(desktop->chatColumn()));
        // An unknown request stays pending.
        world.workspace.setRequestedSessionID(QStringLiteral("nobody"));
        QCOMPARE(desktop->selection()->id, c.id);
        QCOMPARE(world.workspace.requestedSessionID(), std::optional<QString>(QStringLiteral("nobody")));
        // When the selected conversation leaves the list, the welcome screen returns.
        world.host.injectFaults({QJsonObject{{"method", "GET"}, {"path", "sessions"}, {"status", 200},
                                             {"body", "{\"sessions\":[],\"activity\":[],\"warnings\":[]}"},
                                             {"times", 1000}}});
        await(world.workspace.sync(true));
        QTRY_VERIFY(!desktop->selection());
        QVERIFY(qobject_cast<WelcomeView *>(desktop->chatColumn()));
        // A request the list cannot meet yet is not acted on when the list
        // later holds its conversation: only a new request opens it, and an
        // open sheet stays open meanwhile.
        world.workspace.setRequestedSessionID(QStringLiteral("s01"));
        world.screens.sheets.insert(SheetKind::recovery,
                                    [](const SheetContext &) { return new QWidget; });
        desktop->setSheet(SheetKind::recovery);
        world.host.resetTestState();
        world.host.injectFaults({QJsonObject{{"method", "GET"},
                                             {"path", "sessions"},
                                             {"status", 200},
                                             {"body", QString::fromUtf8(libraryIndex(3))},
                                             {"times", 1000}}});
        await(world.workspace.sync(true));
        QTRY_COMPARE(world.workspace.sessions().size(), 3);
        QCoreApplication::processEvents();
        QVERIFY(!desktop->selection());
        QCOMPARE(desktop->sheet(), std::optional<SheetKind>(SheetKind::recovery));
        QCOMPARE(world.workspace.requestedSessionID(), std::optional<QString>(QStringLiteral("s01")));
        desktop->setSheet(std::nullopt);
    }

    // The sidebar without a mouse: the arrow keys walk the rows that act,
    // a project row shows its options for the keyboard as for the pointer,
    // Tab reaches them and Return opens them; a screen reader hears each
    // project's state and each running conversation.
    void sidebarByKeyboard()
    {
        World world;
        world.connect(libraryIndex(12));
        auto [window, root, desktop] = world.show();
        QVERIFY(desktop);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        Sidebar *sidebar = desktop->sidebarWidget();
        SidebarListView *list = sidebar->list();
        SidebarListModel *model = list->listModel();
        QTRY_VERIFY(listedTitles(sidebar).size() >= 11);
        auto entryAt = [&](const QModelIndex &index) { return model->entry(index.row()); };

        // Conversations: focus lands on the first conversation, not on a heading.
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        QCOMPARE(entryAt(list->currentIndex())->kind, SidebarEntry::Kind::conversation);
        const int first = list->currentIndex().row();
        for (int row = 0; row < first; ++row)
            QVERIFY(!list->isInteractive(row));
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(list->currentIndex().row() > first);
        QCOMPARE(entryAt(list->currentIndex())->kind, SidebarEntry::Kind::conversation);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), first);
        QTest::keyClick(list, Qt::Key_Up); // nothing acts above: it stays
        QCOMPARE(list->currentIndex().row(), first);
        // The running conversation is read as running, the parent of a
        // sub-task with what its capsule does; the others say nothing more.
        for (int row = 0; row < model->rowCount(); ++row) {
            const SidebarEntry *entry = model->entry(row);
            if (entry->kind != SidebarEntry::Kind::conversation)
                continue;
            const QString description = model->index(row).data(Qt::AccessibleDescriptionRole).toString();
            const QString &id = entry->conversation->id;
            QCOMPARE(description, id == u"s00"   ? QStringLiteral("执行中")
                                  : id == u"s01" ? QStringLiteral("展开 1 个子任务")
                                                 : QString());
        }
        // Return opens the focused conversation.
        const QString focusedID = entryAt(list->currentIndex())->conversation->id;
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(desktop->selection());
        QCOMPARE(desktop->selection()->id, focusedID);
        save(window.get(), QStringLiteral("app-sidebar-keyboard-conversations"));

        // Projects: the first project row takes focus and shows its options.
        desktop->setPerspective(SidebarPerspective::projects);
        QTRY_VERIFY(model->entry(1) && model->entry(1)->kind == SidebarEntry::Kind::project);
        list->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(entryAt(list->currentIndex())->kind, SidebarEntry::Kind::project);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        const SidebarEntry *project = entryAt(list->currentIndex());
        QCOMPARE(project->kind, SidebarEntry::Kind::project);
        const ProjectGroup group = *project->group;
        QVERIFY(list->showsActions(list->currentIndex().row()));
        QToolButton *options = list->findChild<QToolButton *>(QStringLiteral("projectOptions-") + group.id);
        QVERIFY(options);
        QVERIFY(options->isVisible());
        QCOMPARE(options->accessibleName(), QStringLiteral("项目选项"));
        QCOMPARE(list->currentIndex().data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("已收起"));
        // Through the accessibility interface, as a screen reader reads it.
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(list);
        QVERIFY(access);
        bool heard = false;
        for (int i = 0; i < access->childCount(); ++i) {
            QAccessibleInterface *child = access->child(i);
            if (child && child->text(QAccessible::Name) == group.name()) {
                QCOMPARE(child->text(QAccessible::Description), QStringLiteral("已收起"));
                heard = true;
            }
        }
        QVERIFY(heard);
        save(window.get(), QStringLiteral("app-sidebar-keyboard-projects"));

        // Tab moves on to the options, Return opens them.
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(options->hasFocus());
        QVERIFY(list->showsActions(list->currentIndex().row()));
        QTest::keyClick(options, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QCOMPARE(menu->objectName(), QStringLiteral("projectOptionsMenu-") + group.id);
        QVERIFY(menu->findChild<QAction *>(QStringLiteral("pinToggle")));
        save(window.get(), QStringLiteral("app-sidebar-keyboard-options"));
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());

        // Back to the row, which Return opens; the focus stays on it while
        // the list is rebuilt.
        QTest::keyClick(options, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(desktop->expanded().contains(group.id));
        QTRY_COMPARE(list->currentIndex().data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("已展开"));
        QCOMPARE(entryAt(list->currentIndex())->identity(), QStringLiteral("project-") + group.id);
        QVERIFY(list->hasFocus());
        // Its first conversation is next.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(entryAt(list->currentIndex())->kind, SidebarEntry::Kind::projectSession);
        QCOMPARE(entryAt(list->currentIndex())->group->id, group.id);
        // The menu key opens a row's own menu.
        QTimer::singleShot(0, [] {
            if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                popup->close();
        });
        QSignalSpy menus(list, &SidebarListView::entryMenuRequested);
        QTest::keyClick(list, Qt::Key_Menu);
        QCOMPARE(menus.count(), 1);
        QCOMPARE(menus.first().at(0).toInt(), list->currentIndex().row());

        // The same in the dark appearance, focus on the project's options.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        list->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(entryAt(list->currentIndex())->kind, SidebarEntry::Kind::project);
        QCOMPARE(list->optionsRow(), std::optional<int>(list->currentIndex().row()));
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(options->hasFocus());
        world.environment.defaults().set(QStringLiteral("app.appearance"), QStringLiteral("dark"));
        QApplication::setPalette(world.look.widgetPalette());
        QTRY_VERIFY(world.look.dark());
        // The new look rebuilt the list: the focus stayed on the options.
        QTRY_VERIFY(options->hasFocus());
        save(window.get(), QStringLiteral("app-sidebar-keyboard-dark"));
        QVERIFY(options->hasFocus());

        // Away from the list, no project row shows its options; with a
        // screen reader running, every one does.
        sidebar->findChild<QLineEdit *>(QStringLiteral("sidebarSearch"))->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!options->isVisible());
        QVERIFY(!list->showsActions(list->currentIndex().row()));
        // The pointer over a project row brings the options there.
        int other = -1;
        for (int row = 0; row < model->rowCount() && other < 0; ++row)
            if (model->entry(row)->kind == SidebarEntry::Kind::project && model->entry(row)->group->id != group.id)
                other = row;
        QVERIFY(other >= 0);
        QTest::mouseMove(list->viewport(), list->visualRect(model->index(other)).center());
        QTRY_COMPARE(list->optionsRow(), std::optional<int>(other));
        QCOMPARE(options->objectName(), QStringLiteral("projectOptions-") + model->entry(other)->group->id);

        QAccessible::setActive(true);
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(list->showsActions(row), model->entry(row)->kind == SidebarEntry::Kind::project);
        QAccessible::setActive(false);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<bool>("systemDark");
        QTest::newRow("light") << "light" << false;
        QTest::newRow("warm") << "warm" << false;
        QTest::newRow("dark") << "dark" << false;
        QTest::newRow("system-dark") << "system" << true;
    }

    void screenshots()
    {
        QFETCH(QString, appearance);
        QFETCH(bool, systemDark);
        World world;
        world.environment.defaults().set(QStringLiteral("app.appearance"), appearance);
        world.theme.setDark(systemDark);
        world.connect(libraryIndex(50));
        auto [window, root, desktop] = world.show();
        QVERIFY(desktop);
        // The sub-task shows under its parent once the parent is expanded.
        QTRY_VERIFY(listedTitles(desktop->sidebarWidget()).size() >= 49);
        save(window.get(), QStringLiteral("app-library-50-") + appearance);
        desktop->setPerspective(SidebarPerspective::projects);
        desktop->toggleProject(world.library.projects().first());
        save(window.get(), QStringLiteral("app-projects-") + appearance);
        desktop->setPerspective(SidebarPerspective::conversations);
        desktop->select(world.workspace.sessions().at(1), false);
        save(window.get(), QStringLiteral("app-conversation-") + appearance);
    }

    void emptyLibraryAndWelcomeScreenshots()
    {
        World world;
        world.connect();
        auto [window, root, desktop] = world.show();
        QVERIFY(desktop);
        save(window.get(), QStringLiteral("app-empty-library"));
        desktop->setDirectory(QStringLiteral("/home/me/code/razedu-web"));
        auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
        welcome->prompt()->setPlainText(QStringLiteral("把登录页的错误提示改得更友好一些"));
        save(window.get(), QStringLiteral("app-welcome-typed"));
    }
};

} // namespace testmainwindow

QTEST_MAIN(testmainwindow::TestMainWindow)
#include "TestMainWindow.moc"

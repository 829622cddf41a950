// The sidebar's menus: which items a project, a conversation row and the
// account footer offer, in which order and whether each is enabled, decided
// without widgets; then the menus the sidebar builds from them against the
// stand-in host, and what their items do.
#include "accounts/core/AccountAvatars.h"
#include "focus/core/FocusInboxService.h"
#include "../workspace/HostFixture.h"
#include "Await.h"
#include "SharedLook.h"
#include "app/ApplicationScreens.h"
#include "window/ApplicationState.h"
#include "window/core/AppNotifications.h"
#include "window/Sidebar.h"
#include "window/MiddleView.h"
#include "window/SidebarMenus.h"
#include "host-service/RemoteConnection.h"
#include "library/core/LibraryConfirmation.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"
#include "library/core/ConversationLibrary.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace testsidebarmenus {

using namespace hostfixture;
using Kind = SidebarMenuItem::Kind;

namespace {
// The source texts are Chinese; the tables would translate them.
struct Chinese
{
    // Constructing this sets the environment's language to Chinese, so the texts the menus build
    // can be compared with the Chinese strings in the expected rows; the language holds only while
    // the object lives.
    TestEnvironment environment;
    Chinese() { environment.localization().setLanguage(Language::chinese); }
};

// Maps each item kind to the short token that `describe` writes, so a whole menu compares as one
// string list; the return after the switch covers a value outside the enumerators.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::divider:
        return QStringLiteral("-");
    case Kind::manageSessions:
        return QStringLiteral("manage");
    case Kind::pin:
        return QStringLiteral("pin");
    case Kind::marks:
        return QStringLiteral("marks");
    case Kind::github:
        return QStringLiteral("github");
    case Kind::compose:
        return QStringLiteral("compose");
    case Kind::copyPath:
        return QStringLiteral("copy");
    case Kind::remove:
        return QStringLiteral("remove");
    case Kind::connectLocal:
        return QStringLiteral("connectLocal");
    case Kind::remote:
        return QStringLiteral("remote");
    case Kind::sheet:
        return QStringLiteral("sheet");
    case Kind::sessionActions:
        return QStringLiteral("actions");
    }
    return {};
}

// The items as "kind" with "!" for a disabled one, sheets by their raw value.
QStringList describe(const QList<SidebarMenuItem> &items)
{
    // Sheet items all share `Kind::sheet`, so they are told apart by their sheet's raw value, for
    // example "sheet:settings"; this dereferences `item.sheet`, which sheet items are expected to
    // carry.
    QStringList out;
    for (const SidebarMenuItem &item : items) {
        QString text = item.kind == Kind::sheet
                           ? QStringLiteral("sheet:") + sheetkind::rawValue(*item.sheet)
                           : kindName(item.kind);
        // The "!" goes after the token, so a disabled manage item reads "manage!".
        if (!item.enabled)
            text += u'!';
        out.append(text);
    }
    return out;
}

// Returns a pointer into `items`, to the first item of that kind, valid only while the list lives;
// it is null when the kind is absent, and the tests dereference it unchecked only for kinds every
// row is expected to have.
const SidebarMenuItem *find(const QList<SidebarMenuItem> &items, Kind kind)
{
    for (const SidebarMenuItem &item : items)
        if (item.kind == kind)
            return &item;
    return nullptr;
}

// Only the id and location are set; everything else keeps its default, which is what the menu
// functions are tested against.
ProjectGroup project(const QString &id, const QString &location)
{
    ProjectGroup group;
    group.id = id;
    group.location = location;
    return group;
}

// The set is captured by value, so the predicate outlives the argument; with an empty set every
// sheet reports unavailable.
sidebarmenus::SheetAvailable only(QSet<SheetKind> sheets)
{
    return [sheets](SheetKind sheet) { return sheets.contains(sheet); };
}

// Every test conversation belongs to account "a1"; only the id and the working folder vary between
// rows.
Conversation conversation(const QString &id, const std::optional<QString> &cwd)
{
    Conversation c;
    c.id = id;
    c.accountId = QStringLiteral("a1");
    c.title = QStringLiteral("会话 ") + id;
    c.cwd = cwd;
    return c;
}

// The actions of a menu as their object names, or texts where unnamed; "-"
// for a separator, "!" after a disabled one, ">" before a submenu.
QStringList menuItems(const QMenu &menu)
{
    // Prefix and suffix combine, so a disabled submenu whose object name is "x" reads ">x!".
    QStringList out;
    for (QAction *action : menu.actions()) {
        // Separators are checked first because they may have neither an object name nor text;
        // named actions report their name, so translated text is used only where no name was
        // given.
        QString text = action->isSeparator()            ? QStringLiteral("-")
                       : action->objectName().isEmpty() ? action->text()
                                                        : action->objectName();
        if (action->menu())
            text.prepend(u'>');
        if (!action->isEnabled())
            text += u'!';
        out.append(text);
    }
    return out;
}

// Matches either the object name or the text and returns the first hit, or null when none matches;
// callers call `trigger()` on the result directly.
QAction *action(const QMenu &menu, const QString &nameOrText)
{
    for (QAction *found : menu.actions())
        if (found->objectName() == nameOrText || found->text() == nameOrText)
            return found;
    return nullptr;
}

// One main window's content on the stand-in host.
struct World
{
    // Members are built in declaration order: the fixture comes first because the services after
    // it take its workspace, and `desktop` comes last because it takes references to all of them.
    HostFixture f;
    AccountAvatars avatars{f.workspace, f.workspace.backup()};
    FocusInboxService focusInbox{f.workspace};
    ConversationLibrary library{f.workspace};
    SharedLook look;
    RemoteConnection remote;
    ApplicationState state;
    // The window's screens: none but those a test gives it.
    WindowScreens screens;
    std::unique_ptr<MiddleView> desktop;

    World()
    {
        // The language is set before the view exists, so the sidebar builds its texts in Chinese.
        f.environment.localization().setLanguage(Language::chinese);
        // The host answers the session request with status 200, one conversation "x" of account
        // "a1" under "/work/relay-desktop", and an empty library list; the sync is awaited so the
        // view starts from a filled workspace.
        f.answerSessions(
            indexJson(QJsonArray{fixtures::conversationJson(QStringLiteral("x"), QStringLiteral("a1"),
                                                            QStringLiteral("/work/relay-desktop"))},
                      QJsonObject{{"library", QJsonObject{{"values", QJsonArray()}}}}),
            200);
        await(f.workspace.sync(true));
        desktop = std::make_unique<MiddleView>(f.saved, remote, f.workspace, avatars, focusInbox,
                                               focusInbox.state(), library, f.outbox, screens, state);
        // The view is given a real size and shown so the sidebar is laid out, then events are run
        // until it has settled.
        desktop->resize(1000, 720);
        desktop->show();
        settle();
    }
    ~World()
    {
        // Destroys the view while the services it references are still alive, then runs events so
        // deferred deletions are delivered before the members go.
        desktop.reset();
        QCoreApplication::processEvents();
    }

    Sidebar *sidebar() const { return desktop->sidebarWidget(); }

    void settle() const
    {
        // A fixed four passes lets work posted by one pass run in the next.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }
};
} // namespace

class TestSidebarMenus : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the project's location, whether a pin change is being saved, whether the
    // batch and GitHub sheets exist, and the expected item tokens.
    void projectItems_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("savingPin");
        QTest::addColumn<bool>("sheets");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a folder") << "/work/app" << false << true
                                  << QStringList{"manage",  "-",    "pin", "github",
                                                 "compose", "copy", "-",   "remove"};
        // A project without a folder has nothing to review, start in or copy.
        QTest::newRow("a project key")
            << "key:relay" << false << true << QStringList{"manage", "-", "pin", "-", "remove"};
        QTest::newRow("a relative location")
            << "work/app" << false << true << QStringList{"manage", "-", "pin", "-", "remove"};
        // Without sheets, manage and GitHub are disabled because each opens a sheet; starting a
        // conversation and copying the path need none and stay enabled.
        QTest::newRow("no sheets provided")
            << "/work/app" << false << false
            << QStringList{"manage!", "-", "pin", "github!", "compose", "copy", "-", "remove"};
        // While a pin is being saved the pin item is disabled, so a second toggle cannot start.
        QTest::newRow("the pin on its way")
            << "/work/app" << true << true
            << QStringList{"manage", "-", "pin!", "github", "compose", "copy", "-", "remove"};
    }
    void projectItems()
    {
        QFETCH(QString, location);
        QFETCH(bool, savingPin);
        QFETCH(bool, sheets);
        QFETCH(QStringList, expected);
        Chinese chinese;
        const ProjectGroup group = project(QStringLiteral("g1"), location);
        // Only batch and GitHub are made available, the two sheets the project menu uses.
        const auto available = sheets ? only({SheetKind::batch, SheetKind::github}) : only({});
        // The `false` builds the menu for an unpinned project.
        const QList<SidebarMenuItem> items = sidebarmenus::projectItems(group, false, savingPin, available);
        QCOMPARE(describe(items), expected);

        // Managing sessions targets the group's id, while the folder items target its location.
        QCOMPARE(find(items, Kind::manageSessions)->target, QStringLiteral("g1"));
        QCOMPARE(find(items, Kind::manageSessions)->objectName, QStringLiteral("manageProjectSessions"));
        const SidebarMenuItem *pin = find(items, Kind::pin);
        QCOMPARE(pin->pinKind, PinKind::project);
        QCOMPARE(pin->target, QStringLiteral("g1"));
        const SidebarMenuItem *remove = find(items, Kind::remove);
        QVERIFY(remove->destructive);
        QCOMPARE(remove->objectName, QStringLiteral("removeProject"));
        // The removal item carries the same choice `projectChoice` builds for this group.
        QCOMPARE(remove->choice, std::optional(projectChoice(group)));
        // The folder's own items all act on the folder, not on the group's id.
        for (Kind kind : {Kind::github, Kind::compose, Kind::copyPath})
            if (const SidebarMenuItem *item = find(items, kind))
                QCOMPARE(item->target, location);
    }

    // The texts are the Chinese strings, since the test switches the language.
    void pinItemFollowsThePin_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("unpinned") << false << "置顶此项"
                                  << "pin";
        QTest::newRow("pinned") << true << "取消置顶"
                                << "pin.slash";
    }
    void pinItemFollowsThePin()
    {
        QFETCH(bool, pinned);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        Chinese chinese;
        // One loop covers both the project and the conversation list: the pin item looks and is
        // named the same in both.
        for (const QList<SidebarMenuItem> &items :
             {sidebarmenus::projectItems(project(QStringLiteral("g1"), QStringLiteral("/a")), pinned, false,
                                         only({})),
              sidebarmenus::conversationItems(conversation(QStringLiteral("c1"), std::nullopt), false, pinned,
                                              std::nullopt, false, true)}) {
            const SidebarMenuItem *pin = find(items, Kind::pin);
            QVERIFY(pin);
            QCOMPARE(pin->text, text);
            QCOMPARE(pin->symbol, symbol);
            QCOMPARE(pin->objectName, QStringLiteral("pinToggle"));
            QCOMPARE(pin->pinned, pinned);
        }
    }

    // Each row gives whether the row sits under a project, its working folder, whether the host
    // supports marks, and the expected tokens.
    void conversationItems_data()
    {
        QTest::addColumn<bool>("inProject");
        QTest::addColumn<std::optional<QString>>("cwd");
        QTest::addColumn<bool>("marksSupported");
        QTest::addColumn<QStringList>("expected");
        const auto folder = std::optional<QString>(QStringLiteral("/work/app"));
        QTest::newRow("a row with a folder")
            << false << folder << true << QStringList{"pin", "marks", "compose", "-", "actions"};
        QTest::newRow("a host without values")
            << false << folder << false << QStringList{"pin", "compose", "-", "actions"};
        QTest::newRow("no folder") << false << std::optional<QString>() << true
                                   << QStringList{"pin", "marks", "-", "actions"};
        QTest::newRow("a relative folder") << false << std::optional<QString>(QStringLiteral("app")) << true
                                           << QStringList{"pin", "marks", "-", "actions"};
        // Under a project the row offers neither marks nor a new conversation.
        QTest::newRow("a row under a project")
            << true << folder << true << QStringList{"pin", "-", "actions"};
    }
    void conversationItems()
    {
        QFETCH(bool, inProject);
        QFETCH(std::optional<QString>, cwd);
        QFETCH(bool, marksSupported);
        QFETCH(QStringList, expected);
        Chinese chinese;
        // The arguments are: not under a project unless the row says so, not pinned, the current
        // mark green, `false`, and whether marks are supported.
        const QList<SidebarMenuItem> items =
            sidebarmenus::conversationItems(conversation(QStringLiteral("c1"), cwd), inProject, false,
                                            SessionMark::green, false, marksSupported);
        QCOMPARE(describe(items), expected);
        QCOMPARE(find(items, Kind::pin)->pinKind, PinKind::session);
        QCOMPARE(find(items, Kind::pin)->target, QStringLiteral("c1"));
        // Checked only where the row has a marks item; it carries the current mark and the
        // conversation's id.
        if (const SidebarMenuItem *marks = find(items, Kind::marks)) {
            QCOMPARE(marks->mark, std::optional(SessionMark::green));
            QCOMPARE(marks->target, QStringLiteral("c1"));
        }
        // Compose appears only in rows whose folder is absolute, so `*cwd` is reached only where
        // `cwd` holds a value.
        if (const SidebarMenuItem *compose = find(items, Kind::compose))
            QCOMPARE(compose->target, *cwd);
    }

    // Connecting the local host is offered only when the connected host is another computer's.
    void accountItems_data()
    {
        QTest::addColumn<bool>("localHost");
        QTest::addColumn<bool>("sheets");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("another host")
            << false << true
            << QStringList{"connectLocal", "sheet:add",      "sheet:manage",        "-", "remote",
                           "sheet:usage",  "sheet:accounts", "sheet:modelServices", "-", "sheet:settings"};
        QTest::newRow("this computer")
            << true << true
            << QStringList{"sheet:add",      "sheet:manage",        "-", "remote",        "sheet:usage",
                           "sheet:accounts", "sheet:modelServices", "-", "sheet:settings"};
        // Remote access is a window of its own, not a sheet: it stays enabled.
        QTest::newRow("no sheets provided")
            << true << false
            << QStringList{"sheet:add!",      "sheet:manage!",        "-", "remote",         "sheet:usage!",
                           "sheet:accounts!", "sheet:modelServices!", "-", "sheet:settings!"};
    }
    void accountItems()
    {
        QFETCH(bool, localHost);
        QFETCH(bool, sheets);
        QFETCH(QStringList, expected);
        Chinese chinese;
        // All six sheets the account menu uses are made available, or none.
        const auto available =
            sheets ? only({SheetKind::add, SheetKind::manage, SheetKind::usage,
                           SheetKind::accounts, SheetKind::modelServices, SheetKind::settings})
                   : only({});
        QCOMPARE(describe(sidebarmenus::accountItems(localHost, available)), expected);
    }

    // The project menu the sidebar builds: one action per item, in order,
    // and each does what its item says.
    void projectMenuOfTheSidebar()
    {
        // The group's id and location both equal the folder of the conversation the fixture host
        // returns.
        World world;
        const ProjectGroup group =
            project(QStringLiteral("/work/relay-desktop"), QStringLiteral("/work/relay-desktop"));
        QMenu menu;
        // Built for an unpinned project, so the pin item offers pinning.
        world.sidebar()->fillProjectMenu(&menu, group, false);
        // Availability is read from the window's screens and the expected tokens are built to
        // match, because this world provides no sheets.
        const bool batch = world.screens.available(SheetKind::batch);
        const bool github = world.screens.available(SheetKind::github);
        QCOMPARE(menuItems(menu),
                 (QStringList{batch ? "manageProjectSessions" : "manageProjectSessions!", "-", "pinToggle",
                              github ? "GitHub 与代码评审" : "GitHub 与代码评审!", "在此项目新建对话",
                              "复制目录", "-", "removeProject"}));
        // The pin and removal items have icons; starting a conversation has none.
        QVERIFY(!action(menu, "pinToggle")->icon().isNull());
        QVERIFY(!action(menu, "removeProject")->icon().isNull());
        QVERIFY(action(menu, "在此项目新建对话")->icon().isNull());

        // Copying the directory writes the project's location to the clipboard.
        action(menu, "复制目录")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), group.location);

        // Starting a conversation in the project clears the selection and sets the working
        // directory to the project's location.
        action(menu, "在此项目新建对话")->trigger();
        QCOMPARE(world.desktop->selection(), std::nullopt);
        QCOMPARE(world.desktop->directory(), group.location);

        // The pin writes the opposite of what the menu was built with.
        action(menu, "pinToggle")->trigger();
        // `QTRY_VERIFY` polls, because the stored setting need not have changed by the time
        // `trigger()` returns.
        QTRY_VERIFY(world.library.settings().pinnedProjects.contains(group.id));
        QMenu again;
        // Rebuilt as pinned, so the item offers unpinning; triggering it removes the id again.
        world.sidebar()->fillProjectMenu(&again, group, true);
        QCOMPARE(action(again, "pinToggle")->text(), QStringLiteral("取消置顶"));
        action(again, "pinToggle")->trigger();
        QTRY_VERIFY(!world.library.settings().pinnedProjects.contains(group.id));
        // Neither write reported an error to the view.
        QCOMPARE(world.desktop->error(), std::nullopt);
    }

    // The account menu the sidebar builds: the host's two accounts head it;
    // the stand-in host is not this computer's own host, so connecting it is
    // offered.
    void accountMenuOfTheSidebar()
    {
        // The menu opens with a separator before the accounts "a1" and "a2" of the host.
        World world;
        QMenu menu;
        world.sidebar()->fillAccountMenu(&menu);
        // Gives the expected token for a sheet item, with "!" appended when that sheet is not
        // available.
        const auto sheet = [&world](const QString &text, SheetKind kind) {
            return world.screens.available(kind) ? text : text + u'!';
        };
        QCOMPARE(menuItems(menu), (QStringList{"-", "cliAccount-a1", "cliAccount-a2", "-", "connectLocal",
                                               sheet("连接其他主机…", SheetKind::add),
                                               sheet("manageHost", SheetKind::manage), "-", "openRemote",
                                               sheet("套餐与用量", SheetKind::usage),
                                               sheet("管理本机 CLI 账号…", SheetKind::accounts),
                                               sheet("管理 API 模型…", SheetKind::modelServices), "-",
                                               sheet("设置…", SheetKind::settings)}));
        QVERIFY(!action(menu, "openRemote")->icon().isNull());
        QVERIFY(!action(menu, "设置…")->icon().isNull());
        QVERIFY(!action(menu, "manageHost")->icon().isNull());
        // The item is found by its object name, which differs from its shown text.
        QCOMPARE(action(menu, "manageHost")->text(), QStringLiteral("主机设置…"));
        QVERIFY(action(menu, "套餐与用量")->icon().isNull());

        // Remote access opens a window rather than a sheet: triggering it emits `windowRequested`
        // once, with "remote" as the first argument.
        QSignalSpy windows(&world.state.notifications, &AppNotifications::windowRequested);
        action(menu, "openRemote")->trigger();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(windows.first().first().toString(), QStringLiteral("remote"));
    }

    // A sheet that a subsystem provides opens from the project menu, scoped
    // to the project.
    void manageSessionsOpensTheBatchSheetForTheProject()
    {
        // Inserting a factory for the batch sheet makes `available(SheetKind::batch)` true, so the
        // manage item is enabled.
        World world;
        world.screens.sheets.insert(SheetKind::batch,
                                    [](const SheetContext &) { return new QWidget; });
        const ProjectGroup group =
            project(QStringLiteral("/work/relay-desktop"), QStringLiteral("/work/relay-desktop"));
        QMenu menu;
        world.sidebar()->fillProjectMenu(&menu, group, false);
        QAction *manage = action(menu, "manageProjectSessions");
        QVERIFY(manage->isEnabled());
        manage->trigger();
        // The view shows the batch sheet, scoped to the project's id.
        QCOMPARE(world.desktop->sheet(), std::optional(SheetKind::batch));
        QCOMPARE(world.desktop->batchProject(), std::optional(group.id));
        // The sheet is closed before the world is torn down.
        world.desktop->setSheet(std::nullopt);
    }
};

} // namespace testsidebarmenus

// Creates the application and runs each private slot, data rows included; the `.moc` include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(testsidebarmenus::TestSidebarMenus)
#include "TestSidebarMenus.moc"

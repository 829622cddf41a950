// Every kind of the window's sheet slot opens from a control a person
// reaches with the keyboard alone, in the window as main builds it against
// the stand-in host: the sidebar's rows, its view menu, a project's options,
// the footer's account menu, Ctrl+, and the settings screen's entries. Each
// time the screen of that kind shows in the slot, and Escape closes it.
// Beside it, the settings screen's entries that lead elsewhere open their
// screen only once the settings sheet has gone, and the backup alert they
// reach checks again or closes.
#include "Await.h"
#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "window/core/SheetKinds.h"
#include "window/Sidebar.h"
#include "window/WelcomeView.h"
#include "window/MiddleView.h"
#include "window/SidebarList.h"
#include "settings/BackupHealthAlert.h"
#include "settings/ProfileSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace testeverysheetbykeyboard {

namespace {
QWidget *sheetKeyFocus()
{
    return QApplication::focusWidget();
}

void sheetKeyTap(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::activePopupWidget();
    if (!target)
        target = sheetKeyFocus() ? sheetKeyFocus() : QApplication::activeWindow();
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

// Tabs forward until the focused control has `objectName` (or begins with
// it, for names that carry an id).
bool sheetKeyTabTo(const QString &objectName, bool prefix = false)
{
    for (int i = 0; i < 160; ++i) {
        if (QWidget *focus = sheetKeyFocus())
            if (prefix ? focus->objectName().startsWith(objectName) : focus->objectName() == objectName)
                return true;
        sheetKeyTap(Qt::Key_Tab);
    }
    return false;
}

QString sheetMenuText(const QAction *action)
{
    return action ? QString(action->text()).remove(u'&') : QString();
}

// Presses `opener` where the keyboard is and, in the menu that opens, walks
// down with the arrow keys to the entry `text` and takes it with Return.
// Works for menus that run their own loop too.
bool sheetKeyMenuChoose(Qt::Key opener, const QString &text)
{
    auto chosen = std::make_shared<bool>(false);
    auto finished = std::make_shared<bool>(false);
    QTimer walker;
    walker.setInterval(10);
    QObject::connect(&walker, &QTimer::timeout, &walker, [&walker, text, chosen, finished] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        walker.stop();
        for (int i = 0; i < 60 && !*chosen; ++i) {
            if (sheetMenuText(menu->activeAction()) == text) {
                *chosen = true;
                QTest::keyClick(menu, Qt::Key_Return);
                break;
            }
            QTest::keyClick(menu, Qt::Key_Down);
        }
        if (!*chosen)
            QTest::keyClick(menu, Qt::Key_Escape);
        *finished = true;
    });
    walker.start();
    sheetKeyTap(opener);
    const bool walked = QTest::qWaitFor([&] { return *finished; }, 10000);
    walker.stop();
    return walked && *chosen;
}

// The offscreen platform has no window manager to give the activation back
// to the window once a dialog has gone.
bool sheetWindowBack(QWidget *window)
{
    if (!QApplication::activeWindow())
        window->activateWindow();
    return QTest::qWaitForWindowActive(window, 30000);
}

// The class of the screen each kind shows (part of its name for the two
// another part of the application builds).
QString screenClass(SheetKind sheet)
{
    switch (sheet) {
    case SheetKind::focusInbox:
        return QStringLiteral("FocusInboxSheet");
    case SheetKind::automations:
        return QStringLiteral("AutomationsSheet");
    case SheetKind::recovery:
        return QStringLiteral("RecoveryCenter");
    case SheetKind::diagnostics:
        return QStringLiteral("Diagnostic");
    case SheetKind::github:
        return QStringLiteral("GithubProjectView");
    case SheetKind::add:
    case SheetKind::manage:
        return QStringLiteral("HostPairingView");
    case SheetKind::project:
        return QStringLiteral("NewProjectView");
    case SheetKind::usage:
        return QStringLiteral("UsageSheet");
    case SheetKind::archive:
        return QStringLiteral("ArchivedList");
    case SheetKind::accounts:
        return QStringLiteral("LocalAccountsSheet");
    case SheetKind::modelServices:
        return QStringLiteral("ModelServicesSheet");
    case SheetKind::avatar:
        return QStringLiteral("AvatarPicker");
    case SheetKind::batch:
        return QStringLiteral("BatchSessionView");
    case SheetKind::licenses:
        return QStringLiteral("Licen");
    case SheetKind::handoffImport:
        return QStringLiteral("HandoffImportSheet");
    case SheetKind::settings:
        break;
    }
    return QStringLiteral("ProfileSettings");
}

// The class name of the screen the slot's dialog holds, empty for none.
QString shownScreen(QDialog *dialog)
{
    if (!dialog)
        return QString();
    for (QWidget *child : dialog->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            return QString::fromLatin1(child->metaObject()->className());
    return QString();
}
} // namespace

class TestEverySheetByKeyboard : public QObject
{
    Q_OBJECT

    struct Opener
    {
        QString how; // what the person does, for the failure message
        SheetKind sheet;
        std::function<bool(ApplicationWorld &)> open;
    };

    // Puts the keyboard in the middle column's message field, as the window
    // opens.
    static bool fromTheStart(ApplicationWorld &world)
    {
        if (!sheetWindowBack(world.app->chatWindow()))
            return false;
        world.desktop()->focusMiddle();
        return QTest::qWaitFor([&] { return sheetKeyFocus() != nullptr; }, 10000);
    }

    static bool footerMenu(ApplicationWorld &world, const QString &entry)
    {
        return fromTheStart(world) && sheetKeyTabTo(QStringLiteral("desktopAccountProfile")) &&
               sheetKeyMenuChoose(Qt::Key_Space, entry);
    }

    static bool viewMenu(ApplicationWorld &world, const QString &entry)
    {
        return fromTheStart(world) && sheetKeyTabTo(QStringLiteral("sidebarViewMenu")) &&
               sheetKeyMenuChoose(Qt::Key_Space, entry);
    }

    static bool sidebarRow(ApplicationWorld &world, const QString &row)
    {
        if (!fromTheStart(world) || !sheetKeyTabTo(row))
            return false;
        sheetKeyTap(Qt::Key_Space);
        return true;
    }

    // Ctrl+, and then, in the settings screen, Tab to the entry and Space.
    static bool settingsEntry(ApplicationWorld &world, const QString &entry)
    {
        if (!fromTheStart(world))
            return false;
        sheetKeyTap(Qt::Key_Comma, Qt::ControlModifier);
        if (!QTest::qWaitFor([&] { return world.desktop()->sheet() == SheetKind::settings; }, 10000))
            return false;
        QDialog *sheet = world.desktop()->sheetDialog();
        if (!QTest::qWaitFor([&] { return sheetKeyFocus() && sheet->isAncestorOf(sheetKeyFocus()); }, 10000))
            return false;
        if (!sheetKeyTabTo(entry))
            return false;
        sheetKeyTap(Qt::Key_Space);
        return true;
    }

    // The projects perspective by its choice, the folder's project row by
    // the arrows, its options by Tab, and the entry of their menu.
    static bool projectOptions(ApplicationWorld &world, const QString &entry)
    {
        if (!fromTheStart(world) || !sheetKeyTabTo(QStringLiteral("perspective-projects")))
            return false;
        sheetKeyTap(Qt::Key_Space);
        if (!sheetKeyTabTo(QStringLiteral("sidebarList")))
            return false;
        auto *list = qobject_cast<SidebarListView *>(sheetKeyFocus());
        if (!list)
            return false;
        for (int i = 0; i < 20 && !list->optionsRow(); ++i)
            sheetKeyTap(Qt::Key_Down);
        if (!list->optionsRow())
            return false;
        sheetKeyTap(Qt::Key_Tab);
        if (!sheetKeyFocus() || !sheetKeyFocus()->objectName().startsWith(u"projectOptions-"))
            return false;
        return sheetKeyMenuChoose(Qt::Key_Return, entry);
    }

    static QList<Opener> openers()
    {
        using W = ApplicationWorld;
        return {
            {"Ctrl+,", SheetKind::settings,
             [](W &w) {
                 if (!fromTheStart(w))
                     return false;
                 sheetKeyTap(Qt::Key_Comma, Qt::ControlModifier);
                 return true;
             }},
            {"the account menu's 设置…", SheetKind::settings, [](W &w) { return footerMenu(w, "设置…"); }},
            {"the inbox row", SheetKind::focusInbox,
             [](W &w) { return sidebarRow(w, "sidebarFocusInbox"); }},
            {"the scheduled tasks row", SheetKind::automations,
             [](W &w) { return sidebarRow(w, "sidebarAutomations"); }},
            {"the view menu's records", SheetKind::recovery,
             [](W &w) { return viewMenu(w, "待处理与发送记录"); }},
            {"the view menu's bulk management", SheetKind::batch,
             [](W &w) { return viewMenu(w, "批量管理会话"); }},
            {"the view menu's import", SheetKind::handoffImport,
             [](W &w) { return viewMenu(w, "导入并继续…"); }},
            {"the view menu's new project", SheetKind::project,
             [](W &w) { return viewMenu(w, "新建项目"); }},
            {"the account menu's usage", SheetKind::usage,
             [](W &w) { return footerMenu(w, "套餐与用量"); }},
            {"the account menu's CLI accounts", SheetKind::accounts,
             [](W &w) { return footerMenu(w, "管理本机 CLI 账号…"); }},
            {"the account menu's API models", SheetKind::modelServices,
             [](W &w) { return footerMenu(w, "管理 API 模型…"); }},
            {"the account menu's other host", SheetKind::add,
             [](W &w) { return footerMenu(w, "连接其他主机…"); }},
            {"a project's GitHub review", SheetKind::github,
             [](W &w) { return projectOptions(w, "GitHub 与代码评审"); }},
            {"settings: avatar", SheetKind::avatar,
             [](W &w) { return settingsEntry(w, "settingsAvatar"); }},
            {"settings: usage", SheetKind::usage, [](W &w) { return settingsEntry(w, "settingsUsage"); }},
            {"settings: archive", SheetKind::archive,
             [](W &w) { return settingsEntry(w, "settingsArchive"); }},
            {"settings: other host", SheetKind::add,
             [](W &w) { return settingsEntry(w, "settingsAddHost"); }},
            {"settings: host settings", SheetKind::manage,
             [](W &w) { return settingsEntry(w, "settingsManageHost"); }},
            {"settings: diagnostics", SheetKind::diagnostics,
             [](W &w) { return settingsEntry(w, "settingsDiagnostics"); }},
            {"settings: licences", SheetKind::licenses,
             [](W &w) { return settingsEntry(w, "settingsLicenses"); }},
        };
    }

private slots:
    void everyKindOpensFromAControlTheKeyboardReaches()
    {
        TemporaryHome home;
        ApplicationWorld world;
        // A conversation in the home folder gives the projects perspective a
        // project row to open the review from.
        QVERIFY(!world.finishedConversation().isEmpty());
        QVERIFY(world.start());
        QTRY_VERIFY_WITH_TIMEOUT(world.workspace().schedulesSupported(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(world.workspace().account().has_value(), 30000);

        QSet<SheetKind> opened;
        for (const Opener &opener : openers()) {
            const QByteArray how = opener.how.toUtf8();
            // What the slot held each time it changed, from the first key on.
            QList<std::optional<SheetKind>> passed;
            const auto recorder = connect(world.desktop(), &MiddleView::sheetChanged, this,
                                          [&] { passed.append(world.desktop()->sheet()); });
            QVERIFY2(opener.open(world), how.constData());
            QTRY_VERIFY2_WITH_TIMEOUT(world.desktop()->sheet() == opener.sheet, how.constData(), 30000);
            disconnect(recorder);
            QDialog *dialog = world.desktop()->sheetDialog();
            QVERIFY2(dialog && dialog->isVisible(), how.constData());
            const QString screen = shownScreen(dialog);
            QVERIFY2(screen.contains(screenClass(opener.sheet)),
                     qPrintable(opener.how + QStringLiteral(": ") + screen));
            // An entry of the settings screen closes it before its own
            // screen opens: the slot went empty in between.
            if (opener.how.startsWith(u"settings:"))
                QCOMPARE(passed, (QList<std::optional<SheetKind>>{SheetKind::settings, std::nullopt,
                                                                     opener.sheet}));
            opened.insert(opener.sheet);

            // The sheet has the keyboard; Escape closes it.
            QTRY_VERIFY2_WITH_TIMEOUT(sheetKeyFocus() && dialog->isAncestorOf(sheetKeyFocus()),
                                      how.constData(), 30000);
            sheetKeyTap(Qt::Key_Escape);
            QTRY_VERIFY2_WITH_TIMEOUT(!world.desktop()->sheet(), how.constData(), 30000);
        }
        for (SheetKind sheet : sheetkind::allCases)
            QVERIFY2(opened.contains(sheet), qPrintable(sheetkind::rawValue(sheet)));
    }

    // Before the settings screen existed, "设置…" and Ctrl+, did nothing and
    // the account menu's entry was disabled: now all three open it, and the
    // command while it is open leaves it as it is.
    void settingsOpensFromItsThreeCommands()
    {
        TemporaryHome home;
        ApplicationWorld world;
        QVERIFY(world.start());
        QMenu *menu = appworld::openAccountMenu(world.app->chatWindow());
        QVERIFY(menu);
        QAction *footerEntry = nullptr;
        for (QAction *action : menu->actions())
            if (sheetMenuText(action) == u"设置…")
                footerEntry = action;
        QVERIFY(footerEntry);
        QVERIFY(footerEntry->isEnabled());
        menu->close();

        QAction *command = world.app->chatWindow()->findChild<QAction *>(QStringLiteral("commandSettings"));
        QVERIFY(command);
        command->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional(SheetKind::settings), 30000);
        QPointer<QDialog> first = world.desktop()->sheetDialog();
        QVERIFY(first && first->findChild<ProfileSettings *>());
        command->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(world.desktop()->sheetDialog(), first.data());

        // Over another sheet, the command replaces it.
        first->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!world.desktop()->sheet(), 30000);
        QVERIFY(footerMenu(world, QStringLiteral("套餐与用量")));
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional(SheetKind::usage), 30000);
        command->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional(SheetKind::settings), 30000);
    }

    // The backup entry shows the state of the preference backup in an alert
    // over the window, once the settings sheet has gone; "完成" closes it,
    // "重新检查" compares again and closes it too. Neither opens a sheet.
    void theBackupEntryShowsTheAlert()
    {
        TemporaryHome home;
        ApplicationWorld world;
        QVERIFY(world.start());
        for (const QString &button : {QStringLiteral("alertDone"), QStringLiteral("backupCheckAgain")}) {
            QVERIFY(settingsEntry(world, QStringLiteral("settingsBackup")));
            BackupHealthAlert *alert = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((alert = world.app->chatWindow()->findChild<BackupHealthAlert *>()) &&
                                         alert->isVisible(),
                                     30000);
            QVERIFY(!world.desktop()->sheet());
            QVERIFY(alert->windowTitle().startsWith(QStringLiteral("偏好备份 · ")));
            QPointer<BackupHealthAlert> held(alert);
            QVERIFY(sheetKeyTabTo(button));
            sheetKeyTap(Qt::Key_Space);
            QTRY_VERIFY_WITH_TIMEOUT(!held || !held->isVisible(), 30000);
            QVERIFY(!world.desktop()->sheet());
        }
    }
};

} // namespace testeverysheetbykeyboard

QTEST_MAIN(testeverysheetbykeyboard::TestEverySheetByKeyboard)
#include "TestEverySheetByKeyboard.moc"

// Entry points of the main window open what they name, and the controls of
// the sidebar and the welcome screen are there for the keyboard and for
// assistive technology. Built through the window's own composition against
// the stand-in host: the records row and the view menu open the recovery
// centre of the window's host; the welcome screen writes into the composer's
// draft box, whose pasted pictures go out with the first message and come
// back with a refused one; the search field, the view menu, the perspective
// choices, the account button and the attachment menu have names, a press
// returns with their menu open, and Tab reaches them. Pictures of the
// sidebar and the welcome screen go to the build folder's "screenshots".
#include "accounts/core/AccountAvatars.h"
#include "focus/core/FocusInboxService.h"
#include "Await.h"
#include "../app/ConversationWindowProbes.h"
#include "TemporaryHome.h"
#include "window/Sidebar.h"
#include "window/WelcomeView.h"
#include "window/SidebarList.h"
#include "window/SidebarModeSwitcher.h"
#include "approvals/ApprovalCard.h"
#include "approvals/RecoveryCenter.h"
#include "compose/AttachmentPicker.h"
#include "compose/core/DraftState.h"
#include "compose/PasteDraft.h"
#include "outbox/OutboxSender.h"

#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace testwindowentrypoints {

using namespace conversationwindow;

namespace {
QString screenshots()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../screenshots");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

void save(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    const QPixmap picture = widget->grab();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(screenshots() + u'/' + name + QStringLiteral(".png")));
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x3a, 0x7b, 0xd5));
    return image;
}

QByteArray png(int side)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture(side, side).save(&buffer, "PNG");
    return bytes;
}

// Pastes `data` into the welcome screen's draft box as the clipboard holds it.
void paste(WelcomeView *welcome, QMimeData *data)
{
    QApplication::clipboard()->setMimeData(data);
    welcome->prompt()->paste();
}

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QAccessibleInterface *child(QAccessibleInterface *parent, const QString &name)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (QAccessibleInterface *c = parent->child(i); c && c->text(QAccessible::Name) == name)
            return c;
    return nullptr;
}

// Presses `control` as a screen reader does and gives back the menu that is
// open when the press returns. A press that waits inside the menu's own event
// loop is noted in `waited`, and the menu is closed so that the press ends.
QMenu *pressForMenu(QObject *control, bool &waited)
{
    waited = false;
    QObject guard;
    bool returned = false;
    QTimer::singleShot(0, &guard, [&] {
        if (returned)
            return;
        waited = true;
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    QAccessibleInterface *face = accessible(control);
    if (!face || !face->actionInterface() ||
        !face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return nullptr;
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    returned = true;
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

void closeMenu(QMenu *menu)
{
    menu->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());
}
} // namespace

class TestWindowEntryPoints : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QApplication::clipboard()->clear(); }

    // The records row (shown while something needs the user) and the view
    // menu's "待处理与发送记录" open the recovery centre of the window's
    // host in the window's sheet slot, where it lists the job that waits.
    void recordsOpenTheRecoveryCentre()
    {
        TemporaryHome home;
        WindowWorld world;
        world.host.call("POST", QStringLiteral("jobs"),
                        QJsonObject{{"kind", "prompt"},
                                    {"accountId", "demo"},
                                    {"cwd", "/work/alpha"},
                                    {"prompt", "选一门语言 [[demo:question]]"}});
        MainWindow *chat = nullptr;
        std::unique_ptr<QMainWindow> window;
        MiddleView *desktop = world.showWorkspace(QSize(1200, 800), window, chat);
        QVERIFY(desktop);
        QTRY_VERIFY_WITH_TIMEOUT((await(world.workspace.sync(true)), world.workspace.attentionCount() >= 1),
                                 30000);

        auto *records =
            desktop->sidebarWidget()->findChild<QAbstractButton *>(QStringLiteral("sidebarRecords"));
        QVERIFY(records);
        QTRY_VERIFY(records->isVisible());
        QVERIFY(records->isEnabled());
        QVERIFY(records->accessibleName().startsWith(QStringLiteral("待处理与发送记录 · ")));
        records->click();
        QCOMPARE(desktop->sheet(), std::optional<SheetKind>(SheetKind::recovery));
        QDialog *sheet = desktop->sheetDialog();
        QVERIFY(sheet);
        auto *center = sheet->findChild<RecoveryCenter *>();
        QVERIFY(center);
        QVERIFY(center->isVisible());
        // The centre's own frame holds inside the slot's.
        QVERIFY(sheet->minimumWidth() >= 540 && sheet->minimumHeight() >= 460);
        QVERIFY(center->width() >= 540 && center->height() >= 460);
        // It reloads while its sheet is the active window and lists the
        // question that waits on the window's host.
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QTRY_VERIFY_WITH_TIMEOUT(!center->jobs().isEmpty(), 30000);
        const Job &waiting = center->jobs().first();
        QVERIFY(waiting.approvals && !waiting.approvals->isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(center->findChild<ApprovalCard *>(), 30000);
        save(sheet, QStringLiteral("app-recovery-sheet"));
        // Its "完成" empties the slot.
        auto *done = center->findChild<QAbstractButton *>(QStringLiteral("recoveryDone"));
        QVERIFY(done);
        done->click();
        QTRY_VERIFY(!desktop->sheet());

        // The view menu's item opens the same centre.
        QMenu menu;
        desktop->sidebarWidget()->fillViewMenu(&menu);
        QAction *item = nullptr;
        for (QAction *action : menu.actions())
            if (action->text().startsWith(QStringLiteral("待处理与发送记录")))
                item = action;
        QVERIFY(item);
        QVERIFY(item->isEnabled());
        item->trigger();
        QCOMPARE(desktop->sheet(), std::optional<SheetKind>(SheetKind::recovery));
        QVERIFY(desktop->sheetDialog()->findChild<RecoveryCenter *>());
        desktop->setSheet(std::nullopt);
    }

    // The welcome screen writes into the composer's draft box: a pasted
    // picture and a copied picture file become attachments (the pasted text
    // stays out), a message of pictures alone can start, and the files go to
    // the host with it.
    void welcomeComposerTakesPastedPictures()
    {
        TemporaryHome home;
        WindowWorld world;
        MainWindow *chat = nullptr;
        std::unique_ptr<QMainWindow> window;
        MiddleView *desktop = world.showWorkspace(QSize(1200, 800), window, chat);
        QVERIFY(desktop);
        auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
        QVERIFY(welcome);
        // One text box, the composer's own.
        QCOMPARE(welcome->findChildren<QPlainTextEdit *>().size(), 1);
        QCOMPARE(welcome->prompt()->objectName(), QStringLiteral("desktopPrompt"));
        QCOMPARE(welcome->prompt()->parentWidget(), static_cast<QWidget *>(welcome->draftBox()));
        QVERIFY(!welcome->canSend());

        auto *clipboard = new QMimeData;
        clipboard->setImageData(picture(300, 200));
        clipboard->setText(QStringLiteral("不进正文"));
        paste(welcome, clipboard);
        QTRY_COMPARE_WITH_TIMEOUT(welcome->draft().attachments().size(), 1, 30000);
        QTRY_VERIFY(!welcome->draft().loading());
        QCOMPARE(welcome->prompt()->toPlainText(), QString());
        const QString shot = home.path() + QStringLiteral("/shot.png");
        QFile file(shot);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png(40));
        file.close();
        auto *files = new QMimeData;
        files->setUrls({QUrl::fromLocalFile(shot)});
        paste(welcome, files);
        QTRY_COMPARE_WITH_TIMEOUT(welcome->draft().attachments().size(), 2, 30000);
        QTRY_VERIFY(!welcome->draft().loading());
        const QList<DraftAttachment> attached = welcome->draft().attachments();
        for (const DraftAttachment &attachment : attached) {
            QVERIFY(attachment.isPhoto);
            const QString chip =
                QStringLiteral("attachmentChip-") + attachment.id.toString(QUuid::WithoutBraces);
            QTRY_VERIFY(welcome->findChild<QAbstractButton *>(chip) &&
                        welcome->findChild<QAbstractButton *>(chip)->isVisible());
        }
        QVERIFY(!welcome->error());
        // Pictures alone make a message.
        QVERIFY(welcome->canSend());
        desktop->setDirectory(QStringLiteral("/work/billing"));
        save(window.get(), QStringLiteral("app-welcome-composer"));

        welcome->submit();
        QVERIFY(desktop->selection());
        const std::optional<QString> request = desktop->selection()->startingRequestID();
        QVERIFY(request);
        const auto item = world.outbox.item(request);
        QVERIFY(item);
        QVERIFY(item->hasFiles);
        QCOMPARE(item->attachmentIDs.size(), 2);
        // The host receives both with the first message.
        QTRY_VERIFY_WITH_TIMEOUT(desktop->selection() && !desktop->selection()->startingRequestID(), 30000);
        QCOMPARE(world.host.lastBody(QStringLiteral("POST jobs")).value("attachments").toArray().size(), 2);
        QVERIFY(world.host.requestCount(QStringLiteral("POST attachments")) >= 2);
        // Off the screen before it goes: the conversation now open redraws
        // when its window hides, which must not happen inside the window's
        // destructor.
        window->hide();
    }

    // A start the workspace refuses (the window shows another account)
    // gives back the text, the pictures and the reason.
    void aRefusedStartGivesThePicturesBack()
    {
        TemporaryHome home;
        WindowWorld world;
        SavedHost other = *world.workspace.selected();
        other.cliAccountID = QStringLiteral("someone-else");
        QMainWindow window;
        auto *desktop =
            new MiddleView(other, world.remote, world.workspace, world.avatars, world.focusInbox,
                           world.focusInbox.state(), world.library, world.outbox, world.screens, world.state);
        window.setCentralWidget(desktop);
        window.resize(1200, 800);
        window.show();
        auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
        QVERIFY(welcome);
        auto *clipboard = new QMimeData;
        clipboard->setImageData(picture(120, 80));
        paste(welcome, clipboard);
        QTRY_COMPARE_WITH_TIMEOUT(welcome->draft().attachments().size(), 1, 30000);
        QTRY_VERIFY(!welcome->draft().loading());
        const DraftAttachment attachment = welcome->draft().attachments().first();
        welcome->prompt()->setPlainText(QStringLiteral("看看这张图"));
        desktop->setDirectory(QStringLiteral("/work/billing"));
        welcome->submit();
        QVERIFY(!desktop->selection());
        auto *back = qobject_cast<WelcomeView *>(desktop->chatColumn());
        QVERIFY(back);
        QCOMPARE(back->prompt()->toPlainText(), QStringLiteral("看看这张图"));
        QCOMPARE(back->draft().attachments(), QList<DraftAttachment>{attachment});
        QVERIFY(QFile::exists(attachment.file));
        QCOMPARE(back->error(), std::optional<QString>(QStringLiteral("账号已切换，请重试")));
        auto *error = back->findChild<QWidget *>(QStringLiteral("welcomeError"));
        QVERIFY(error && error->isVisible());
    }

    // What a screen reader meets in the sidebar and on the welcome screen:
    // names on every control, a press that returns while the menu it opens
    // is on screen, the two perspectives as choices of their own; and Tab
    // reaches each of them.
    void controlsForTheKeyboardAndAssistiveTechnology()
    {
        TemporaryHome home;
        WindowWorld world;
        MainWindow *chat = nullptr;
        std::unique_ptr<QMainWindow> window;
        MiddleView *desktop = world.showWorkspace(QSize(1200, 800), window, chat);
        QVERIFY(desktop);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        Sidebar *sidebar = desktop->sidebarWidget();
        auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
        QVERIFY(welcome);
        auto *search = sidebar->findChild<QLineEdit *>(QStringLiteral("sidebarSearch"));
        auto *viewMenu = sidebar->findChild<QToolButton *>(QStringLiteral("sidebarViewMenu"));
        auto *account = sidebar->findChild<QAbstractButton *>(QStringLiteral("desktopAccountProfile"));
        auto *switcher = sidebar->findChild<SidebarModeSwitcher *>(QStringLiteral("perspectiveSwitcher"));
        auto *attach = welcome->findChild<QToolButton *>(QStringLiteral("attachmentMenu"));
        QVERIFY(search && viewMenu && account && switcher && attach);

        // Names.
        const std::optional<Account> current = world.workspace.account();
        QVERIFY(current);
        const auto selection = world.workspace.modelSelection();
        const QString accountTitle = sidebar->findChild<QLabel *>(QStringLiteral("accountName"))->text();
        QVERIFY(!accountTitle.isEmpty());
        const QList<std::pair<QObject *, QString>> named{
            {search, QStringLiteral("搜索项目或会话")},
            {viewMenu, QStringLiteral("会话视图")},
            {account, accountTitle},
            {welcome->prompt(),
             welcome::placeholder(current->agentName(selection ? selection->model : std::nullopt))},
            {attach, QStringLiteral("添加附件")}};
        for (const auto &[control, name] : named) {
            QAccessibleInterface *face = accessible(control);
            QVERIFY(face);
            QCOMPARE(face->text(QAccessible::Name), name);
        }
        QCOMPARE(accessible(welcome->prompt())->role(), QAccessible::EditableText);
        QCOMPARE(accessible(search)->role(), QAccessible::EditableText);

        // A press opens the menu and returns while it is open.
        const QList<std::pair<QWidget *, QString>> menus{{viewMenu, QStringLiteral("sidebarViewMenuItems")},
                                                         {account, QStringLiteral("accountMenu")},
                                                         {attach, QString()}};
        for (const auto &[button, menuName] : menus) {
            bool waited = false;
            QMenu *menu = pressForMenu(button, waited);
            QVERIFY2(!waited, qPrintable(button->objectName()));
            QVERIFY2(menu && menu->isVisible(), qPrintable(button->objectName()));
            if (!menuName.isEmpty())
                QCOMPARE(menu->objectName(), menuName);
            QVERIFY(!menu->actions().isEmpty());
            if (button == account)
                QVERIFY(menu->findChild<QAction *>(QStringLiteral("openRemote")));
            closeMenu(menu);
        }

        // The perspectives: two choices, read as radio buttons with a press.
        QAccessibleInterface *choices = accessible(switcher);
        QAccessibleInterface *conversations = child(choices, QStringLiteral("对话"));
        QAccessibleInterface *projects = child(choices, QStringLiteral("项目"));
        QVERIFY(conversations && projects);
        for (QAccessibleInterface *choice : {conversations, projects}) {
            QCOMPARE(choice->role(), QAccessible::RadioButton);
            QVERIFY(choice->state().checkable);
            QVERIFY(choice->actionInterface());
            QVERIFY(
                choice->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        QCOMPARE(desktop->perspective(), SidebarPerspective::conversations);
        QVERIFY(conversations->state().checked && !projects->state().checked);
        projects->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(desktop->perspective(), SidebarPerspective::projects);
        QVERIFY(projects->state().checked && !conversations->state().checked);
        QTRY_COMPARE(sidebar->list()->accessibleName(), QStringLiteral("项目"));
        conversations->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(desktop->perspective(), SidebarPerspective::conversations);

        // Tab from the search field reaches every one of them.
        const QList<QWidget *> wanted{switcher->segment(SidebarPerspective::conversations),
                                      switcher->segment(SidebarPerspective::projects),
                                      account,
                                      viewMenu,
                                      welcome->prompt(),
                                      attach};
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        search->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(search->hasFocus());
        QSet<QWidget *> reached;
        for (int i = 0; i < 80 && reached.size() < wanted.size(); ++i) {
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (wanted.contains(focused))
                reached.insert(focused);
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        for (QWidget *control : wanted)
            QVERIFY2(reached.contains(control), qPrintable(control->objectName()));

        // Space on a focused choice picks it.
        SidebarModeSegment *projectsSegment = switcher->segment(SidebarPerspective::projects);
        projectsSegment->setFocus(Qt::TabFocusReason);
        QTest::keyClick(projectsSegment, Qt::Key_Space);
        QCOMPARE(desktop->perspective(), SidebarPerspective::projects);
        save(sidebar, QStringLiteral("app-sidebar-focused-choice"));
        desktop->setPerspective(SidebarPerspective::conversations);
        save(window.get(), QStringLiteral("app-window-entry-points"));
    }
};

} // namespace testwindowentrypoints

QTEST_MAIN(testwindowentrypoints::TestWindowEntryPoints)
#include "TestWindowEntryPoints.moc"

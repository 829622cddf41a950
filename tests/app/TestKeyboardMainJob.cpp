// The main job done with the keyboard alone, in the window as main builds it
// (Application and its screens) against the stand-in host: the window opens
// with the keyboard in the welcome screen's message field, the folder is
// chosen in the host's folder picker by typing its path, the message goes
// with Return, the reply shows, and an approval is allowed by holding Space.
// Beside it, the window's Tab order on the welcome screen and on a
// conversation screen, walked both ways.
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "window/core/SheetKinds.h"
#include "window/Sidebar.h"
#include "window/WelcomeView.h"
#include "window/MiddleView.h"
#include "approvals/ApprovalCard.h"
#include "approvals/HoldToConfirmButton.h"
#include "compose/FolderPicker.h"
#include "conversation/ConversationView.h"
#include "compose/core/ConversationComposerStore.h"
#include "host-client/HostClient.h"
#include "platform/UserPresence.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

namespace testkeyboardmainjob {

namespace {
// Confirms every presence check at once and counts them.
class KeyboardPresence final : public UserPresence
{
public:
    int asked = 0;
    bool available() const override { return true; }
    QCoro::Task<bool> confirm(QString) override
    {
        ++asked;
        co_return true;
    }
};

// The presence check of the test, installed before the application starts
// and taken away after it has gone.
struct KeyboardPresenceInstalled
{
    KeyboardPresence presence;
    UserPresence *previousPresence = UserPresence::setShared(&presence);
    KeyboardPresenceInstalled() = default;
    ~KeyboardPresenceInstalled() { UserPresence::setShared(previousPresence); }
    Q_DISABLE_COPY_MOVE(KeyboardPresenceInstalled)
};

struct KeyboardWorld : KeyboardPresenceInstalled, ApplicationWorld
{
    KeyboardWorld() : ApplicationWorld({StandInHost::Options()}) {}
};

QWidget *keyFocus()
{
    return QApplication::focusWidget();
}

// A key pressed and let go where the keyboard is.
void keyTap(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::activePopupWidget();
    if (!target)
        target = keyFocus() ? keyFocus() : QApplication::activeWindow();
    QTest::keyClick(target, key, modifiers);
    // What the key set going (a card made again, a part shown on the next
    // turn) happens before the next key, as between a person's presses.
    QCoreApplication::processEvents();
}

// What a screen reader reads as the name of `widget`, without the count a
// sidebar row adds (" · 2"), which follows the host's timing.
QString keySpokenName(QWidget *widget)
{
    QAccessibleInterface *access = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    if (!access)
        return QStringLiteral("<nothing>");
    QString name = access->text(QAccessible::Name);
    static const QRegularExpression count(QStringLiteral(" · \\d+$"));
    if (qobject_cast<QAbstractButton *>(widget) && widget->objectName().startsWith(u"sidebar"))
        name.remove(count);
    return name;
}

// The offscreen platform has no window manager: a dialog that closes leaves
// no window active, where the desktop gives the activation back to the
// window under it. The focus inside `window` is the application's own.
bool keyWindowBack(QWidget *window)
{
    if (!QApplication::activeWindow())
        window->activateWindow();
    return QTest::qWaitForWindowActive(window, 30000);
}

// The names of the controls `key` visits from the focus until it comes back
// to it, the focused control first.
QStringList keyTabCycle(Qt::Key key)
{
    QStringList names;
    QWidget *start = keyFocus();
    if (!start)
        return {QStringLiteral("<nothing>")};
    for (int i = 0; i < 120; ++i) {
        names.append(keySpokenName(keyFocus()));
        keyTap(key);
        if (keyFocus() == start)
            return names;
    }
    names.append(QStringLiteral("<no way back>"));
    return names;
}

// Tabs forward until `matches` holds for the focused control.
template <class Match> bool keyTabUntil(Match matches)
{
    for (int i = 0; i < 120; ++i) {
        if (keyFocus() && matches(keyFocus()))
            return true;
        keyTap(Qt::Key_Tab);
    }
    return false;
}

bool keyTabTo(const QString &objectName)
{
    return keyTabUntil([&](QWidget *w) { return w->objectName() == objectName; });
}

// The cycle turned to start at `first`, as the window reads: sidebar, middle
// column, inspector.
QStringList keyInWindowOrder(const QStringList &cycle, const QString &first)
{
    const qsizetype at = cycle.indexOf(first);
    return at < 0 ? cycle : cycle.mid(at) + cycle.mid(0, at);
}

// The texts of a menu's choices, in order.
QStringList keyMenuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}

// The cycle read backwards, starting from the same control: what Shift+Tab
// must visit.
QStringList keyReversedCycle(const QStringList &cycle)
{
    QStringList back{cycle.first()};
    for (qsizetype i = cycle.size() - 1; i > 0; --i)
        back.append(cycle[i]);
    return back;
}
} // namespace

class TestKeyboardMainJob : public QObject
{
    Q_OBJECT

private slots:
    void theMainJobByKeysAlone()
    {
        TemporaryHome home;
        const QString folder = QDir(home.path()).filePath(QStringLiteral("journal"));
        QVERIFY(QDir().mkpath(folder));
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        KeyboardWorld world;
        QVERIFY(world.start());
        MiddleView *desktop = world.desktop();
        auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
        QVERIFY(welcome);

        // The window opens with the keyboard in the message field.
        QTRY_COMPARE_WITH_TIMEOUT(keyFocus(), static_cast<QWidget *>(welcome->prompt()), 30000);
        QTest::keyClicks(keyFocus(), QStringLiteral("tidy the logs"));
        // No folder yet: Return opens the host's folder picker, which takes
        // the keyboard.
        keyTap(Qt::Key_Return);
        QPointer<FolderPicker> picker;
        QTRY_VERIFY_WITH_TIMEOUT((picker = welcome->findChild<FolderPicker *>()) != nullptr, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(picker->loadsFinished(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(keyFocus() && picker->isAncestorOf(keyFocus()), 30000);
        // "Use This Folder" and "Cancel" are on the way.
        QVERIFY(keyTabTo(QStringLiteral("cancelDirectory")));
        QVERIFY(keyTabTo(QStringLiteral("selectDirectory")));
        // The path typed in its field and Return choose the folder.
        QVERIFY(keyTabUntil([](QWidget *w) { return w->accessibleName() == u"输入绝对路径"; }));
        auto *typed = qobject_cast<QLineEdit *>(keyFocus());
        QVERIFY(typed);
        QTest::keyClicks(typed, realFolder);
        keyTap(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(desktop->directory(), realFolder, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!picker || !picker->isVisible(), 30000);
        QVERIFY(keyWindowBack(world.app->chatWindow()));
        // The keyboard is back in the message field, the message kept.
        QTRY_COMPARE_WITH_TIMEOUT(keyFocus(), static_cast<QWidget *>(welcome->prompt()), 30000);
        QCOMPARE(welcome->prompt()->toPlainText(), QStringLiteral("tidy the logs"));

        // Return sends; the conversation opens with the keyboard in its
        // composer, and the reply shows.
        keyTap(Qt::Key_Return);
        ConversationView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = conversationwindow::conversationView(desktop)) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob() && !view->state().latestJob()->running(), 30000);
        QCOMPARE(view->state().session().cwd, std::optional<QString>(realFolder));
        QTRY_VERIFY_WITH_TIMEOUT(keyFocus() && keyFocus()->objectName() == u"messageDraft", 30000);
        QTRY_VERIFY_WITH_TIMEOUT(view->state().transcript() && !view->state().transcript()->turns.isEmpty(),
                                 30000);

        // A request for approval, answered by holding Space on its allow
        // button, reached with Tab.
        QTest::keyClicks(keyFocus(), QStringLiteral("clean the build folder [[demo:approval]]"));
        keyTap(Qt::Key_Return);
        ApprovalCard *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = view->findChild<ApprovalCard *>()) != nullptr && card->isVisible(),
                                 30000);
        const QString job = view->state().latestJob()->id;
        auto *hold = card->findChild<HoldToConfirmButton *>(QStringLiteral("allowApproval"));
        QVERIFY(hold);
        QTRY_VERIFY_WITH_TIMEOUT(hold->isVisible() && hold->isEnabled(), 30000);
        QVERIFY(keyTabTo(QStringLiteral("allowApproval")));
        // A tap of Space is no answer: the button must be held.
        QTest::keyClick(hold, Qt::Key_Space);
        QCOMPARE(world.presence.asked, 0);
        QTest::keyPress(hold, Qt::Key_Space);
        QVERIFY(hold->holding());
        QTRY_COMPARE_WITH_TIMEOUT(world.presence.asked, 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(world.approvalStatus(job), QStringLiteral("allowed"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().latestJob()->running(), 30000);
    }
    // Tab walks the whole window in reading order, sidebar, middle column,
    // inspector, each list one stop, and Shift+Tab walks it back; a control
    // that leaves the chain, or one that comes into it out of place, fails
    // the tables.
    void theWindowsTabOrder()
    {
        TemporaryHome home;
        KeyboardWorld world;
        const QString session = world.finishedConversation(QStringLiteral("demo"), QDir::homePath());
        QVERIFY(!session.isEmpty());
        QVERIFY(world.start());
        auto *welcome = qobject_cast<WelcomeView *>(world.desktop()->chatColumn());
        QVERIFY(welcome);
        QTRY_COMPARE_WITH_TIMEOUT(keyFocus(), static_cast<QWidget *>(welcome->prompt()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(welcome->findChild<QWidget *>(QStringLiteral("welcomeRecent-") + session),
                                 30000);
        // A message makes "Send" a control to reach.
        QTest::keyClicks(keyFocus(), QStringLiteral("x"));
        QTRY_VERIFY(welcome->findChild<QWidget *>(QStringLiteral("desktopSend"))->isEnabled());

        const QStringList sidebar{"会话视图", "新对话", "收件箱", "定时任务", "搜索项目或会话",
                                  "对话",     "项目",   "对话",   "studio",   "项目栏宽度"};
        const QStringList welcomeOrder = sidebar + QStringList{"给 Claude 发消息…", "添加附件", "选择模型",
                                                               "选择权限模式",      "发送",     "studio",
                                                               "项目或文件夹",      "你好"};
        const QStringList forward = keyTabCycle(Qt::Key_Tab);
        QCOMPARE(keyInWindowOrder(forward, sidebar.first()), welcomeOrder);
        QCOMPARE(keyTabCycle(Qt::Key_Backtab), keyReversedCycle(forward));

        // A conversation with the run inspector open, by its key.
        world.selectConversation(session);
        ConversationView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = conversationwindow::conversationView(world.desktop())) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(keyFocus() && keyFocus()->objectName() == u"messageDraft", 30000);
        QTRY_VERIFY_WITH_TIMEOUT(view->state().transcript().has_value(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QWidget *>(QStringLiteral("modelChoice")) &&
                                     view->findChild<QWidget *>(QStringLiteral("modelChoice"))->isVisible(),
                                 30000);
        QVERIFY(keyTabTo(QStringLiteral("inspectorToggle")));
        keyTap(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(world.desktop()->showsInspector(), 30000);
        const QStringList conversationOrder =
            sidebar + QStringList{// the screen's header
                                  "运行详情", "对话轮次 · 1", "专注", "阅读字号", "会话选项",
                                  // the timeline, then what each message offers
                                  "对话内容", "收起轮次 1", "消息文本", "复制", "引用追问", "运行 ls",
                                  "消息文本", "复制", "更多", "代码", "复制", "更多", "消息文本", "复制",
                                  "引用追问",
                                  // the round's outcome and the composer
                                  "关闭提示", "验收卡", "消息", "添加附件", "选择模型", "选择权限模式",
                                  // the run inspector
                                  "运行详情宽度", "当前环境", "会话上下文", "执行进度", "产出文件",
                                  "后台任务", "子 Agent", "代码与文件变更", "最近调用", "MCP、插件与技能"};
        const QStringList conversationForward = keyTabCycle(Qt::Key_Tab);
        QCOMPARE(keyInWindowOrder(conversationForward, sidebar.first()), conversationOrder);
        QCOMPARE(keyTabCycle(Qt::Key_Backtab), keyReversedCycle(conversationForward));
    }

    // The welcome screen's host chip opens the host menu with Space or
    // Return, with the choices of the sidebar footer's; the arrows walk it,
    // Return chooses, Escape closes it where it opened.
    void theHostChipOpensTheHostMenu()
    {
        TemporaryHome home;
        KeyboardWorld world;
        QVERIFY(world.start());
        auto *welcome = qobject_cast<WelcomeView *>(world.desktop()->chatColumn());
        QVERIFY(welcome);
        QTRY_COMPARE_WITH_TIMEOUT(keyFocus(), static_cast<QWidget *>(welcome->prompt()), 30000);
        QVERIFY(keyTabTo(QStringLiteral("hostChip")));
        QWidget *chip = keyFocus();
        QMenu footerMenu;
        world.desktop()->sidebarWidget()->fillAccountMenu(&footerMenu);
        QVERIFY(keyMenuTexts(&footerMenu).contains(QStringLiteral("连接其他主机…")));

        for (const Qt::Key opener : {Qt::Key_Space, Qt::Key_Return}) {
            keyTap(opener);
            QMenu *menu = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr, 30000);
            QCOMPARE(menu->objectName(), QStringLiteral("welcomeHostMenu"));
            QCOMPARE(keyMenuTexts(menu), keyMenuTexts(&footerMenu));
            QVERIFY(menu->activeAction());
            const QAction *firstChoice = menu->activeAction();
            keyTap(Qt::Key_Down);
            QVERIFY(menu->activeAction() && menu->activeAction() != firstChoice);
            keyTap(Qt::Key_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget());
            QCOMPARE(keyFocus(), chip);
        }

        // Return on a choice carries it out: another host's sheet opens.
        keyTap(Qt::Key_Space);
        QMenu *menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr,
                                 30000);
        for (int i = 0; i < 20 && menu->activeAction()->text() != u"连接其他主机…"; ++i)
            keyTap(Qt::Key_Down);
        QCOMPARE(menu->activeAction()->text(), QStringLiteral("连接其他主机…"));
        keyTap(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(world.desktop()->sheet(), std::optional<SheetKind>(SheetKind::add),
                                  30000);
        // The sheet takes the keyboard, closes with Escape and gives it back.
        QDialog *sheet = world.desktop()->sheetDialog();
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(keyFocus() && sheet->isAncestorOf(keyFocus()), 30000);
        keyTap(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!world.desktop()->sheet(), 30000);
        QVERIFY(keyWindowBack(world.app->chatWindow()));
        QCOMPARE(keyFocus(), chip);
    }

    // F6 and Shift+F6 move between the sidebar and the middle column, back
    // to the control each had; Ctrl+F goes to the search field; Ctrl+N leaves
    // a conversation for a new one, the keyboard in its message field.
    void panesAndCommandsByKey()
    {
        TemporaryHome home;
        KeyboardWorld world;
        const QString session = world.finishedConversation(QStringLiteral("demo"), QDir::homePath());
        QVERIFY(!session.isEmpty());
        QVERIFY(world.start());
        auto *welcome = qobject_cast<WelcomeView *>(world.desktop()->chatColumn());
        QVERIFY(welcome);
        QWidget *prompt = welcome->prompt();
        QTRY_COMPARE_WITH_TIMEOUT(keyFocus(), prompt, 30000);
        Sidebar *sidebar = world.desktop()->sidebarWidget();
        keyTap(Qt::Key_F6);
        QVERIFY(keyFocus() && sidebar->isAncestorOf(keyFocus()));
        keyTap(Qt::Key_Tab);
        QWidget *inSidebar = keyFocus();
        QVERIFY(inSidebar && sidebar->isAncestorOf(inSidebar));
        keyTap(Qt::Key_F6);
        QCOMPARE(keyFocus(), prompt);
        keyTap(Qt::Key_F6, Qt::ShiftModifier);
        QCOMPARE(keyFocus(), inSidebar);
        keyTap(Qt::Key_F6, Qt::ShiftModifier);
        QCOMPARE(keyFocus(), prompt);

        keyTap(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(keyFocus(), static_cast<QWidget *>(sidebar->searchField()));

        world.selectConversation(session);
        QTRY_VERIFY_WITH_TIMEOUT(conversationwindow::conversationView(world.desktop()), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(keyFocus() && keyFocus()->objectName() == u"messageDraft", 30000);
        keyTap(Qt::Key_N, Qt::ControlModifier);
        WelcomeView *fresh = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((fresh = qobject_cast<WelcomeView *>(world.desktop()->chatColumn())),
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(keyFocus(), static_cast<QWidget *>(fresh->prompt()), 30000);
    }

    // The queue tray and the cards join the way as they come: Tab reaches
    // the queued message's controls, the question's options (Space picks
    // one and the card's button sends the answer) and a failure's retry.
    void theQueueAndAQuestionAreOnTheWay()
    {
        TemporaryHome home;
        KeyboardWorld world;
        QVERIFY(world.start());
        ConversationView *view = world.openConversation();
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(keyFocus() && keyFocus()->objectName() == u"messageDraft", 30000);
        const auto within = [](const QString &name) {
            return [name](QWidget *w) {
                for (QWidget *p = w; p; p = p->parentWidget())
                    if (p->objectName() == name)
                        return true;
                return false;
            };
        };

        // A long round, and a message sent meanwhile waits in the tray.
        QTest::keyClicks(keyFocus(), QStringLiteral("count the lines [[demo:long]]"));
        keyTap(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob() && view->state().latestJob()->running(), 30000);
        view->state().composerStore().setDraft(QStringLiteral("and the cache"));
        auto *send = view->findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
        QVERIFY(send);
        QTRY_VERIFY_WITH_TIMEOUT(send->isEnabled(), 30000);
        send->click();
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().queued().isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QWidget *>(QStringLiteral("queueTray")) &&
                                     view->findChild<QWidget *>(QStringLiteral("queueTray"))->isVisible(),
                                 30000);
        // The tray's controls wait while the queueing still runs at the
        // host; the way reaches them once they take the keyboard again.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto *tray = view->findChild<QWidget *>(QStringLiteral("queueTray"));
                for (const QAbstractButton *button : tray->findChildren<QAbstractButton *>())
                    if (button->isEnabled() && button->isVisible() && (button->focusPolicy() & Qt::TabFocus))
                        return true;
                return false;
            }(),
            30000);
        QVERIFY(keyTabUntil(within(QStringLiteral("queueTray"))));
        for (const QueuedMessage &item : view->state().queued())
            view->actions().removeQueued(item);
        view->sending().stop(*view->state().latestJob());
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().latestJob()->running(), 30000);

        // A question, answered by key.
        const QString before = view->state().latestJob()->id;
        QVERIFY(keyTabTo(QStringLiteral("messageDraft")));
        QTest::keyClicks(keyFocus(), QStringLiteral("pick a language [[demo:question]]"));
        keyTap(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob()->id != before &&
                                     view->findChild<QWidget *>(QStringLiteral("question-option-0-1")),
                                 30000);
        QVERIFY(keyTabTo(QStringLiteral("question-option-0-1")));
        keyTap(Qt::Key_Space);
        QTRY_COMPARE(keyFocus()->objectName(), QStringLiteral("question-option-0-1"));
        QVERIFY(keyTabTo(QStringLiteral("allowApproval")));
        keyTap(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().latestJob()->running(), 30000);
        const QJsonObject answers =
            world.host.lastBody("POST jobs/" + view->state().latestJob()->id).value("answers").toObject();
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.begin()->toString(), QStringLiteral("Rust"));

        // A failed round's card and its retry are on the way too.
        const QString answeredJob = view->state().latestJob()->id;
        QVERIFY(keyTabTo(QStringLiteral("messageDraft")));
        QTest::keyClicks(keyFocus(), QStringLiteral("deploy again [[demo:fail]]"));
        keyTap(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob()->id != answeredJob &&
                                     view->state().latestJob()->status == u"error" &&
                                     view->findChild<QWidget *>(QStringLiteral("runFailureRetry")),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QWidget *>(QStringLiteral("runFailureRetry"))->isVisible(),
                                 30000);
        QVERIFY(keyTabTo(QStringLiteral("runFailureRetry")));
    }
};

} // namespace testkeyboardmainjob

QTEST_MAIN(testkeyboardmainjob::TestKeyboardMainJob)
#include "TestKeyboardMainJob.moc"

// The conversation screen's options menu as a widget: the items it shows
// for the conversation's state, what each live item does, that it opens and
// acts by keyboard, and the continuation of an archived desktop
// conversation from the bottom bar. The screen runs against a host that
// answers nothing; the workspace's host information, focus inbox and
// sessions are set directly.
#include "../workspace/WorkspaceFixtures.h"
#include "ConversationScreenOn.h"
#include "OfflinePort.h"
#include "SettleWork.h"
#include "SharedClock.h"
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "approvals/RecoveryCenter.h"
#include "compose/core/ConversationComposerStore.h"
#include "conversation/ConversationView.h"
#include "diagnostics/FeatureLedger.h"
#include "library/LibraryConfirmationView.h"
#include "library/core/BatchSelection.h"
#include "model/FocusInbox.h"
#include "model/HostError.h"
#include "platform/Clock.h"
#include "rounds/core/ConversationScrollController.h"
#include "rounds/core/PreparedTranscript.h"
#include "runs/RunInspector.h"
#include "ui-kit/PopupMenus.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace testconversationoptionsmenu {

namespace {
// Base conversation. Its account "a1" is also the first account the screen's host info lists. Its
// absolute folder is what copyWorkingFolder puts on the clipboard.
Conversation conversation()
{
    Conversation c;
    c.id = QStringLiteral("s-1");
    c.accountId = QStringLiteral("a1");
    c.title = QStringLiteral("整理构建脚本");
    c.cwd = QStringLiteral("/home/me/projects/atlas");
    c.userTurns = 1;
    return c;
}

// The title differs from the conversation's title, so the rename test can show that the field
// starts from the transcript's title.
Transcript transcript()
{
    Transcript t;
    t.title = QStringLiteral("构建脚本");
    Transcript::Turn ask;
    ask.id = QStringLiteral("u1");
    ask.role = QStringLiteral("user");
    ask.text = QStringLiteral("把重复的步骤合并");
    ask.timestamp = QStringLiteral("2026-12-14T04:00:00Z");
    // The answer is a copy of the question, with its id, role and text overridden, so both turns
    // share one timestamp.
    Transcript::Turn answer = ask;
    answer.id = QStringLiteral("a1");
    answer.role = QStringLiteral("assistant");
    answer.text = QStringLiteral("合并好了。");
    t.turns = {ask, answer};
    return t;
}

// What a menu shows, by identifier: "-" for a separator.
QStringList shown(const QMenu *menu)
{
    QStringList ids;
    for (const QAction *action : menu->actions())
        ids << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return ids;
}

// First action with that object name, or null. Tests use null to assert that an item is absent.
QAction *item(const QMenu *menu, const QString &id)
{
    for (QAction *action : menu->actions())
        if (action->objectName() == id)
            return action;
    return nullptr;
}

// Defaults describe the fullest screen: a folder, a loaded transcript, a second account, the union
// focus flag and a batch-management callback. Each data row flips only the fields it tests.
struct MenuState
{
    bool archived = false;
    bool deleted = false;
    bool withFolder = true;
    bool withTranscript = true;
    bool otherAccount = true;
    bool unionFocus = true;
    bool manages = true;
    // When set, the screen puts one inbox item for the conversation into the workspace's focus
    // inbox, in this bucket.
    std::optional<QString> focusBucket; // an inbox item for the conversation
    bool followed = false;
    // When true, the screen's latest job is "running", which by the rows removes focusResolve.
    bool running = false;
};
} // namespace

} // namespace testconversationoptionsmenu

// Declared at global scope, outside the namespace, so `QTest::addColumn` and `QFETCH` can carry
// `MenuState`.
Q_DECLARE_METATYPE(testconversationoptionsmenu::MenuState)

namespace testconversationoptionsmenu {

class TestConversationOptionsMenu : public QObject
{
    Q_OBJECT

    struct Screen
    {
        TestEnvironment environment{Language::chinese};
        OutboxSender outbox;
        SharedLook look;
        ManualClock clock;
        SharedClock sharedClock{clock};
        // Requests and sleeps a screen leaves end before the clock goes.
        settlework::Settler settler{&clock};
        Workspace workspace;
        ConversationMemories memories;
        // A host that answers nothing. Its `activityReads` counter is how the refresh test sees a
        // read.
        std::shared_ptr<OfflinePort> port = std::make_shared<OfflinePort>();
        std::unique_ptr<ConversationView> view;
        // Each scope passed to the batch-management callback, in order.
        QList<BatchSessionScope> managed;
        // Counts calls to the window's inspector callback. It stays at zero when the screen uses
        // its own inspector.
        int inspectorShown = 0;

        // `ownInspector` leaves `onShowInspector` unset, so the screen opens its local inspector.
        // `current` makes the workspace report itself current, which refreshes need. `sheets`
        // supplies factories for the later-feature dialogs.
        explicit Screen(const MenuState &state = {}, Conversation session = conversation(),
                        bool ownInspector = false, bool current = false, ConversationView::Sheets sheets = {})
        {
            // Account "a1" is always listed. "a2" is added only with `otherAccount`, and it is the
            // single seamless handoff target checked later.
            QJsonArray accounts{fixtures::accountJson(QStringLiteral("a1"))};
            if (state.otherAccount)
                accounts.append(fixtures::accountJson(QStringLiteral("a2"), QStringLiteral("codex")));
            WorkspaceTestAccess::setInfo(
                workspace,
                fixtures::info(fixtures::infoJson(accounts, QStringLiteral("a1"), true, state.unionFocus)));
            // The inbox item carries the conversation itself and its account, so the screen finds
            // it as its own.
            if (state.focusBucket) {
                FocusInboxItem focused;
                focused.id = QStringLiteral("f-1");
                focused.accountId = session.accountId;
                focused.session = session;
                focused.bucket = *state.focusBucket;
                focused.followed = state.followed;
                FocusInbox inbox;
                inbox.items = {focused};
                FocusInboxTestAccess::setFocus(focusInboxOf(workspace), inbox);
            }
            // A deleted conversation is one with a recovery deadline.
            if (state.deleted)
                session.recoverUntil = QStringLiteral("2027-01-01T00:00:00Z");
            if (!state.withFolder)
                session.cwd.reset();
            ConversationScreenInputs inputs;
            inputs.session = session;
            inputs.host.pairing =
                Pairing(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
            inputs.archived = state.archived;
            // Without this callback, manageProjectSessions does not appear: the "alone" row sets
            // `manages` false and lacks it.
            if (state.manages)
                inputs.onManageSessions = [this](const BatchSessionScope &scope) { managed.append(scope); };
            if (!ownInspector)
                inputs.onShowInspector = [this] { ++inspectorShown; };
            ConversationSyncEnvironment env;
            env.outbox = &outbox;
            env.host = port;
            // The workspace counts as current only while `current` is true. Only `liveItemsAct`
            // passes true, so only there does refresh read from the port.
            env.workspace = currentWhile(workspace, [current] { return current; });
            view = conversationScreenOn(workspace, memories, std::move(inputs), std::move(sheets),
                                        std::move(env));
            view->resize(900, 700);
            // The transcript is set after the view exists, so the menu has to pick it up from
            // state changes rather than at build time.
            if (state.withTranscript) {
                const Transcript t = transcript();
                view->state().setTranscript(t, PreparedTranscriptBundle::build(t, false),
                                            QStringLiteral("tag"));
            }
            // A running job for this very conversation and account, so the screen treats it as its
            // own latest run.
            if (state.running) {
                Job job;
                job.id = QStringLiteral("job-1");
                job.accountId = session.accountId;
                job.sessionId = session.id;
                job.status = QStringLiteral("running");
                job.revision = 1;
                view->state().setLatestJob(job);
            }
        }
        // The view goes first, while the fixtures it uses are still alive. The application palette
        // is then reset so a dark look from one test does not leak into the next.
        ~Screen()
        {
            view.reset();
            QApplication::setPalette(QPalette());
        }
        using Sheet = ConversationView::Sheet;
        ConversationScreenState &state() { return view->state(); }
        QMenu *menu() { return view->optionsMenu(); }
        // Chooses an item the way a click does.
        void choose(const QString &id)
        {
            // `QVERIFY2` names the id when the item is missing or disabled, and returns early so a
            // null action is never triggered.
            QAction *action = item(menu(), id);
            QVERIFY2(action, qPrintable(id));
            QVERIFY2(action->isEnabled(), qPrintable(id));
            action->trigger();
        }
    };

private slots:
    void itemsFollowTheConversation_data()
    {
        QTest::addColumn<MenuState>("state");
        QTest::addColumn<QStringList>("items");
        // Unlike the pure rule test, the tail here has no officialRemoteControl. shareConversation
        // is appended only on rows whose screen loads a transcript.
        const QStringList tail{"refreshConversation", "followNewMessages", "readingDemo",
                               "copyWorkingFolder"};
        // The default state has no inbox item, yet the focus group with focusResolve still shows,
        // because the host info enables union focus and nothing is running.
        QTest::newRow("active, another account, no inbox item")
            << MenuState{}
            << QStringList{"renameSession",
                           "focusFollow",
                           "focusResolve",
                           "-",
                           "seamlessHandoffMenu",
                           "handoffButton",
                           "handoffExportButton",
                           "chainModeToggle",
                           "-",
                           "gitHubSheet",
                           "showRunInspector",
                           "recoveryCenter",
                           "manageProjectSessions",
                           "-"} +
                   tail + QStringList{"shareConversation"};
        MenuState archived;
        archived.archived = true;
        QTest::newRow("archived") << archived
                                  << QStringList{"renameSession", "handoffExportButton", "gitHubSheet",
                                                 "showRunInspector", "recoveryCenter"} +
                                         tail + QStringList{"shareConversation"};
        MenuState deleted;
        deleted.deleted = true;
        QTest::newRow("deleted, not archived") << deleted
                                               << QStringList{"seamlessHandoffMenu",
                                                              "handoffButton",
                                                              "handoffExportButton",
                                                              "chainModeToggle",
                                                              "-",
                                                              "gitHubSheet",
                                                              "showRunInspector",
                                                              "recoveryCenter",
                                                              "manageProjectSessions",
                                                              "-"} +
                                                      tail + QStringList{"shareConversation"};
        // Everything optional is off. The divider after the tools group goes with GitHub and batch
        // management, and share goes with the transcript.
        MenuState bare;
        bare.withFolder = false;
        bare.withTranscript = false;
        bare.otherAccount = false;
        bare.unionFocus = false;
        bare.manages = false;
        QTest::newRow("alone, no folder, nothing loaded")
            << bare
            << QStringList{"renameSession",    "handoffButton", "handoffExportButton", "chainModeToggle", "-",
                           "showRunInspector", "recoveryCenter"} +
                   tail;
        // Without a second account, seamlessHandoffMenu is gone. The running job removes
        // focusResolve but leaves focusFollow.
        MenuState running;
        running.running = true;
        running.otherAccount = false;
        QTest::newRow("running, no inbox item: follow only") << running
                                                             << QStringList{"renameSession",
                                                                            "focusFollow",
                                                                            "-",
                                                                            "handoffButton",
                                                                            "handoffExportButton",
                                                                            "chainModeToggle",
                                                                            "-",
                                                                            "gitHubSheet",
                                                                            "showRunInspector",
                                                                            "recoveryCenter",
                                                                            "manageProjectSessions",
                                                                            "-"} +
                                                                    tail + QStringList{"shareConversation"};
        // A followed item in the "resolved" bucket shows focusReactivate where the active row had
        // focusResolve.
        MenuState settled;
        settled.focusBucket = QStringLiteral("resolved");
        settled.followed = true;
        settled.otherAccount = false;
        QTest::newRow("resolved inbox item") << settled
                                             << QStringList{"renameSession",
                                                            "focusFollow",
                                                            "focusReactivate",
                                                            "-",
                                                            "handoffButton",
                                                            "handoffExportButton",
                                                            "chainModeToggle",
                                                            "-",
                                                            "gitHubSheet",
                                                            "showRunInspector",
                                                            "recoveryCenter",
                                                            "manageProjectSessions",
                                                            "-"} +
                                                    tail + QStringList{"shareConversation"};
    }
    void itemsFollowTheConversation()
    {
        QFETCH(MenuState, state);
        QFETCH(QStringList, items);
        Screen screen(state);
        QCOMPARE(shown(screen.menu()), items);
        // The options button opens this menu.
        auto *button = screen.view->findChild<QToolButton *>(QStringLiteral("conversationOptions"));
        QVERIFY(button);
        QCOMPARE(popupmenus::attached(button), screen.menu());
        QVERIFY(!button->accessibleName().isEmpty());
        // Checked only when the row shows the follow item. Its text depends on whether the inbox
        // item is followed: "取消跟进" when followed, "跟进" otherwise.
        if (QAction *follow = item(screen.menu(), QStringLiteral("focusFollow")))
            QCOMPARE(follow->text(), state.followed ? QStringLiteral("取消跟进") : QStringLiteral("跟进"));
        // The submenu exists only on rows with a second account, and then it holds exactly "a2".
        if (auto *targets = screen.menu()->findChild<QMenu *>(QStringLiteral("seamlessHandoffMenu"))) {
            // One button per other account of the host.
            QCOMPARE(shown(targets), QStringList{"seamlessHandoff-a2"});
        }
    }

    // The menu follows the state it reads: a transcript arriving adds the
    // share item, the host's chain mode checks its toggle.
    void itemsChangeWithTheState()
    {
        MenuState state;
        state.withTranscript = false;
        Screen screen(state);
        QVERIFY(!item(screen.menu(), QStringLiteral("shareConversation")));
        Transcript t = transcript();
        Transcript::HandoffChain chain;
        chain.chainMode = true;
        t.handoffChain = chain;
        // No `aboutToShow` is emitted before the checks below, so the share item and chain toggle
        // must follow the state as it changes.
        screen.state().setTranscript(t, PreparedTranscriptBundle::build(t, false), QStringLiteral("tag"));
        QVERIFY(item(screen.menu(), QStringLiteral("shareConversation")));
        QVERIFY(item(screen.menu(), QStringLiteral("chainModeToggle"))->isChecked());
    }

    // Passing `current` as true is what lets the refresh below reach the port.
    void liveItemsAct()
    {
        // The screen's host and account are the workspace's: a refresh reads.
        Screen screen({}, conversation(), false, true);
        screen.view->show();
        QCoreApplication::processEvents();
        QClipboard *clipboard = QGuiApplication::clipboard();

        // Rename asks for the new title, starting from the transcript's.
        screen.choose(QStringLiteral("renameSession"));
        // Polled, since the rename dialog may appear only after events run.
        QTRY_VERIFY(screen.view->libraryConfirmation()->dialog());
        QCOMPARE(screen.view->libraryConfirmation()->state().dialog(), LibraryConfirmation::Dialog::rename);
        auto *field = screen.view->libraryConfirmation()->dialog()->findChild<QLineEdit *>();
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("构建脚本"));
        // Cancelling must clear the library choice, or later items would act on a dialog still
        // pending.
        screen.view->libraryConfirmation()->cancel();
        QTRY_VERIFY(!screen.state().libraryChoice());

        // Run details: the window's inspector.
        screen.choose(QStringLiteral("showRunInspector"));
        // The window's callback ran once and no local inspector opened, so the two paths exclude
        // each other.
        QCOMPARE(screen.inspectorShown, 1);
        QVERIFY(!screen.state().localInspector());

        screen.choose(QStringLiteral("recoveryCenter"));
        RecoveryCenter *recovery = nullptr;
        // Found by type, since the recovery center is a child of the view. Rejecting it must clear
        // the screen's recovery flag.
        QTRY_VERIFY((recovery = screen.view->findChild<RecoveryCenter *>()));
        recovery->reject();
        QTRY_VERIFY(!screen.state().showsRecovery());

        // The conversation is in no project group: the batch opens on all.
        screen.choose(QStringLiteral("manageProjectSessions"));
        // No sessions were put into the workspace, so the conversation has no project group and
        // the scope is `all()`.
        QCOMPARE(screen.managed.size(), 1);
        QCOMPARE(screen.managed.first(), BatchSessionScope::all());

        // Baseline read count, so the check below proves this choice caused a new read.
        const int reads = screen.port->activityReads;
        screen.choose(QStringLiteral("refreshConversation"));
        QTRY_VERIFY(screen.port->activityReads > reads);

        // Following new messages is a toggle of the scroll position.
        QVERIFY(screen.state().scrollController().follow());
        QVERIFY(item(screen.menu(), QStringLiteral("followNewMessages"))->isChecked());
        screen.choose(QStringLiteral("followNewMessages"));
        QVERIFY(!screen.state().scrollController().follow());
        // The checks are read when the menu is about to show, so the signal is emitted by hand
        // before the checked state is compared again.
        emit screen.menu()->aboutToShow();
        QVERIFY(!item(screen.menu(), QStringLiteral("followNewMessages"))->isChecked());
        screen.choose(QStringLiteral("followNewMessages"));
        QVERIFY(screen.state().scrollController().follow());

        screen.choose(QStringLiteral("copyWorkingFolder"));
        // Copies the conversation's absolute folder as it stands.
        QCOMPARE(clipboard->text(), QStringLiteral("/home/me/projects/atlas"));

        // Sharing puts the conversation's text on the clipboard.
        screen.choose(QStringLiteral("shareConversation"));
        // The text begins with the user turn under the label "我", with a blank line before the
        // next turn, and ends with the answer's text.
        QVERIFY(clipboard->text().startsWith(QStringLiteral("我\n把重复的步骤合并\n\n")));
        QVERIFY(clipboard->text().endsWith(QStringLiteral("\n合并好了。")));
    }

    // The sheets of later features: their items stay disabled on a screen
    // given no view for them; with one, the item sets the flag, the view
    // opens for the whole conversation, and closing it clears the flag.
    void laterSheetsOpenThroughTheirSeam()
    {
        {
            // A screen given no sheet factories: all four later-feature items stay disabled, even
            // when shown.
            Screen bare;
            bare.view->show();
            for (const char *id : {"gitHubSheet", "handoffButton", "handoffExportButton", "readingDemo"})
                QVERIFY2(!item(bare.menu(), QString::fromLatin1(id))->isEnabled(), id);
            // Without a view the flag set from elsewhere (the tail's handoff)
            // does not stay up.
            bare.state().setShowsHandoff(true);
            // Polled because the flag falls back asynchronously, once the screen finds no view for
            // it.
            QTRY_VERIFY(!bare.state().showsHandoff());
        }

        QStringList opened;
        // Each factory logs its name, plus ":" and the turn id if a handoff-up-to turn is set. It
        // returns a dialog parented to the view and named for lookup, so the test can find and
        // reject it.
        auto sheet = [&opened](const QString &name) {
            return [&opened, name](ConversationView &view) -> QDialog * {
                const std::optional<QString> upTo = view.state().handoffUpToTurnId();
                opened << name + (upTo ? u':' + *upTo : QString());
                auto *dialog = new QDialog(&view);
                dialog->setObjectName(name);
                return dialog;
            };
        };
        Screen screen({}, conversation(), false, false,
                      {{ConversationView::Sheet::gitHub, sheet(QStringLiteral("github"))},
                       {ConversationView::Sheet::handoff, sheet(QStringLiteral("handoff"))},
                       {ConversationView::Sheet::handoffExport, sheet(QStringLiteral("export"))},
                       {ConversationView::Sheet::readingDemo, sheet(QStringLiteral("demo"))}});
        screen.view->show();
        // Emitted so the menu re-evaluates which items are enabled now that the view is shown.
        emit screen.menu()->aboutToShow();
        for (const char *id : {"gitHubSheet", "handoffButton", "handoffExportButton", "readingDemo"})
            QVERIFY2(item(screen.menu(), QString::fromLatin1(id))->isEnabled(), id);

        // The ledger is shared across tests, so the check compares against the count taken here,
        // not an absolute number.
        const qint64 counted = FeatureLedger::shared().count(QStringLiteral("github_sheet_opened"));
        screen.choose(QStringLiteral("gitHubSheet"));
        // Counted at the moment of choosing, before the dialog is found.
        QCOMPARE(FeatureLedger::shared().count(QStringLiteral("github_sheet_opened")), counted + 1);
        QTRY_VERIFY(screen.view->findChild<QDialog *>(QStringLiteral("github")));
        QVERIFY(screen.state().showsGitHub());
        screen.view->findChild<QDialog *>(QStringLiteral("github"))->reject();
        QTRY_VERIFY(!screen.state().showsGitHub());

        // A handoff up to a message left from the reader does not leak into
        // the menu's handoff of the whole conversation.
        screen.state().setHandoffUpToTurnId(QStringLiteral("a1"));
        // The resulting log entry must be plain "handoff" without ":a1", which the final
        // comparison asserts.
        screen.choose(QStringLiteral("handoffButton"));
        QTRY_VERIFY(screen.view->findChild<QDialog *>(QStringLiteral("handoff")));
        screen.view->findChild<QDialog *>(QStringLiteral("handoff"))->reject();
        QTRY_VERIFY(!screen.state().showsHandoff());
        screen.choose(QStringLiteral("handoffExportButton"));
        QTRY_VERIFY(screen.view->findChild<QDialog *>(QStringLiteral("export")));
        screen.view->findChild<QDialog *>(QStringLiteral("export"))->reject();
        QTRY_VERIFY(!screen.state().showsHandoffExport());
        screen.choose(QStringLiteral("readingDemo"));
        QTRY_VERIFY(screen.view->findChild<QDialog *>(QStringLiteral("demo")));
        QVERIFY(screen.state().readingDemo());
        screen.view->findChild<QDialog *>(QStringLiteral("demo"))->reject();
        QTRY_VERIFY(!screen.state().readingDemo());
        // Each sheet opened once, in the order chosen, and no up-to turn was attached to any of
        // them.
        QCOMPARE(opened, (QStringList{"github", "handoff", "export", "demo"}));
    }

    // Without the window's inspector the screen opens its own; "完成" closes it.
    void runDetailsWithoutAWindowInspector()
    {
        // `ownInspector` set: there is no window callback, so the screen builds a local inspector
        // sheet.
        Screen screen({}, conversation(), true);
        screen.view->show();
        screen.choose(QStringLiteral("showRunInspector"));
        QDialog *sheet = nullptr;
        QTRY_VERIFY((sheet = screen.view->findChild<QDialog *>(QStringLiteral("localInspectorSheet"))));
        RunInspector *inspector = sheet->findChild<RunInspector *>();
        QVERIFY(inspector);
        // While it is open it follows the run.
        Job finished;
        finished.id = QStringLiteral("job-9");
        finished.status = QStringLiteral("exited");
        // A new latest job while the sheet is open. The inspector's status label must change to
        // the finished text without being reopened.
        screen.state().setLatestJob(finished);
        QTRY_VERIFY(inspector->findChild<QLabel *>(QStringLiteral("runInspectorStatus")) &&
                    inspector->findChild<QLabel *>(QStringLiteral("runInspectorStatus"))->text() ==
                        QStringLiteral("执行完成"));
        // The done button must clear the screen's local-inspector flag as well as closing the
        // sheet.
        sheet->findChild<QAbstractButton *>(QStringLiteral("localInspectorDone"))->click();
        QTRY_VERIFY(!screen.state().localInspector());
    }

    // A conversation without a working folder copies its project.
    void copyWithoutAFolderCopiesTheProject()
    {
        MenuState state;
        state.withFolder = false;
        Conversation session = conversation();
        // Without a folder, the copy falls back to the project the conversation reports, derived
        // here from `projectKey`.
        session.projectKey = QStringLiteral("atlas");
        Screen screen(state, session);
        screen.choose(QStringLiteral("copyWorkingFolder"));
        QCOMPARE(QGuiApplication::clipboard()->text(), screen.state().session().project());
        // Guards against passing by comparing two empty strings.
        QVERIFY(!QGuiApplication::clipboard()->text().isEmpty());
    }

    // The conversation's project group is the batch's scope.
    void batchManagementOpensOnTheConversationsProject()
    {
        Screen screen;
        Conversation member = conversation();
        // Registering the conversation in the workspace with its folder as project key gives it a
        // project group.
        member.projectKey = *member.cwd;
        WorkspaceTestAccess::setSessions(screen.workspace, {member});
        screen.choose(QStringLiteral("manageProjectSessions"));
        QCOMPARE(screen.managed.size(), 1);
        // The scope is narrowed to that project, not left at `all()`.
        QVERIFY(screen.managed.first().projectID.has_value());
        QVERIFY(screen.managed.first() != BatchSessionScope::all());
    }

    // Pictures of the open menu of an active conversation with another
    // account and an inbox item, in both looks.
    void renders_data()
    {
        // The same menu is rendered in the light and dark look, one picture each.
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void renders()
    {
        QFETCH(bool, dark);
        MenuState state;
        // A followed item in the "following" bucket, with the default second account, so the
        // handoff submenu is there to render too.
        state.focusBucket = QStringLiteral("following");
        state.followed = true;
        Screen screen(state);
        screen.look.theme.setDark(dark);
        screen.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.view.get()));
        auto *button = screen.view->findChild<QToolButton *>(QStringLiteral("conversationOptions"));
        QMenu *menu = screen.menu();
        // Opened just below the button, as a click would place it.
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        QTRY_VERIFY(menu->isVisible());
        // Pictures go beside the build tree, so nothing is written into the sources.
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/conversation-screen");
        QDir().mkpath(folder);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        QVERIFY(
            menu->grab().save(folder + QStringLiteral("/options-menu") + suffix + QStringLiteral(".png")));
        // Opened to the right of the main menu and saved separately, then hidden before the main
        // menu.
        if (auto *targets = menu->findChild<QMenu *>(QStringLiteral("seamlessHandoffMenu"))) {
            targets->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
            QTRY_VERIFY(targets->isVisible());
            QVERIFY(targets->grab().save(folder + QStringLiteral("/options-handoff") + suffix +
                                         QStringLiteral(".png")));
            targets->hide();
        }
        menu->hide();
    }

    // Keyboard: the options button takes the focus, Space opens the menu,
    // Return chooses the item under the cursor.
    void theMenuWorksByKeyboard()
    {
        Screen screen;
        screen.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.view.get()));
        auto *button = screen.view->findChild<QToolButton *>(QStringLiteral("conversationOptions"));
        // The button must accept Tab focus for keyboard users to reach it at all.
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        button->setFocus(Qt::TabFocusReason);
        bool opened = false;
        // Queued before Space is pressed, so it runs once the menu has opened. It records whether
        // the menu is visible, selects recoveryCenter and presses Return in the menu.
        QTimer::singleShot(0, this, [&] {
            QMenu *menu = screen.menu();
            opened = menu->isVisible();
            menu->setActiveAction(item(menu, QStringLiteral("recoveryCenter")));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_VERIFY(screen.view->findChild<RecoveryCenter *>());
        QVERIFY(screen.state().showsRecovery());
        // Asserted last, after the recovery center proves the Return press went through the menu.
        QVERIFY(opened);
    }

    // An archived desktop conversation is continued from the bottom bar: the
    // warning comes the first time only; continuing remembers the desktop
    // permission mode (fitted to the host's) and asks the host to restore
    // the conversation, whose failure shows in the action line.
    void reopenWarnsOnceThenContinues()
    {
        Conversation session = conversation();
        session.desktopSession = true;
        // A resumable desktop conversation that is archived is what makes the bottom bar show the
        // reopen button.
        session.resumable = DesktopResumable{true, std::nullopt};
        session.desktopPermissionMode = QStringLiteral("acceptEdits");
        MenuState state;
        state.archived = true;
        Screen screen(state, session);
        screen.view->show();
        auto *reopen = screen.view->findChild<QAbstractButton *>(QStringLiteral("reopen-desktop-session"));
        QVERIFY(reopen);
        QTRY_VERIFY(reopen->isVisible());

        // "取消" leaves the warning to be shown again.
        reopen->click();
        QMessageBox *alert = nullptr;
        QTRY_VERIFY((alert = screen.view->findChild<QMessageBox *>(QStringLiteral("reopenWarningAlert"))));
        alert->findChild<QAbstractButton *>(QStringLiteral("reopenCancel"))->click();
        QTRY_VERIFY(!screen.view->findChild<QMessageBox *>(QStringLiteral("reopenWarningAlert")));
        // Cancelling leaves the "shown" default unset and sets no action error, so the next click
        // warns again.
        QVERIFY(!screen.environment.defaults()
                     .boolean(QStringLiteral("desktop.reopenWarningShown"))
                     .value_or(false));
        QVERIFY(!screen.state().composerStore().actionError());

        // Counted before continuing; each continue, with or without the warning, adds one.
        const qint64 counted = FeatureLedger::shared().count(QStringLiteral("reopen_continued"));
        reopen->click();
        QTRY_VERIFY((alert = screen.view->findChild<QMessageBox *>(QStringLiteral("reopenWarningAlert"))));
        alert->findChild<QAbstractButton *>(QStringLiteral("reopenContinue"))->click();
        QCOMPARE(FeatureLedger::shared().count(QStringLiteral("reopen_continued")), counted + 1);
        // Continuing stores the "shown" default, which is what skips the warning next time.
        QCOMPARE(screen.environment.defaults().boolean(QStringLiteral("desktop.reopenWarningShown")),
                 std::optional<bool>(true));
        // No host is selected in this workspace: the restore is refused.
        QTRY_COMPARE(screen.state().composerStore().actionError(),
                     std::optional(QStringLiteral("请先连接此主机")));
        QTRY_VERIFY(!screen.view->findChild<QMessageBox *>(QStringLiteral("reopenWarningAlert")));

        // The second time it continues at once.
        screen.state().composerStore().setActionError(std::nullopt);
        reopen->click();
        QTRY_COMPARE(screen.state().composerStore().actionError(),
                     std::optional(QStringLiteral("请先连接此主机")));
        // No warning state and no alert, yet the restore ran: the count rises to two.
        QVERIFY(!screen.state().showingReopenWarning());
        QVERIFY(!screen.view->findChild<QMessageBox *>(QStringLiteral("reopenWarningAlert")));
        QCOMPARE(FeatureLedger::shared().count(QStringLiteral("reopen_continued")), counted + 2);
    }
};

} // namespace testconversationoptionsmenu

// A full application, because this test builds widgets, menus, dialogs and the clipboard.
QTEST_MAIN(testconversationoptionsmenu::TestConversationOptionsMenu)
#include "TestConversationOptionsMenu.moc"

// The library screen against the stand-in host: projects and their rows,
// expansion by mouse and keyboard, the project actions and the sheets they
// open, pinning through the host, the empty and error states, the polling
// that follows the screen's state, the account panel with its follow-ups,
// and pictures in both looks.
#include "Await.h"
#include "LibraryViewFixture.h"
#include "accounts/core/AccountAvatars.h"
#include "library/LibraryNewProjects.h"
#include "compose/NewProjectSheet.h"
#include "compose/ComposeView.h"
#include "compose/core/ModelListMemory.h"
#include "library/BatchSessionView.h"
#include "library/LibraryAccountPanel.h"
#include "library/LibraryConfirmationView.h"
#include "library/LibraryRows.h"
#include "library/LibraryView.h"
#include "library/LibraryAccountMenu.h"
#include "library/LibraryConversationPage.h"
#include "library/LibraryPolling.h"
#include "library/LibraryProjectList.h"
#include "library/LibrarySheets.h"
#include "library/LibraryTasks.h"
#include "library/detail/LibraryWidgets.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/PopupMenus.h"
#include "library/core/ConversationLibrary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace testlibraryview {

using namespace hostfixture;
using namespace libraryview;

namespace {
// Builds a folder beside the test build directory for saved pictures, creates it when absent and
// returns its absolute path.
QString renderFolder()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/libraryscreen");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// Flushes posted events and processes pending ones so the widget is laid out before the grab,
// saves the PNG with a -dark or -light suffix, and returns the grab as picturechecks::logical
// gives it. A failed save stops the whole run through qFatal.
QImage picture(QWidget &widget, const QString &name, bool dark)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString file =
        renderFolder() + u'/' + name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
    // For name "library-screen" in the dark look, the file is library-screen-dark.png in the
    // render folder.
    const QPixmap grabbed = widget.grab();
    if (!grabbed.save(file))
        qFatal("could not save %s", qPrintable(file));
    return picturechecks::logical(grabbed);
}

// Returns the last descendant with the given object name that is visible relative to parent, or
// nullptr when none is. Hidden widgets with the same name are skipped, so a test finds the row now
// on screen after the list is rebuilt.
template <class T> T *child(QWidget &parent, const QString &name)
{
    T *found = nullptr;
    for (T *candidate : parent.findChildren<T *>(name))
        if (candidate->isVisibleTo(&parent))
            found = candidate;
    return found;
}

// Two projects of two conversations each, and an empty known project.
QJsonObject twoProjects(const QJsonObject &library = {}, const QJsonArray &activity = {})
{
    // The newest conversation of /work/app (s1, 09:30 on the first of January) is later than any
    // in /work/docs (s3, 28 December), which the tests rely on for /work/app coming first.
    QJsonArray sessions{conversation("s1", "重构会话列表的分组逻辑", "/work/app", "2026-01-01T09:30:00Z"),
                        conversation("s2", "修复归档后撤销不生效", "/work/app", "2026-01-01T08:10:00Z"),
                        conversation("s3", "整理发布说明", "/work/docs", "2025-12-28T10:00:00Z"),
                        conversation("s4", "补充安装步骤", "/work/docs", "2025-12-27T10:00:00Z")};
    // The archived and recently deleted lists are always present and empty.
    QJsonObject extra{{"archivedSessions", QJsonArray()}, {"recentlyDeleted", QJsonArray()}};
    // Library settings and activity are added only when the caller passes some, so twoProjects()
    // with no arguments gives a plain index.
    if (!library.isEmpty())
        extra.insert("library", library);
    QJsonObject index = indexJson(sessions, extra);
    if (!activity.isEmpty())
        index.insert("activity", activity);
    return index;
}

// Writes each separator as "-" and prefixes a disabled action's name with "!", so one list
// comparison checks order, separators and enabled state; a disabled projectGitHub reads
// "!projectGitHub".
QStringList menuNames(QMenu &menu)
{
    QStringList names;
    for (QAction *action : menu.actions())
        names.append(action->isSeparator()
                         ? QStringLiteral("-")
                         : (action->isEnabled() ? QString() : QStringLiteral("!")) + action->objectName());
    return names;
}

// Finds an action by object name; a missing one stops the run through qFatal instead of returning
// null to the caller.
QAction *action(QMenu &menu, const QString &name)
{
    for (QAction *candidate : menu.actions())
        if (candidate->objectName() == name)
            return candidate;
    qFatal("no action %s", qPrintable(name));
}

// The composer's sheets of the screen, as the window's composer opens them.
LibraryView::ComposerSheets composerSheets(ConversationLibrary &library, OutboxSender &outbox,
                                           ModelListMemory &modelLists)
{
    // The compose and project lambdas capture workspace, outbox, modelLists and library by
    // reference, so all of them must outlive the sheets built here.
    Workspace &workspace = library.workspace();
    LibraryView::ComposerSheets sheets;
    sheets.compose = [&workspace, &outbox, &modelLists](const SavedHost &host, std::optional<QString> directory,
                                                        std::function<void(const Conversation &)> started,
                                                        QWidget *parent) -> QDialog * {
        // The directory and the started callback are moved into the ComposeView, which the
        // caller's parent widget then holds.
        return new ComposeView(workspace, outbox, modelLists, host, std::move(directory), std::move(started),
                               parent);
    };
    sheets.project = [&library](const SavedHost &host, std::function<void(QString)> added,
                                QWidget *parent) -> QDialog * {
        // Each project sheet gets a new shared LibraryNewProjects over the same library.
        return new NewProjectView(library.workspace(), std::make_shared<LibraryNewProjects>(library), host,
                                  std::move(added), parent);
    };
    return sheets;
}

// The screen on a window of its own, in front, after its first poll.
void showInFront(LibraryView &view)
{
    // The spy exists before show, so a poll emitted while the window appears is counted; only when
    // none came yet does it wait, up to 20 seconds.
    QSignalSpy polled(&view, &LibraryView::polled);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QVERIFY(polled.count() > 0 || polled.wait(20000));
}
} // namespace

// m_modelLists is a member, so every test slot of this object hands the same model list memory to
// its composer sheets.
class TestLibraryView : public QObject
{
    Q_OBJECT
    // The model lists the composer sheets of these screens keep.
    ModelListMemory m_modelLists;

private slots:
    // Expansion by press and keys, and how a search overrides the stored expansion.
    void rowsExpansionAndKeyboard()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        f.answerSessions(twoProjects(), 50);
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), {});
        showInFront(view);
        // Two projects with conversations: both start closed, newest folder first.
        auto *app = child<QAbstractButton>(view, "project-group-/work/app");
        QVERIFY(app);
        QVERIFY(child<QAbstractButton>(view, "project-group-/work/docs"));
        QVERIFY(!child<QWidget>(view, "librarySession-s1"));
        // The name is the folder's last path segment with its conversation count: "/work/app" with
        // s1 and s2 reads "app, 2 条会话".
        QCOMPARE(app->accessibleName(), QStringLiteral("app, 2 条会话"));
        QVERIFY(app->accessibleDescription().startsWith(QStringLiteral("已收起")));
        QCOMPARE(child<QLabel>(view, "tierRegular")->text(), QStringLiteral("普通项目"));
        QVERIFY(!child<QLabel>(view, "tierPinned"));

        // A press opens the project and shows its conversations in order.
        QTest::mouseClick(app, Qt::LeftButton);
        // A press stores the choice in the expansion map under the folder path.
        QCOMPARE(view.expansion().value("/work/app"), true);
        auto *first = child<QAbstractButton>(view, "librarySession-s1");
        QVERIFY(first);
        QVERIFY(child<QWidget>(view, "librarySession-s2"));
        QVERIFY(first->accessibleName().startsWith(QStringLiteral("重构会话列表的分组逻辑, ")));
        // Looked up again rather than reusing the earlier pointer, so the description is read from
        // the header now on screen.
        app = child<QAbstractButton>(view, "project-group-/work/app");
        QVERIFY(app->accessibleDescription().startsWith(QStringLiteral("已展开")));

        // Tab from the search reaches the first row; Down walks the rows,
        // Left closes a project from its header.
        auto *search = child<QLineEdit>(view, "librarySearch");
        search->setFocus();
        // Focus order: search, then the first project header.
        QTest::keyClick(search, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("project-group-/work/app"));
        // Down walks headers and rows in screen order: app header, s1, s2, then the docs header.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("librarySession-s1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("librarySession-s2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("project-group-/work/docs"));
        // Right on a collapsed header expands it and keeps the focus on the header itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QVERIFY(child<QWidget>(view, "librarySession-s3"));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("project-group-/work/docs"));
        // Three Ups go from the docs header back through s2 and s1 to the app header.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("project-group-/work/app"));
        // Left on an open header collapses it and its rows disappear.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QVERIFY(!child<QWidget>(view, "librarySession-s1"));

        // A search opens every match, shows no toggle and keeps blanks-only as no search.
        view.setSearch(QStringLiteral("  发布 "));
        QVERIFY(!child<QAbstractButton>(view, "project-group-/work/docs"));
        QVERIFY(child<QWidget>(view, "projectHeader-/work/docs"));
        QVERIFY(child<QWidget>(view, "librarySession-s3"));
        QVERIFY(!child<QWidget>(view, "librarySession-s4"));
        QVERIFY(!child<QWidget>(view, "projectHeader-/work/app"));
        view.setSearch(QStringLiteral("没有这样的会话"));
        // No match at all shows the overlay with the no-results title.
        QVERIFY(child<QWidget>(view, "libraryOverlay"));
        QCOMPARE(child<QLabel>(view, "emptyStateTitle")->text(), QStringLiteral("当前视图中没有匹配结果"));
        // Blanks only count as no search, so the toggle headers return and app stays collapsed as
        // the earlier Left left it.
        view.setSearch(QStringLiteral("   "));
        QVERIFY(child<QAbstractButton>(view, "project-group-/work/app"));
        QVERIFY(!child<QWidget>(view, "librarySession-s1")); // the stored choice holds again
    }

    // The project menu's entries and the sheet, alert and confirmation each one opens.
    void projectActionsOpenTheirScreens()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        f.answerSessions(twoProjects(), 50);
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), {});
        showInFront(view);
        auto *header = child<libraryrows::ProjectHeaderRow>(view, "projectHeader-/work/app");
        QCOMPARE(header->options()->accessibleName(), QStringLiteral("项目选项"));
        QMenu menu;
        // The entry list in the comparison also fixes the order and the one separator after batch
        // management.
        header->fillActions(&menu);
        // No GitHub screen is registered: its entry is there but disabled.
        QCOMPARE(menuNames(menu), (QStringList{"manageProjectSessions", "-", "pinItem", "!projectGitHub",
                                               "projectPath", "projectCompose", "removeProject"}));

        // Batch management of the project: the sheet holds the project's scope
        // and polling stops while it shows.
        action(menu, "manageProjectSessions")->trigger();
        // Triggering batch management presents the batch sheet with the project's folder as its
        // scope.
        QCOMPARE(view.sheets().sheet(), LibrarySheet::batch);
        auto *batch = qobject_cast<BatchSessionView *>(view.sheets().sheetWidget());
        QVERIFY(batch);
        QCOMPARE(view.sheets().batchScope().projectID, QStringLiteral("/work/app"));
        // While the sheet shows, the last part of the key is false; after dismissal it reads true
        // again.
        QCOMPARE(view.pollingKey(), QStringLiteral("true-true-false"));
        const int polls = view.polling().polls();
        // One full polling interval passes on the test clock without a poll, since polling is
        // stopped under the sheet.
        f.clock.advance(4);
        QCOMPARE(view.polling().polls(), polls);
        view.sheets().dismiss();
        QCOMPARE(view.sheets().sheet(), std::nullopt);
        // Back in front: an immediate sync.
        QCOMPARE(view.pollingKey(), QStringLiteral("true-true-true"));
        // Dismissing the sheet syncs at once: one more poll with no clock advance.
        QCOMPARE(view.polling().polls(), polls + 1);

        // The full path in its alert; closing it clears it.
        action(menu, "projectPath")->trigger();
        QVERIFY(view.sheets().alert());
        QCOMPARE(view.sheets().alert()->objectName(), QStringLiteral("projectPathAlert"));
        // The alert's message is the project's full path.
        QCOMPARE(view.sheets().alert()->findChild<QLabel *>("alertMessage")->text(), QStringLiteral("/work/app"));
        QTest::mouseClick(view.sheets().alert()->findChild<QAbstractButton *>("alertDone"), Qt::LeftButton);
        QVERIFY(!view.sheets().alert());
        // Pressing done clears both the alert and the path it was showing.
        QVERIFY(!view.sheets().detailPath());

        // Removing the workspace asks first, in the destructive style.
        action(menu, "removeProject")->trigger();
        // Removal goes through a confirmation whose item carries the action, the folder as key and
        // the folder's last segment as title.
        LibraryConfirmationView *confirmation = view.libraryConfirmation();
        QVERIFY(confirmation->dialog());
        QCOMPARE(confirmation->dialog()->objectName(), QStringLiteral("libraryConfirmDialog"));
        QCOMPARE(confirmation->state().item->action, LibraryChoice::Action::removeProject);
        QCOMPARE(confirmation->state().item->key, QStringLiteral("/work/app"));
        QCOMPARE(confirmation->state().item->title, QStringLiteral("app"));
        // Cancelled so the project is not removed.
        confirmation->cancel();
    }

    // A signed-out account blocks composing while the project stays listed.
    void composeNeedsASignedInAccount()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        // One account a1, which the checks below treat as signed out, is made the current one.
        f.info = fixtures::infoJson({fixtures::accountJson("a1", "claude", false)}, "a1");
        WorkspaceTestAccess::setInfo(f.workspace, fixtures::info(f.info));
        f.host.resetTestState();
        // After resetting the host, the bootstrap request is answered with this info so later
        // refreshes keep the signed-out account.
        f.host.injectFaults({fault("GET", "bootstrap", bytes(f.info), 200, 0, 200)});
        // No conversations and one known project, /work/new.
        f.answerSessions(
            indexJson({}, QJsonObject{{"library", QJsonObject{{"projects", QJsonArray{"/work/new"}}}}}), 50);
        QStringList composed;
        // The last argument records every directory the screen asks to compose in.
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), {}, {},
                         [&composed](const QString &directory) { composed.append(directory); });
        showInFront(view);
        // A project without conversations starts open with its placeholder.
        auto *first = child<QAbstractButton>(view, "firstConversation-/work/new");
        QVERIFY(first);
        QVERIFY(!first->isEnabled());
        // The account is signed out: the sign-in button, no empty overlay.
        auto *signIn = child<QAbstractButton>(view, "librarySignIn");
        QVERIFY(signIn);
        QCOMPARE(signIn->text(), QStringLiteral("登录此主机的 Claude Code"));
        // Composing while signed out does nothing: the callback is never reached.
        view.compose(QStringLiteral("/work/new"));
        QVERIFY(composed.isEmpty());
        auto *newMenu = child<QToolButton>(view, "newMenu");
        QCOMPARE(newMenu->accessibleName(), QStringLiteral("项目与会话选项"));
        QMenu *menu = popupmenus::attached(newMenu);
        QVERIFY(menu);
        // Emitting aboutToShow fills the menu as opening it would; new conversation is disabled
        // while new project stays enabled.
        emit menu->aboutToShow();
        QCOMPARE(menuNames(*menu), (QStringList{"!newConversation", "newProject", "-", "manageSessions"}));
    }

    // Spinner before the first sync, an error block after refused syncs, and the empty state once
    // a sync succeeds.
    void emptyAndErrorStates()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        // Before the first sync: a spinner.
        f.host.injectFaults({fault("GET", "sessions", "{\"error\":\"unauthorized\"}", 401, 0, 2)});
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), {});
        // Before any sync completes, the overlay shows a spinner.
        QVERIFY(child<QWidget>(view, "libraryOverlay"));
        QVERIFY(child<librarydetail::EmptyStateView>(view, "libraryOverlay")->spinning());
        // Refused syncs with nothing to list: the error block with retry, no overlay.
        await(f.workspace.sync(true));
        await(f.workspace.sync(true));
        QVERIFY(f.workspace.syncError());
        QVERIFY(child<QWidget>(view, "libraryErrorBlock"));
        // The error line shows the workspace's error text, and the error block replaces the
        // overlay.
        QCOMPARE(child<ErrorLine>(view, "libraryError")->message(), *f.workspace.syncError());
        QVERIFY(!child<QWidget>(view, "libraryOverlay"));
        // From here the sessions request is answered with an empty index.
        f.answerSessions(indexJson({}), 5);
        QSignalSpy dates(&f.workspace, &Workspace::syncDateChanged);
        // Retry starts a sync; the spy waits for the sync date to change, which marks a successful
        // one.
        QTest::mouseClick(child<QAbstractButton>(view, "libraryRetry"), Qt::LeftButton);
        QVERIFY(dates.wait(20000));
        // Retried because the error block goes away only once the screen reacts to the new state;
        // the empty index then gives the no-projects title.
        QTRY_VERIFY(!child<QWidget>(view, "libraryErrorBlock"));
        QCOMPARE(child<QLabel>(view, "emptyStateTitle")->text(), QStringLiteral("还没有项目"));
    }

    // Pinning sends a PUT to the host, and the result moves the project into its own tier.
    void pinGoesThroughTheHost()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        f.answerSessions(twoProjects(), 50);
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), {});
        showInFront(view);
        auto *header = child<libraryrows::ProjectHeaderRow>(view, "projectHeader-/work/docs");
        QMenu menu;
        header->fillActions(&menu);
        // Created before the trigger so the settings change caused by the save is caught.
        QSignalSpy settings(&library.state(), &LibraryState::settingsChanged);
        action(menu, "pinItem")->trigger();
        // A second press while the save runs starts nothing.
        QVERIFY(library.isSavingPin(PinKind::project, "/work/docs"));
        // Requested while the first save runs; the last PUT body below still says pinned true,
        // which shows this unpin sent nothing.
        view.pin(PinKind::project, "/work/docs", false);
        QVERIFY(settings.wait(20000));
        const QJsonObject body = f.host.lastBody("PUT library");
        QCOMPARE(body.value("kind").toString(), QStringLiteral("project"));
        QCOMPARE(body.value("key").toString(), QStringLiteral("/work/docs"));
        QCOMPARE(body.value("pinned").toBool(), true);
        // The pinned project leads in its own tier and offers unpinning.
        QTRY_VERIFY(child<QLabel>(view, "tierPinned"));
        // Screen positions compared in the view's coordinates: the pinned docs header sits above
        // app.
        QVERIFY(child<QWidget>(view, "projectHeader-/work/docs")->mapTo(&view, QPoint()).y() <
                child<QWidget>(view, "projectHeader-/work/app")->mapTo(&view, QPoint()).y());
        QMenu again;
        child<libraryrows::ProjectHeaderRow>(view, "projectHeader-/work/docs")->fillActions(&again);
        QVERIFY(menuNames(again).contains("unpinItem"));
        // A successful pin leaves no error text on the screen.
        QVERIFY(!view.error());
    }

    // A refused pin shows the host's error, and a later successful pin clears it.
    void refusedPinShowsItsText()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        f.answerSessions(twoProjects(), 50);
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), {});
        showInFront(view);
        // Expanded by hand so the row of s1 exists to fill its menu.
        view.setExpanded("/work/app", true);
        // The next library PUT is refused with 403.
        f.host.injectFaults({fault("PUT", "library", "{\"error\":\"nope\"}", 403)});
        QSignalSpy errors(&view, &LibraryView::errorChanged);
        QMenu menu;
        child<libraryrows::ConversationRow>(view, "librarySession-s1")->fillMenu(&menu);
        action(menu, "pinItem")->trigger();
        QVERIFY(errors.wait(20000));
        QVERIFY(view.error());
        QVERIFY(child<ErrorLine>(view, "libraryError"));
        // The refusal leaves s1 out of the pinned conversations.
        QVERIFY(!library.settings().pinnedSessions.contains("s1"));
        // The next successful pin clears the text.
        QMenu again;
        child<libraryrows::ConversationRow>(view, "librarySession-s1")->fillMenu(&again);
        // This second pin succeeds, so the injected refusal covered only the first PUT.
        action(again, "pinItem")->trigger();
        QVERIFY(errors.wait(20000));
        QVERIFY(!view.error());
        // Retried because the settings take the new pin after the save returns.
        QTRY_VERIFY(library.settings().pinnedSessions.contains("s1"));
    }

    // Running and waiting marks, the pinned mark and order, and opening a row.
    void conversationRowsAndStatus()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        // s1 is running; s2 is running but waiting on a question, and is the pinned conversation.
        const QJsonArray activity{QJsonObject{{"sessionId", "s1"},
                                              {"status", "running"},
                                              {"cwd", "/work/app"},
                                              {"startedAt", "2026-01-01T09:00:00Z"}},
                                  QJsonObject{{"sessionId", "s2"},
                                              {"status", "running"},
                                              {"cwd", "/work/app"},
                                              {"startedAt", "2026-01-01T09:00:00Z"},
                                              {"waiting", "question"}}};
        f.answerSessions(twoProjects(QJsonObject{{"pinnedSessions", QJsonArray{"s2"}}}, activity), 50);
        QList<QString> opened;
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), {},
                         [&opened](const Conversation &c) { opened.append(c.id); });
        showInFront(view);
        QCOMPARE(child<QLabel>(view, "libraryTitle")->text(), QStringLiteral("项目"));
        view.setExpanded("/work/app", true);
        auto *running = child<libraryrows::ConversationRow>(view, "librarySession-s1");
        auto *waiting = child<libraryrows::ConversationRow>(view, "librarySession-s2");
        QVERIFY(running->findChild<QWidget *>("sessionRunning"));
        // A waiting conversation shows its waiting mark in place of the running one.
        QVERIFY(!waiting->findChild<QWidget *>("sessionRunning"));
        QVERIFY(waiting->findChild<QWidget *>("waiting-question"));
        QVERIFY(waiting->findChild<QWidget *>("sessionPinned"));
        QVERIFY(waiting->accessibleName().contains(QStringLiteral("已置顶")));
        // The pinned conversation leads its project.
        QVERIFY(waiting->mapTo(&view, QPoint()).y() < running->mapTo(&view, QPoint()).y());
        // Its menu unpins and holds the conversation's actions.
        QMenu menu;
        waiting->fillMenu(&menu);
        // The pinned conversation's menu starts with unpin.
        QCOMPARE(menuNames(menu).value(0), QStringLiteral("unpinItem"));
        QVERIFY(menuNames(menu).contains("archiveSession"));
        // Opening hands the conversation over when the screen was given an open action.
        QTest::mouseClick(running, Qt::LeftButton);
        // With an open action given, a press hands the conversation to it and pushes no page of
        // the screen's own.
        QCOMPARE(opened, QList<QString>{"s1"});
        QVERIFY(view.page().path().isEmpty());
    }

    // A member conversation hides behind its parent until the parent's capsule is pressed.
    void subTasksFollowTheirParent()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        // m1 is newer than its parent yet hidden, so its place is decided by parentId, not by
        // time.
        QJsonObject member = conversation("m1", "子任务：补测试", "/work/app", "2026-01-01T09:40:00Z");
        member.insert("parentId", "s1");
        QJsonArray sessions{conversation("s1", "重构会话列表的分组逻辑", "/work/app", "2026-01-01T09:30:00Z"),
                            member};
        f.answerSessions(indexJson(sessions), 50);
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), {});
        showInFront(view);
        // The only project starts open; the member hides behind its collapsed parent.
        QVERIFY(child<QWidget>(view, "librarySession-s1"));
        QVERIFY(!child<QWidget>(view, "librarySession-m1"));
        auto *marks = child<QAbstractButton>(view, "members-s1");
        QVERIFY(marks);
        QCOMPARE(marks->accessibleName(), QStringLiteral("展开 1 个子任务"));
        // The capsule press shows m1 indented with the arrow; the parent row has none.
        QTest::mouseClick(marks, Qt::LeftButton);
        auto *shown = child<QWidget>(view, "librarySession-m1");
        QVERIFY(shown);
        QVERIFY(shown->findChild<QWidget *>("memberArrow"));
        QVERIFY(!child<QWidget>(view, "librarySession-s1")->findChild<QWidget *>("memberArrow"));
        // While searching, members are plain rows of their project.
        view.setSearch(QStringLiteral("子任务"));
        shown = child<QWidget>(view, "librarySession-m1");
        QVERIFY(shown);
        QVERIFY(!shown->findChild<QWidget *>("memberArrow"));
    }

    // Polling runs every four seconds on the library, stops while a conversation page is pushed,
    // and resumes with an immediate sync on return.
    void pushedConversationStopsPolling()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        f.answerSessions(twoProjects(), 50);
        int built = 0;
        LibraryView::Screens screens;
        // The thread page is a label named after the conversation id; built counts how many pages
        // were made.
        screens.thread = [&built](const Conversation &c, const SavedHost &, std::function<void()>,
                                  QWidget *parent) {
            ++built;
            auto *page = new QLabel(c.title, parent);
            page->setObjectName("thread-" + c.id);
            return page;
        };
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), screens);
        showInFront(view);
        // The poll sleeps 4 seconds between syncs.
        const int before = view.polling().polls();
        QSignalSpy polled(&view, &LibraryView::polled);
        f.clock.advance(4);
        // One interval on the test clock gives exactly one more poll.
        QVERIFY(polled.wait(20000));
        QCOMPARE(view.polling().polls(), before + 1);
        view.setExpanded("/work/docs", true);
        QTest::mouseClick(child<QAbstractButton>(view, "librarySession-s3"), Qt::LeftButton);
        // Pressing s3 pushes a single page built by the thread factory.
        QCOMPARE(view.page().path().size(), 1);
        QVERIFY(child<QWidget>(view, "thread-s3"));
        // With a page pushed, the middle part of the key turns false.
        QCOMPARE(view.pollingKey(), QStringLiteral("true-false-true"));
        // Two more intervals pass with no poll while the page shows.
        f.clock.advance(4);
        f.clock.advance(4);
        QCOMPARE(view.polling().polls(), before + 1);
        // Going back pops the page and syncs at once: one more poll with no clock advance.
        QTest::mouseClick(child<QAbstractButton>(view, "libraryBack"), Qt::LeftButton);
        QVERIFY(view.page().path().isEmpty());
        QCOMPARE(view.polling().polls(), before + 2);
        // Only one page was built, so going back did not build another.
        QCOMPARE(built, 1);
    }

    // The account panel's pages, its size, and the sheet and alert its entries lead to.
    void accountPanelFollowUps()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        // Three accounts with a1 current, kept through bootstrap refreshes like in
        // composeNeedsASignedInAccount.
        f.info = fixtures::infoJson(
            {fixtures::accountJson("a1"), fixtures::accountJson("a2"), fixtures::accountJson("a3")}, "a1");
        f.host.resetTestState();
        f.host.injectFaults({fault("GET", "bootstrap", bytes(f.info), 200, 0, 200)});
        WorkspaceTestAccess::setInfo(f.workspace, fixtures::info(f.info));
        f.answerSessions(twoProjects(), 50);
        QStringList built;
        LibraryView::Screens screens;
        // The manage sheet records the id of the host it is built for.
        screens.sheets.insert(LibrarySheet::manage,
                              [&built](const LibrarySheetContext &context, QWidget *parent) {
                                  built.append(context.host.id());
                                  auto *sheet = new QDialog(parent);
                                  sheet->setObjectName("hostSheet");
                                  return sheet;
                              });
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), screens);
        view.resize(390, 700);
        showInFront(view);
        auto *picker = child<QToolButton>(view, "accountPicker");
        QCOMPARE(picker->accessibleName(), QStringLiteral("切换账号"));
        QTest::mouseClick(picker, Qt::LeftButton);
        QVERIFY(view.accountMenu().isOpen());
        // Three accounts in a window 700 high: the list's ceiling of 560.
        QCOMPARE(view.accountMenu().popover()->size(), QSize(358, 560));
        LibraryAccountPanel *panel = view.accountMenu().panel();
        QVERIFY(!panel->showsSettings());
        QCOMPARE(panel->findChild<QAbstractButton *>("showUsage")->text(), QStringLiteral("套餐与用量"));
        // Account settings switches the panel to its second page without closing it; the popover
        // grows to 570 high.
        QTest::mouseClick(panel->findChild<QAbstractButton *>("accountSettings"), Qt::LeftButton);
        QVERIFY(panel->showsSettings());
        QCOMPARE(view.accountMenu().popover()->size(), QSize(358, 570));
        QVERIFY(view.accountMenu().isOpen());
        QCOMPARE(panel->findChild<QWidget *>("currentHostName")->accessibleDescription(),
                 f.workspace.currentHostTitle());
        // Back returns to the first page without closing.
        QTest::mouseClick(panel->findChild<QAbstractButton *>("accountMenuBack"), Qt::LeftButton);
        QVERIFY(!panel->showsSettings());
        QVERIFY(view.accountMenu().isOpen());
        // "主机设置" closes the panel first; the sheet opens after it has gone.
        view.accountMenu().setShowsSettings(true);
        QSignalSpy sheets(&view, &LibraryView::sheetChanged);
        // Host settings closes the panel and popover first, then presents the manage sheet built
        // for the saved host.
        QTest::mouseClick(panel->findChild<QAbstractButton *>("hostSettings"), Qt::LeftButton);
        QVERIFY(!view.accountMenu().isOpen());
        QVERIFY(!view.accountMenu().popover()->isVisible());
        QCOMPARE(view.sheets().sheet(), LibrarySheet::manage);
        QCOMPARE(built, QStringList{f.saved.id()});
        QCOMPARE(view.sheets().sheetWidget()->objectName(), QStringLiteral("hostSheet"));
        view.sheets().dismiss();
        // The current host in the host list does nothing.
        view.accountMenu().setOpen(true);
        // Needed because the rows of the page just shown have no height until the layout runs.
        QCoreApplication::processEvents(); // the page just shown lays out its rows
        QVERIFY(panel->findChild<QAbstractButton *>("savedHost-" + f.saved.id())->height() > 0);
        // Pressing the host already in use keeps the panel open and proposes no connection.
        QTest::mouseClick(panel->findChild<QAbstractButton *>("savedHost-" + f.saved.id()), Qt::LeftButton);
        QVERIFY(view.accountMenu().isOpen());
        QVERIFY(!view.sheets().proposedConnection());
        // The backup entry closes the panel, then explains the backup state.
        QTest::mouseClick(panel->findChild<QAbstractButton *>("backupHealthInfo"), Qt::LeftButton);
        QVERIFY(!view.accountMenu().isOpen());
        QVERIFY(view.sheets().alert());
        QCOMPARE(view.sheets().alert()->objectName(), QStringLiteral("backupHealthAlert"));
        QTest::mouseClick(view.sheets().alert()->findChild<QAbstractButton *>("alertDone"), Qt::LeftButton);
        QVERIFY(!view.sheets().showsBackupHealth());
    }

    // One sheet replaces another, and sheet callbacks lead to other sheets and alerts.
    void sheetsFollowOneAnother()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        f.answerSessions(twoProjects(), 50);
        std::function<void(ProfileAction)> profileAction;
        QStringList githubFolders;
        LibraryView::Screens screens;
        screens.sheets.insert(LibrarySheet::profile,
                              [&profileAction](const LibrarySheetContext &context, QWidget *parent) {
                                  // The profile sheet's context carries the callback for its
                                  // entries; the test keeps it to call those entries directly.
                                  profileAction = context.onProfileAction;
                                  auto *sheet = new QDialog(parent);
                                  sheet->setObjectName("profileSheet");
                                  return sheet;
                              });
        screens.sheets.insert(LibrarySheet::usage, [](const LibrarySheetContext &, QWidget *parent) {
            auto *sheet = new QDialog(parent);
            sheet->setObjectName("usageSheet");
            return sheet;
        });
        screens.sheets.insert(LibrarySheet::github,
                              [&githubFolders](const LibrarySheetContext &context, QWidget *parent) {
                                  // The GitHub sheet records the folder it is opened for.
                                  githubFolders.append(context.githubDirectory);
                                  return new QDialog(parent);
                              });
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), screens);
        showInFront(view);

        // The settings sheet's usage entry: the settings sheet closes, then usage opens.
        view.sheets().present(LibrarySheet::profile);
        QCOMPARE(view.sheets().sheetWidget()->objectName(), QStringLiteral("profileSheet"));
        QVERIFY(profileAction);
        // The usage entry closes the profile sheet and presents usage in its place.
        profileAction(ProfileAction::usage);
        QCOMPARE(view.sheets().sheet(), LibrarySheet::usage);
        QCOMPARE(view.sheets().sheetWidget()->objectName(), QStringLiteral("usageSheet"));
        // Asking for another sheet while one shows closes it first.
        view.sheets().present(LibrarySheet::archive);
        QCOMPARE(view.sheets().sheet(), LibrarySheet::archive);
        view.sheets().dismiss();
        QCOMPARE(view.sheets().sheet(), std::nullopt);

        // Its backup entry closes it and explains the backup.
        view.sheets().present(LibrarySheet::profile);
        // The backup entry closes the sheet and leaves only the backup health alert.
        profileAction(ProfileAction::backup);
        QCOMPARE(view.sheets().sheet(), std::nullopt);
        QVERIFY(view.sheets().showsBackupHealth());
        QCOMPARE(view.sheets().alert()->objectName(), QStringLiteral("backupHealthAlert"));
        QTest::mouseClick(view.sheets().alert()->findChild<QAbstractButton *>("alertDone"), Qt::LeftButton);

        // The GitHub entry of a project now opens, for the project's folder.
        QMenu menu;
        child<libraryrows::ProjectHeaderRow>(view, "projectHeader-/work/docs")->fillActions(&menu);
        // With a GitHub sheet registered, the entry that was disabled in
        // projectActionsOpenTheirScreens is enabled.
        QVERIFY(action(menu, "projectGitHub")->isEnabled());
        action(menu, "projectGitHub")->trigger();
        QCOMPARE(githubFolders, QStringList{"/work/docs"});
        QCOMPARE(view.sheets().sheet(), LibrarySheet::github);
        view.sheets().dismiss();

        // A new conversation in a project opens the composer on its folder.
        QMenu again;
        child<libraryrows::ProjectHeaderRow>(view, "projectHeader-/work/docs")->fillActions(&again);
        // A new conversation in a project presents the compose sheet from composerSheets, with the
        // project's folder as its directory.
        action(again, "projectCompose")->trigger();
        QCOMPARE(view.sheets().sheet(), LibrarySheet::compose);
        QCOMPARE(view.sheets().composeDirectory(), QStringLiteral("/work/docs"));
        QCOMPARE(qobject_cast<ComposeView *>(view.sheets().sheetWidget())->cwd(), QStringLiteral("/work/docs"));
        view.sheets().dismiss();
        QCOMPARE(view.sheets().sheet(), std::nullopt);
    }

    // Choosing another saved host asks before switching; cancelling keeps the current host.
    void anotherHostIsAskedFor()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        f.answerSessions(twoProjects(), 50);
        // A second saved host built from the same pairing with a different address and an alias.
        Pairing otherPairing = f.saved.pairing;
        otherPairing.address = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        SavedHost other = fixtures::savedHost(otherPairing);
        other.alias = QStringLiteral("build box");
        HostBook book = f.workspace.book();
        book.hosts.append(other);
        // The book with both hosts is set before the screen is built, so the panel lists both.
        WorkspaceTestAccess::setBook(f.workspace, book);
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), {});
        showInFront(view);
        view.accountMenu().setOpen(true);
        view.accountMenu().setShowsSettings(true);
        auto *row = view.accountMenu().panel()->findChild<QAbstractButton *>("savedHost-" + other.id());
        QVERIFY(row);
        QCoreApplication::processEvents(); // the page just shown lays out its rows
        QVERIFY(row->height() > 0);
        // Another host: the panel closes, then the switch is asked for.
        QTest::mouseClick(row, Qt::LeftButton);
        QVERIFY(!view.accountMenu().isOpen());
        QCOMPARE(view.sheets().proposedConnection(), other);
        QCOMPARE(view.sheets().alert()->objectName(), QStringLiteral("switchConnectionAlert"));
        QTest::mouseClick(view.sheets().alert()->findChild<QAbstractButton *>("switchConnectionCancel"),
                          Qt::LeftButton);
        QVERIFY(!view.sheets().proposedConnection());
        // Cancelling leaves the selected host unchanged.
        QCOMPARE(f.workspace.selected()->id(), f.saved.id());
    }

    // Refreshing accounts runs once at a time and disables its button while it runs.
    void refreshingAccountsRunsOnce()
    {
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        f.answerSessions(twoProjects(), 50);
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), {});
        showInFront(view);
        view.accountMenu().setOpen(true);
        view.accountMenu().setShowsSettings(true);
        auto *refresh = view.accountMenu().panel()->findChild<QAbstractButton *>("refreshAccounts");
        QSignalSpy refreshed(&view, &LibraryView::accountsRefreshed);
        QTest::mouseClick(refresh, Qt::LeftButton);
        // While refreshing, the button is disabled and the progress widget is visible within the
        // panel.
        QVERIFY(view.tasks().refreshingAccounts());
        QVERIFY(!refresh->isEnabled());
        QVERIFY(view.accountMenu().panel()
                    ->findChild<QWidget *>("refreshAccountsProgress")
                    ->isVisibleTo(view.accountMenu().panel()));
        // A second request while one runs is dropped: only one accountsRefreshed follows.
        view.tasks().refreshAccounts(); // ignored while one runs
        QVERIFY(refreshed.wait(20000));
        QCOMPARE(refreshed.count(), 1);
        QVERIFY(!view.tasks().refreshingAccounts());
        QVERIFY(refresh->isEnabled());
        // The panel stays open through the refresh.
        QVERIFY(view.accountMenu().isOpen());
    }

    // Each data row runs pictures once: light, then dark.
    void pictures_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Renders the library screen and the account panel's two pages in the given look and checks
    // sizes, background colours, placement and ink.
    void pictures()
    {
        QFETCH(bool, dark);
        HostFixture f;
        ConversationLibrary library(f.workspace);
        AccountAvatars avatars{f.workspace, f.workspace.backup()};
        f.environment.localization().setLanguage(Language::chinese);
        SharedLook look;
        look.theme.setDark(dark);
        // Six conversations over four folders, with three in /work/relay-desktop.
        QJsonArray sessions{
            conversation("p1", "发布前检查清单", "/work/relay-desktop", "2026-01-01T09:30:00Z"),
            conversation("p2", "重构会话列表的分组逻辑", "/work/relay-desktop", "2026-01-01T09:12:00Z"),
            conversation("p3", "修复归档后撤销不生效", "/work/relay-desktop", "2025-12-30T17:45:00Z"),
            conversation("p4", "给批量操作加进度", "/work/host-server", "2025-12-29T10:00:00Z"),
            conversation("p5", "整理发布说明", "/old/docs", "2025-12-20T10:00:00Z"),
            conversation("p6", "补充安装步骤", "/work/docs", "2025-12-18T10:00:00Z")};
        // The last three conversations get empty previews, matched to conversations by index.
        const QStringList previews{"发版前把回归用例和安装包校验都跑一遍",
                                   "把项目分组改成按目录归并，并保留置顶顺序",
                                   "撤销按钮点了以后会话仍留在归档里",
                                   "",
                                   "",
                                   ""};
        // Writes each preview into its conversation object.
        for (int i = 0; i < sessions.size(); ++i) {
            QJsonObject c = sessions.at(i).toObject();
            c.insert("preview", previews.at(i));
            sessions.replace(i, c);
        }
        const QJsonArray activity{QJsonObject{{"sessionId", "p2"},
                                              {"status", "running"},
                                              {"cwd", "/work/relay-desktop"},
                                              {"startedAt", "2026-01-01T09:00:00Z"}},
                                  QJsonObject{{"sessionId", "p3"},
                                              {"status", "running"},
                                              {"cwd", "/work/relay-desktop"},
                                              {"startedAt", "2026-01-01T09:00:00Z"},
                                              {"waiting", "question"}}};
        // /work/relay-desktop is pinned, p1 is the pinned conversation, and /work/playground is a
        // known project with no conversations.
        QJsonObject index = indexJson(
            sessions,
            QJsonObject{{"library", QJsonObject{{"pinnedProjects", QJsonArray{"/work/relay-desktop"}},
                                                {"pinnedSessions", QJsonArray{"p1"}},
                                                {"projects", QJsonArray{"/work/playground"}}}}});
        index.insert("activity", activity);
        f.answerSessions(index, 50);
        // A no-op open action is given, so pressing a row would push no page.
        LibraryView view(library, avatars, f.saved, composerSheets(library, f.outbox, m_modelLists), {},
                         [](const Conversation &) {});
        view.resize(420, 760);
        showInFront(view);
        // The pinned project is expanded so its three rows are on screen for the checks.
        view.setExpanded("/work/relay-desktop", true);
        using namespace picturechecks;
        const Look &ink = look.look;
        const QImage screen = picture(view, QStringLiteral("library-screen"), dark);
        PICTURE_CHECK(size(screen, QSize(420, 760)));
        // A corner pixel of the grab is the page ink.
        PICTURE_CHECK(colourAt(screen, QPoint(2, 2), ink.color(&Ink::page)));
        PICTURE_CHECK(shownInside(view, shownChild(view, "librarySearch"), "the search field"));
        auto *title = shownChild(view, "libraryTitle");
        PICTURE_CHECK(shownInside(view, title, "the title"));
        PICTURE_CHECK(inkOf(screen, view, title, ink.color(&Ink::text), "the title"));
        // The pinned project, opened, shows its three conversations whole,
        // their titles in the text ink and the running one's status in the
        // accent.
        for (const char *id : {"p1", "p2", "p3"}) {
            auto *row = shownChild(view, QStringLiteral("librarySession-") + id);
            PICTURE_CHECK(shownInside(view, row, QStringLiteral("the row of ") + id));
            PICTURE_CHECK(inkOf(screen, view, shownChild(*row, "sessionTitle"), ink.color(&Ink::text),
                                QStringLiteral("the title of ") + id));
        }
        auto *running = shownChild(*shownChild(view, "librarySession-p2"), "sessionRunning");
        PICTURE_CHECK(shownInside(view, running, "the running status"));
        // The running status of p2 is painted in the accent ink.
        PICTURE_CHECK(inkOf(screen, view, running, ink.color(&Ink::accent), "the running status"));

        view.accountMenu().setOpen(true);
        QWidget &panel = *view.accountMenu().panel();
        const QImage account = picture(panel, QStringLiteral("account-panel"), dark);
        PICTURE_CHECK(size(account, panel.size()));
        // The top middle of the panel's grab is the composer ink.
        PICTURE_CHECK(colourAt(account, QPoint(panel.width() / 2, 4), ink.color(&Ink::composer)));
        PICTURE_CHECK(shownInside(panel, shownChild(panel, "accountMenuRoot"), "the account page"));
        // The settings page is grabbed after switching, with the back button and the current host
        // name in the text ink.
        view.accountMenu().setShowsSettings(true);
        const QImage settings = picture(panel, QStringLiteral("account-settings"), dark);
        PICTURE_CHECK(colourAt(settings, QPoint(panel.width() / 2, 4), ink.color(&Ink::composer)));
        PICTURE_CHECK(shownInside(panel, shownChild(panel, "accountMenuBack"), "the back button"));
        auto *current = shownChild(panel, "currentHostName");
        PICTURE_CHECK(shownInside(panel, current, "the current host"));
        PICTURE_CHECK(inkOf(settings, panel, current, ink.color(&Ink::text), "the current host"));
        // Closed at the end so the panel does not stay open on the screen.
        view.accountMenu().setOpen(false);
    }
};

} // namespace testlibraryview

// Expands to a main function that builds the application and runs this object's private slots,
// running pictures once for each data row.
QTEST_MAIN(testlibraryview::TestLibraryView)
#include "TestLibraryView.moc"

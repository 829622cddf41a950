// The GitHub sheet in the application as main builds it (Application and its
// screens) against the stand-in host, on git repositories the test makes:
// - a folder of two repositories opens on the one chosen before, with its
//   changed and untracked files in the overview and the diff, and an AI
//   review pushes its conversation;
// - a review written against a head that has moved is refused with the
//   host's words and keeps its draft; the retry carries the same request,
//   a new post after a success a new one;
// - the sheet closes when the current account changes.
#include "ApplicationWorld.h"
#include "Await.h"
#include "GitRepositories.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "conversation/ConversationView.h"
#include "github/GithubProjectView.h"
#include "github/core/GithubRequests.h"
#include "platform/Defaults.h"
#include "storage/LocalRecords.h"
#include "ui-kit/Look.h"
#include "window/MainWindow.h"
#include "window/MiddleView.h"
#include "window/core/SheetKinds.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace testgithubreviewendtoend {

namespace {

// The repositories the test makes live in a home folder of its own, made
// before the application reads it.
struct GithubHome
{
    TemporaryHome home;
};

// GithubHome is listed before ApplicationWorld, and base classes are built in the order they are
// listed, so the temporary home exists before the application world is built; swapping the two
// bases would undo that.
struct GithubWorld : GithubHome, ApplicationWorld
{

    // The window's GitHub sheet for `folder`, as the sidebar opens it.
    GithubProjectView *openSheet(const QString &folder)
    {
        desktop()->setGithubDirectory(folder);
        desktop()->setSheet(SheetKind::github);
        QDialog *dialog = desktop()->sheetDialog();
        // Null when the window has no sheet dialog or the dialog holds no GithubProjectView; every
        // caller checks the result with QVERIFY.
        return dialog ? dialog->findChild<GithubProjectView *>() : nullptr;
    }

    // A finished conversation in `folder`, opened in the window's
    // conversation screen.
    ConversationView *openConversation(const QString &folder)
    {
        // Makes a finished conversation of account "demo" whose folder is `folder`; an empty id is
        // taken as failure and gives a null view.
        const QString session = finishedConversation(QStringLiteral("demo"), folder);
        if (session.isEmpty())
            return nullptr;
        selectConversation(session);
        ConversationView *view = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The wait polls for up to 30 seconds until a ConversationView under the chat
                // window exists and is visible; the wait's own result is discarded and the caller
                // checks the returned view.
                return (view = app->chatWindow()->findChild<ConversationView *>()) != nullptr &&
                       view->isVisible();
            },
            30000);
        return view;
    }

    QString lastRequestId()
    {
        return host.lastBody(QStringLiteral("POST github")).value("requestId").toString();
    }
};

template <class T> T *githubChild(QWidget *root, const QString &name)
{
    // A null root gives null, so a lookup inside a sheet that is not open fails the caller's check
    // rather than crashing.
    return root ? root->findChild<T *>(name) : nullptr;
}

// Presses "提交" and then the confirmation's "提交".
bool githubSubmit(GithubWriteView *sheet)
{
    auto *submit = githubChild<QAbstractButton>(sheet, QStringLiteral("githubWriteSubmit"));
    // Each step returns false where it stops: a missing or disabled submit button, no confirmation
    // after the first click, or no confirm button in it.
    if (!submit || !submit->isEnabled())
        return false;
    submit->click();
    if (!sheet->confirmation())
        return false;
    auto *confirm =
        githubChild<QAbstractButton>(sheet->confirmation(), QStringLiteral("githubConfirmSubmit"));
    if (!confirm)
        return false;
    confirm->click();
    return true;
}
} // namespace

class TestGithubReviewEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void aFolderOfRepositoriesOpensOnTheChosenOne()
    {
        GithubWorld world;
        QVERIFY(world.start());
        QTemporaryDir work;
        // The canonical path resolves any symbolic links in the temporary folder, so it equals the
        // path the review later reports as its cwd at the comparison with `app`.
        const QString folder = QFileInfo(work.path()).canonicalFilePath();
        // "api" holds one committed file; "app" commits a.txt and b.txt, then both are changed and
        // notes.md is added untracked, giving two tracked changes and one untracked file.
        gitrepositories::create(folder + QStringLiteral("/api"), {{"api.txt", "api\n"}});
        const QString app = folder + QStringLiteral("/app");
        gitrepositories::create(app, {{"a.txt", "one\n"}, {"b.txt", "two\n"}});
        gitrepositories::write(app + QStringLiteral("/a.txt"), "one\nmore\n");
        gitrepositories::write(app + QStringLiteral("/b.txt"), "changed\n");
        gitrepositories::write(app + QStringLiteral("/notes.md"), "new\n");
        // Stores "app" as the remembered repository under the key made from the selected host, the
        // account id and the folder, so the sheet opens straight on "app" instead of the list of
        // repositories.
        Defaults::shared().set(githubrequests::repoMemoryKey(*world.workspace().selected(),
                                                             world.workspace().account()->id, folder),
                               QStringLiteral("app"));

        GithubProjectView *view = world.openSheet(folder);
        QVERIFY(view);
        // Ready means an overview is present and nothing is still loading; the same condition is
        // awaited before every check that reads the overview.
        QTRY_VERIFY_WITH_TIMEOUT(view->state().overview() && !view->state().loading(), 30000);
        QCOMPARE(*view->state().repo(), QStringLiteral("app"));
        QVERIFY(githubChild<QAbstractButton>(view, QStringLiteral("githubSwitchRepo")));
        QVERIFY(githubChild<QWidget>(view, QStringLiteral("githubFile-a.txt")));
        QVERIFY(githubChild<QWidget>(view, QStringLiteral("githubFile-notes.md")));

        // The diff: two tracked files to choose from, the untracked one named.
        githubChild<QAbstractButton>(view, QStringLiteral("githubViewDiff"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(view->diffSheet(), 30000);
        auto *picker = githubChild<QComboBox>(view->diffSheet(), QStringLiteral("diffFilePicker"));
        QVERIFY(picker);
        // Only the two tracked files a.txt and b.txt can be picked; the untracked notes.md is not
        // in the picker but is named in the label below.
        QCOMPARE(picker->count(), 2);
        QCOMPARE(picker->itemText(0), QStringLiteral("a.txt"));
        QVERIFY(githubChild<QLabel>(view->diffSheet(), QStringLiteral("githubDiffUntracked"))
                    ->text()
                    .contains(QStringLiteral("notes.md")));
        // "+more" is the line added to a.txt, the first file in the picker.
        QVERIFY(view->diffSheet()->textView()->toPlainText().contains(QStringLiteral("+more")));
        view->diffSheet()->accept();
        // Accepting the diff sheet clears the state's diff, which puts the view back on the
        // overview.
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().diff(), 30000);

        // Back to the list and into the other repository.
        githubChild<QAbstractButton>(view, QStringLiteral("githubSwitchRepo"))->click();
        // After the switch the list offers both repositories; choosing "app" reloads its overview
        // before the review is started.
        QVERIFY(githubChild<QAbstractButton>(view, QStringLiteral("githubRepo-api")));
        githubChild<QAbstractButton>(view, QStringLiteral("githubRepo-app"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(view->state().overview() && !view->state().loading(), 30000);

        // An AI review of the working tree opens its conversation in the sheet.
        githubChild<QAbstractButton>(view, QStringLiteral("githubAIReview"))->click();
        // A depth of 2 means the review's conversation page sits on top of the overview page;
        // back() pops it, leaving depth 1.
        QTRY_COMPARE_WITH_TIMEOUT(view->depth(), 2, 30000);
        QVERIFY(view->currentPage()->findChild<ConversationView *>());
        // The host's last request body shows the review was asked for as action "ai-review" on
        // repository "app", and the state's review carries the repository folder as its cwd.
        const QJsonObject body = world.host.lastBody(QStringLiteral("POST github"));
        QCOMPARE(body.value("action").toString(), QStringLiteral("ai-review"));
        QCOMPARE(body.value("repo").toString(), QStringLiteral("app"));
        QCOMPARE(view->state().review()->cwd, app);
        view->back();
        QCOMPARE(view->depth(), 1);
    }

    void aReviewAgainstAMovedHeadIsRefusedAndKeepsItsDraft()
    {
        GithubWorld world;
        QVERIFY(world.start());
        QTemporaryDir work;
        const QString app = QFileInfo(work.path()).canonicalFilePath() + QStringLiteral("/app");
        gitrepositories::create(app, {{"a.txt", "one\n"}});
        // The feature branch gets a second commit, and its hash becomes the head of the single
        // pull request that the host fixture describes.
        gitrepositories::run(app, {"checkout", "-q", "-b", "feature"});
        gitrepositories::write(app + QStringLiteral("/a.txt"), "two\n");
        const QString head = gitrepositories::commitAll(app, QStringLiteral("second"));
        gitrepositories::writeFixture(world.host.dataDir(), QStringLiteral("app"),
                                      gitrepositories::onePullRequest(head));

        GithubProjectView *view = world.openSheet(app);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->state().overview() && !view->state().loading(), 30000);
        githubChild<QAbstractButton>(view, QStringLiteral("githubPull-7"))->click();
        auto *page = qobject_cast<GithubPullPage *>(view->currentPage());
        QVERIFY(page);
        auto *submitReview = githubChild<QAbstractButton>(page, QStringLiteral("githubSubmitReview"));
        // The submit button is looked up again on every poll, so a button made once the page has
        // loaded is found, and the click waits until it is enabled and loading has ended.
        QTRY_VERIFY_WITH_TIMEOUT(
            (submitReview = githubChild<QAbstractButton>(page, QStringLiteral("githubSubmitReview"))) &&
                submitReview->isEnabled() && !page->state().loading(),
            30000);
        submitReview->click();
        GithubWriteView *sheet = page->writeSheet();
        QVERIFY(sheet);
        githubChild<QPlainTextEdit>(sheet, QStringLiteral("githubWriteBody"))
            ->setPlainText(QStringLiteral("请补充测试"));

        // Someone pushed to the pull request since the form was opened.
        gitrepositories::writeFixture(world.host.dataDir(), QStringLiteral("app"),
                                      gitrepositories::onePullRequest(QStringLiteral("f00d")));
        // The fixture now reports head "f00d", not the head the form was written for, so the host
        // refuses the post.
        QVERIFY(githubSubmit(sheet));
        auto *error = githubChild<QLabel>(sheet, QStringLiteral("githubWriteError"));
        QTRY_COMPARE_WITH_TIMEOUT(error->text(), QStringLiteral("提交已经变了，请重新检查 Diff 后再提交"),
                                  30000);
        // After the refusal the form is no longer busy, and the draft stored under the key of the
        // form's target still holds the typed text.
        QVERIFY(!sheet->form().busy());
        const QString firstRequest = world.lastRequestId();
        const QString key = githubwrite::draftKey(sheet->form().target());
        QCOMPARE(LocalRecords::read<GithubDraft>(githubwrite::draftGroup, key)->text,
                 QStringLiteral("请补充测试"));

        // The retry after a failure is the same request.
        QVERIFY(githubSubmit(sheet));
        // Waits until the host has seen the second post and the form has settled; the retry keeps
        // the first request's id.
        QTRY_VERIFY_WITH_TIMEOUT(
            world.host.requestCount(QStringLiteral("POST github")) == 2 && !sheet->form().busy(), 30000);
        QCOMPARE(world.lastRequestId(), firstRequest);

        // Back at the head the form was written for: the host takes it.
        gitrepositories::writeFixture(world.host.dataDir(), QStringLiteral("app"),
                                      gitrepositories::onePullRequest(head));
        // With the fixture back at the original head the post succeeds; this third post still
        // carries the first id, since only a success ends a request.
        QVERIFY(githubSubmit(sheet));
        QTRY_VERIFY_WITH_TIMEOUT(sheet->form().submitted(), 30000);
        QCOMPARE(world.lastRequestId(), firstRequest);
        QVERIFY(githubChild<QWidget>(sheet, QStringLiteral("githubSubmitted"))->isVisible());
        QVERIFY(!githubChild<QWidget>(sheet, QStringLiteral("githubWriteSubmit"))->isVisible());
        // A successful submit removes the stored draft, so reading the key returns nothing.
        QVERIFY(!LocalRecords::read<GithubDraft>(githubwrite::draftGroup, key));
        sheet->accept();
        // Closing the sheet after success clears the page's write sheet; the next form is waited
        // for only once the page has finished loading.
        QTRY_VERIFY_WITH_TIMEOUT(!page->writeSheet() && !page->state().loading(), 30000);

        // A new review after the success is a new request.
        submitReview = githubChild<QAbstractButton>(page, QStringLiteral("githubSubmitReview"));
        submitReview->click();
        sheet = page->writeSheet();
        QVERIFY(sheet);
        // The new form starts with an empty body, because the old draft was removed, and its
        // successful post carries a new request id.
        QVERIFY(sheet->form().bodyText().isEmpty());
        githubChild<QPlainTextEdit>(sheet, QStringLiteral("githubWriteBody"))
            ->setPlainText(QStringLiteral("可以合并"));
        QVERIFY(githubSubmit(sheet));
        QTRY_VERIFY_WITH_TIMEOUT(sheet->form().submitted(), 30000);
        QVERIFY(world.lastRequestId() != firstRequest);
    }

    void theConversationScreenOpensTheSheetOfItsFolder()
    {
        GithubWorld world;
        QVERIFY(world.start());
        QTemporaryDir work;
        const QString app = QFileInfo(work.path()).canonicalFilePath() + QStringLiteral("/app");
        gitrepositories::create(app, {{"a.txt", "one\n"}});
        gitrepositories::write(app + QStringLiteral("/a.txt"), "two\n");
        ConversationView *screen = world.openConversation(app);
        QVERIFY(screen);
        // The thread screen of a conversation whose folder is a git repository offers the GitHub
        // sheet.
        QVERIFY(screen->sheetProvided(ConversationView::Sheet::gitHub));
        // Emitting aboutToShow acts as if the options menu were opening, and only then is its
        // action named "gitHubSheet" looked up.
        emit screen->optionsMenu()->aboutToShow();
        auto *open = screen->optionsMenu()->findChild<QAction *>(QStringLiteral("gitHubSheet"));
        QVERIFY(open);
        open->trigger();
        QDialog *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (sheet = screen->findChild<QDialog *>(QStringLiteral("conversationGithubSheet"))), 30000);
        auto *view = sheet->findChild<GithubProjectView *>();
        QVERIFY(view);
        // The sheet opened from the conversation works on the conversation's own folder, not on a
        // folder chosen in the sidebar.
        QCOMPARE(view->state().directory(), app);
        QTRY_VERIFY_WITH_TIMEOUT(view->state().overview() && !view->state().loading(), 30000);
        QVERIFY(githubChild<QWidget>(view, QStringLiteral("githubFile-a.txt")));
        // "githubDone" closes the sheet, which removes the dialog named "conversationGithubSheet"
        // from the thread screen.
        githubChild<QAbstractButton>(view, QStringLiteral("githubDone"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->findChild<QDialog *>(QStringLiteral("conversationGithubSheet")),
                                 30000);
    }

    void theSheetClosesWhenTheAccountChanges()
    {
        GithubWorld world;
        QVERIFY(world.start());
        QTemporaryDir work;
        const QString app = QFileInfo(work.path()).canonicalFilePath() + QStringLiteral("/app");
        gitrepositories::create(app, {{"a.txt", "one\n"}});
        GithubProjectView *view = world.openSheet(app);
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->state().overview(), 30000);
        QVERIFY(world.desktop()->sheetDialog());
        // Switching the current host to account "demo-b" must close the open GitHub sheet, leaving
        // the window with no sheet dialog.
        world.workspace().selectAccount(QStringLiteral("demo-b"), *world.workspace().selected());
        QTRY_VERIFY_WITH_TIMEOUT(!world.desktop()->sheetDialog(), 30000);
    }
};

} // namespace testgithubreviewendtoend

QTEST_MAIN(testgithubreviewendtoend::TestGithubReviewEndToEnd)
#include "TestGithubReviewEndToEnd.moc"

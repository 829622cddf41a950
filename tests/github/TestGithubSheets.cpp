// The GitHub sheets as widgets over a scripted road: which rows, buttons and
// texts each state shows, found by their names, and pictures of each look,
// light and dark, saved under the build folder's "renders/github".
#include "Await.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "core/GithubScript.h"
#include "github/GithubDiffView.h"
#include "github/GithubProjectView.h"
#include "github/GithubWriteView.h"
#include "storage/LocalRecords.h"
#include "text/Localization.h"
#include "ui-kit/Counts.h"
#include "ui-kit/Look.h"
#include "ui-kit/SystemTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace testgithubsheets {

namespace {
// Builds the host every sheet is opened for. theSheetClosesOnceTheUserMovesOn compares its pairing
// address, so giving an account a different address makes it count as another host.
SavedHost sheetHost()
{
    SavedHost host;
    host.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:9"));
    host.pairing.token = QStringLiteral("t");
    return host;
}

// One open pull request from "feature" onto "main" as the host would send it. Only the number,
// title and draft flag vary; every pull gets the same URL and head.
QJsonObject pullJson(int number, const QString &title, bool draft)
{
    return QJsonObject{
        {"number", number},      {"title", title},           {"url", "https://github.com/octo/app/pull/1"},
        {"state", "OPEN"},       {"headRefName", "feature"}, {"headRefOid", "0123456789abcdef"},
        {"baseRefName", "main"}, {"isDraft", draft}};
}

QJsonObject overviewJson(int files, const QString &warning)
{
    QJsonArray list;
    const QStringList statuses{"M", "A", "D", "??", "R"};
    for (int i = 0; i < files; ++i)
        list.append(QJsonObject{{"path", QStringLiteral("src/module%1/file%1.cpp").arg(i)},
                                {"status", statuses.at(i % statuses.size())}});
    return QJsonObject{{"root", "/w/app"},
                       {"branch", "feature"},
                       {"head", "0123456789abcdef"},
                       {"login", "octo"},
                       {"defaultBranch", "main"},
                       {"warning", warning},
                       {"repository", "octo/app"},
                       {"files", list},
                       {"pulls", QJsonArray{pullJson(12, "Speed up the build", false),
                                            pullJson(13, "Draft: new settings page", true)}}};
}

// Two file sections: src/app.cpp with one removed and one added line, then README.md with one
// added line. diffOfTwoFiles looks for exactly these line texts and for README.md as the second
// picker entry.
const QString twoFileDiff = QStringLiteral("diff --git a/src/app.cpp b/src/app.cpp\n"
                                           "index 1..2 100644\n"
                                           "--- a/src/app.cpp\n"
                                           "+++ b/src/app.cpp\n"
                                           "@@ -1,4 +1,4 @@\n"
                                           " int main()\n"
                                           " {\n"
                                           "-    return 1;\n"
                                           "+    return 0;\n"
                                           " }\n"
                                           "diff --git a/README.md b/README.md\n"
                                           "--- a/README.md\n"
                                           "+++ b/README.md\n"
                                           "@@ -1 +1,2 @@\n"
                                           " # App\n"
                                           "+Build with cmake.\n");

// Finds a descendant by object name. A null result is how the tests assert that a row or button is
// absent, so call members on it only where the test expects it to exist.
template <class T> T *named(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}
} // namespace

// Who is current: the account "acct" on the sheet's host unless a test
// moves on.
class SheetAccount final : public GithubCurrentAccount
{
public:
    // Setting this to another id and emitting changed() makes the open sheet see a different
    // current account.
    QString accountID = QStringLiteral("acct");
    // Returned by selected(). A test changes its pairing address to make the current host look
    // different while the account stays the same.
    SavedHost host = sheetHost();

    // Always yields an account with the current id and the engine "claude". accounts()
    // dereferences this and relies on it never being empty.
    std::optional<Account> account() const override
    {
        Account account;
        account.id = accountID;
        account.engine = QStringLiteral("claude");
        return account;
    }
    QList<Account> accounts() const override { return {*account()}; }
    std::optional<SavedHost> selected() const override { return host; }
};

class TestGithubSheets final : public QObject
{
    Q_OBJECT
    TemporaryHome m_home;
    // Every test runs with Chinese texts, which is why the expected strings are Chinese.
    // reviewFormSpeaksItsOwnEnglish switches to English and restores Chinese itself.
    TestEnvironment m_env{Language::chinese};
    // Starts light. save() flips it to dark and back for each picture.
    SystemTheme m_theme{false};
    Look m_look{m_theme};
    // Members are built in declaration order, so m_look already exists when it is installed as the
    // shared look here. The earlier shared look is kept so cleanupTestCase can put it back.
    Look *m_previousLook = Look::setShared(&m_look);

    // The folder is created if missing, and its absolute path is returned so the saved pictures do
    // not depend on the working directory.
    static QString folder()
    {
        const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/github");
        QDir().mkpath(path);
        return QDir(path).absolutePath();
    }

    // Saves `widget` in both looks.
    void save(QWidget *widget, const QString &name)
    {
        // processEvents lets the theme change repaint the widget before grab() takes the picture.
        // A failed PNG write fails the test with the picture's name, e.g.
        // "project-sheet-dark.png".
        for (const bool dark : {false, true}) {
            m_theme.setDark(dark);
            QApplication::processEvents();
            QVERIFY(widget->grab().save(folder() + u'/' + name +
                                        (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
        }
        // Returns to light so that later checks and the next picture start from the same look.
        m_theme.setDark(false);
    }

    // Requests go through the script's transport, and each call gets a fresh SheetAccount. Links
    // the sheet asks to open are appended to m_opened instead of being opened.
    GithubSheetParts parts(GithubScript &script)
    {
        GithubSheetParts parts;
        parts.requests = GithubRequests(script.transport());
        parts.current = std::make_shared<SheetAccount>();
        parts.openLink = [this](const QUrl &url) { m_opened.append(url); };
        return parts;
    }
    QList<QUrl> m_opened;

private slots:
    void cleanupTestCase() { Look::setShared(m_previousLook); }

    // The sheet belongs to the account and host it was opened for: news
    // that changes neither keeps it, another account or host closes it.
    void theSheetClosesOnceTheUserMovesOn()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &) {
            // Any request gets a minimal repository-choice answer. This test only watches
            // closeRequested, not what the sheet shows.
            return GithubScript::Answer{GithubScript::json(QJsonObject{{"chooseRepository", true}})};
        };
        GithubSheetParts sheetParts = parts(script);
        const auto current = std::make_shared<SheetAccount>();
        sheetParts.current = current;
        GithubProjectView view(sheetHost(), "acct", "/w/app", sheetParts);
        QSignalSpy closing(&view, &GithubProjectView::closeRequested);
        // changed() with the same account id and host must leave the sheet open.
        emit current->changed();
        QCOMPARE(closing.count(), 0);

        // Only the id changes here, and a single change must close the sheet exactly once.
        current->accountID = QStringLiteral("other");
        emit current->changed();
        QCOMPARE(closing.count(), 1);

        // A second sheet with its own account, so only the host change is being tested.
        const auto moved = std::make_shared<SheetAccount>();
        GithubSheetParts movedParts = parts(script);
        movedParts.current = moved;
        GithubProjectView third(sheetHost(), "acct", "/w/app", movedParts);
        QSignalSpy thirdClosing(&third, &GithubProjectView::closeRequested);
        // The id stays "acct". Only the pairing address moves, and that alone must close the
        // sheet.
        moved->host.pairing.address = QUrl(QStringLiteral("http://10.0.0.9:7000"));
        emit moved->changed();
        QCOMPARE(thirdClosing.count(), 1);
    }

    void choiceOfRepositories()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &) {
            // Two repositories are offered, so the sheet must show one button per name, named
            // "githubRepo-" plus the name.
            return GithubScript::Answer{GithubScript::json(QJsonObject{
                {"chooseRepository", true},
                {"repositories", QJsonArray{QJsonObject{{"name", "api"}}, QJsonObject{{"name", "web"}}}}})};
        };
        GithubProjectView view(sheetHost(), "acct", "/w/projects", parts(script));
        view.resize(720, 560);
        view.show();
        // Waits up to 30 seconds for the asynchronous load to reach the choosing state.
        QTRY_VERIFY_WITH_TIMEOUT(view.state().choices(), 30000);
        QVERIFY(named<QAbstractButton>(&view, "githubRepo-api"));
        QVERIFY(named<QAbstractButton>(&view, "githubRepo-web"));
        // No switch-repository button exists while there is no chosen repository to switch from.
        QVERIFY(!named<QAbstractButton>(&view, "githubSwitchRepo"));
        save(&view, "repository-choice");
    }

    void projectOverview()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &) {
            // 31 files is one more than the sheet lists, so the overflow row appears.
            return GithubScript::Answer{GithubScript::json(overviewJson(31, QString()))};
        };
        GithubProjectView view(sheetHost(), "acct", "/w/app", parts(script));
        view.resize(720, 900);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.state().overview() && !view.state().loading(), 30000);
        // Only 30 of the 31 paths get rows. The rest are summed up by githubMoreFiles, while the
        // count still shows all 31.
        QCOMPARE(named<QWidget>(&view, "githubWorkingTree")->findChildren<QLabel *>("githubFilePath").size(),
                 30);
        QVERIFY(named<QLabel>(&view, "githubMoreFiles"));
        QCOMPARE(named<LiveCount>(&view, "githubFileCount")->valueText(), QStringLiteral("31"));
        QVERIFY(named<QAbstractButton>(&view, "githubCreateDraft")->isEnabled());
        QVERIFY(named<QAbstractButton>(&view, "githubViewDiff")->isEnabled());
        // The draft pull 13 is listed like the ready one.
        QVERIFY(named<QAbstractButton>(&view, "githubPull-13"));
        // Every control is reachable with Tab and has a name.
        for (QAbstractButton *button : view.findChildren<QAbstractButton *>()) {
            // Hidden buttons are skipped, since they are not reachable with Tab anyway.
            if (!button->isVisible())
                continue;
            // A button counts as named if it has either an accessible name or a visible text. The
            // object name in the message tells which button failed.
            QVERIFY2(!button->accessibleName().isEmpty() || !button->text().isEmpty(),
                     qPrintable(button->objectName()));
            // Tests the TabFocus bit, so StrongFocus and WheelFocus pass as well.
            QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(button->objectName()));
        }
        save(&view, "project-sheet");

        // The count says by how much it moved on a refresh.
        script.answer = [](const GithubScript::Call &) {
            return GithubScript::Answer{GithubScript::json(overviewJson(29, QString()))};
        };
        // Compared right after the click without waiting: the answer is not held, so the test
        // expects the new overview to be applied before click() returns.
        named<QAbstractButton>(&view, "githubRefresh")->click();
        QCOMPARE(named<LiveCount>(&view, "githubFileCount")->valueText(), QStringLiteral("29"));
        // The change shown is the new value minus the old: 29 − 31 = −2.
        QCOMPARE(named<LiveCount>(&view, "githubFileCount")->shownChange(), std::optional<qint64>(-2));
        // 29 files fit under the 30-row cap, so the overflow row is gone.
        QVERIFY(!named<QLabel>(&view, "githubMoreFiles"));

        // A failed refresh keeps the sections and adds the error row last.
        script.answer = [](const GithubScript::Call &) {
            // An empty body with an error message makes the transport throw a HostError carrying
            // this text.
            return GithubScript::Answer{{}, QStringLiteral("主机暂时不可用")};
        };
        named<QAbstractButton>(&view, "githubRefresh")->click();
        // Waits for the error row, then checks that it shows the host's message unchanged.
        QTRY_VERIFY_WITH_TIMEOUT(named<QLabel>(&view, "githubError"), 30000);
        QCOMPARE(named<QLabel>(&view, "githubError")->text(), QStringLiteral("主机暂时不可用"));
        // The working tree section loaded earlier is still there after the failure.
        QVERIFY(named<QWidget>(&view, "githubWorkingTree"));
    }

    void detachedHeadWithoutLogin()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &) {
            // No files, plus a warning that GitHub could not be reached.
            QJsonObject overview = overviewJson(0, QStringLiteral("无法连接 GitHub，只显示本地仓库的状态。"));
            // An empty branch name is what the sheet treats as a detached HEAD.
            overview.insert("branch", "");
            overview.insert("login", "");
            overview.insert("pulls", QJsonArray());
            // Without a repository or login, creating a draft and viewing the diff are disabled,
            // but AI review is still offered.
            overview.remove("repository");
            return GithubScript::Answer{GithubScript::json(overview)};
        };
        GithubProjectView view(sheetHost(), "acct", "/w/app", parts(script));
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.state().overview(), 30000);
        QVERIFY(!named<QAbstractButton>(&view, "githubCreateDraft")->isEnabled());
        QVERIFY(!named<QAbstractButton>(&view, "githubViewDiff")->isEnabled());
        QVERIFY(named<QAbstractButton>(&view, "githubAIReview"));
        QVERIFY(named<QLabel>(&view, "githubWarning"));
        bool detached = false;
        // The detached state is found by the accessible name of some widget in the header, not by
        // a label's text.
        for (QWidget *row : named<QWidget>(&view, "githubHeader")->findChildren<QWidget *>())
            detached = detached || row->accessibleName() == QStringLiteral("当前分支: 分离的 HEAD");
        QVERIFY(detached);
        bool noPulls = false;
        for (QLabel *label : named<QWidget>(&view, "githubPulls")->findChildren<QLabel *>())
            noPulls = noPulls || label->text() == QStringLiteral("暂无 PR");
        // With a warning present, the empty-pulls text "暂无 PR" must not appear anywhere in the
        // pulls section.
        QVERIFY(!noPulls); // a warning stands in for "暂无 PR"
    }

    void diffOfTwoFiles()
    {
        // The third field lists untracked paths. They have no diff text and are named in their own
        // label.
        GithubDiff diff{QUuid::createUuid(), twoFileDiff, {"notes/todo.md"}};
        GithubDiffView view(diff);
        view.resize(900, 600);
        view.show();
        auto *picker = named<QComboBox>(&view, "diffFilePicker");
        QVERIFY(picker);
        // Two "diff --git" headers give two picker entries, each titled by its path.
        QCOMPARE(picker->count(), 2);
        QCOMPARE(picker->itemText(1), QStringLiteral("README.md"));
        QVERIFY(
            named<QLabel>(&view, "githubDiffUntracked")->text().contains(QStringLiteral("notes/todo.md")));
        // The text is far under githubdiff::displayLimit, so the long-diff notice is absent.
        QVERIFY(!named<QLabel>(&view, "githubDiffLong"));
        // Added and removed lines carry their colours. Every line keeps its
        // line feed, so the last block is empty: its begin() is its end and
        // has no fragment to read (Qt would walk off the block into memory it
        // never wrote, looping or crashing as that memory happens to hold).
        const QTextDocument *document = view.textView()->document();
        QVERIFY(document->lastBlock().text().isEmpty());
        bool red = false;
        bool green = false;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // Only the first fragment's colour is read, taken as the colour of the whole line.
            const QTextBlock::iterator first = block.begin();
            if (first.atEnd())
                continue;
            const QColor color = first.fragment().charFormat().foreground().color();
            // The exact removed line must be in the danger ink and the exact added line in the
            // success ink.
            red = red || (block.text() == QStringLiteral("-    return 1;") && color == ink(&Ink::danger));
            green =
                green || (block.text() == QStringLiteral("+    return 0;") && color == ink(&Ink::success));
        }
        QVERIFY(red && green);
        save(&view, "diff-two-files");
        // Scrolls to the bottom first, so the following check proves that picking another file
        // resets the scroll to the top.
        view.textView()->verticalScrollBar()->setValue(view.textView()->verticalScrollBar()->maximum());
        picker->setCurrentIndex(1);
        QCOMPARE(view.selectedFile(), 1);
        QCOMPARE(view.textView()->verticalScrollBar()->value(), 0);
        QVERIFY(view.textView()->toPlainText().contains(QStringLiteral("+Build with cmake.")));

        // An empty diff still makes one blank section (see TestGithubDiffText), so there is no
        // picker and the empty notice stays hidden.
        GithubDiffView single(GithubDiff{QUuid::createUuid(), QString(), {}});
        QVERIFY(!named<QComboBox>(&single, "diffFilePicker"));
        QVERIFY(named<QLabel>(&single, "githubDiffEmpty")->isHidden());
        // A header with nothing after it gives no sections at all, and that is when the empty
        // notice shows.
        GithubDiffView none(GithubDiff{QUuid::createUuid(), QStringLiteral("diff --git "), {}});
        QVERIFY(!named<QLabel>(&none, "githubDiffEmpty")->isHidden());
        // One character over the limit is enough to show the long-diff notice.
        GithubDiffView longer(
            GithubDiff{QUuid::createUuid(), QString(githubdiff::displayLimit + 1, u'x'), {}});
        QVERIFY(named<QLabel>(&longer, "githubDiffLong"));
    }

    void pullRequestWithChecksAndReviews()
    {
        GithubScript script;
        // Overview calls get the two-file overview. Every other call, including the pull request's
        // details, gets pull 12 with checks and reviews.
        script.answer = [](const GithubScript::Call &call) {
            if (call.action() == u"overview")
                return GithubScript::Answer{GithubScript::json(overviewJson(2, QString()))};
            QJsonObject pull = pullJson(12, "Speed up the build", false);
            pull.insert("body", "Caches the generated headers.");
            // A file: URL is not a web page, so the page must not offer a link button for it.
            pull.insert("url", "file:///etc/passwd");
            pull.insert("additions", 120);
            pull.insert("deletions", 14);
            pull.insert("changedFiles", 6);
            // Three checks: one named by "name", one named by "context" with a lower-case
            // conclusion, and one still running with neither a name nor a conclusion.
            pull.insert("statusCheckRollup",
                        QJsonArray{QJsonObject{{"name", "build"}, {"conclusion", "SUCCESS"}},
                                   QJsonObject{{"context", "lint"}, {"conclusion", "failure"}},
                                   QJsonObject{{"status", "IN_PROGRESS"}}});
            // An approval with an author and body, and a comment with no author and an empty body.
            // The page must cope with both.
            pull.insert("reviews", QJsonArray{QJsonObject{{"author", QJsonObject{{"login", "mona"}}},
                                                          {"state", "APPROVED"},
                                                          {"body", "Nice and small."}},
                                              QJsonObject{{"state", "COMMENTED"}, {"body", ""}}});
            return GithubScript::Answer{GithubScript::json(pull)};
        };
        GithubProjectView view(sheetHost(), "acct", "/w/app", parts(script));
        view.resize(720, 900);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.state().overview(), 30000);
        // Clicking the pull row pushes a GithubPullPage, which loads the details on its own.
        named<QAbstractButton>(&view, "githubPull-12")->click();
        auto *page = qobject_cast<GithubPullPage *>(view.currentPage());
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->state().pull() && page->state().overview() && !page->state().loading(),
                                 30000);
        QCOMPARE(page->state().pull()->number, 12);
        QVERIFY(named<QAbstractButton>(page, "githubSubmitReview")->isEnabled());
        // A link the host gives that is no web page is not offered.
        QVERIFY(!named<QAbstractButton>(page, "githubPullLink"));
        // Check rows are numbered from 0, so "githubCheck-1" is lint. Its result shows the
        // conclusion exactly as sent, lower case kept.
        QCOMPARE(named<QWidget>(page, "githubCheck-1")->findChild<QLabel *>("githubCheckResult")->text(),
                 QStringLiteral("failure"));
        // The running check with no name still gets a row.
        QVERIFY(named<QWidget>(page, "githubCheck-2"));
        named<QAbstractButton>(page, "githubPullBodyToggle")->click();
        QVERIFY(named<QLabel>(page, "githubPullBody")->isVisible());
        save(&view, "pull-request");
        // Going back pops the pull page and leaves only the project page.
        view.back();
        QCOMPARE(view.depth(), 1);
    }

    void writeFormInBothModes()
    {
        GithubScript script;
        script.answer = [](const GithubScript::Call &) {
            // Every request is refused with this message, so submitting can only end in the form's
            // error state.
            return GithubScript::Answer{{}, QStringLiteral("提交已经变了，请重新检查 Diff 后再提交")};
        };
        // The last field is the pull number. std::nullopt puts the form in create mode, with a
        // title field and a base branch.
        const GithubWriteTarget create{GithubPlace{sheetHost(), "acct", "/w/app", std::nullopt},
                                       "octo/app",
                                       "octo",
                                       "0123456789abcdef",
                                       "feature",
                                       "main",
                                       std::nullopt};
        int completions = 0;
        {
            // The completion callback counts how often the form tells its owner to reload.
            GithubWriteView view(create, GithubRequests(script.transport()),
                                 [&completions] { ++completions; }, {});
            view.resize(600, 640);
            view.show();
            auto *submit = named<QAbstractButton>(&view, "githubWriteSubmit");
            // Submit stays disabled until a title is filled in.
            QVERIFY(!submit->isEnabled());
            named<QLineEdit>(&view, "githubWriteTitle")->setText(QStringLiteral("Speed up the build"));
            named<QPlainTextEdit>(&view, "githubWriteBody")
                ->setPlainText(QStringLiteral("Caches generated headers."));
            QVERIFY(submit->isEnabled());
            // An empty base branch disables submit again, even with a title and body.
            named<QLineEdit>(&view, "githubWriteBase")->setText(QString());
            QVERIFY(!submit->isEnabled());
            named<QLineEdit>(&view, "githubWriteBase")->setText(QStringLiteral("main"));
            // Submitting opens a confirmation rather than sending. Its text names the login, the
            // repository and "head → base".
            submit->click();
            QVERIFY(view.confirmation());
            QCOMPARE(view.confirmation()->informativeText(),
                     QStringLiteral("@octo · octo/app\nfeature → main"));
            save(&view, "write-create");
            save(view.confirmation(), "write-create-confirmation");
            // Only confirming sends the request, which the script refuses.
            named<QAbstractButton>(view.confirmation(), "githubConfirmSubmit")->click();
            QTRY_VERIFY_WITH_TIMEOUT(view.form().error(), 30000);
            QVERIFY(named<QLabel>(&view, "githubWriteError")->isVisible());
            // A refused request does not count as a completion.
            QCOMPARE(completions, 0);
            save(&view, "write-create-refused");
            // "刷新 PR 状态" reloads the owner and closes the form.
            named<QAbstractButton>(&view, "githubRefreshState")->click();
            QCOMPARE(completions, 1);
            QVERIFY(!view.isVisible());
        }

        // A review draft from an earlier head waits for the head check.
        GithubWriteTarget review = create;
        // A number switches the target to review mode. This head differs from the head stored in
        // the draft below.
        review.number = 12;
        review.head = QStringLiteral("1111111122222222");
        // The draft is stored under the key derived from the review target. Its head
        // "0000000099999999" does not match review.head, so the form must ask for a head check.
        LocalRecords::save(GithubDraft{"", "Please add a test.", "main", "REQUEST_CHANGES",
                                       "0000000099999999", QUuid::createUuid()},
                           githubwrite::draftGroup, githubwrite::draftKey(review));
        // Both callbacks are empty. This form is only cancelled, never completed.
        GithubWriteView view(review, GithubRequests(script.transport()), {}, {});
        view.resize(600, 640);
        view.show();
        // The review event is restored from the saved draft.
        QCOMPARE(named<QComboBox>(&view, "githubWriteEvent")->currentData().toString(),
                 QStringLiteral("REQUEST_CHANGES"));
        QVERIFY(named<QWidget>(&view, "githubHeadCheck")->isVisible());
        // Submit stays disabled until the user confirms they have checked the new head.
        QVERIFY(!named<QAbstractButton>(&view, "githubWriteSubmit")->isEnabled());
        // Review mode has no title field.
        QVERIFY(!named<QLineEdit>(&view, "githubWriteTitle"));
        save(&view, "write-review-head-check");
        named<QAbstractButton>(&view, "githubHeadChecked")->click();
        QVERIFY(!named<QWidget>(&view, "githubHeadCheck")->isVisible());
        QVERIFY(named<QAbstractButton>(&view, "githubWriteSubmit")->isEnabled());
        named<QAbstractButton>(&view, "githubWriteSubmit")->click();
        QCOMPARE(view.confirmation()->informativeText(),
                 QStringLiteral("@octo · octo/app\nPR #12 · REQUEST_CHANGES"));
        save(view.confirmation(), "write-review-confirmation");
        named<QAbstractButton>(view.confirmation(), "githubConfirmCancel")->click();
        // The only call the script ever saw is the refused create. Cancelling the review
        // confirmation sends nothing.
        QVERIFY(script.calls.size() == 1);
    }

    // The review form's "提交" and "批准" are the same source texts as a
    // list of commits and an approved decision elsewhere; in English they
    // still read as the form's actions.
    void reviewFormSpeaksItsOwnEnglish()
    {
        GithubScript script;
        // An empty answer is enough, because no request is expected to be sent.
        script.answer = [](const GithubScript::Call &) { return GithubScript::Answer{}; };
        const GithubWriteTarget review{GithubPlace{sheetHost(), "acct", "/w/app", std::nullopt},
                                       "octo/app",
                                       "octo",
                                       "0123456789abcdef",
                                       "feature",
                                       "main",
                                       12};
        // This draft's head equals the target's head, so no head check appears and submit is
        // enabled at once.
        LocalRecords::save(
            GithubDraft{"", "Looks good.", "main", "APPROVE", "0123456789abcdef", QUuid::createUuid()},
            githubwrite::draftGroup, githubwrite::draftKey(review));
        Translator::shared().setLanguage(Language::english);
        // The guard restores Chinese even if a failed check returns from this test early.
        const auto restore = qScopeGuard([] { Translator::shared().setLanguage(Language::chinese); });
        // These two source texts translate to other words elsewhere. The checks below prove the
        // form uses its own wording instead.
        QCOMPARE(L("提交"), QStringLiteral("Commits"));
        QCOMPARE(L("批准"), QStringLiteral("Approved"));
        GithubWriteView view(review, GithubRequests(script.transport()), {}, {});
        view.resize(600, 640);
        view.show();
        auto *submit = named<QAbstractButton>(&view, "githubWriteSubmit");
        QCOMPARE(submit->text(), QStringLiteral("Submit"));
        auto *event = named<QComboBox>(&view, "githubWriteEvent");
        QCOMPARE(event->itemText(event->findData(QStringLiteral("APPROVE"))), QStringLiteral("Approve"));
        QVERIFY(submit->isEnabled());
        submit->click();
        QVERIFY(view.confirmation());
        QCOMPARE(named<QAbstractButton>(view.confirmation(), "githubConfirmSubmit")->text(),
                 QStringLiteral("Submit"));
        save(&view, "write-review-english");
        named<QAbstractButton>(view.confirmation(), "githubConfirmCancel")->click();
        // Cancelling the confirmation leaves the script without a single call.
        QVERIFY(script.calls.isEmpty());
    }
};

} // namespace testgithubsheets

QTEST_MAIN(testgithubsheets::TestGithubSheets)
#include "TestGithubSheets.moc"

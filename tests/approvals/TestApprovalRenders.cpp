// Draws the approval views in each appearance to PNG files under the build
// folder's "renders/approvals", so their look can be checked by eye: a
// command with marked parts, a patch, a plan, questions half answered, a
// high-risk card during the hold, a settled card, the approval record and
// the recovery centre.
#include "ApprovalFixtures.h"
#include "ApprovalHostFixture.h"
#include "Await.h"
#include "PictureChecks.h"
#include "ViewFixture.h"
#include "approvals/ApprovalCard.h"
#include "approvals/ApprovalRecordView.h"
#include "approvals/HoldToConfirmButton.h"
#include "approvals/RecoveryCenter.h"
#include "transcript/TranscriptProse.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

namespace testapprovalrenders {

namespace {
// Creates the renders/approvals folder beside the build folder when needed and returns its
// absolute path; mkpath also succeeds when the folder already exists.
QString folder()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/approvals");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// Saves a picture of `widget` for a person to look at; `shown`, if given,
// receives it for the test to check what it shows.
void save(QWidget *widget, const QString &name, QImage *shown = nullptr)
{
    widget->show();
    // This first pass of events shows the widget, so its Markdown passages start parsing.
    QCoreApplication::processEvents();
    // Markdown passages are parsed once shown; the page takes its height
    // again from what they finally draw.
    for (const TranscriptProse *prose : widget->findChildren<TranscriptProse *>())
        QTRY_VERIFY(!prose->showsPlaceholder());
    // Once parsing is done, another pass lets the new sizes reach the layout before adjustSize.
    QCoreApplication::processEvents();
    widget->adjustSize();
    // A layout with height-for-width is given the height it needs at the current width, so wrapped
    // text is not cut off.
    if (QLayout *layout = widget->layout(); layout && layout->hasHeightForWidth())
        widget->resize(widget->width(), layout->totalHeightForWidth(widget->width()));
    const QPixmap picture = widget->grab();
    // A failing QVERIFY here only returns from save, so callers check QTest::currentTestFailed
    // afterwards, as record does.
    QVERIFY(picture.save(folder() + u'/' + name + QStringLiteral(".png")));
    if (shown)
        *shown = picturechecks::logical(picture);
}

// A card on the page background at a desktop column's width.
QWidget *page(ApprovalCard *card)
{
    // The holder is returned without a parent and callers own it through a unique_ptr; the layout
    // makes the card its child, so freeing the holder frees the card.
    auto *holder = new QWidget;
    holder->setAutoFillBackground(true);
    QPalette palette = holder->palette();
    // The background takes the page ink from the shared Look, so it follows the theme set on the
    // fixture.
    palette.setColor(QPalette::Window, Look::shared().color(&Ink::page));
    holder->setPalette(palette);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(card);
    // A fixed width of 640 with 20-pixel margins leaves the card 600 pixels.
    holder->setFixedWidth(640);
    holder->adjustSize();
    return holder;
}

// Accepts any reply and does nothing, since these tests only draw.
ApprovalCard::Respond ignore()
{
    return [](ApprovalReply) -> QCoro::Task<> { co_return; };
}

// A single choice with a preview on its first option, a multi-select, and a question with no
// options that takes free text.
const QJsonArray questions{
    QJsonObject{
        {"question", "Which build system should the example use?"},
        {"header", "Build"},
        {"multiSelect", false},
        {"options", QJsonArray{QJsonObject{{"label", "CMake"},
                                           {"description", "Widely used, with presets"},
                                           {"preview", "```cmake\nadd_executable(demo main.cpp)\n```"}},
                               QJsonObject{{"label", "Meson"}, {"description", "Fast and terse"}}}}},
    QJsonObject{{"question", "Which platforms matter?"},
                {"multiSelect", true},
                {"options", QJsonArray{QJsonObject{{"label", "Linux"}, {"description", "Debian and Fedora"}},
                                       QJsonObject{{"label", "Windows"}, {"description", "MSVC 2022"}}}}},
    QJsonObject{
        {"question", "What should the program print?"}, {"multiSelect", false}, {"options", QJsonArray()}}};
} // namespace

class TestApprovalRenders : public QObject
{
    Q_OBJECT

private slots:
    // Each render test runs once light and once dark; record and recoveryCentre reuse these rows.
    void cards_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void cards()
    {
        QFETCH(bool, dark);
        ViewFixture fixture;
        fixture.theme.setDark(dark);
        const QString look = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        // requestedAt is always 125 seconds before the fixture clock, so the age shown is the same
        // on every run.
        const QString asked = fixture.clock.now().addSecs(-125).toString(Qt::ISODate);

        auto *command = new ApprovalCard(
            approvalFrom(
                {{"command", "git push --force origin main && rm -rf build/"},
                 {"highlights", QJsonArray{"--force", "rm -rf"}},
                 {"warnings", QJsonArray{"forcePush", "recursiveDelete"}},
                 {"reason", "Clean the build and publish the fix."},
                 {"risk", "medium"},
                 {"requestedAt", asked},
                 {"scopes", QJsonArray{QJsonObject{{"id", "b"}, {"kind", "tool"}, {"label", "Bash"}}}}}),
            true, QString(), QStringLiteral("Claude"), ignore());
        std::unique_ptr<QWidget> one(page(command));
        save(one.get(), "command" + look);

        auto *patch = new ApprovalCard(
            approvalFrom(
                {{"tool", "Edit"},
                 {"path", "/srv/app/src/greeting.cpp"},
                 {"requestedAt", asked},
                 {"edits", QJsonArray{QJsonObject{{"old", "std::cout << \"hello\";\nreturn 1;"},
                                                  {"new", "std::cout << \"hello, world\\n\";\nreturn 0;"}}}},
                 {"scopes",
                  QJsonArray{QJsonObject{{"id", "m"}, {"kind", "mode"}, {"label", "acceptEdits"}}}}}),
            false, QString(), std::nullopt, ignore());
        std::unique_ptr<QWidget> two(page(patch));
        save(two.get(), "patch" + look);

        auto *plan = new ApprovalCard(
            approvalFrom(
                {{"tool", "ExitPlanMode"},
                 {"risk", "low"},
                 {"plan", "## Plan\n\n1. Read the failing test.\n2. Fix the parser's end of input.\n3. Run "
                          "the whole suite.\n\n- Touches `src/parser.cpp` only."}}),
            false, QString(), QStringLiteral("Codex"), ignore());
        std::unique_ptr<QWidget> three(page(plan));
        save(three.get(), "plan" + look);

        auto *asking = new ApprovalCard(approvalFrom({{"tool", "AskUserQuestion"}, {"questions", questions}}),
                                        true, QString(), QStringLiteral("Claude"), ignore());
        std::unique_ptr<QWidget> four(page(asking));
        // Answers the first question, opens its first option's preview and picks the first
        // platform, leaving the free-text question unanswered.
        QTest::mouseClick(asking->findChild<QAbstractButton *>("question-option-0-0"), Qt::LeftButton);
        asking->findChild<QAbstractButton *>("question-preview-0-0")->click();
        QTest::mouseClick(asking->findChild<QAbstractButton *>("question-option-1-0"), Qt::LeftButton);
        four->adjustSize();
        save(four.get(), "questions-half-answered" + look);

        auto *high = new ApprovalCard(approvalFrom({{"command", "sudo rm -rf /var/lib/app"},
                                                    {"highlights", QJsonArray{"sudo", "rm -rf"}},
                                                    {"warnings", QJsonArray{"privileged", "recursiveDelete"}},
                                                    {"risk", "high"},
                                                    {"requestedAt", asked}}),
                                      true, QString(), std::nullopt, ignore());
        std::unique_ptr<QWidget> five(page(high));
        five->show();
        auto *hold = high->findChild<HoldToConfirmButton *>("allowApproval");
        // Motion is turned on so the hold's sweep animates; the picture is taken once progress
        // passes 0.3.
        fixture.look.setReduceMotion(false);
        QTest::mousePress(hold, Qt::LeftButton);
        QTRY_VERIFY(hold->progress() > 0.3); // the sweep runs on its animation
        save(five.get(), "high-risk-holding" + look);
        // Releasing cancels the hold, so the action never runs.
        QTest::mouseRelease(hold, Qt::LeftButton);

        auto *settled = new ApprovalCard(
            approvalFrom({{"status", "allowed"},
                          {"tool", "AskUserQuestion"},
                          {"questions", QJsonArray{questions.at(0), questions.at(2)}},
                          {"answers", QJsonObject{{"Which build system should the example use?", "CMake"},
                                                  {"What should the program print?", "Hello, world"}}}}),
            false, QString(), std::nullopt, ignore());
        std::unique_ptr<QWidget> six(page(settled));
        save(six.get(), "settled" + look);
        auto *denied = new ApprovalCard(
            approvalFrom(
                {{"status", "denied"}, {"command", "make deploy"}, {"denyReason", "Not on a Friday."}}),
            false, QString(), std::nullopt, ignore());
        std::unique_ptr<QWidget> seven(page(denied));
        save(seven.get(), "settled-denied" + look);
    }

    void record_data() { cards_data(); }
    void record()
    {
        QFETCH(bool, dark);
        ViewFixture fixture;
        fixture.theme.setDark(dark);
        ApprovalRecordView view(Pairing{}, nullptr);
        approvalrecord::State state;
        approvalrecord::Page page;
        // With more set, the view offers the way to earlier entries that the checks below look
        // for.
        page.continuous = false;
        page.more = true;
        // Each entry gets its seq and a time whose minute is the seq's last digit, so seq 9 gives
        // minute 09.
        const auto entry = [](qint64 seq, const QJsonObject &json) {
            QJsonObject full = json;
            full.insert("seq", seq);
            full.insert("at", "2026-12-14T02:0" + QString::number(seq % 10) + ":00Z");
            return approvalrecord::Entry::fromJson(JsonReader(full));
        };
        // Listed newest first by seq: a verified allow, an allow refused on auth, an answer, a
        // device key event, a low-risk approval and an event kind the view has no special case
        // for.
        page.entries = {
            entry(9, {{"event", "approval"},
                      {"decision", "allow"},
                      {"risk", "high"},
                      {"surface", "app"},
                      {"content", "git push --force origin main"},
                      {"device", QJsonObject{{"id", "d"}, {"name", "Work laptop"}}},
                      {"auth", QJsonObject{{"kind", "enclave_signature"}, {"verified", true}}}}),
            entry(8, {{"event", "approval"},
                      {"decision", "allow"},
                      {"risk", "high"},
                      {"result", "refused_auth"},
                      {"surface", "app"},
                      {"content", "sudo rm -rf /var/lib/app"}}),
            entry(
                7,
                {{"event", "answer"}, {"risk", "medium"}, {"surface", "notification"}, {"content", "CMake"}}),
            entry(6, {{"event", "device_key"}}),
            entry(5, {{"event", "approval"}, {"risk", "low"}, {"surface", "mac"}, {"content", "ls -la"}}),
            entry(4, {{"event", "custom_event"}})};
        state.page = page;
        view.showState(state);
        QImage picture;
        save(&view, QStringLiteral("record") + (dark ? "-dark" : "-light"), &picture);
        // save's failures do not stop this function, so the test stops here before checking a
        // picture that may not have been taken.
        QVERIFY(!QTest::currentTestFailed());

        // On the paper: the buttons, every entry whole and in the order of
        // the record (newest first), what was approved in the text ink, and
        // the way to earlier entries below them.
        using namespace picturechecks;
        const Look &ink = fixture.look;
        PICTURE_CHECK(size(picture, view.size()));
        // The bottom-centre pixel must be paper ink, so the view's background reaches its lower
        // edge.
        PICTURE_CHECK(colourAt(picture, QPoint(view.width() / 2, view.height() - 2), ink.color(&Ink::paper)));
        PICTURE_CHECK(shownInside(view, shownChild(view, "approvalRecordDone"), "the done button"));
        PICTURE_CHECK(shownInside(view, shownChild(view, "approvalRecordHighOnly"), "the high-risk switch"));
        int top = -1;
        // Each entry must be shown, drawn in text ink and placed below the one before, so seq 9
        // down to 4 runs top to bottom.
        for (const int seq : {9, 8, 7, 6, 5, 4}) {
            const QString what = QStringLiteral("entry %1").arg(seq);
            auto *entry = shownChild(view, QStringLiteral("approvalRecordEntry-%1").arg(seq));
            PICTURE_CHECK(shownInside(view, entry, what));
            PICTURE_CHECK(inkOf(picture, view, entry, ink.color(&Ink::text), what));
            QVERIFY(placeIn(view, *entry).top() > top);
            top = placeIn(view, *entry).top();
        }
        auto *earlier = shownChild(view, "approvalRecordEarlier");
        PICTURE_CHECK(shownInside(view, earlier, "the way to earlier entries"));
        // The way to earlier entries must sit below the last entry.
        QVERIFY(placeIn(view, *earlier).top() > top);
    }

    void recoveryCentre_data() { cards_data(); }
    void recoveryCentre()
    {
        QFETCH(bool, dark);
        ViewFixture fixture;
        fixture.theme.setDark(dark);
        PresenceScope presence;
        StandInHost host;
        // The edit demo raises an approval, so the centre has exactly one job to list.
        const QString job = startDemo(host, "[[demo:edit]]").value("id").toString();
        QVERIFY(!waitForApproval(host, job).isEmpty());
        SavedHost saved;
        saved.pairing = host.pairing();
        saved.alias = "Test host";
        Workspace workspace;
        RecoveryCenter::Operations operations;
        operations.workspace = &workspace;
        RecoveryCenter centre(workspace.sessionLists(), operations, saved);
        centre.resize(640, 650);
        // Awaiting refresh fills the job list before the picture is taken.
        await(centre.refresh());
        QCOMPARE(centre.jobs().size(), 1);
        save(&centre, QStringLiteral("recovery") + (dark ? "-dark" : "-light"));
        centre.hide();
    }
};

} // namespace testapprovalrenders

QTEST_MAIN(testapprovalrenders::TestApprovalRenders)
#include "TestApprovalRenders.moc"

/*
 * Qt Test cases for RoundActivityRowView, which lays a round's steps out as collapsible work
 * blocks separated by update prose. Each case builds steps with small helpers for Read and Bash
 * calls and constructs a view against an ActivityOpenState. It then drives the view with mouse and
 * key events and finds children by object name. The open state is shared: clicks write into it,
 * and a second view built on the same state reads it back. A fresh KitFixture per case sets the
 * language and records feedback kinds; render switches to English and writes PNGs next to the
 * build directory.
 */
#include "../rounds/ConversationFixtures.h"
#include "../ui-kit/KitFixture.h"
#include "rounds/core/ActivityOpenState.h"
#include "rounds/core/ActivityWork.h"
#include "rounds/core/ChatTimelineRow.h"
#include "timeline/RoundActivityRowView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace testroundactivity {

using fixtures::call;

namespace {
using Step = ReadingRound::Step;

// Builds a completed Read call whose file and preview are both the given path, with fixed source
// text as its result, so a summary can show the path's last segment.
TranscriptTool read(const QString &id, const QString &file)
{
    TranscriptTool tool = call(id, u"Read"_qs);
    tool.file = file;
    tool.preview = file;
    tool.result = u"1 #include <stdio.h>\n2 int main(void)"_qs;
    tool.state = u"completed"_qs;
    return tool;
}

// Builds a Bash call with the command line as its preview; the result is optional so a running
// call can pass std::nullopt, and the state defaults to completed.
TranscriptTool command(const QString &id, const QString &line, std::optional<QString> result,
                       const QString &state = u"completed"_qs)
{
    TranscriptTool tool = call(id, u"Bash"_qs);
    tool.preview = line;
    tool.result = std::move(result);
    tool.state = state;
    return tool;
}

// Yields count Read steps with distinct ids and paths (r0 with src/file0.cpp, r1 with
// src/file1.cpp, …); entryLimit opens them all through the first summary.
QList<Step> manySteps(int count)
{
    QList<Step> steps;
    for (int i = 0; i < count; ++i)
        steps << Step::tool(read(u"r%1"_qs.arg(i), u"src/file%1.cpp"_qs.arg(i)));
    return steps;
}

// The direct children of the block that are segments, in layout order.
QStringList segmentNames(RoundActivityRowView &view)
{
    QStringList names;
    QLayout *layout = view.layout();
    // Every layout item is expected to hold a widget, since widget() is used without a check.
    for (int i = 0; i < layout->count(); ++i)
        names << layout->itemAt(i)->widget()->objectName();
    return names;
}

// isVisibleTo(root) judges visibility relative to root, so a step under a hidden container counts
// as hidden even if it exists as a child.
QList<QAbstractButton *> visibleSteps(QWidget *root)
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>(u"activityStep"_qs))
        if (button->isVisibleTo(root))
            out << button;
    return out;
}

// Returns the index-th summary button in findChildren order, or null when there are fewer; in
// segmentsInOrder, index 0 and 1 are the first and second work.
QAbstractButton *summary(QWidget *root, int index = 0)
{
    const auto all = root->findChildren<QAbstractButton *>(u"activitySummary"_qs);
    return index < all.size() ? all.at(index) : nullptr;
}

// Returns the first descendant with this name that is visible relative to root, or null; this lets
// a test tell an opened container from one that exists but is hidden.
QWidget *visibleChild(QWidget *root, const QString &name)
{
    for (QWidget *w : root->findChildren<QWidget *>(name))
        if (w->isVisibleTo(root))
            return w;
    return nullptr;
}
} // namespace

// Each private slot is a test case; init and cleanup run around every one, so cases share no
// fixture state.
class TestRoundActivity final : public QObject
{
    Q_OBJECT
    std::unique_ptr<KitFixture> m_kit;

private slots:
    // With Chinese as the language, every expected name below is a Chinese string, and a new
    // fixture per case starts the feedback log fresh.
    void init() { m_kit = std::make_unique<KitFixture>(Language::chinese); }
    void cleanup() { m_kit.reset(); }

    // Steps [thinking, tool, update, tool] give a work, the update's prose
    // and a second work, 12 apart.
    void segmentsInOrder()
    {
        ActivityOpenState open;
        const QList<Step> steps = {Step::thinking(u"a1"_qs, u"Look at the build first"_qs),
                                   Step::tool(read(u"t1"_qs, u"/src/main.c"_qs)),
                                   Step::update(fixtures::turn(u"a2"_qs, u"assistant"_qs, u"Found it."_qs)),
                                   Step::tool(command(u"t2"_qs, u"make test"_qs, u"ok"_qs))};
        // The thinking step and the Read call fall into the first work, the update splits them
        // off, and the Bash call starts a second work, as the segment names show.
        RoundActivityRowView view(steps, open);
        QCOMPARE(segmentNames(view),
                 (QStringList{u"activityWork"_qs, u"activityUpdate"_qs, u"activityWork"_qs}));
        QCOMPARE(view.layout()->spacing(), 12);
        QCOMPARE(view.objectName(), u"roundActivity"_qs);
        // Each summary name comes from the work's call: 读取 plus the last path segment for the Read
        // (/src/main.c gives main.c), 运行 plus the command line for Bash; the thinking step does
        // not change the first name.
        QCOMPARE(summary(&view, 0)->accessibleName(), u"读取 main.c"_qs);
        QCOMPARE(summary(&view, 1)->accessibleName(), u"运行 make test"_qs);
        // A positive height for width shows that the view takes part in height-for-width layout.
        QVERIFY(view.heightForWidth(600) > 0);
    }

    // The summary opens and closes by click and by keyboard, says whether
    // it is open, and plays the action feedback; steps and the show-all
    // button play none.
    void summaryOpensByClickAndKeyboard()
    {
        ActivityOpenState open;
        const QList<Step> steps = {Step::tool(read(u"t1"_qs, u"/src/main.c"_qs)),
                                   Step::tool(command(u"t2"_qs, u"make"_qs, u"ok"_qs))};
        RoundActivityRowView view(steps, open);
        view.resize(600, 2400); // room for every opened row
        view.show();
        QAbstractButton *header = summary(&view);
        // A new view starts collapsed, with no visible step list.
        QCOMPARE(header->accessibleDescription(), u"已收起"_qs);
        QVERIFY(!visibleChild(&view, u"activitySteps"_qs));

        QTest::mouseClick(header, Qt::LeftButton);
        // The work id is computed separately from the same steps, so it must come out the same for
        // the open state to match.
        const QString workID = ActivityWork::make(steps)->id;
        QVERIFY(open.isOpen(workID));
        QCOMPARE(header->accessibleDescription(), u"已展开"_qs);
        QVERIFY(visibleChild(&view, u"activitySteps"_qs));
        QCOMPARE(visibleSteps(&view).size(), 2);
        // The header click recorded exactly one feedback, of the action kind.
        QCOMPARE(m_kit->hapticKinds(), QList<HapticKind>{HapticKind::action});

        // Clicking a step row records no feedback, so the count stays at one.
        QTest::mouseClick(visibleSteps(&view).at(0), Qt::LeftButton);
        QCOMPARE(m_kit->hapticKinds().size(), 1);

        header->setFocus();
        // Space closes and Return reopens; each counts as one more feedback, giving three in
        // total.
        QTest::keyClick(header, Qt::Key_Space);
        QVERIFY(!open.isOpen(workID));
        QVERIFY(!visibleChild(&view, u"activitySteps"_qs));
        QTest::keyClick(header, Qt::Key_Return);
        QVERIFY(open.isOpen(workID));
        QCOMPARE(m_kit->hapticKinds().size(), 3);
    }

    // Beyond 30 entries only the first 30 show with a button for the rest;
    // once all show, they stay so after closing and reopening.
    void entryLimit_data()
    {
        // shownFirst is the number of rows visible right after opening; an empty button text means
        // no show-all button is expected.
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("shownFirst");
        QTest::addColumn<QString>("button");
        QTest::newRow("30: all, no button") << 30 << 30 << QString();
        // With 31 entries, 30 show and the button counts the 1 that remains; with 45, it counts
        // 15.
        QTest::newRow("31: one hidden") << 31 << 30 << u"还有 1 步"_qs;
        QTest::newRow("45: fifteen hidden") << 45 << 30 << u"还有 15 步"_qs;
    }
    void entryLimit()
    {
        QFETCH(int, entries);
        QFETCH(int, shownFirst);
        QFETCH(QString, button);
        ActivityOpenState open;
        RoundActivityRowView view(manySteps(entries), open);
        view.resize(600, 2400); // room for every opened row
        view.show();
        QTest::mouseClick(summary(&view), Qt::LeftButton);
        QCOMPARE(visibleSteps(&view).size(), shownFirst);
        auto *more = view.findChild<QAbstractButton *>(u"showAllSteps"_qs);
        if (button.isEmpty()) {
            QVERIFY(!more);
            return;
        }
        QVERIFY(more);
        QCOMPARE(more->text(), button);
        // After show-all, every entry is visible and the button is removed, not just hidden.
        QTest::mouseClick(more, Qt::LeftButton);
        QCOMPARE(visibleSteps(&view).size(), entries);
        QVERIFY(!view.findChild<QAbstractButton *>(u"showAllSteps"_qs));
        // Closing and reopening must not bring the limit back.
        QTest::mouseClick(summary(&view), Qt::LeftButton);
        QTest::mouseClick(summary(&view), Qt::LeftButton);
        QCOMPARE(visibleSteps(&view).size(), entries);
        QVERIFY(!view.findChild<QAbstractButton *>(u"showAllSteps"_qs));
        QCOMPARE(m_kit->hapticKinds().size(), 3); // the three header clicks only
    }

    void failedMark_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QString>("name");
        // With no failures, the name is the command count alone; two failed calls add ", 2 步失败"
        // and show the failure mark.
        QTest::newRow("none") << 0 << u"运行 2 条命令"_qs;
        QTest::newRow("two") << 2 << u"运行 2 条命令, 2 步失败"_qs;
    }
    void failedMark()
    {
        QFETCH(int, failures);
        QFETCH(QString, name);
        ActivityOpenState open;
        // Both calls share one state, so the failure count is either 0 or 2.
        const QString state = failures > 0 ? u"failed"_qs : u"completed"_qs;
        RoundActivityRowView view({Step::tool(command(u"c1"_qs, u"make"_qs, u"x"_qs, state)),
                                   Step::tool(command(u"c2"_qs, u"make test"_qs, u"y"_qs, state))},
                                  open);
        view.resize(600, 2400); // room for every opened row
        view.show();
        QAbstractButton *header = summary(&view);
        QCOMPARE(header->accessibleName(), name);
        QWidget *mark = header->findChild<QWidget *>(u"activityFailedMark"_qs);
        QCOMPARE(mark->isVisibleTo(&view), failures > 0);
        if (failures > 0)
            QCOMPARE(mark->accessibleName(), u"2 步失败"_qs);
    }

    // Steps: a short thought cannot open and ignores clicks; a long one
    // can; a call opens to its output, "等待中…" while there is no result,
    // and a failed call says so twice; a bookkeeping call is quiet but opens.
    void stepRows()
    {
        ActivityOpenState open;
        // A running call with no result, used to check the waiting text.
        TranscriptTool running = command(u"c1"_qs, u"make test"_qs, std::nullopt, u"running"_qs);
        TranscriptTool failed = command(u"c2"_qs, u"make lint"_qs, u"error: 3 issues"_qs, u"failed"_qs);
        TranscriptTool plan = call(u"p1"_qs, u"TodoWrite"_qs);
        plan.todos = QList<TranscriptTool::Todo>{};
        const QList<Step> steps = {Step::thinking(u"k1"_qs, u"Short idea"_qs),
                                   Step::thinking(u"k2"_qs, u"**Plan**\nread the file\nthen fix it"_qs),
                                   Step::tool(running), Step::tool(failed), Step::tool(plan)};
        RoundActivityRowView view(steps, open);
        view.resize(600, 2400); // room for every opened row
        view.show();
        QTest::mouseClick(summary(&view), Qt::LeftButton);
        const QList<QAbstractButton *> rows = visibleSteps(&view);
        // All five steps show, since five is under the 30-entry limit.
        QCOMPARE(rows.size(), 5);

        QAbstractButton *shortThought = rows.at(0);
        // The short thought ignores mouse events, takes no focus and has no open or closed
        // description.
        QVERIFY(shortThought->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(shortThought->accessibleDescription(), QString());
        QCOMPARE(shortThought->focusPolicy(), Qt::NoFocus);

        QAbstractButton *longThought = rows.at(1);
        // The long thought's bold first line becomes its name and the remaining lines its detail:
        // "**Plan**\nread the file\nthen fix it" gives "Plan" and "read the file\nthen fix it".
        QCOMPARE(longThought->accessibleName(), u"Plan"_qs);
        QCOMPARE(longThought->accessibleDescription(), u"已收起"_qs);
        QTest::mouseClick(longThought, Qt::LeftButton);
        QCOMPARE(longThought->accessibleDescription(), u"已展开"_qs);
        auto *detail = view.findChild<QLabel *>(u"activityThoughtDetail"_qs);
        QVERIFY(detail && detail->isVisibleTo(&view));
        QCOMPARE(detail->text(), u"read the file\nthen fix it"_qs);
        QVERIFY(detail->textInteractionFlags() & Qt::TextSelectableByMouse);

        // Opening the running call creates one output label holding the command line and the
        // waiting text in place of a result.
        QTest::mouseClick(rows.at(2), Qt::LeftButton);
        auto outputs = view.findChildren<QLabel *>(u"activityStepOutput"_qs);
        QCOMPARE(outputs.size(), 1);
        QCOMPARE(outputs.at(0)->text(), u"make test\n等待中…"_qs);
        QVERIFY(!visibleChild(&view, u"activityStepFailed"_qs));

        // Only the failed row shows a failure mark; the running row keeps its mark hidden.
        QWidget *failedMark = rows.at(3)->findChild<QWidget *>(u"activityStepFailedMark"_qs);
        QVERIFY(failedMark->isVisibleTo(&view));
        QVERIFY(!rows.at(2)->findChild<QWidget *>(u"activityStepFailedMark"_qs)->isVisibleTo(&view));
        // Return on the focused failed row opens it and adds a failure text, the second place the
        // failure shows.
        rows.at(3)->setFocus();
        QTest::keyClick(rows.at(3), Qt::Key_Return);
        auto *failedText = qobject_cast<QLabel *>(visibleChild(&view, u"activityStepFailed"_qs));
        QVERIFY(failedText);
        QCOMPARE(failedText->text(), u"执行失败"_qs);

        QAbstractButton *bookkeeping = rows.at(4);
        // The bookkeeping row carries the quiet property, while an ordinary call's row does not.
        QCOMPARE(bookkeeping->property("quiet").toBool(), true);
        QCOMPARE(rows.at(2)->property("quiet").toBool(), false);
        QTest::mouseClick(bookkeeping, Qt::LeftButton);
        QCOMPARE(bookkeeping->accessibleDescription(), u"已展开"_qs);
        // Step clicks and key presses add no feedback; only the first header click counts.
        QCOMPARE(m_kit->hapticKinds().size(), 1);
    }

    // The file of a call opens through the reading actions with its full path.
    void fileButtonOpensThePath()
    {
        ActivityOpenState open;
        QStringList opened;
        ReaderActions actions;
        actions.open = [&opened](const QString &link) { opened << link; };
        // The reading actions collect every link the view asks to open.
        RoundActivityRowView view({Step::tool(read(u"t1"_qs, u"/work/src/main.c"_qs))}, open, actions);
        view.resize(600, 2400); // room for every opened row
        view.show();
        QTest::mouseClick(summary(&view), Qt::LeftButton);
        QTest::mouseClick(visibleSteps(&view).at(0), Qt::LeftButton);
        auto *file = view.findChild<QAbstractButton *>(u"activityStepFile"_qs);
        QVERIFY(file);
        // The button shows only the file name but passes the full path to open.
        QCOMPARE(file->text(), u"main.c"_qs);
        QTest::mouseClick(file, Qt::LeftButton);
        QCOMPARE(opened, QStringList{u"/work/src/main.c"_qs});
    }

    // A round that grows keeps its widgets and what is open; another view of
    // the same screen shares the open state.
    void growingRoundStaysOpen()
    {
        ActivityOpenState open;
        QList<Step> steps = {Step::tool(read(u"t1"_qs, u"/src/a.c"_qs))};
        ChatTimelineRow row;
        row.id = u"activity-r1"_qs;
        row.kind = ChatTimelineRow::Kind::roundActivity;
        row.payload = ChatTimelineRow::RoundActivity{steps};
        // This view is built from a timeline row rather than a step list, so update can later be
        // fed the same row.
        RoundActivityRowView view(row, open);
        view.resize(600, 2400); // room for every opened row
        view.show();
        QTest::mouseClick(summary(&view), Qt::LeftButton);
        // QPointer becomes null if its widget is deleted, so the checks after update show that
        // widgets were reused rather than rebuilt.
        QPointer<QWidget> work = view.findChild<QWidget *>(u"activityWork"_qs);
        QPointer<QAbstractButton> firstStep = visibleSteps(&view).at(0);

        steps << Step::tool(read(u"t2"_qs, u"/src/b.c"_qs));
        row.payload = ChatTimelineRow::RoundActivity{steps};
        // update accepts a round-activity row and returns true.
        QVERIFY(view.update(row));
        QCOMPARE(view.findChild<QWidget *>(u"activityWork"_qs), work.data());
        QVERIFY(firstStep);
        QCOMPARE(visibleSteps(&view).size(), 2);
        // With two Read calls, the summary becomes a file count, 读了 2 个文件, and stays expanded.
        QCOMPARE(summary(&view)->accessibleName(), u"读了 2 个文件"_qs);
        QCOMPARE(summary(&view)->accessibleDescription(), u"已展开"_qs);

        // A second view on the same open state starts expanded without any click.
        RoundActivityRowView again(steps, open);
        QCOMPARE(summary(&again)->accessibleDescription(), u"已展开"_qs);

        ChatTimelineRow other;
        other.kind = ChatTimelineRow::Kind::tailStatus;
        // update refuses a row of another kind.
        QVERIFY(!view.update(other));
    }

    // Steps that open on screen fade in and are drawn plainly afterwards;
    // with reduced motion they simply appear.
    void openingFadesUnlessReducedMotion()
    {
        ActivityOpenState open;
        RoundActivityRowView view({Step::tool(read(u"t1"_qs, u"/src/a.c"_qs))}, open);
        view.resize(600, 600);
        view.show();
        // Reduced motion is set before opening, so the step list appears with no graphics effect.
        m_kit->look.setReduceMotion(true);
        QTest::mouseClick(summary(&view), Qt::LeftButton);
        QWidget *steps = visibleChild(&view, u"activitySteps"_qs);
        QVERIFY(steps);
        QVERIFY(!steps->graphicsEffect());
        // The list is closed again before motion is turned back on, so the next click is a fresh
        // opening.
        QTest::mouseClick(summary(&view), Qt::LeftButton);

        m_kit->look.setReduceMotion(false);
        QTest::mouseClick(summary(&view), Qt::LeftButton);
        steps = visibleChild(&view, u"activitySteps"_qs);
        QVERIFY(steps);
        // The effect is present right after opening, and QTRY_VERIFY waits until it is removed
        // once the fade ends.
        QVERIFY(steps->graphicsEffect());
        QTRY_VERIFY(!steps->graphicsEffect());
    }

    void render_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void render()
    {
        QFETCH(bool, dark);
        m_kit->env.localization().setLanguage(Language::english);
        m_kit->theme.setDark(dark);
        // The renders folder sits beside the build directory; mkpath creates it if it is missing.
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/timeline");
        QDir().mkpath(folder);
        ActivityOpenState open;
        TranscriptTool edit = call(u"e1"_qs, u"Edit"_qs);
        edit.file = u"/work/src/parser.cpp"_qs;
        edit.preview = u"parser.cpp: handle empty input"_qs;
        edit.result = u"Applied 1 change"_qs;
        edit.state = u"completed"_qs;
        TranscriptTool failing = command(u"c1"_qs, u"ctest --output-on-failure"_qs,
                                         u"1/12 Test #3: parser ......***Failed"_qs, u"failed"_qs);
        TranscriptTool plan = call(u"p1"_qs, u"TodoWrite"_qs);
        plan.todos = QList<TranscriptTool::Todo>{};
        QList<Step> steps = {
            Step::thinking(u"k1"_qs, u"## Reading the parser\nThe crash comes from an empty buffer."_qs),
            Step::tool(read(u"r1"_qs, u"/work/src/parser.cpp"_qs)),
            Step::tool(read(u"r2"_qs, u"/work/src/lexer.cpp"_qs)),
            Step::tool(edit),
            Step::tool(failing),
            Step::tool(plan),
            Step::update(
                fixtures::turn(u"a9"_qs, u"assistant"_qs,
                               u"The parser now accepts an **empty** input; one test still fails."_qs)),
            Step::tool(command(u"c2"_qs, u"ctest"_qs, u"100% tests passed"_qs))};
        RoundActivityRowView view(steps, open);
        // The six steps before the update form the first work, so its id and step keys are
        // computed from that slice; the view built from all eight steps then finds the work and
        // its first and fifth entries open.
        const ActivityWork work = *ActivityWork::make(steps.mid(0, 6));
        open.setOpen(work.id, true);
        open.setOpen(ActivityRows::stepKey(work, work.entries.at(0)), true);
        open.setOpen(ActivityRows::stepKey(work, work.entries.at(4)), true);

        // A page painted in the paper colour, with margins, gives the render its surroundings.
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, m_kit->look.color(&Ink::paper));
        page.setPalette(palette);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->addWidget(&view);
        // Sizing to a small height and then to heightForWidth(640) gives the layout a width to
        // measure against.
        page.resize(640, 10);
        page.resize(640, page.heightForWidth(640));
        page.show();
        QCoreApplication::processEvents();
        // The prose measures itself once it has laid out its text.
        page.resize(640, page.heightForWidth(640));
        QCoreApplication::processEvents();
        const bool saved = page.grab().save(
            folder + QStringLiteral("/activity-expanded-%1.png").arg(dark ? "dark" : "light"));
        // The view is declared before page, so page is destroyed first; detaching the view keeps
        // page from deleting a stack object that is destroyed again later.
        layout->removeWidget(&view);
        view.setParent(nullptr);
        // The save is checked only after detaching, so a failed check cannot return early while
        // the view is still a child of page.
        QVERIFY(saved);
    }
};

} // namespace testroundactivity

// QTEST_MAIN creates the application and runs each slot; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(testroundactivity::TestRoundActivity)
#include "TestRoundActivity.moc"

/*
 * Tests TaskChecklistWindow, which picks the slice of a task plan shown in a checklist and builds
 * its titles, active-form line and blocker line. Collapsed, at most six tasks are shown, the
 * window starting one task before the first task in progress and staying clear of the end;
 * expanding shows them all. A fresh Chinese environment per test makes the strings Chinese.
 */
#include "TestEnvironment.h"
#include "rounds/core/TaskChecklistWindow.h"

#include <QTest>

namespace testchecklistwindow {

namespace {
// A plan of `count` pending tasks with ids "0", "1", ...; `active` in progress.
TaskPlan plan(int count, int active = -1)
{
    TaskPlan p;
    // Item ids are the indexes as text, so blockedBy can name tasks by index.
    for (int i = 0; i < count; ++i)
        p.items.append({QString::number(i),
                        u"task %1"_qs.arg(i),
                        i == active ? u"in_progress"_qs : u"pending"_qs,
                        std::nullopt,
                        std::nullopt,
                        {}});
    return p;
}
} // namespace

class TestChecklistWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }
    void window_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("expanded");
        // Index of the first task shown; shown is how many follow.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("button");
        QTest::newRow("six tasks, all, no button") << 6 << 3 << false << 0 << 6 << false;
        QTest::newRow("seven tasks, six and a button") << 7 << -1 << false << 0 << 6 << true;
        // Task 5 is active, so the window starts at 4 and shows 4 to 9.
        QTest::newRow("active in the middle starts one before") << 10 << 5 << false << 4 << 6 << true;
        QTest::newRow("active second starts at the first") << 10 << 1 << false << 0 << 6 << true;
        // One before the active task would be 8, but six must fit before the end, so the start is
        // 10 - 6 = 4.
        QTest::newRow("active last keeps six before the end") << 10 << 9 << false << 4 << 6 << true;
        QTest::newRow("active first starts at the first") << 10 << 0 << false << 0 << 6 << true;
        QTest::newRow("none active starts at the first") << 10 << -1 << false << 0 << 6 << true;
        // Expanded starts at 0 and shows all 10, and the button stays so the list can be
        // collapsed.
        QTest::newRow("expanded shows all") << 10 << 5 << true << 0 << 10 << true;
        // An empty plan gives an empty window and no button.
        QTest::newRow("empty plan") << 0 << -1 << false << 0 << 0 << false;
    }
    void window()
    {
        QFETCH(int, count);
        QFETCH(int, active);
        QFETCH(bool, expanded);
        QFETCH(int, first);
        QFETCH(int, shown);
        QFETCH(bool, button);
        const TaskPlan p = plan(count, active);
        QCOMPARE(TaskChecklistWindow::visible(p, expanded), (TaskChecklistWindow::Range{first, shown}));
        QCOMPARE(TaskChecklistWindow::showsExpandButton(p), button);
    }

    void theFirstTaskInProgressPlacesTheWindow()
    {
        TaskPlan p = plan(12, 8);
        p.items[2].status = u"in_progress"_qs;
        // Tasks 2 and 8 are both in progress; the first, task 2, sets the start at 1.
        QCOMPARE(TaskChecklistWindow::visible(p, false).first, 1);
    }

    void expandTitleNamesTheCount()
    {
        QCOMPARE(TaskChecklistWindow::expandTitle(plan(7), false), u"显示全部 7 项"_qs);
        QCOMPARE(TaskChecklistWindow::expandTitle(plan(7), true), u"收起任务"_qs);
        TaskPlan earlier = plan(2);
        QCOMPARE(TaskChecklistWindow::title(earlier), u"任务清单"_qs);
        // A plan carried over from an earlier message gets its own title.
        earlier.fromEarlierMessage = true;
        QCOMPARE(TaskChecklistWindow::title(earlier), u"上一条消息之前的计划"_qs);
    }

    void activeLine_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("activeForm"); // empty: none
        QTest::addColumn<QString>("expected");   // empty: no line
        QTest::newRow("in progress, different")
            << u"in_progress"_qs << u"Writing tests"_qs << u"Writing tests"_qs;
        // An active form equal to the title adds nothing, so no line.
        QTest::newRow("in progress, same as title") << u"in_progress"_qs << u"Write tests"_qs << QString();
        QTest::newRow("in progress, none") << u"in_progress"_qs << QString() << QString();
        // Only a task in progress shows its active form.
        QTest::newRow("pending shows none") << u"pending"_qs << u"Writing tests"_qs << QString();
    }
    void activeLine()
    {
        QFETCH(QString, status);
        QFETCH(QString, activeForm);
        QFETCH(QString, expected);
        TaskPlan::Item item{u"1"_qs, u"Write tests"_qs, status, std::nullopt, std::nullopt, {}};
        if (!activeForm.isEmpty())
            item.activeForm = activeForm;
        const auto line = TaskChecklistWindow::activeLine(item);
        QCOMPARE(line.value_or(QString()), expected);
    }

    void blockerLineListsOnlyUnfinishedPrerequisites()
    {
        TaskPlan p = plan(3);
        p.items[0].status = u"completed"_qs;
        p.items[2].blockedBy = {u"0"_qs};
        // The only prerequisite is completed, so there is no blocker line.
        QVERIFY(!TaskChecklistWindow::blockerLine(p, p.items[2]));
        p.items[2].blockedBy = {u"0"_qs, u"1"_qs, u"9"_qs};
        // The completed "0" is left out, while the unfinished "1" and the id "9", which no task
        // has, are both listed.
        QCOMPARE(TaskChecklistWindow::blockerLine(p, p.items[2]).value_or(QString()),
                 u"等待前置任务 · #1, #9"_qs);
    }
};

} // namespace testchecklistwindow

QTEST_GUILESS_MAIN(testchecklistwindow::TestChecklistWindow)
#include "TestChecklistWindow.moc"

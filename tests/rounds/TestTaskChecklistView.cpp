/*
 * Tests the TaskChecklist widget for a TaskPlan in a Chinese test environment. The checks cover
 * the window of rows a long plan shows until expanded, which optional lines a row gets, the copy
 * button's check and haptic, the progress header and notes, and status colours; light and dark
 * renders are saved too. Rows are found by object name (taskItem-<id> directly under
 * taskChecklistRows), so the tests depend on those names. init gives each test a fresh
 * environment, look and haptics, and cleanup tears them down in reverse order.
 */
#include "SharedHaptics.h"
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "platform/Haptics.h"
#include "rounds/TaskChecklist.h"
#include "ui-kit/Counts.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace testtaskchecklistview {

namespace {
// Creates the timeline-rows render folder under the build directory if needed and returns its
// path.
QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/timeline-rows");
    QDir().mkpath(path);
    return path;
}

// Ids run "1".."count". Index i is completed when i < done, otherwise in progress when i ==
// inProgress, otherwise pending. Example: plan(4, 2, 2) gives completed, completed, in_progress,
// pending; an inProgress of -1, or one below done, leaves nothing in progress.
TaskPlan plan(qsizetype count, qsizetype inProgress, qsizetype done = 0)
{
    TaskPlan made;
    for (qsizetype i = 0; i < count; ++i) {
        TaskPlan::Item item;
        item.id = QString::number(i + 1);
        item.title = u"任务 "_qs + item.id;
        item.status = i < done ? u"completed"_qs : i == inProgress ? u"in_progress"_qs : u"pending"_qs;
        made.items.append(item);
    }
    return made;
}

// mid(9) strips the 9-character "taskItem-" prefix. Only direct children of the rows container are
// counted, so nested widgets with the same prefix are ignored.
QStringList shownIDs(const TaskChecklist &list)
{
    QStringList ids;
    for (QWidget *row :
         list.findChild<QWidget *>(u"taskChecklistRows"_qs)
             ->findChildren<QWidget *>(QRegularExpression(u"^taskItem-"_qs), Qt::FindDirectChildrenOnly))
        ids << row->objectName().mid(9);
    return ids;
}
} // namespace

class TestTaskChecklistView final : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_environment;
    std::unique_ptr<SharedLook> m_look;
    std::unique_ptr<SharedHaptics> m_haptics;

private slots:
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>(Language::chinese);
        m_look = std::make_unique<SharedLook>();
        m_haptics = std::make_unique<SharedHaptics>();
    }
    void cleanup()
    {
        m_haptics.reset();
        m_look.reset();
        m_environment.reset();
    }

    // Six items show whole with no button. Seven items with nothing in progress show ids 1 to 6,
    // and ten items with index 5 (id 6) in progress show ids 5 to 10. The button text carries the
    // total count.
    void longPlanShowsAWindowUntilExpanded_data()
    {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qsizetype>("inProgress");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("button");
        QTest::newRow("six: all, no button")
            << qsizetype(6) << qsizetype(3)
            << QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs} << QString();
        QTest::newRow("seven: a window and the button")
            << qsizetype(7) << qsizetype(-1)
            << QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs} << u"显示全部 7 项"_qs;
        QTest::newRow("ten, fifth in progress")
            << qsizetype(10) << qsizetype(5)
            << QStringList{u"5"_qs, u"6"_qs, u"7"_qs, u"8"_qs, u"9"_qs, u"10"_qs} << u"显示全部 10 项"_qs;
    }
    void longPlanShowsAWindowUntilExpanded()
    {
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, inProgress);
        QFETCH(QStringList, shown);
        QFETCH(QString, button);
        TaskChecklist list(plan(count, inProgress));
        QCOMPARE(shownIDs(list), shown);
        auto *expand = list.findChild<QToolButton *>(u"expandTaskChecklist"_qs);
        // The expand button is hidden exactly when the row expects no button text.
        QCOMPARE(!expand->isHidden(), !button.isEmpty());
        if (button.isEmpty())
            return;
        QCOMPARE(expand->text(), button);
        list.resize(480, list.heightForWidth(480));
        list.show();
        // The first click shows all count rows and changes the button text; the second restores
        // the same window.
        QTest::mouseClick(expand, Qt::LeftButton);
        QCOMPARE(shownIDs(list).size(), count);
        QCOMPARE(expand->text(), u"收起任务"_qs);
        QTest::mouseClick(expand, Qt::LeftButton);
        QCOMPARE(shownIDs(list), shown);
    }

    // Row 1's active form equals its title, so it gets no active line; row 2's differs and is
    // shown. Row 3 shows its blockers while item 1 or item 2 is unfinished.
    void rowLinesShowOnlyWhenTheyAddSomething()
    {
        TaskPlan made = plan(3, 1, 0);
        made.items[1].activeForm = u"正在写测试"_qs;
        made.items[2].blockedBy = {u"1"_qs, u"2"_qs};
        made.items[0].status = u"in_progress"_qs;
        made.items[0].activeForm = made.items[0].title; // the same as its title
        TaskChecklist list(made);
        auto row = [&](const QString &id) { return list.findChild<QWidget *>(u"taskItem-"_qs + id); };
        QVERIFY(!row(u"1"_qs)->findChild<QLabel *>(u"taskActive"_qs));
        QCOMPARE(row(u"2"_qs)->findChild<QLabel *>(u"taskActive"_qs)->text(), u"正在写测试"_qs);
        QCOMPARE(row(u"3"_qs)->findChild<QLabel *>(u"taskBlockers"_qs)->text(), u"等待前置任务 · #1, #2"_qs);
        // Row 3's accessible description is the plan's statusTitle for that item.
        QCOMPARE(row(u"3"_qs)->accessibleDescription(), made.statusTitle(made.items[2]));

        // Prerequisites done: no blocker line.
        made.items[0].status = u"completed"_qs;
        made.items[1].status = u"completed"_qs;
        list.setPlan(made);
        QVERIFY(!row(u"3"_qs)->findChild<QLabel *>(u"taskBlockers"_qs));
    }

    // Clicking copy puts the plan's markdown on the clipboard, sets copied and plays exactly one
    // haptic.
    void copyShowsACheckUntilThePlanChanges()
    {
        TaskChecklist list(plan(3, 1, 1));
        list.resize(480, list.heightForWidth(480));
        list.show();
        auto *copy = list.findChild<QToolButton *>(u"copyTaskChecklist"_qs);
        QCOMPARE(copy->accessibleName(), u"复制任务清单"_qs);
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), list.plan().markdown());
        QVERIFY(list.copied());
        QCOMPARE(Haptics::shared().played().size(), 1);
        // A plan equal in what it copies keeps the check; a changed one not.
        TaskPlan same = list.plan();
        same.truncated = true;
        list.setPlan(same);
        QVERIFY(list.copied());
        // plan(3, 2, 2) changes statuses, and with them the copied text.
        list.setPlan(plan(3, 2, 2));
        QVERIFY(!list.copied());
    }

    // A plan with nothing done, truncated and from an earlier message gets the earlier-message
    // title, count 0 of 4 and a visible truncation note. Setting plan(4, 2, 2) restores the plain
    // title, shows a count of 2 and hides the note.
    void progressAndNotes()
    {
        TaskPlan none = plan(4, -1, 0);
        none.truncated = true;
        none.fromEarlierMessage = true;
        TaskChecklist list(none);
        QCOMPARE(list.findChild<QLabel *>(u"taskChecklistTitle"_qs)->text(), u"上一条消息之前的计划"_qs);
        QCOMPARE(list.findChild<LiveCount *>(u"taskChecklistCount"_qs)->valueText(), u"0"_qs);
        QCOMPARE(list.findChild<QLabel *>(u"taskChecklistTotal"_qs)->text(), u"/ 4"_qs);
        QCOMPARE(list.findChild<QWidget *>(u"taskChecklistProgress"_qs)->accessibleName(), u"完成 0 / 4"_qs);
        QVERIFY(!list.findChild<QLabel *>(u"taskChecklistTruncated"_qs)->isHidden());
        list.setPlan(plan(4, 2, 2));
        QCOMPARE(list.findChild<QLabel *>(u"taskChecklistTitle"_qs)->text(), u"任务清单"_qs);
        QCOMPARE(list.findChild<LiveCount *>(u"taskChecklistCount"_qs)->valueText(), u"2"_qs);
        QVERIFY(list.findChild<QLabel *>(u"taskChecklistTruncated"_qs)->isHidden());
    }

    // completed maps to success, in_progress to text, and pending or any unknown status to muted.
    void colours_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");
        QTest::newRow("completed") << u"completed"_qs << u"success"_qs;
        QTest::newRow("in progress") << u"in_progress"_qs << u"text"_qs;
        QTest::newRow("pending") << u"pending"_qs << u"muted"_qs;
        QTest::newRow("unknown") << u"deleted"_qs << u"muted"_qs;
    }
    void colours()
    {
        QFETCH(QString, status);
        QFETCH(QString, colour);
        TaskPlan::Item item;
        item.status = status;
        // Colours are compared as pointers to Ink members, so the hash maps each column's name to
        // its member.
        const QHash<QString, InkColor Ink::*> fields{
            {u"success"_qs, &Ink::success}, {u"text"_qs, &Ink::text}, {u"muted"_qs, &Ink::muted}};
        QVERIFY(taskchecklist::symbolColor(item) == fields.value(colour));
        QVERIFY(taskchecklist::countColor(0) == &Ink::muted);
        QVERIFY(taskchecklist::countColor(3) == &Ink::success);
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
        m_look->theme.setDark(dark);
        // Nine items: three done, id 5 in progress with an active form, and id 6 blocked by 5, so
        // every kind of row line appears.
        TaskPlan made = plan(9, 4, 3);
        made.items[0].title = u"读懂登录流程和会话存储"_qs;
        made.items[1].title = u"在 Safari 上复现白屏"_qs;
        made.items[2].title = u"定位出错的正则表达式"_qs;
        made.items[3].title = u"改写提及解析，去掉后行断言"_qs;
        made.items[4].title = u"为提及解析补上单元测试"_qs;
        made.items[4].activeForm = u"正在为提及解析补单元测试"_qs;
        made.items[5].title = u"在三种浏览器上回归"_qs;
        made.items[5].blockedBy = {u"5"_qs};
        made.items[6].title = u"更新变更说明"_qs;
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, m_look->look.color(&Ink::paper));
        page.setPalette(palette);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(24);
        layout->addWidget(new TaskChecklist(made, false, &page));
        layout->addWidget(new TaskChecklist(plan(3, 1, 1), true, &page));
        page.resize(560, layout->totalHeightForWidth(560));
        page.show();
        // The height is computed again after show(), so the saved image uses the layout's height
        // from that point.
        page.resize(560, layout->totalHeightForWidth(560));
        QVERIFY(page.grab().save(renders() +
                                 QStringLiteral("/task-checklist-%1.png").arg(dark ? "dark" : "light")));
    }
};

} // namespace testtaskchecklistview

QTEST_MAIN(testtaskchecklistview::TestTaskChecklistView)
#include "TestTaskChecklistView.moc"

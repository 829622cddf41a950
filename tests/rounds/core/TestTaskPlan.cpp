/*
 * Checks how TaskPlan builds a task list from a transcript's tool calls and how it reports counts,
 * blockers, status titles, symbols and markdown. The helpers in the anonymous namespace build
 * TranscriptTool records for to-do, single-task and full-list calls and wrap them in assistant
 * turns that follow a user prompt. describe() flattens a plan into "id:title:status" pieces, so
 * each data row compares one string. Each test creates a fresh Chinese TestEnvironment in init and
 * drops it in cleanup, which is why default titles and status texts are expected in Chinese.
 */
#include "../ConversationFixtures.h"
#include "TestEnvironment.h"
#include "rounds/core/TaskPlan.h"

#include <QTest>

namespace testtaskplan {

using namespace fixtures;
using Change = TranscriptTool::TaskChange;

namespace {
TranscriptTool todoCall(QList<std::pair<QString, QString>> todos, QString state = u"completed"_qs)
{
    TranscriptTool tool = call(u"todo"_qs, u"TodoWrite"_qs);
    tool.state = state;
    QList<TranscriptTool::Todo> list;
    for (const auto &[title, status] : todos)
        list.append({title, status, std::nullopt});
    tool.todos = list;
    return tool;
}

// Status and title default to nullopt rather than empty strings, so a row can express "not given".
// For example, change("8", "in_progress") changes only the status and keeps the title set earlier.
Change change(QString id, std::optional<QString> status = {}, std::optional<QString> title = {})
{
    Change c;
    c.id = std::move(id);
    c.status = std::move(status);
    c.title = std::move(title);
    return c;
}

// The tool id is "task-" plus the change id, and the default state is "returned". The
// buildsFromCalls rows expect calls in this state to update the plan.
TranscriptTool taskCall(Change c, QString state = u"returned"_qs)
{
    TranscriptTool tool = call(u"task-"_qs + c.id, u"TaskUpdate"_qs);
    tool.state = state;
    tool.task = std::move(c);
    return tool;
}

TranscriptTool tasksCall(QList<Change> list)
{
    TranscriptTool tool = call(u"tasks"_qs, u"TaskList"_qs);
    tool.state = u"completed"_qs;
    tool.tasks = std::move(list);
    return tool;
}

// Wraps the turns in a Transcript and leaves every other field at its default, such as truncated
// and taskPlan.
Transcript transcriptOf(QList<Transcript::Turn> turnList)
{
    Transcript t;
    t.turns = std::move(turnList);
    return t;
}

// The static counter is never reset, so each assistant turn gets a distinct id ("a1", "a2", …)
// across the whole test run. endOfTurn is set only when asked for; the "closed at once" row
// depends on it.
Transcript::Turn agentWith(QList<TranscriptTool> tools, bool endOfTurn = false)
{
    static int counter = 0;
    Transcript::Turn t = turn(u"a"_qs + QString::number(++counter), u"assistant"_qs, u"ok"_qs);
    t.tools = std::move(tools);
    if (endOfTurn)
        t.endOfTurn = true;
    return t;
}

// The optional timestamp is used only by hostPlan, which compares it with the host plan's
// updatedAt.
Transcript::Turn prompt(std::optional<QString> timestamp = {})
{
    Transcript::Turn t = turn(u"u"_qs, u"user"_qs, u"go"_qs);
    t.timestamp = std::move(timestamp);
    return t;
}

// Items are joined in plan order with " | ", for example "7:任务 #7:pending | 8:Build:in_progress".
// An empty plan gives an empty string.
QString describe(const TaskPlan &plan)
{
    QStringList items;
    for (const TaskPlan::Item &item : plan.items)
        items << item.id + u':' + item.title + u':' + item.status;
    return items.join(u" | "_qs);
}
} // namespace

class TestTaskPlan : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }

    // Neither a missing transcript nor a transcript without plan calls yields items or a current
    // plan, and markdown() then equals a null QString.
    void noTranscriptOrNoPlanIsEmpty()
    {
        const TaskPlan none(std::nullopt);
        QVERIFY(none.items.isEmpty());
        QVERIFY(!none.isCurrent());
        const TaskPlan plain(transcriptOf(turns(u"u1 a2w"_qs)));
        QVERIFY(plain.items.isEmpty());
        QVERIFY(!plain.isCurrent());
        QCOMPARE(plain.markdown(), QString());
    }

    void buildsFromCalls_data()
    {
        QTest::addColumn<QList<Transcript::Turn>>("turnList");
        QTest::addColumn<QString>("items");
        QTest::addColumn<bool>("closed");
        QTest::newRow("second to-do list replaces the first")
            << QList{prompt(), agentWith({todoCall({{u"a"_qs, u"pending"_qs}, {u"b"_qs, u"pending"_qs}})}),
                     agentWith({todoCall({{u"c"_qs, u"completed"_qs}})})}
            << u"todo-0:c:completed"_qs << false;
        QTest::newRow("failed and running to-do calls change nothing")
            << QList{prompt(), agentWith({todoCall({{u"a"_qs, u"pending"_qs}})}),
                     agentWith({todoCall({{u"x"_qs, u"pending"_qs}}, u"failed"_qs)}),
                     agentWith({todoCall({{u"y"_qs, u"pending"_qs}}, u"running"_qs)})}
            << u"todo-0:a:pending"_qs << false;
        // Task 7 arrives with no title or status, so it is expected to be pending and titled from
        // its id. Task 8 gets "Build" first, and a later status-only change keeps that title.
        QTest::newRow("a new task is pending and titled by id; a status-only change keeps the title")
            << QList{prompt(),
                     agentWith({taskCall(change(u"7"_qs)), taskCall(change(u"8"_qs, {}, u"Build"_qs)),
                                taskCall(change(u"8"_qs, u"in_progress"_qs))})}
            << u"7:任务 #7:pending | 8:Build:in_progress"_qs << false;
        // The "deleted" status removes task 1 instead of storing the status. The change with an
        // empty id adds nothing.
        QTest::newRow("deleted removes the task; an empty id is ignored")
            << QList{prompt(),
                     agentWith({taskCall(change(u"1"_qs)), taskCall(change(u"2"_qs)),
                                taskCall(change(u"1"_qs, u"deleted"_qs)), taskCall(change(QString()))})}
            << u"2:任务 #2:pending"_qs << false;
        // The list names 3, 4 and 1, so task 2 is dropped. Survivors keep their earlier relative
        // order (1 before 3), the new id 4 goes after them, and 3 takes the "completed" status
        // from the list.
        QTest::newRow("a full list drops the unnamed and keeps the survivors' order")
            << QList{prompt(),
                     agentWith(
                         {taskCall(change(u"1"_qs)), taskCall(change(u"2"_qs)), taskCall(change(u"3"_qs)),
                          tasksCall({change(u"3"_qs, u"completed"_qs), change(u"4"_qs), change(u"1"_qs)})})}
            << u"1:任务 #1:pending | 3:任务 #3:completed | 4:任务 #4:pending"_qs << false;
        // A to-do call between task changes does not erase task 1, and the later change to task 2
        // is added beside it.
        QTest::newRow("to-dos hide the table, later task changes show it again")
            << QList{prompt(), agentWith({taskCall(change(u"1"_qs, {}, u"one"_qs))}),
                     agentWith({todoCall({{u"t"_qs, u"pending"_qs}})}),
                     agentWith({taskCall(change(u"2"_qs))})}
            << u"1:one:pending | 2:任务 #2:pending"_qs << false;
        // A task change after the closing call clears closed again, so the expected flag is false.
        QTest::newRow("closing call closes, a later change reopens")
            << QList{prompt(), agentWith({taskCall(change(u"1"_qs))}),
                     [] {
                         TranscriptTool close = call(u"c"_qs, u"ExitPlanMode"_qs);
                         close.state = u"completed"_qs;
                         close.closesPlan = true;
                         return agentWith({close});
                     }(),
                     agentWith({taskCall(change(u"1"_qs, u"completed"_qs))})}
            << u"1:任务 #1:completed"_qs << false;
        // The only turn that changes the plan is marked endOfTurn, so the plan is expected to come
        // out closed.
        QTest::newRow("a plan changed in a turn that ends is closed at once")
            << QList{prompt(), agentWith({taskCall(change(u"1"_qs))}, true)} << u"1:任务 #1:pending"_qs
            << true;
        // The tool name here is "x", so the closing is recognised through closesPlan and not
        // through the name.
        QTest::newRow("a closing call at the end leaves it closed")
            << QList{prompt(), agentWith({taskCall(change(u"1"_qs))}),
                     [] {
                         TranscriptTool close = call(u"c"_qs, u"x"_qs);
                         close.state = u"completed"_qs;
                         close.closesPlan = true;
                         return agentWith({close});
                     }()}
            << u"1:任务 #1:pending"_qs << true;
    }
    // In every row the plan changes after the last prompt, so none of the built plans should be
    // from an earlier message.
    void buildsFromCalls()
    {
        QFETCH(QList<Transcript::Turn>, turnList);
        QFETCH(QString, items);
        QFETCH(bool, closed);
        const TaskPlan plan(transcriptOf(turnList));
        QCOMPARE(describe(plan), items);
        QCOMPARE(plan.closed, closed);
        QVERIFY(!plan.fromEarlierMessage);
    }

    // The first call sets blockedBy to {"a"}, and the second adds {"a", "b"}. Only "b" is new, so
    // the result is {"a", "b"} with no repeated "a".
    void addBlockedByAppendsOnlyNewIds()
    {
        Change first = change(u"1"_qs);
        first.blockedBy = QStringList{u"a"_qs};
        Change second = change(u"1"_qs);
        second.addBlockedBy = QStringList{u"a"_qs, u"b"_qs};
        const TaskPlan plan(transcriptOf({prompt(), agentWith({taskCall(first), taskCall(second)})}));
        QCOMPARE(plan.items.first().blockedBy, (QStringList{u"a"_qs, u"b"_qs}));
    }

    // A prompt that comes after the last change marks the plan as from an earlier message and not
    // current. Without that trailing prompt, the plan is current.
    void planChangedBeforeTheLatestPromptIsFromEarlier()
    {
        TaskPlan plan(transcriptOf({prompt(), agentWith({taskCall(change(u"1"_qs))}), prompt()}));
        QVERIFY(plan.fromEarlierMessage);
        QVERIFY(!plan.isCurrent());
        plan = TaskPlan(transcriptOf({prompt(), agentWith({taskCall(change(u"1"_qs))})}));
        QVERIFY(plan.isCurrent());
    }

    // When the plan is built from calls, the transcript's truncated flag is carried over.
    void truncatedComesFromTheTranscript()
    {
        Transcript t = transcriptOf({prompt(), agentWith({taskCall(change(u"1"_qs))})});
        t.truncated = true;
        QVERIFY(TaskPlan(t).truncated);
    }

    // In these rows the transcript carries a Transcript::Plan. fromEarlier is expected from the
    // flag, or from comparing updatedAt with the prompt's timestamp.
    void hostPlan_data()
    {
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("updatedAt"); // "" for none
        QTest::addColumn<QString>("promptAt");  // "" for none
        QTest::addColumn<bool>("fromEarlier");
        // With no updatedAt the flag alone decides, so true stays true and false stays false.
        QTest::newRow("flag without time") << true << QString() << u"2026-01-01T10:00:00Z"_qs << true;
        QTest::newRow("no time keeps false") << false << QString() << u"2026-01-01T10:00:00Z"_qs << false;
        QTest::newRow("updated before the prompt")
            << false << u"2026-01-01T09:59:59Z"_qs << u"2026-01-01T10:00:00Z"_qs << true;
        QTest::newRow("updated after the prompt")
            << false << u"2026-01-01T10:00:01Z"_qs << u"2026-01-01T10:00:00Z"_qs << false;
        // As texts "…00.123Z" sorts before "…00Z" ('.' < 'Z'); as instants it is later.
        QTest::newRow("fraction after whole second is later, not earlier")
            << false << u"2026-01-01T10:00:00.123Z"_qs << u"2026-01-01T10:00:00Z"_qs << false;
        QTest::newRow("whole second before a fraction is earlier")
            << false << u"2026-01-01T10:00:00Z"_qs << u"2026-01-01T10:00:00.500Z"_qs << true;
        // 11:00+02:00 is 09:00Z, which is before the 10:00Z prompt, so the plan is expected to be
        // from earlier.
        QTest::newRow("offsets compare as instants")
            << false << u"2026-01-01T11:00:00+02:00"_qs << u"2026-01-01T10:00:00Z"_qs << true;
        // "2026-01-01 earlier" does not parse as a time, so the strings are compared as text. They
        // first differ at the day digit, '1' against '2', so the update sorts first.
        QTest::newRow("unreadable time falls back to text order")
            << false << u"2026-01-01 earlier"_qs << u"2026-01-02T00:00:00Z"_qs << true;
        // Without a prompt time, the result stays false even though updatedAt is given.
        QTest::newRow("prompt without time") << false << u"2026-01-01T10:00:00Z"_qs << QString() << false;
    }
    // The task call with id "ignored" does not show up in the result, because the host plan's
    // items are used instead. Its items are kept as given: h1 gets a default title and pending
    // status, the deleted h2 stays, and the empty-id item stays. Owner and closed are copied,
    // while truncated stays false even though the transcript is truncated.
    void hostPlan()
    {
        QFETCH(bool, flag);
        QFETCH(QString, updatedAt);
        QFETCH(QString, promptAt);
        QFETCH(bool, fromEarlier);
        Transcript t = transcriptOf({prompt(promptAt.isEmpty() ? std::nullopt : std::optional(promptAt)),
                                     agentWith({taskCall(change(u"ignored"_qs))})});
        Transcript::Plan plan;
        plan.fromEarlierMessage = flag;
        if (!updatedAt.isEmpty())
            plan.updatedAt = updatedAt;
        Change full = change(u"h1"_qs, std::nullopt, std::nullopt);
        full.owner = u"me"_qs;
        plan.items = {full, change(u"h2"_qs, u"deleted"_qs, u"gone"_qs),
                      change(QString(), u"completed"_qs, u"x"_qs)};
        plan.closed = true;
        t.taskPlan = plan;
        t.truncated = true;
        const TaskPlan built(t);
        QCOMPARE(built.fromEarlierMessage, fromEarlier);
        QCOMPARE(describe(built), u"h1:任务 #h1:pending | h2:gone:deleted | :x:completed"_qs);
        QCOMPARE(built.items.first().owner, std::optional<QString>(u"me"_qs));
        QVERIFY(built.closed);
        QVERIFY(!built.truncated);
    }

    void statusesBlockersAndMarkdown()
    {
        // The items are initialised by position: id, title, status, two fields left empty, then
        // blockedBy.
        TaskPlan plan;
        plan.items = {{u"1"_qs, u"Done"_qs, u"completed"_qs, {}, {}, {}},
                      {u"2"_qs, u"Waits"_qs, u"pending"_qs, {}, {}, {u"1"_qs, u"9"_qs, u"3"_qs}},
                      {u"3"_qs, u"Runs"_qs, u"in_progress"_qs, {}, {}, {u"1"_qs}},
                      {u"4"_qs, u"Free"_qs, u"pending"_qs, {}, {}, {u"1"_qs}},
                      {u"5"_qs, u"Odd"_qs, u"blocked"_qs, {}, {}, {}},
                      {u"6"_qs, u"Done too"_qs, u"completed"_qs, {}, {}, {u"9"_qs}}};
        // completed() counts the two items whose status is "completed".
        QCOMPARE(plan.completed(), 2);
        // Item 2 is blocked by 1, 9 and 3. Blocker 1 is completed and drops out. Blocker 9 names
        // no item but is kept, and blocker 3 is in progress and is kept, in their original order.
        QCOMPARE(plan.blockers(plan.items[1]), (QStringList{u"9"_qs, u"3"_qs}));
        // Item 4's only blocker is completed, and item 6 is itself completed, so both get no
        // blockers despite listing ids.
        QCOMPARE(plan.blockers(plan.items[3]), QStringList{});
        QCOMPARE(plan.blockers(plan.items[5]), QStringList{});
        // Pending items are expected to get different titles depending on whether they have open
        // blockers. The unknown status "blocked" is expected to get its own "unconfirmed" title
        // and symbol.
        const QStringList titles{u"已完成"_qs, u"等待前置任务"_qs, u"进行中"_qs,
                                 u"待办"_qs,   u"状态未确认"_qs,   u"已完成"_qs};
        const QStringList symbols{u"checkmark.circle.fill"_qs, u"pause.circle"_qs,
                                  u"ellipsis.circle"_qs,       u"circle.dashed"_qs,
                                  u"questionmark.circle"_qs,   u"checkmark.circle.fill"_qs};
        for (int i = 0; i < plan.items.size(); ++i) {
            QCOMPARE(plan.statusTitle(plan.items[i]), titles[i]);
            QCOMPARE(plan.symbol(plan.items[i]), symbols[i]);
        }
        // A completed item renders as a checked markdown box followed by its title and status
        // text. A pending one renders unchecked, and the joined output has no trailing newline.
        TaskPlan one;
        one.items = {plan.items.first()};
        QCOMPARE(one.markdown(), u"- [x] Done — 已完成"_qs);
        QCOMPARE(plan.markdown().split(u'\n').at(1), u"- [ ] Waits — 等待前置任务"_qs);
        QVERIFY(!plan.markdown().endsWith(u'\n'));
    }
};

} // namespace testtaskplan

QTEST_GUILESS_MAIN(testtaskplan::TestTaskPlan)
#include "TestTaskPlan.moc"

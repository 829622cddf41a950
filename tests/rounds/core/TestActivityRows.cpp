/*
 * Tests ActivityRows and ActivityOpenState without a GUI. The checks cover the 30-entry cap on a
 * work's visible entries and its show-all title, how open keys are built, when changed fires, the
 * accessible title with failures, and when a thought opens. Open state is held per key string, so
 * a work's own key and its show-all key are set independently. work() builds the work that each
 * test inspects.
 */
#include "TestEnvironment.h"
#include "rounds/core/ActivityOpenState.h"

#include <QSignalSpy>
#include <QTest>

namespace testactivityrows {

namespace {
// Even indices become thoughts with ids t<i>, odd ones calls with ids call<i>. The title is fixed
// and failed is passed through, so work(2) holds t0 then call1.
ActivityWork work(int entries, int failed = 0)
{
    ActivityWork w;
    w.id = u"work-a"_qs;
    w.title = u"读了 3 个文件"_qs;
    w.failed = failed;
    for (int i = 0; i < entries; ++i) {
        if (i % 2 == 0) {
            w.entries.append({ActivityWork::Thought{u"t%1"_qs.arg(i), u"line"_qs, QString()}});
        } else {
            ActivityWork::Call call;
            call.tool.id = u"call%1"_qs.arg(i);
            w.entries.append({call});
        }
    }
    return w;
}
} // namespace

class TestActivityRows : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }
    // Up to 30 entries all show. Beyond that, 30 show and the rest are counted in the button
    // unless the work's all key is open; e.g. 45 entries give 30 shown, 15 hidden.
    void thirtyEntryLimit_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<QString>("button");
        QTest::newRow("exactly 30") << 30 << false << 30 << 0 << QString();
        QTest::newRow("31 hides one") << 31 << false << 30 << 1 << u"还有 1 步"_qs;
        QTest::newRow("45 hides 15") << 45 << false << 30 << 15 << u"还有 15 步"_qs;
        QTest::newRow("31 after show all") << 31 << true << 31 << 0 << QString();
        QTest::newRow("empty") << 0 << false << 0 << 0 << QString();
    }
    void thirtyEntryLimit()
    {
        QFETCH(int, entries);
        QFETCH(bool, showAll);
        QFETCH(int, shown);
        QFETCH(int, hidden);
        QFETCH(QString, button);
        const ActivityWork w = work(entries);
        ActivityOpenState open;
        if (showAll)
            open.setOpen(ActivityRows::allKey(w), true);
        const ActivityRows::Visible visible = ActivityRows::visibleEntries(w, open);
        QCOMPARE(visible, (ActivityRows::Visible{shown, hidden}));
        QCOMPARE(ActivityRows::showAllTitle(visible.hidden), button);
    }

    // Closing and reopening the work leaves its show-all key open, so all 31 entries still show.
    void showAllSurvivesClosingTheWork()
    {
        const ActivityWork w = work(31);
        ActivityOpenState open;
        open.setOpen(w.id, true);
        open.toggle(ActivityRows::allKey(w));
        open.toggle(w.id);
        open.toggle(w.id);
        QVERIFY(open.isOpen(w.id));
        QCOMPARE(ActivityRows::visibleEntries(w, open).shown, 31);
    }

    // stepKey appends the entry's id (t0, call1) straight onto the work id, while allKey appends
    // "-all".
    void keysJoinWorkAndStepWithoutSeparator()
    {
        const ActivityWork w = work(2);
        QCOMPARE(ActivityRows::stepKey(w, w.entries[0]), u"work-at0"_qs);
        QCOMPARE(ActivityRows::stepKey(w, w.entries[1]), u"work-acall1"_qs);
        QCOMPARE(ActivityRows::allKey(w), u"work-a-all"_qs);
    }

    // setOpen notifies even when the value does not change, but setAll notifies only when the set
    // differs. {a} equals the current set and stays at 2, while {} makes 3 and closes a.
    void everyWriteNotifiesButAnEqualSetDoesNot()
    {
        ActivityOpenState open;
        QSignalSpy spy(&open, &ActivityOpenState::changed);
        open.setOpen(u"a"_qs, true);
        open.setOpen(u"a"_qs, true);
        QCOMPARE(spy.count(), 2);
        open.setAll({u"a"_qs});
        QCOMPARE(spy.count(), 2);
        open.setAll({});
        QCOMPARE(spy.count(), 3);
        QVERIFY(!open.isOpen(u"a"_qs));
    }

    // With failures, the count of failed steps is appended to the work's title after a comma.
    void accessibleTitleNamesFailures()
    {
        QCOMPARE(ActivityRows::accessibleTitle(work(1, 0)), u"读了 3 个文件"_qs);
        QCOMPARE(ActivityRows::accessibleTitle(work(1, 2)), u"读了 3 个文件, 2 步失败"_qs);
    }

    // A thought opens when its line is longer than 20 characters or when more text follows the
    // line.
    void thoughtOpens_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<bool>("opens");
        QTest::newRow("short, nothing more") << u"12345678901234567890"_qs << QString() << false;
        QTest::newRow("21 characters") << u"123456789012345678901"_qs << QString() << true;
        QTest::newRow("short with more lines") << u"plan"_qs << u"more"_qs << true;
    }
    void thoughtOpens()
    {
        QFETCH(QString, line);
        QFETCH(QString, rest);
        QFETCH(bool, opens);
        QCOMPARE(ActivityRows::thoughtOpens({u"t"_qs, line, rest}), opens);
    }
};

} // namespace testactivityrows

// Uses a non-GUI application object, since these tests build no widgets.
QTEST_GUILESS_MAIN(testactivityrows::TestActivityRows)
#include "TestActivityRows.moc"

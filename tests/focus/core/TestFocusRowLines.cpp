// The lines of a card's row: held, context and ended notices, the reason
// slot's precedence and identifiers, and the footer's texts.
#include "FocusItems.h"
#include "TestEnvironment.h"
#include "focus/core/FocusRowLines.h"

#include <QtTest>

namespace testfocusrowlines {

using namespace focusitems;

namespace {
// Ignores the date and returns LABEL. reasonSlot takes it as its date formatter, so the expected
// snooze texts read "稍后 · LABEL" whatever the date or locale.
QString label(const QDateTime &)
{
    return QStringLiteral("LABEL");
}

// Builds an Ended with the given kind, a fixed timestamp and an empty third field. Only the kind
// differs between tests, and it alone picks the ended wording.
FocusInboxItem::Ended ended(const QString &kind)
{
    return FocusInboxItem::Ended{kind, QStringLiteral("2026-01-01T00:00:00Z"), std::nullopt};
}
} // namespace

// Each slot builds items with older() or newer() from FocusItems.h and sets fields one at a time,
// so every assertion shows which single field turns a line on or off.
class TestFocusRowLines : public QObject
{
    Q_OBJECT

private slots:
    // The three known kinds each add a suffix after the shared "已结束" prefix. An unknown kind such
    // as "vanished" gets the bare prefix and no separator.
    void endedLines()
    {
        TestEnvironment environment(Language::chinese);
        QCOMPARE(focusrow::endedLine(ended("archived")), QString::fromUtf8("已结束 · 已归档"));
        QCOMPARE(focusrow::endedLine(ended("deleted")), QString::fromUtf8("已结束 · 已删除"));
        QCOMPARE(focusrow::endedLine(ended("gone")), QString::fromUtf8("已结束 · 已移除"));
        QCOMPARE(focusrow::endedLine(ended("vanished")), QString::fromUtf8("已结束"));
    }

    // The notice needs an older item, an ended value and openable set to false. An absent openable
    // does not count as closed, and a newer item never shows the notice even when ended and
    // closed.
    void endedNoticeOnlyForClosedOlderItems()
    {
        FocusInboxItem item = older("a");
        item.ended = ended("gone");
        QVERIFY(!focusrow::showsEndedNotice(item)); // openable absent
        item.openable = false;
        QVERIFY(focusrow::showsEndedNotice(item));
        FocusInboxItem newerItem = newer("b");
        newerItem.ended = ended("gone");
        newerItem.openable = false;
        QVERIFY(!focusrow::showsEndedNotice(newerItem));
    }

    // Each known held value has its own line ending in the shared "有新动静" tail, and closed has its
    // own wording. Any other value, such as "moved", yields only the tail.
    void heldLines_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("line");
        QTest::newRow("done") << "done"
                              << "你标了「已处理」 · 有新动静";
        QTest::newRow("waiting") << "waiting"
                                 << "你标了「等别人」 · 有新动静";
        QTest::newRow("closed") << "closed"
                                << "你设过不再提醒 · 现在又在等你";
        QTest::newRow("other") << "moved"
                               << "有新动静";
    }
    // The item is checked before held is set, so every row also proves that a newer item with no
    // held value has no line.
    void heldLines()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(QString, held);
        QFETCH(QString, line);
        FocusInboxItem item = newer("a");
        QVERIFY(!focusrow::heldLine(item));
        item.held = held;
        QCOMPARE(focusrow::heldLine(item), line);
    }

    // For older items the line comes from manual->held, not from the held string. A Manual that is
    // present but has held false still gives no line.
    void heldLineOlder()
    {
        TestEnvironment environment(Language::chinese);
        FocusInboxItem item = older("a");
        item.manual = FocusInboxItem::Manual{};
        QVERIFY(!focusrow::heldLine(item));
        item.manual->held = true;
        QCOMPARE(focusrow::heldLine(item), QString::fromUtf8("你的标记先放一边：它现在需要你"));
    }

    void contextLines()
    {
        TestEnvironment environment(Language::chinese);
        FocusInboxItem item = newer("a");
        // A positive queuePaused count on a newer item gives the queue line with the count in it,
        // and zero removes it.
        item.queuePaused = 3;
        QCOMPARE(focusrow::contextLine(item), QString::fromUtf8("排队暂停 · 3 条没发"));
        item.queuePaused = 0;
        QVERIFY(!focusrow::contextLine(item));
        // A running job with an id hides the queue line even though 3 messages are still paused.
        item.queuePaused = 3;
        item.jobId = QStringLiteral("j1");
        item.kind = QStringLiteral("running");
        QVERIFY(!focusrow::contextLine(item));
        // With the job cleared, an ended item of kind approve gets the archived-but-waiting line
        // in place of the queue line.
        item.jobId.reset();
        item.kind = QStringLiteral("approve");
        item.ended = ended("archived");
        QCOMPARE(focusrow::contextLine(item), QString::fromUtf8("已归档，但还在等你批准"));
        item.kind = QStringLiteral("done");
        QVERIFY(!focusrow::contextLine(item)); // ended: no queue line
        // An older item gets no context line even with the same paused count.
        FocusInboxItem olderItem = older("b");
        olderItem.queuePaused = 3;
        QVERIFY(!focusrow::contextLine(olderItem));
    }

    // Each row checks the slot's kind, text, danger flag and objectName. The objectName is a
    // prefix plus "-s-" plus the first argument given to newer() or older(), as in
    // focusSnoozed-s-a for "a". The rows pair a winning field with a losing one, such as a date
    // over why.
    void reasonSlot_data()
    {
        QTest::addColumn<FocusInboxItem>("item");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("danger");
        QTest::addColumn<QString>("objectName");
        using K = focusrow::ReasonSlot::Kind;

        // A newer item whose disp is later with a date shows the formatted date. That wins over
        // its why text "在跑".
        FocusInboxItem snoozed = newer("a", "parked", {}, QStringLiteral("later"));
        snoozed.disp = FocusInboxItem::Disp{
            QStringLiteral("later"), QString(), QStringLiteral("2026-12-16T08:00:00Z"), {}};
        snoozed.why = QStringLiteral("在跑");
        QTest::newRow("newer later with date")
            << snoozed << int(K::text) << "稍后 · LABEL" << false << "focusSnoozed-s-a";

        // Without a date, the later item falls back to the first whyArgs text and keeps its
        // snoozed objectName.
        FocusInboxItem laterArgs = newer("b", "parked", {}, QStringLiteral("later"));
        laterArgs.whyArgs = FocusInboxItem::WhyArgs{QStringLiteral("有新回复"), {}};
        QTest::newRow("later without date uses whyArgs")
            << laterArgs << int(K::text) << "有新回复" << false << "focusSnoozed-s-b";

        // A question takes the slot as kind question, with empty text and no objectName, over the
        // item's why.
        FocusInboxItem question = newer("c");
        question.question = FocusInboxItem::Question{QStringLiteral("Which?"), {}, {}};
        question.why = QStringLiteral("在跑");
        QTest::newRow("newer question") << question << int(K::question) << "" << false << "";

        // A failed newer item shows its why with danger set.
        FocusInboxItem failed = newer("d", "you", {}, QStringLiteral("failed"));
        failed.why = QStringLiteral("跑失败了");
        QTest::newRow("newer failed") << failed << int(K::text) << "跑失败了" << true << "focusWhy-s-d";

        // An ended newer item shows its last message preview.
        FocusInboxItem endedItem = newer("e", "settled");
        endedItem.ended = ended("gone");
        endedItem.lastMessagePreview = QStringLiteral("bye");
        QTest::newRow("newer ended") << endedItem << int(K::text) << "bye" << false << "focusEnded-s-e";

        // An older snoozed item takes its date from the second field of manual, not from disp.
        FocusInboxItem olderSnoozed = older("f", "snoozed");
        olderSnoozed.manual = FocusInboxItem::Manual{{}, QStringLiteral("2026-12-16T08:00:00Z"), {}};
        QTest::newRow("older snoozed")
            << olderSnoozed << int(K::text) << "稍后 · LABEL" << false << "focusSnoozed-s-f";

        // Without a date, an older snoozed item falls back to why and has an empty objectName. A
        // newer later item without a date keeps its objectName.
        FocusInboxItem olderNoDate = older("g", "snoozed");
        olderNoDate.why = QStringLiteral("在等别人");
        QTest::newRow("older snoozed without date")
            << olderNoDate << int(K::text) << "在等别人" << false << "";

        // An older job_failed item shows its preview with danger set but no objectName.
        FocusInboxItem olderFailed = older("h", "job_failed");
        olderFailed.lastMessagePreview = QStringLiteral("boom");
        QTest::newRow("older failed preview") << olderFailed << int(K::text) << "boom" << true << "";

        // An older item with nothing set yields kind none and empty fields.
        QTest::newRow("nothing") << older("i") << int(K::none) << "" << false << "";
    }
    void reasonSlot()
    {
        TestEnvironment environment(Language::chinese);
        QFETCH(FocusInboxItem, item);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(bool, danger);
        QFETCH(QString, objectName);
        // The kind is compared as an int because the data column stores the enum as an int.
        const auto slot = focusrow::reasonSlot(item, label);
        QCOMPARE(int(slot.kind), kind);
        QCOMPARE(slot.text, text);
        QCOMPARE(slot.danger, danger);
        QCOMPARE(slot.objectName, objectName);
    }

    void footerTexts()
    {
        TestEnvironment environment(Language::chinese);
        FocusInboxItem item = older("a");
        item.engine = QStringLiteral("codex");
        // With false the project text is just the display name; with true it gets the "Demo · "
        // prefix.
        QCOMPARE(focusrow::projectText(item, false), item.session.projectDisplayName());
        QCOMPARE(focusrow::projectText(item, true),
                 QStringLiteral("Demo · ") + item.session.projectDisplayName());
        // A chain with one segment gives no relay text.
        item.handoffChain = FocusInboxItem::Chain{QStringLiteral("c"), true, 1, {}};
        QVERIFY(!focusrow::relayText(item)); // one segment: only the header marker
        item.handoffChain->segmentCount = 2;
        // From two segments on, the text names the engine, shown as "Codex" for the stored
        // "codex".
        QCOMPARE(focusrow::relayText(item), QString::fromUtf8("· 接力，现在在 Codex"));
        // A source's second field, here "Helper", replaces the engine name in the relay text.
        item.source = FocusInboxItem::Source{QStringLiteral("api"), QStringLiteral("Helper")};
        QCOMPARE(focusrow::relayText(item), QString::fromUtf8("· 接力，现在在 Helper"));
        QVERIFY(!focusrow::planText(item));
        // The plan text prints the two counts as given, first then second, joined by a slash.
        item.planProgress = FocusInboxItem::PlanProgress{2, 0};
        QCOMPARE(focusrow::planText(item), QStringLiteral("2/0"));
    }
};

} // namespace testfocusrowlines

QTEST_GUILESS_MAIN(testfocusrowlines::TestFocusRowLines)
#include "TestFocusRowLines.moc"
